// Compiling a 10-minute project of three projectors (each an animation of ILDA frames of 300 to
// 600 points through Rotate + Scale/Translate (+ Color Change + Fade where the effect factory
// knows them)) and a TTL device into a 30 fps show. Reference in the same run: sampling the same
// grid times without writing anything. Counters: ms_per_projector_minute, peak_rss_mb (the
// process's peak resident memory during the compile, reset before it where the system allows)
// and frame_file_mb.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/Project.h"
#include "model/ShowFrameData.h"
#include "platform/Text.h"
#include "playback/ShowCompiler.h"
#include "tests/bench/ReferenceProject.h"

namespace fs = std::filesystem;

namespace {

using namespace bench_reference;

// Both constants also scale the results: a time total is divided by iterations * 3 * 10, so 6000
// ms in one iteration reports 200 ms per projector minute.
constexpr int32_t kMinutes = 10;
// TenMinuteProject takes layers[0] to layers[kProjectors - 1] without adding them, so a new
// CProject must already hold at least this many.
constexpr int32_t kProjectors = 3;

// Gives the number after key on the first line that begins with key, or 0 if none does. The key
// has to include the colon, since atol reads what follows it, skipping the blanks and stopping at
// the unit.
long ProcStatusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void ResetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    // The stream reaches the kernel when it closes on return, so the reset is done before the
    // caller starts its clock. If the open or write fails nothing is thrown, and VmHWM goes on
    // counting from the start of the process.
    clear << "5";
}

std::unique_ptr<CProject> TenMinuteProject()
{
    g_timelineZoom.store(INT32_MAX);  // no strips: only the compile is measured
    auto project = std::make_unique<CProject>(L"Bench", 30, L"", L"");
    // 10 * 60000 = 600000 ms. Set first, because the animation ends and the TTL loop below read
    // it.
    project->duration = kMinutes * 60000;
    for (int p = 0; p < kProjectors; ++p) {
        const std::wstring name = L"clip" + std::to_wstring(p) + L".ild";
        IldaFile file;
        file.path = L"/bench/ILDA/" + name;
        // Integer division gives 300, 342, 385, 428, 471, 514, 557 and 600 points. The seeds p * 8
        // + f run from 0 to 23 without repeating, so no two clips share a frame.
        for (int f = 0; f < 8; ++f) file.frames.push_back(MakeFrame(300 + f * 300 / 7, p * 8 + f));
        file.frameCount = 8;
        project->ildaCache.Store(name, file);
        CLayer& layer = *project->layers[size_t(p)];
        layer.instanceName = L"Projector " + std::to_wstring(p + 1);
        auto animation = MakeAnimation(0, &layer);
        animation->endTime = project->duration;
        auto source = std::make_unique<CIldaSource>();
        source->ildaFileName = name;
        source->lastIldaFrame = 7;
        animation->frameSource = std::move(source);
        animation->effects = ReferenceChain();
        layer.elements[0] = animation;
    }
    auto ttl = project->AddLayer(LayerType::Ttl, L"625B5474-EA07-4268-8B7B-074498193323", L"Wheel");
    // 600000 / 5000 = 120 elements, each 2.5 s long with a gap of 2.5 s after it.
    for (int32_t start = 0; start < project->duration; start += 5000) {
        auto element = std::make_shared<CTtlElement>();
        element->startTime = start;
        element->endTime = start + 2500;
        // Cycles through 1 to 4: start 15000 gives 3 % 4 + 1 = 4, and start 20000 gives 1 again.
        element->ttlValue = (start / 5000) % 4 + 1;
        ttl->elements[start] = element;
    }
    // Comes last, when the cached files, layers and elements are all in place.
    project->Bind();
    return project;
}

void BM_Reference_SampleOnly(benchmark::State& state)
{
    const auto project = TenMinuteProject();
    const std::vector<std::wstring> names = project->GetProjectorNames();
    const FrameGrid grid = ShowFrameGrid(project->frameRate);
    LaserFrame frame;
    EvalScratch scratch;
    size_t points = 0;
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The end is inclusive: a grid time equal to the duration is sampled too. Frame and
        // scratch live outside the loops, so their buffers are reused from call to call.
        for (int64_t i = 0; ShowIndexTime(grid, i) <= project->duration; ++i)
            for (const std::wstring& name : names) {
                project->GetFrameInto(name, ShowIndexTime(grid, i), frame, scratch);
                points += frame.points.size();
            }
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(points);
    }
    state.counters["ms_per_projector_minute"] = ms / static_cast<double>(state.iterations() * kProjectors * kMinutes);
}

void BM_CompileProjectToShow(benchmark::State& state)
{
    const auto project = TenMinuteProject();
    const fs::path folder = fs::temp_directory_path() / ("korvantel-compile-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::wstring show = PathToWide(folder / "Bench.kvls");
    const ShowCompileTarget target{show, ShowFrameFileFor(show)};
    std::atomic<bool> cancel{false};
    double peakMb = 0;
    double ms = 0;
    for (auto _ : state) {
        // Done before each compile and outside its timing, so that memory used while building the
        // project or by an earlier iteration does not set the peak.
        ResetPeakRss();
        const auto start = std::chrono::steady_clock::now();
        CompileProjectToShow(*project, target, nullptr, cancel);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        peakMb = std::max(peakMb, static_cast<double>(ProcStatusKb("VmHWM:")) / 1024.0);
    }
    state.counters["ms_per_projector_minute"] = ms / static_cast<double>(state.iterations() * kProjectors * kMinutes);
    state.counters["peak_rss_mb"] = peakMb;
    // Every iteration writes to the same target, so this is the size after the last compile. It
    // has to be read before the folder is removed.
    state.counters["frame_file_mb"] = static_cast<double>(fs::file_size(PathFromWide(target.frameFilePath))) / (1024.0 * 1024.0);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_Reference_SampleOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompileProjectToShow)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
