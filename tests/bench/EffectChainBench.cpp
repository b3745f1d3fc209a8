// The effect chain on the projector threads' hot path: each effect alone (Color Change and Fade
// also in their slower settings: two spectra, a level below 1 on every frame), the chain
// Rotate + Scale/Translate + Waves and the chain Rotate + Scale/Translate + Color Change + Fade
// on frames of 1000 and 3000 points, with reused buffers as the players call it and, for
// contrast, into a new frame. Reference in the same
// run: the chain's fixed work (conversion to a path and clipping back) with no effect applied.
// Counters: s_per_point (time per point of the frame) and allocs_per_call, counted by the
// replaced global operator new of AllocationCounter.h (aim: 0 with reused buffers).
#include <benchmark/benchmark.h>

#include "model/ColorChange.h"
#include "model/DrawFadeStrobe.h"
#include "model/Effect.h"
#include "model/GeometricEffects.h"
#include "tests/bench/AllocationCounter.h"

namespace {

LaserFrame MakeFrame(int points)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points.reserve(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        const int16_t x = static_cast<int16_t>((i * 7919) % 60000 - 30000);
        const int16_t y = static_cast<int16_t>((i * 104729) % 60000 - 30000);
        frame.points.push_back({x, y, 0, (i % 5 == 0) ? 0u : 0x00FF8040u});
    }
    return frame;
}

std::shared_ptr<CEffect> Rotate()
{
    auto e = std::make_shared<CRotate>();
    e->xDegreesPerFrame = 3, e->yDegreesPerFrame = 5, e->zDegreesPerFrame = 7;
    return e;
}

std::shared_ptr<CEffect> RotateToAngle() { return std::make_shared<CRotateToAngle>(30, 60, 90); }

std::shared_ptr<CEffect> ScaleTranslate()
{
    return std::make_shared<CScaleTranslate>(1.0f, 1.0f, PointF{0, 0}, 0.5f, 0.8f, PointF{2000, -1000}, false,
                                             RepeatType::None);
}

std::shared_ptr<CEffect> Perspective() { return std::make_shared<CPerspective>(); }

std::shared_ptr<CEffect> Waves()
{
    auto e = std::make_shared<CWaves>();
    e->xAmplitude = 5, e->yAmplitude = 3, e->zAmplitude = 1;
    e->xFrequency = 6, e->yFrequency = 4, e->zFrequency = 2;
    e->xPhaseSpeed = 90, e->yPhaseSpeed = 45, e->zPhaseSpeed = 30;
    return e;
}

// Spectrum to red three times over the element: key frames of 1500 points sampled per lit point.
std::shared_ptr<CEffect> ColorChange()
{
    auto e = std::make_shared<CColorChange>();
    e->displayValue = 3;
    e->startType = ColorSourceType::Spectrum;
    e->endType = ColorSourceType::Custom;
    e->BuildKeyFrames(0, 10000, [](int32_t) { return LaserFrame{}; });
    return e;
}

// Spectrum of one cycle to a spectrum of three: neither side is one colour, so every lit point
// fades two sampled colours.
std::shared_ptr<CEffect> ColorChangeTwoSpectra()
{
    auto e = std::make_shared<CColorChange>();
    e->displayValue = 3;
    e->startType = e->endType = ColorSourceType::Spectrum;
    e->endSpectrumCount = 3;
    e->BuildKeyFrames(0, 10000, [](int32_t) { return LaserFrame{}; });
    return e;
}

std::shared_ptr<CEffect> Draw()
{
    auto e = std::make_shared<CDraw>();
    e->drawMode = DrawMode::EraseFromEnd;
    return e;
}

std::shared_ptr<CEffect> Fade()
{
    auto e = std::make_shared<CFade>();
    e->fadeIn = 2;
    e->fadeOut = 2;
    return e;
}

// A fade in longer than the element: every frame is dimmed (the Fade case above is at full level
// for most of its frames).
std::shared_ptr<CEffect> FadeDimmed()
{
    auto e = std::make_shared<CFade>();
    e->fadeIn = 100;
    return e;
}

