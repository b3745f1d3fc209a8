// The players' output on the reference project (ReferenceProject.h), to a null driver family.
// - BM_ProjectorPass: one full projector pass as the 1 ms loop does it when the time moved:
//   GetFrameInto, TransformFrame, WriteFrame. Counters p50_us, p99_us, allocs_per_call (aim: p99
//   under 200 us, 0 allocations once warm).
// - BM_ProjectorTick: the loop as the player runs it: the clock moves every millisecond and the
//   frame is evaluated and corrected only when its key changes (about once per project frame);
//   every tick writes. Counters per tick.
// - BM_ProjectPlayer_FourProjectors: a real project player with four projectors of the
//   reference content on the steady clock; cpu_percent is the process's CPU time over the wall
//   time of one core (aim: under 25 %). The run lasts --player_seconds (default 1; the
//   reference figure is taken with 10).
// - BM_ShowPlayer_EventLatency: a show's TTL events every 20 ms on the steady clock: latency from
//   the event's due time to the driver call, p50_ms and p99_ms (aim: p99 under 5 ms). Due times
//   count from when Start returned, before the clock thread starts its stopwatch, so the
//   figures are upper bounds. p50_ms_after_first and p99_ms_after_first count due times from the
//   first event's write instead: the lateness beyond the first event's (a lower bound, free of
//   the thread-start offset).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/AppConfiguration.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "output/DriverManagerRegistry.h"
#include "output/ProjectorOutput.h"
#include "platform/Text.h"
#include "playback/ProjectPlayer.h"
#include "playback/ShowMap.h"
#include "playback/ShowPlayer.h"
#include "tests/bench/AllocationCounter.h"
#include "tests/bench/ReferenceProject.h"

namespace fs = std::filesystem;
using namespace bench_reference;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

double g_playerSeconds = 1.0;
constexpr wchar_t kFamily[] = L"NullBench";
constexpr wchar_t kDocumentId[] = L"5E6F7A8B-9C0D-1E2F-3A4B-5C6D7E8F9A0B";

// TTL write times, preallocated: the driver records without allocating.
std::vector<SteadyTime> g_ttlTimes(1 << 16);
std::atomic<size_t> g_ttlCount{0};

class NullDriver : public CDeviceDriver, public IFrameDevice, public ITtlDevice, public IDmxDevice {
public:
    NullDriver(int32_t index) : CDeviceDriver(index, L"") {}
    std::wstring GetFamilyName() const override { return kFamily; }
    void Stop() override {}
    bool DoWriteFrame(const OutputFrame& frame) override
    {
        benchmark::DoNotOptimize(frame.points.data());
        return true;
    }
    bool DoBlank() override { return true; }
    bool RepeatsFrame() const override { return true; }
    void WriteDmx(int32_t, const uint8_t*, int32_t) override {}

protected:
    void WriteTtlState(uint16_t) override
    {
        const size_t i = g_ttlCount.fetch_add(1);
        if (i < g_ttlTimes.size()) g_ttlTimes[i] = std::chrono::steady_clock::now();
    }
};

class NullManager : public CDeviceDriverManager {
public:
    void Enumerate() override
    {
        if (enumerated) return;
        devices.clear();
        for (int32_t i = 0; i < 8; ++i) devices.emplace_back(kFamily, L"", i);
        enumerated = true;
    }

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController&, int32_t instanceNumber) override
    {
        return std::make_unique<NullDriver>(instanceNumber);
    }
};

// Application data in a temporary folder, the null family, and a configuration of four
// projectors "Laser 1" to "Laser 4" and a TTL device on it.
struct Machine {
    fs::path folder = fs::temp_directory_path() / ("korvantel-playerbench-" + std::to_string(::getpid()));

