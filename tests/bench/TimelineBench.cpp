// The timeline's repaint on a pointer move at its largest usual size: a window 1920 pixels wide
// with 20 animation layers and 500 elements (their strips as rendered thumbnails), with the
// panels' strip caches warm (only the ruler, cues and pointer change) and cold (every strip
// rebuilt and converted). Reference: 8 ms warm and 16 ms cold, within one 60-Hz frame. And the
// audio layer's decoding of a 10-minute 44.1-kHz stereo WAV file into levels of 60000 columns
// through GStreamer, against its 600 s of audio. The paints need an X server (the test command
// starts a virtual one); without one only the decoding is measured.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "tests/support/WavHeader.h"
#include "tests/support/WxPump.h"
#include "timeline/AudioDecoder.h"
#include "timeline/TimelinePanel.h"
#include "timeline/WaveformLevels.h"
#include "timeline/ui/Timeline.h"
#include "ui/ShellPrompts.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kLayers = 20;
constexpr int kElements = 500;

wxGUIEventLoop* g_loop = nullptr;
CTimeline* g_timeline = nullptr;
long g_paints = 0;
std::filesystem::path g_wav;

void BM_PointerMoveRepaint(benchmark::State& state)
{
    if (!g_timeline) {
        state.SkipWithError("no display");
        return;
    }
    const bool cold = state.range(0) != 0;
    TimelineController& c = g_timeline->Controller();
    int x = 100;
    const long before = g_paints;
    for (auto _ : state) {
        if (cold)
            for (const auto& panel : c.Panels()) panel->DropStrip();
        x = x >= kWidth - 100 ? 100 : x + 7;
        c.MouseMove(x, 60, true);  // repaints at once
    }
    state.counters["paints"] = benchmark::Counter(double(g_paints - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(cold ? "cold strips" : "warm strips");
}
BENCHMARK(BM_PointerMoveRepaint)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecodeTenMinuteWaveform(benchmark::State& state)
{
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        std::unique_ptr<WaveformLevels> levels;
        DecodeAudioFile(
            g_wav, cancel, [&](const PcmLayout& l) { levels = std::make_unique<WaveformLevels>(60000, l.totalBytes); },
            [&](std::span<const uint8_t> b) { levels->Add(b); });
        benchmark::DoNotOptimize(WaveformHeights(levels->Finish()));
    }
    state.SetLabel("600 s, 44100 Hz stereo");
}
BENCHMARK(BM_DecodeTenMinuteWaveform)->Iterations(2)->Unit(benchmark::kMillisecond);

void WriteWav(const std::filesystem::path& path, int rate, int seconds)
{
    std::ofstream out(path, std::ios::binary);
    const auto frames = static_cast<uint32_t>(rate) * static_cast<uint32_t>(seconds);
    WriteWavHeader(out, static_cast<uint32_t>(rate), 2, frames);
    std::vector<char> block(static_cast<size_t>(rate) * 4);
    for (size_t i = 0; i < block.size(); i += 2) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>((i / 4) % 200 * 150 - 15000));
        block[i] = static_cast<char>(v & 0xFF);
        block[i + 1] = static_cast<char>(v >> 8);
    }
    for (int s = 0; s < seconds; ++s) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char pattern[] = "/tmp/korvantel-timeline-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    g_wav = folder / "ten-minutes.wav";
    WriteWav(g_wav, 44100, 600);

    ::setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp());
    const bool display = wxEntryStart(argc, argv);
    if (!display) {
        std::fputs("TimelineBench: no display, only the decoding is measured\n", stderr);
        benchmark::RunSpecifiedBenchmarks("BM_Decode.*");
    } else {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        g_loop = new wxGUIEventLoop;
        wxEventLoopActivator activator(g_loop);
        WxShellPrompts prompts;
        CProject project(L"Bench", 30, L"/tmp/bench.kvlp", L"/tmp/");
        project.duration = 600000;
        while (project.layers.size() < kLayers) project.AddLayer(LayerType::Animation, kProjectorDeviceId, L"Main Projector");
        // 25 elements of 2 s a layer, 1 s apart; their strips 200 x 29 pixels at zoom 1000.
        for (int i = 0; i < kElements; ++i) {
            CLayer& layer = *project.layers[static_cast<size_t>(i % kLayers)];
            const int32_t start = (i / kLayers) * 3000;
            auto e = MakeAnimation(start, &layer);
            e->endTime = start + 2000;
            e->thumbnail = RgbaRaster(200, 29);
            e->thumbnail.Fill(0xFF20A5DAu);
            layer.elements[start] = e;
        }
        project.cueTimes = {{1000, 0xFF}, {5000, 0xFF00}, {9000, 0xFF0000}};
        auto* frame = new wxFrame(nullptr, wxID_ANY, "timeline");
        g_timeline = new CTimeline(frame, prompts);
        frame->SetClientSize(kWidth, 20 + kLayers * 33);
        g_timeline->SetSize(0, 0, kWidth, 20 + kLayers * 33);
        g_timeline->Bind(wxEVT_PAINT, [](wxPaintEvent& event) {
            ++g_paints;
            event.Skip();
        });
        frame->Show();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!g_timeline->IsShownOnScreen() && std::chrono::steady_clock::now() < end) {
            PumpPendingEvents(*g_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        g_timeline->SetProject(&project);
        PumpPendingEvents(*g_loop);
        benchmark::RunSpecifiedBenchmarks();
        g_timeline = nullptr;
        frame->Destroy();
        PumpPendingEvents(*g_loop);
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (display) {
        delete g_loop;
        wxEntryCleanup();
    }
    return 0;
}
