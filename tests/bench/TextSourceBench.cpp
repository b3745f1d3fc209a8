// The text source: rendering when settings change (BestFit of a 200-character and of an
// 8000-character text with its width search, also of 8000 times "W", the widest common glyph;
// a scrolling strip of 8000 characters; FitWidth of one word; each iteration changes the text so
// the layout is made anew, and for contrast a render with unchanged text that reuses the
// layout), and GetFrameAt of a scrolling source as the players call it every tick (the stored
// strip shifted and clipped).
// Aims: BestFit of 200 characters < 50 ms, any render of 8000 characters < 0.5 s, FitWidth of
// one word < 5 ms, a scroll frame < 100 us.
// Reference in the same run: copying the scroll frame's points into a reused vector.
// Counters: points (of the rendered frame) and allocs_per_call (aim: 0 for the fill form once
// warm).
#include <benchmark/benchmark.h>

#include <string>

#include "model/CurrentProject.h"
#include "model/TextSource.h"
#include "tests/bench/AllocationCounter.h"

namespace {

// size characters of running text.
std::wstring LongText(size_t size = 200)
{
    std::wstring text;
    const std::wstring words = L"Laser light show over the harbour tonight with music and fireworks ";
    while (text.size() < size) text += words;
    text.resize(size);
    return text;
}

CTextSource Source(const std::wstring& text, TextFitType fit)
{
    SetFramePeriodFromRate(30);
    CTextSource source;
    source.text = text;
    source.fitType = fit;
    source.fontName = L"DejaVu Sans";
    source.RenderText();
    return source;
}

// Renders alternately two texts that differ in their last character.
void RunRender(benchmark::State& state, const std::wstring& text, TextFitType fit)
{
    CTextSource source = Source(text, fit);
    std::wstring other = text;
    other.back() = other.back() == L'x' ? L'y' : L'x';
    bool flip = false;
    for (auto _ : state) {
        source.text = flip ? text : other;
        flip = !flip;
        source.RenderText();
        benchmark::DoNotOptimize(source.points.data());
    }
    state.counters["points"] = static_cast<double>(source.points.size());
    state.counters["strip_vertices"] = static_cast<double>(source.strip.vertices.size());
}

void BM_BestFit200_Render(benchmark::State& state) { RunRender(state, LongText(), TextFitType::BestFit); }
void BM_BestFit8000_Render(benchmark::State& state) { RunRender(state, LongText(8000), TextFitType::BestFit); }
void BM_BestFitW8000_Render(benchmark::State& state) { RunRender(state, std::wstring(8000, L'W'), TextFitType::BestFit); }
void BM_Strip8000_Render(benchmark::State& state)
{
    RunRender(state, LongText(8000), TextFitType::Scroll);
}
void BM_FitWidthWord_Render(benchmark::State& state) { RunRender(state, L"Korvantel", TextFitType::FitWidth); }

void BM_BestFit200_RenderUnchanged(benchmark::State& state)
{
    CTextSource source = Source(LongText(), TextFitType::BestFit);
    for (auto _ : state) {
        source.RenderText();
        benchmark::DoNotOptimize(source.points.data());
    }
    state.counters["points"] = static_cast<double>(source.points.size());
}

constexpr int32_t kLength = 10000;  // a 10 s element: 300 project frames
constexpr int32_t kStep = 33;       // one project frame per call

void BM_Scroll_Fill(benchmark::State& state)
{
    const CTextSource source = Source(L"Korvantel Laser Show", TextFitType::Scroll);
    LaserFrame out;
    size_t most = 0;
    for (int32_t t = 0; t < kLength; t += kStep) {
        source.GetFrameInto(ElementTimeAt(0, kLength, t), out);  // warm up
        most = std::max(most, out.points.size());
    }
    int32_t t = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        source.GetFrameInto(ElementTimeAt(0, kLength, t), out);
        benchmark::DoNotOptimize(out.points.data());
        t = (t + kStep) % kLength;
    }
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(AllocationCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["strip_vertices"] = static_cast<double>(source.strip.vertices.size());
    state.counters["points"] = static_cast<double>(most);
}

void BM_Scroll_NewFrame(benchmark::State& state)
{
    const CTextSource source = Source(L"Korvantel Laser Show", TextFitType::Scroll);
    int32_t t = 0;
    for (auto _ : state) {
        LaserFrame out = source.GetFrameAt(t, kLength);
        benchmark::DoNotOptimize(out.points.data());
        t = (t + kStep) % kLength;
    }
}

void BM_Reference_CopyScrollFrame(benchmark::State& state)
{
    const CTextSource source = Source(L"Korvantel Laser Show", TextFitType::Scroll);
    const LaserFrame frame = source.GetFrameAt(kLength / 2, kLength);
    std::vector<LaserPoint> out(frame.points.size());
    for (auto _ : state) {
        out.assign(frame.points.begin(), frame.points.end());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = static_cast<double>(frame.points.size());
}

}  // namespace

BENCHMARK(BM_BestFit200_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestFit200_RenderUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestFit8000_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestFitW8000_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strip8000_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitWidthWord_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_CopyScrollFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scroll_Fill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scroll_NewFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