    Machine()
    {
        fs::create_directories(folder);
        ::setenv("KORVANTEL_DATA_DIR", folder.c_str(), 1);
        {
            auto lock = DriverManagerRegistry::Lock();
            DriverManagerRegistry::Add(kFamily, std::make_unique<NullManager>());
        }
        auto configuration = std::make_unique<CAppConfiguration>();
        for (int i = 1; i <= 4; ++i) {
            CProjectorConfiguration projector;
            projector.Name = L"Laser " + std::to_wstring(i);
            projector.Controller = std::make_unique<CProjectorController>(kFamily, L"", i);
            configuration->ProjectorConfigs.push_back(std::move(projector));
        }
        CTtlDeviceConfiguration ttl;
        ttl.id = L"B2649552-942C-4d7e-9B4B-3564149C0EBF";  // one pin
        ttl.instanceName = L"Relay";
        ttl.controller = std::make_shared<CTtlDeviceController>(kFamily, L"", 5);
        configuration->TtlDeviceConfigs.push_back(ttl);
        CAppConfiguration::SetInstance(std::move(configuration));
    }
    ~Machine()
    {
        CAppConfiguration::SetInstance(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// The reference content once per projector "P1" ... "Pn".
std::unique_ptr<CProject> MakeProject(int projectors)
{
    g_timelineZoom.store(INT32_MAX);
    auto project = std::make_unique<CProject>(L"Bench", 30, L"", L"");
    project->id = kDocumentId;
    project->layers.clear();
    project->layersByType[LayerType::Animation].clear();
    for (int p = 0; p < projectors; ++p) {
        const std::wstring projector = L"P" + std::to_wstring(p + 1);
        const size_t first = project->layers.size();
        for (int i = 0; i < 4; ++i) {
            const std::wstring name = projector + L"-anim" + std::to_wstring(i) + L".ild";
            project->ildaCache.Store(name, MakeFile(L"/bench/ILDA/" + name, i));
            CLayer& layer = *project->AddLayer(LayerType::Animation, kProjectorDeviceId, projector);
            auto animation = MakeAnimation(0, &layer);
            animation->endTime = kLength;
            auto source = std::make_unique<CIldaSource>();
            source->ildaFileName = name;
            source->lastIldaFrame = 7;
            animation->frameSource = std::move(source);
            animation->effects = ReferenceChain();
            layer.elements[0] = animation;
        }
        auto effects = project->AddLayer(LayerType::Effect, L"", projector);
        effects->sourceIndices = {int32_t(first + 2), int32_t(first + 3)};
        auto element = std::make_shared<CEffectElement>();
        element->endTime = kLength;
        auto rotate = std::make_shared<CRotate>();
        rotate->zDegreesPerFrame = 5;
        element->AddEffect(rotate);
        effects->elements[0] = element;
    }
    project->Bind();
    return project;
}

void Percentiles(benchmark::State& state, std::vector<double>& samples, const char* p50, const char* p99)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters[p50] = samples[samples.size() / 2];
    state.counters[p99] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// One pass per iteration; the time moves by 1 ms every pass. keyed: evaluated only when the
// frame's key changed, as the player does; otherwise every time the time moved.
void ProjectorPasses(benchmark::State& state, bool keyed)
{
    const auto project = MakeProject(1);
    const auto projector = CProjectorConfiguration::MakeSnapshot(CProjectorConfiguration{});
    NullDriver device(1);
    EvalScratch scratch;
    LaserFrame frame;
    OutputFrame output;
    output.projector = projector;
    int64_t evaluations = 0;
    FrameKey key, shownKey;
    key.values.reserve(256);
    shownKey.values.reserve(256);
    auto pass = [&](int64_t tick, int32_t& shown) {
        const int32_t t = static_cast<int32_t>(tick % kLength);
        if (t != shown) {
            if (keyed) {
                project->GetFrameKey(L"P1", t, key);
                if (key == shownKey && shown >= 0) {
                    shown = t;
                    static_cast<IFrameDevice&>(device).WriteFrame(output);
                    return;
                }
                std::swap(key, shownKey);
            }
            project->GetFrameInto(L"P1", t, frame, scratch);
            ++evaluations;
            projector->TransformFrame(frame.points, output.points);
            output.pointRate = CProjectorOutput::PointRate(output.points.size(), projector->MinPPS, projector->MaxPPS);
            shown = t;
        }
        static_cast<IFrameDevice&>(device).WriteFrame(output);
    };
    int32_t shown = -1;
    for (int64_t tick = 0; tick < 3000; ++tick) pass(tick, shown);  // warm up
    std::vector<double> samples;
    samples.reserve(1 << 22);
    int64_t tick = 3000;
    evaluations = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass(tick++, shown);
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(AllocationCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["points"] = static_cast<double>(output.points.size());
    state.counters["evaluations_per_tick"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
    Percentiles(state, samples, "p50_us", "p99_us");
}

void BM_ProjectorPass(benchmark::State& state) { ProjectorPasses(state, false); }
void BM_ProjectorTick(benchmark::State& state) { ProjectorPasses(state, true); }

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ProjectPlayer_FourProjectors(benchmark::State& state)
{
    const Machine machine;
    const auto project = MakeProject(4);
    CShowMap map;
    for (int p = 1; p <= 4; ++p) map.projectorMap[L"P" + std::to_wstring(p)] = L"Laser " + std::to_wstring(p);
    map.Save(kDocumentId);
    CProjectPlayer player;
    player.SetProject(project.get());
    player.SetPlayRange(0, kLength);
    player.SetLaserOutput(true);
    for (auto _ : state) {
        player.Start();
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(g_playerSeconds));
        const double cpu = CpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["seconds"] = wall;
        player.Stop(true);
    }
}

void BM_ShowPlayer_EventLatency(benchmark::State& state)
{
    const Machine machine;
    const int events = std::max(10, static_cast<int>(g_playerSeconds * 50));
    // As a compile writes it at 50 frames a second: the value at 0 (the device's state already:
    // no write), then a change every frame from 20 ms on, a frame at every grid time; the show
    // lasts a frame past the last change.
    CShowFrameFileWriter writer(50, 1, 1, {});
    for (int i = 0; i <= events + 1; ++i) {
        writer.AddFrame(0, i, MakeFrame(100, 0));
        if (i <= events) writer.AddTtlEvent(0, i * 20, i % 2);
    }
    writer.Save(PathToWide(machine.folder / "bench.frames"));
    CShowFile show;
    show.id = kDocumentId;
    show.frameFile = L"bench.frames";
    show.frameRate = 50;
    show.duration = (events + 1) * 20;
    show.folder = PathToWide(machine.folder);
    show.ProjectorNames = {L"Unmapped"};
    auto ttl = std::make_unique<CTtlDeviceConfiguration>();
    ttl->id = L"B2649552-942C-4d7e-9B4B-3564149C0EBF";
    ttl->instanceName = L"Relay";
    show.TtlDeviceConfigurations.push_back(std::move(ttl));
    CShowMap map;
    CTtlDeviceConfiguration key;
    key.id = L"B2649552-942C-4d7e-9B4B-3564149C0EBF";
    key.instanceName = L"Relay";
    map.SetTtlMappings({{key, &CAppConfiguration::Instance()->TtlDeviceConfigs[0]}});
    map.Save(kDocumentId);

    CShowPlayer player(false);
    player.LoadShow(show);
    std::vector<double> samples, afterFirst;
    for (auto _ : state) {
        g_ttlCount.store(0);
        player.Start();
        // The clock thread starts its stopwatch after Start returned: due times counted from
        // here are no later than the player's own.
        const SteadyTime started = std::chrono::steady_clock::now();
        while (g_ttlCount.load() < size_t(events) && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        player.Stop(true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        const size_t written = std::min(g_ttlCount.load(), g_ttlTimes.size());
        for (size_t i = 0; i < written; ++i) {
            const SteadyTime due = started + std::chrono::milliseconds(20 + int64_t(i) * 20);
            samples.push_back(std::chrono::duration<double, std::milli>(g_ttlTimes[i] - due).count());
            const SteadyTime dueAfterFirst = g_ttlTimes[0] + std::chrono::milliseconds(int64_t(i) * 20);
            afterFirst.push_back(std::chrono::duration<double, std::milli>(g_ttlTimes[i] - dueAfterFirst).count());
        }
        state.counters["events"] = static_cast<double>(written);
    }
    Percentiles(state, samples, "p50_ms", "p99_ms");
    Percentiles(state, afterFirst, "p50_ms_after_first", "p99_ms_after_first");
}

}  // namespace

BENCHMARK(BM_ProjectorPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectorTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectPlayer_FourProjectors)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPlayer_EventLatency)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // --player_seconds=N: how long the real-time runs last (10 for the reference figures).
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--player_seconds=", 17) == 0) {
            g_playerSeconds = std::max(0.1, std::atof(argv[i] + 17));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
