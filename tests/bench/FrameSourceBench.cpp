// Frame sources as the players call them, every tick per projector: the ILDA source in frame
// based mode (a copy of a file frame), morph and multi-morph (uneven frames, so one side is
// resampled), on frames of 1000 and 3000 points, filling a reused frame and, for contrast,
// returning a new frame. Reference in the same run: copying the frame's points into a reused
// vector. Counters: s_per_point and allocs_per_call (aim: 0 for the fill form once warm).
#include <benchmark/benchmark.h>

#include "model/CurrentProject.h"
#include "model/IldaSource.h"
#include "tests/bench/AllocationCounter.h"

namespace {

LaserFrame MakeFrame(int points, int seed)
{
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < points; ++i) {
        const int16_t x = static_cast<int16_t>((i * 7919 + seed * 31) % 60000 - 30000);
        const int16_t y = static_cast<int16_t>((i * 104729 + seed * 17) % 60000 - 30000);
        frame.points.push_back({x, y, 0, (i % 5 == 0) ? 0u : MakeColour(255, i % 256, seed * 40)});
    }
    return frame;
}

// A project cache with "anim.ild" (four frames, point counts alternating points and 3/4 of it)
// and "target.ild" (one frame), and a source over anim.ild in mode.
struct Fixture {
    IldaCache cache;
    CIldaSource source;

    Fixture(AnimationMode mode, int points)
    {
        SetFramePeriodFromRate(30);
        IldaFile anim;
        anim.path = L"/bench/anim.ild";
        for (int f = 0; f < 4; ++f) anim.frames.push_back(MakeFrame(f % 2 ? points * 3 / 4 : points, f));
        anim.frameCount = 4;
        cache.Store(L"anim.ild", anim);
        IldaFile target;
        target.path = L"/bench/target.ild";
        target.frames.push_back(MakeFrame(points * 3 / 4, 9));
        target.frameCount = 1;
        cache.Store(L"target.ild", target);
        source.ildaFileName = L"anim.ild";
        source.animationMode = mode;
        source.lastIldaFrame = 3;
        source.repeatValue = 1;
        if (mode == AnimationMode::Morph) {
            source.morph = std::make_unique<IldaMorph>();
            source.morph->ildaFileName = L"target.ild";
        }
        source.Load(cache);
    }
};

void Report(benchmark::State& state, long long allocations, int points)
{
    state.counters["s_per_point"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * points);
}

constexpr int32_t kLength = 10000;  // a 10 s element: 300 project frames
constexpr int32_t kStep = 33;       // one project frame per call

void RunFill(benchmark::State& state, AnimationMode mode)
{
    const int points = static_cast<int>(state.range(0));
    const Fixture fixture(mode, points);
    LaserFrame out;
    for (int32_t t = 0; t < kLength; t += kStep) fixture.source.GetFrameInto(ElementTimeAt(0, kLength, t), out);  // warm up
    int32_t t = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        fixture.source.GetFrameInto(ElementTimeAt(0, kLength, t), out);
        benchmark::DoNotOptimize(out.points.data());
        t = (t + kStep) % kLength;
    }
    Report(state, AllocationCount() - before, points);
}

void RunReturning(benchmark::State& state, AnimationMode mode)
{
    const int points = static_cast<int>(state.range(0));
    const Fixture fixture(mode, points);
    int32_t t = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        LaserFrame out = fixture.source.GetFrameAt(t, kLength);
        benchmark::DoNotOptimize(out.points.data());
        t = (t + kStep) % kLength;
    }
    Report(state, AllocationCount() - before, points);
}

void BM_Reference_CopyPoints(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const LaserFrame frame = MakeFrame(points, 0);
    std::vector<LaserPoint> out(frame.points.size());
    const long long before = AllocationCount();
    for (auto _ : state) {
        out.assign(frame.points.begin(), frame.points.end());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, AllocationCount() - before, points);
}

void BM_FrameBased_Fill(benchmark::State& state) { RunFill(state, AnimationMode::FrameBased); }
void BM_FrameBased_NewFrame(benchmark::State& state) { RunReturning(state, AnimationMode::FrameBased); }
void BM_Morph_Fill(benchmark::State& state) { RunFill(state, AnimationMode::Morph); }
void BM_Morph_NewFrame(benchmark::State& state) { RunReturning(state, AnimationMode::Morph); }
void BM_MultiMorph_Fill(benchmark::State& state) { RunFill(state, AnimationMode::MultiMorph); }
void BM_MultiMorph_NewFrame(benchmark::State& state) { RunReturning(state, AnimationMode::MultiMorph); }

}  // namespace

BENCHMARK(BM_Reference_CopyPoints)->Arg(1000)->Arg(3000);
BENCHMARK(BM_FrameBased_Fill)->Arg(1000)->Arg(3000);
BENCHMARK(BM_FrameBased_NewFrame)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Morph_Fill)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Morph_NewFrame)->Arg(1000)->Arg(3000);
BENCHMARK(BM_MultiMorph_Fill)->Arg(1000)->Arg(3000);
BENCHMARK(BM_MultiMorph_NewFrame)->Arg(1000)->Arg(3000);

BENCHMARK_MAIN();
