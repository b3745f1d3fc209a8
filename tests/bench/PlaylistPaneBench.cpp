// The "Playlist" pane's refresh as the window does it (needs an X server): the 100 shows opened
// and parsed, then the list control emptied and filled with their rows and the first selected.
// Reference: BM_PlaylistRefresh of PlaylistDeskBench, the same shows without the list; the
// difference is the list control's share (aim: a few ms of the whole).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/DocumentFactory.h"
#include "model/ModelDocumentKinds.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/Playlist.h"
#include "playback/ui/PlaylistPanes.h"
#include "tests/support/WxPump.h"

namespace fs = std::filesystem;

namespace {

// Answers the pane's callbacks with nothing, since the benchmark measures only the refresh and has
// no window that would react to a row.
class NoOwner : public IPlaylistPaneOwner {
public:
    void OnPlaylistRowSelected(int32_t, bool) override {}
    void OnPlaylistRowActivated(int32_t) override {}
    void OnPlaylistEmptied() override {}
};

// Benchmark functions receive only their State, so main hands them the loop and the pane here,
// both set before the benchmarks run. The pane is a child of the frame and goes with it; main
// deletes only the loop.
wxGUIEventLoop* g_loop = nullptr;
CPlaylistFilesPane* g_pane = nullptr;

void BM_PlaylistPaneRefresh(benchmark::State& state)
{
    for (auto _ : state) {
        g_pane->Update();
        benchmark::DoNotOptimize(g_pane->RowCount());
    }
    // Pumped after the timed loop, so events still queued by the updates are handled without
    // counting towards the measurement.
    PumpPendingEvents(*g_loop);
}
BENCHMARK(BM_PlaylistPaneRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark flags out of argv first, so that the check below and wxEntryStart see
    // only what is left.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    ::setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp());
    // A missing display ends with exit code 0, so a machine without an X server does not count as
    // a failure.
    if (!wxEntryStart(argc, argv)) {
        std::fputs("PlaylistPaneBench: no display, nothing measured\n", stderr);
        return 0;
    }
    // SetActiveTarget returns the previous target, which then belongs to the caller, hence the
    // delete.
    delete wxLog::SetActiveTarget(new wxLogStderr);

    const fs::path dir = fs::temp_directory_path() / ("kvll-pane-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    CPlaylist playlist;
    for (int i = 0; i < 100; ++i) {
        const fs::path path = dir / ("show" + std::to_string(i) + ".kvls");
        // The temporary stream closes at the end of this statement, so each show is complete on
        // disk before the pane opens it.
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<KorvantelFile "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Show\" "
                               "korvantelVersion=\"2.9.1.0\" frameRate=\"30\" duration=\"185000\"><Name>Show "
                            << i << "</Name><ProjectorNames><string>Main</string></ProjectorNames></KorvantelFile>";
        playlist.showPaths.push_back(Utf8ToWide(path.string()));
    }
    CDocumentKinds kinds;
    RegisterModelDocumentKinds(kinds);
    RegisterPlaybackDocumentKinds(kinds);
    NoOwner owner;

    g_loop = new wxGUIEventLoop;
    {
        // The inner scope makes the activator restore the previous loop before g_loop is deleted.
        wxEventLoopActivator activator(g_loop);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "playlist");
        g_pane = new CPlaylistFilesPane(frame, wxID_ANY, playlist, kinds, owner);
        frame->SetClientSize(400, 600);
        frame->Show();
        PumpPendingEvents(*g_loop);

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        // Destroy defers the deletion of a top-level window, so events are pumped once more while
        // the loop, playlist, kinds and owner still exist.
        frame->Destroy();
        PumpPendingEvents(*g_loop);
    }
    delete g_loop;
    wxEntryCleanup();
    fs::remove_all(dir);
    return 0;
}