std::shared_ptr<CEffect> Strobe()
{
    auto e = std::make_shared<CStrobe>();
    e->flashCount = 10;
    e->onTime = 10;  // always shown: the copy is what is measured
    return e;
}

EffectChain Chain() { return {Rotate(), ScaleTranslate(), Waves()}; }

void Report(benchmark::State& state, long long allocations, int points)
{
    state.counters["s_per_point"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * points);
}

// The players' form: out frame and scratch paths reused from call to call.
void RunBuffered(benchmark::State& state, const EffectChain& chain, int32_t count)
{
    const int points = static_cast<int>(state.range(0));
    const LaserFrame frame = MakeFrame(points);
    LaserFrame out;
    EffectChainBuffers buffers;
    ApplyEffectChain(frame, chain, count, 300, 0, 30, out, buffers);  // warm up
    int32_t index = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        ApplyEffectChain(frame, chain, count, 300, index, 30, out, buffers);
        benchmark::DoNotOptimize(out.points.data());
        index = (index + 1) % 300;
    }
    Report(state, AllocationCount() - before, points);
}

void BM_Reference_ConvertAndClip(benchmark::State& state) { RunBuffered(state, {Rotate()}, 0); }
void BM_Rotate(benchmark::State& state) { RunBuffered(state, {Rotate()}, -1); }
void BM_RotateToAngle(benchmark::State& state) { RunBuffered(state, {RotateToAngle()}, -1); }
void BM_ScaleTranslate(benchmark::State& state) { RunBuffered(state, {ScaleTranslate()}, -1); }
void BM_Perspective(benchmark::State& state) { RunBuffered(state, {Perspective()}, -1); }
void BM_Waves(benchmark::State& state) { RunBuffered(state, {Waves()}, -1); }
void BM_ColorChange(benchmark::State& state) { RunBuffered(state, {ColorChange()}, -1); }
void BM_ColorChange_TwoSpectra(benchmark::State& state) { RunBuffered(state, {ColorChangeTwoSpectra()}, -1); }
void BM_Draw(benchmark::State& state) { RunBuffered(state, {Draw()}, -1); }
void BM_Fade(benchmark::State& state) { RunBuffered(state, {Fade()}, -1); }
void BM_Fade_Dimmed(benchmark::State& state) { RunBuffered(state, {FadeDimmed()}, -1); }
void BM_Strobe(benchmark::State& state) { RunBuffered(state, {Strobe()}, -1); }
void BM_Chain_Rotate_ScaleTranslate_Waves(benchmark::State& state) { RunBuffered(state, Chain(), -1); }
void BM_Chain_Rotate_ScaleTranslate_ColorChange_Fade(benchmark::State& state)
{
    RunBuffered(state, {Rotate(), ScaleTranslate(), ColorChange(), Fade()}, -1);
}

// The same chain returning a new frame (per-thread scratch paths): one allocation per call.
void BM_Chain_NewFrame(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const LaserFrame frame = MakeFrame(points);
    const EffectChain chain = Chain();
    benchmark::DoNotOptimize(ApplyEffectChain(frame, chain, -1, 300, 0, 30));
    int32_t index = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        LaserFrame out = ApplyEffectChain(frame, chain, -1, 300, index, 30);
        benchmark::DoNotOptimize(out.points.data());
        index = (index + 1) % 300;
    }
    Report(state, AllocationCount() - before, points);
}

}  // namespace

BENCHMARK(BM_Reference_ConvertAndClip)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Rotate)->Arg(1000)->Arg(3000);
BENCHMARK(BM_RotateToAngle)->Arg(1000)->Arg(3000);
BENCHMARK(BM_ScaleTranslate)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Perspective)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Waves)->Arg(1000)->Arg(3000);
BENCHMARK(BM_ColorChange)->Arg(1000)->Arg(3000);
BENCHMARK(BM_ColorChange_TwoSpectra)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Draw)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Fade)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Fade_Dimmed)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Strobe)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Chain_Rotate_ScaleTranslate_Waves)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Chain_Rotate_ScaleTranslate_ColorChange_Fade)->Arg(1000)->Arg(3000);
BENCHMARK(BM_Chain_NewFrame)->Arg(1000)->Arg(3000);

BENCHMARK_MAIN();
