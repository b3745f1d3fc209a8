// CProject::GetFrameAt as a projector thread calls it every millisecond, on the reference
// project: four animation layers playing ILDA frames of 1000 to 3000 points through Rotate +
// Scale/Translate (+ Color Change + Fade where the effect factory knows them), two of them the
// sources of an effect layer whose element turns them again. Reference in the same run: a bare
// copy of as many points into a reused vector. Counters: p50_us, p99_us (per call, measured
// call by call) and allocs_per_call (aim: 0 once warm).
// Also the load of a 500-element project from disk (read, ILDA files, bind, strips rendered):
// load_ms, peak_threads and peak_rss_mb.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/IldaFile.h"
#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "model/ThumbnailWorkers.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "tests/bench/AllocationCounter.h"
#include "tests/bench/ReferenceProject.h"

namespace fs = std::filesystem;

namespace {

using namespace bench_reference;

void Percentiles(benchmark::State& state, std::vector<double>& samples, long long allocations)
{
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["p50_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
    state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_Project_GetFrameInto(benchmark::State& state)
{
    const ReferenceProject reference;
    EvalScratch scratch;
    LaserFrame out;
    for (int32_t t = 0; t < 2000; ++t) reference.project->GetFrameInto(L"Main Projector", t, out, scratch);  // warm up
    std::vector<double> samples;
    samples.reserve(1 << 22);
    int32_t t = 0;
    size_t points = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        reference.project->GetFrameInto(L"Main Projector", t, out, scratch);
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        points = out.points.size();
        benchmark::DoNotOptimize(out.points.data());
        t = (t + 1) % kLength;
    }
    const long long allocations = AllocationCount() - before;
    Percentiles(state, samples, allocations);
    state.counters["points"] = static_cast<double>(points);
    state.counters["chain"] = static_cast<double>(reference.chainLength);
}

void BM_Project_GetFrameAt_NewFrame(benchmark::State& state)
{
    const ReferenceProject reference;
    int32_t t = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        LaserFrame out = reference.project->GetFrameAt(L"Main Projector", t);
        benchmark::DoNotOptimize(out.points.data());
        t = (t + 1) % kLength;
    }
    state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

void BM_Reference_BareFrameCopy(benchmark::State& state)
{
    // As many points as the reference project's joined frame (four frames of about 2000 points).
    const LaserFrame frame = MakeFrame(8000, 0);
    std::vector<LaserPoint> out(frame.points.size());
    std::vector<double> samples;
    samples.reserve(1 << 22);
    const long long before = AllocationCount();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        out.assign(frame.points.begin(), frame.points.end());
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        benchmark::DoNotOptimize(out.data());
    }
    Percentiles(state, samples, AllocationCount() - before);
}

long ProcStatus(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return 0;
}

// A project folder with 500 animation elements over 10 layers and 10 ILDA files.
fs::path WriteLargeProject()
{
    const fs::path folder = fs::temp_directory_path() / ("korvantel-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "ILDA");
    g_timelineZoom.store(INT32_MAX);
    CProject project(L"Large", 30, L"", PathToWide(folder));
    for (int f = 0; f < 10; ++f) {
        const std::wstring name = L"clip" + std::to_wstring(f) + L".ild";
        const IldaFile file = MakeFile(PathToWide(folder / "ILDA" / PathFromWide(name)), f);
        CIldaFileWriter writer(file.path, 5, static_cast<int>(file.frames.size()));
        for (const auto& frame : file.frames) writer.WriteFrame(frame);
        writer.Close();
        project.ildaCache.Store(name, file);
    }
    for (int l = 0; l < 7; ++l) project.AddLayer(LayerType::Animation, kProjectorDeviceId, L"Main Projector");
    for (int e = 0; e < 500; ++e) {
        CLayer& layer = *project.layers[size_t(e % 10)];
        const int32_t start = (e / 10) * 4000;
        auto animation = MakeAnimation(start, &layer);
        animation->endTime = start + 3500;
        auto source = std::make_unique<CIldaSource>();
        source->ildaFileName = L"clip" + std::to_wstring(e % 10) + L".ild";
        source->lastIldaFrame = 7;
        animation->frameSource = std::move(source);
        animation->effects = ReferenceChain();
        layer.elements[start] = animation;
    }
    SaveDocument(project, PathToWide(folder / "large.kvlp"));
    return folder;
}

void BM_Project_Load500Elements(benchmark::State& state)
{
    const fs::path folder = WriteLargeProject();
    g_timelineZoom.store(1000);  // as the timeline starts: every strip renders
    long peakThreads = 0;
    double loadMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reader = XmlReader::FromFile(folder / "large.kvlp");
        while (reader->ReadOrThrow() && reader->NodeType() != XmlNodeType::Element) {
        }
        reader->MoveToAttribute(L"type", kXsiNamespace);
        CProject project(*reader);
        project.folder = PathToWide(folder);
        project.LoadIldaFiles();
        loadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        peakThreads = std::max(peakThreads, ProcStatus("Threads:"));
        ThumbnailWorkers::Shared()->WaitIdle();
        peakThreads = std::max(peakThreads, ProcStatus("Threads:"));
        benchmark::DoNotOptimize(project.layers.data());
    }
    // Read, ILDA files and bind; the iteration time adds the strips rendered in the background.
    state.counters["load_ms"] = benchmark::Counter(loadMs, benchmark::Counter::kAvgIterations);
    state.counters["peak_threads"] = static_cast<double>(peakThreads);
    state.counters["peak_rss_mb"] = static_cast<double>(ProcStatus("VmHWM:")) / 1024.0;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_Reference_BareFrameCopy);
BENCHMARK(BM_Project_GetFrameInto);
BENCHMARK(BM_Project_GetFrameAt_NewFrame);
BENCHMARK(BM_Project_Load500Elements)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
