// Projector correction per frame against a plain copy of the same points, measured in the same
// run: ns per point for each and their ratio, and heap allocations per call (operator new is
// replaced in this program to count them). Frames of 1000 and 10000 points, with the default
// settings and with every correction on (keystone, skew, colour limits, rotation, 8 blind
// spots, blanking rebuild). Output threads call the buffer-reusing form: it should show 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/ProjectorConfiguration.h"

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

// The replacement pairs malloc with free on purpose; GCC cannot see that new is replaced too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A Lissajous figure, lit except for a gap of 10 blanked points in every 100.
LaserFrame MakeFrame(int count)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = 2.0 * 3.14159265358979 * i / count;
        LaserPoint p;
        p.x = static_cast<int16_t>(30000 * std::sin(3 * t));
        p.y = static_cast<int16_t>(30000 * std::sin(2 * t + 0.5));
        p.colour = i % 100 < 90 ? 0x4080FFu : 0u;
        frame.points.push_back(p);
    }
    return frame;
}

CProjectorConfiguration EveryCorrection()
{
    CProjectorConfiguration p;
    p.XScale = 0.9, p.YScale = 0.8;
    p.Pitch = 0.1, p.Yaw = -0.05, p.HSkew = 0.02, p.VSkew = -0.01;
    p.CenterX = 120.5f, p.CenterY = -80.25f;
    p.RedMinimum = 10, p.GreenMaximum = 200, p.BlueMinimum = 5;
    p.GreenModulation = 1;
    p.InvertY = true;
    p.UpdateColorScales();
    p.SetRotation(120);
    p.BlindSpotsEnabled = true;
    for (int i = 0; i < 8; ++i) p.BlindSpots.emplace_back(-28000.0f + 8000.0f * i, 20000.0f - 5000.0f * i, 0.03, 0.05);
    return p;
}

// ns per point of a plain copy of the frame into a warm buffer, measured here so that every
// ratio compares against a copy made in the same run.
double CopyNsPerPoint(const LaserFrame& frame)
{
    std::vector<LaserPoint> out(frame.points.size());
    const int rounds = 2000000 / static_cast<int>(frame.points.size());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        out.assign(frame.points.begin(), frame.points.end());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / rounds / static_cast<double>(frame.points.size());
}

void Report(benchmark::State& state, const LaserFrame& frame, long long allocations, double seconds, double copyNs)
{
    const double calls = static_cast<double>(state.iterations());
    const double nsPerPoint = seconds * 1e9 / calls / static_cast<double>(frame.points.size());
    state.counters["ns_per_point"] = nsPerPoint;
    state.counters["copy_ns_per_point"] = copyNs;
    state.counters["ratio_to_copy"] = nsPerPoint / copyNs;
    state.counters["allocs_per_call"] = static_cast<double>(allocations) / calls;
}

void BM_PlainCopy(benchmark::State& state)
{
    const LaserFrame frame = MakeFrame(static_cast<int>(state.range(0)));
    std::vector<LaserPoint> out(frame.points.size());
    const long long before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        out.assign(frame.points.begin(), frame.points.end());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Report(state, frame, g_allocations.load() - before, elapsed.count(), elapsed.count() * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(frame.points.size()));
}

template <bool kEveryCorrection, bool kReuse>
void BM_TransformFrame(benchmark::State& state)
{
    const LaserFrame frame = MakeFrame(static_cast<int>(state.range(0)));
    const CProjectorConfiguration projector = kEveryCorrection ? EveryCorrection() : CProjectorConfiguration();
    const double copyNs = CopyNsPerPoint(frame);
    std::vector<LaserPoint> out;
    for (int i = 0; i < 3; ++i) projector.TransformFrame(frame.points, out);  // warm the buffers

    const long long before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if constexpr (kReuse) {
            projector.TransformFrame(frame.points, out);
            benchmark::DoNotOptimize(out.data());
        } else {
            std::vector<LaserPoint> result = projector.TransformFrame(frame);
            benchmark::DoNotOptimize(result.data());
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Report(state, frame, g_allocations.load() - before, elapsed.count(), copyNs);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TransformFrame<false, true>)->Name("TransformFrame/default")->Arg(1000)->Arg(10000);
BENCHMARK(BM_TransformFrame<true, true>)->Name("TransformFrame/every_correction")->Arg(1000)->Arg(10000);
BENCHMARK(BM_TransformFrame<true, false>)->Name("TransformFrame/every_correction/returning_vector")->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
