// Painting of the laser preview for a 10000-point frame (the views' limit) through the real
// control: a CDxViewer of 1280 x 720 pixels in a shown frame, repainted with Refresh + Update
// and glFinish, so that vertex building, drawing and the buffer swap are all done when the
// clock stops. Reference: the 20 ms animation tick; a repaint should leave most of it free.
// Needs an X server (the test command starts a virtual one); without one it reports and ends.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tests/bench/BenchFrames.h"
#include "tests/support/WxPump.h"
#include "ui/DxViewer.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

wxGUIEventLoop* g_loop = nullptr;
CDxViewer* g_viewer = nullptr;
long g_paints = 0;  // paint events the viewer received


void PumpPending() { PumpPendingEvents(*g_loop); }

bool PumpUntil(bool (*done)())
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        PumpPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void BM_PaintPreview(benchmark::State& state)
{
    g_viewer->SetViewMode(static_cast<int32_t>(state.range(0)));
    // One paint outside the clock: the GL context and the vertex buffers exist from here on.
    g_viewer->Refresh(false);
    g_viewer->Update();
    PumpPending();
    glFinish();
    const wxSize size = g_viewer->GetClientSize();
    if (size != wxSize(kWidth, kHeight) || g_paints == 0) {
        state.SkipWithError("the preview is not on screen at its size");
        return;
    }

    const long before = g_paints;
    for (auto _ : state) {
        g_viewer->Refresh(false);
        g_viewer->Update();
        glFinish();
    }
    // 1 when every iteration really painted once.
    state.counters["paints"] = benchmark::Counter(double(g_paints - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(std::to_string(size.x) + "x" + std::to_string(size.y));
}
BENCHMARK(BM_PaintPreview)
    ->ArgName("view")
    ->Arg(CDxViewer::Flat)
    ->Arg(CDxViewer::Beams)
    ->Arg(CDxViewer::BeamsAndScreen)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    ::setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fputs("PreviewPaintBench: no display, nothing measured\n", stderr);
        return 0;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    g_loop = new wxGUIEventLoop;
    {
        wxEventLoopActivator activator(g_loop);

        auto* frame = new wxFrame(nullptr, wxID_ANY, "preview");
        g_viewer = new CDxViewer(frame, wxID_ANY, wxDefaultPosition, wxSize(kWidth, kHeight));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(g_viewer, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(kWidth, kHeight);
        // Counts, then lets the viewer paint.
        g_viewer->Bind(wxEVT_PAINT, [](wxPaintEvent& event) {
            ++g_paints;
            event.Skip();
        });
        frame->Show();
        PumpUntil([] { return g_viewer->IsShownOnScreen() && g_viewer->GetClientSize() == wxSize(kWidth, kHeight); });
        const auto points = Frame10000();
        g_viewer->SetFrame(points, true);
        PumpPending();
        // The renderer decides the numbers: a software one (as under Xvfb) is far slower.
        if (const auto* renderer = glGetString(GL_RENDERER))
            benchmark::AddCustomContext("gl_renderer", reinterpret_cast<const char*>(renderer));

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        frame->Destroy();
        PumpPending();
    }
    delete g_loop;
    wxEntryCleanup();
    return 0;
}
