// Measuring a media file that takes long, as a user meets it: the windows go on painting and
// running their events while the length is found on a worker thread, a progress window shows how
// far the search got, and its Cancel, clicked on the display, stops the search and the operation
// that asked for it without a word: New Project stays open, a project or show is not opened.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/BrowserFrame.h"
#include "app/NewProjectDlg.h"
#include "model/Project.h"
#include "model/ShowFile.h"
#include "platform/FileIo.h"
#include "platform/Text.h"
#include "tests/app/ShellGuiTestSupport.h"
#include "tests/support/ModalTyping.h"
#include "tests/support/ProgressWatcher.h"
#include "ui/MediaLengthDlg.h"
#include "ui/MediaLengthProgress.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A search that lasts until the user cancels it (or a test that went wrong gives up at the event
// limit), having read a quarter of the file.
class SlowFinder {
public:
    MediaLengthFinder Finder()
    {
        return [this](const fs::path&, MediaLengthSearch& search) {
            m_calls.fetch_add(1);
            m_running.store(true);
            search.SetProgress(0.25);
            const auto limit = std::chrono::steady_clock::now() + kEventLimit;
            while (!search.Cancelled() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
            m_sawCancel.store(search.Cancelled());
            m_running.store(false);
            m_done.store(true);
            if (search.Cancelled()) return MediaLengthResult{std::nullopt, MediaLengthFailure::Cancelled, kLengthCancelledText};
            return MediaLengthResult{std::nullopt, MediaLengthFailure::OutOfTime, "the test gave up"};
        };
    }
    bool Running() const { return m_running.load(); }
    bool Done() const { return m_done.load(); }
    bool SawCancel() const { return m_sawCancel.load(); }
    int Calls() const { return m_calls.load(); }

private:
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_sawCancel{false};
};

// The window's thread while a length is found (see ProgressWatcher): busy while the search runs;
// once the progress window shows the search's progress, it clicks its Cancel.
class CancelWatcher : public ProgressWatcher<CMediaLengthDlg> {
public:
    CancelWatcher(const SlowFinder& finder, wxWindow& owner, wxWindow* poke = nullptr)
        : ProgressWatcher([&finder] { return finder.Running(); }, owner, poke, ClickCancelAt<CMediaLengthDlg>(CMediaLengthDlg::kGaugeRange / 4))
    {
    }
};

class MediaLengthWindowTest : public shelltest::ShellFixture {
protected:
    void SetUp() override
    {
        shelltest::ShellFixture::SetUp();
        // The program's main window measures with the test's finder.
        frame->Destroy();
        PumpPending();
        MainFrameOptions options;
        options.visionSources = [] { return VisionSources{}; };
        options.findMediaLength = finder.Finder();
        OpenMainWindow(std::move(options));
    }

    SlowFinder finder;
};

}  // namespace

TEST_F(MediaLengthWindowTest, NewProjectAnswersWhileItsMusicIsMeasuredAndCancelKeepsItOpen)
{
    WriteBytes(dir / "long.mp3", {1, 2, 3});
    prompts.folder = PathToWide(dir.Path());
    prompts.filesToOpen = {dir.Wide("long.mp3")};
    CMediaLengthProgress probe(nullptr, finder.Finder());
    CNewProjectDlg dialog(frame, prompts, probe);
    shelltest::DialogControl<wxTextCtrl>(dialog, CNewProjectDlg::kNameId)->SetValue("Long Night");
    shelltest::ClickControl(shelltest::DialogControl<wxButton>(dialog, CNewProjectDlg::kBrowseLocationId));
    shelltest::ClickControl(shelltest::DialogControl<wxButton>(dialog, CNewProjectDlg::kBrowseMediaId));
    // OK clicked again while the length is found must not start another search.
    CancelWatcher watcher(finder, dialog, dialog.FindWindow(wxID_OK));

    const int code = modaltyping::ShowModalWhile(dialog, [&] {
        wxButton* ok = shelltest::DialogControl<wxButton>(dialog, wxID_OK);
        ASSERT_TRUE(modaltyping::Pump([&] { return ok->IsShownOnScreen(); }));
        wxUIActionSimulator pointer;
        ASSERT_TRUE(modaltyping::PointAtMiddle(pointer, *ok));
        watcher.Start();
        pointer.MouseClick();
        EXPECT_TRUE(modaltyping::Pump([&] { return finder.Done() && !wxWindow::FindWindowByName(CMediaLengthDlg::kName); }));
        EXPECT_TRUE(dialog.IsModal()) << "New Project stays open";
        EXPECT_TRUE(dialog.IsEnabled());
    });
    EXPECT_EQ(code, wxID_ABORT) << "ended by the test, not by OK";
    EXPECT_TRUE(finder.SawCancel());
    EXPECT_TRUE(watcher.ProgressShown());
    EXPECT_EQ(watcher.Gauge(), CMediaLengthDlg::kGaugeRange / 4) << "the progress the search told";
    EXPECT_GT(watcher.TicksWhileBusy(), 0) << "the window's events ran while the length was found";
    EXPECT_GT(watcher.PaintsWhileBusy(), 0) << "the dialog painted meanwhile";
    EXPECT_EQ(watcher.Pokes(), 2);
    EXPECT_EQ(finder.Calls(), 1) << "OK took no clicks meanwhile";
    EXPECT_TRUE(prompts.messages.empty()) << "a cancel is not a failure to tell";
    EXPECT_FALSE(fs::exists(dir / "Long Night"));
    EXPECT_TRUE(probe.Cancelled());
    EXPECT_EQ(probe.FailureText(), Utf8ToWide(kLengthCancelledText));
}

// File > Open of a project or a show whose music takes long to measure: Cancel leaves the
// browser frame in place and asks nothing.
TEST_F(MediaLengthWindowTest, CancellingTheMeasuringOfItsMusicStopsTheOpening)
{
    WriteBytes(dir / "long.mp3", {1, 2, 3});
    {
        CProject project(L"Night", 30, dir.Wide("night.kvlp"), PathToWide(dir.Path()));
        project.audioFile = L"long.mp3";
        SaveDocument(project, dir.Wide("night.kvlp"));
    }
    {
        // Opening checks only that its frame file is there.
        CShowFile show;
        show.id = L"0F8FAD5B-D9CB-469F-A165-70867728950E";
        show.version = L"2.9.1.0";
        show.frameFile = L"night.kvlf";
        show.frameRate = 25;
        show.audioFile = L"long.mp3";
        show.ProjectorNames = {L"Main Projector"};
        WriteBytes(dir / "night.kvlf", {1, 2, 3});
        SaveDocument(show, dir.Wide("night.kvls"));
    }
    for (const char* file : {"night.kvlp", "night.kvls"}) {
        SCOPED_TRACE(file);
        SlowFinder slow;
        frame->Destroy();
        PumpPending();
        MainFrameOptions options;
        options.visionSources = [] { return VisionSources{}; };
        options.findMediaLength = slow.Finder();
        OpenMainWindow(std::move(options));
        CancelWatcher watcher(slow, *frame);
        watcher.Start();
        frame->OpenFile(dir.Wide(file));
        EXPECT_TRUE(slow.SawCancel());
        EXPECT_TRUE(watcher.ProgressShown());
        EXPECT_GT(watcher.TicksWhileBusy(), 0) << "the window's events ran while the length was found";
        EXPECT_NE(dynamic_cast<CBrowserFrame*>(frame->CurrentFrame()), nullptr) << "not opened";
        EXPECT_TRUE(prompts.questions.empty());
        EXPECT_TRUE(prompts.messages.empty());
    }
}

// The progress window waits for a moment on the probe's clock: a length found before it passed
// shows none, one found later shows it until the search ends, and the window then goes by itself.
TEST_F(MediaLengthWindowTest, TheProgressWindowShowsOnlyAfterAMomentAndGoesWithTheSearch)
{
    FakeClock clock;
    std::atomic<bool> shown{false};
    int seen = 0;
    wxTimer watcher;
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* progress = dynamic_cast<CMediaLengthDlg*>(wxWindow::FindWindowByName(CMediaLengthDlg::kName));
        if (progress && progress->IsModal() && progress->IsShownOnScreen()) {
            ++seen;
            shown.store(true);
        }
    });
    watcher.Start(20);
    struct Case {
        const char* what;
        bool momentPasses;
    };
    for (const Case c : {Case{"found within the moment", false}, Case{"found after it", true}}) {
        SCOPED_TRACE(c.what);
        seen = 0;
        shown.store(false);
        CMediaLengthProgress probe(frame, [&](const fs::path&, MediaLengthSearch&) {
            if (c.momentPasses) {
                clock.Advance(CMediaLengthProgress::kMoment);
                const auto limit = std::chrono::steady_clock::now() + kEventLimit;
                while (!shown.load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
            }
            return MediaLengthResult{MediaLength{1234 * int64_t{1000000}, {}}, MediaLengthFailure::None, {}};
        }, clock);
        EXPECT_EQ(probe.Probe(dir / "any.mp3"), 1234);
        EXPECT_EQ(probe.FailureText(), L"");
        EXPECT_EQ(seen > 0, c.momentPasses);
        EXPECT_EQ(wxWindow::FindWindowByName(CMediaLengthDlg::kName), nullptr) << "gone with the search";
    }
}
