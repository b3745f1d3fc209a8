// Copying a user's file that takes long, as a user meets it: New Project's music, a file added
// to a project and a test frame added to the collection are copied on a worker thread while the
// windows go on painting and running their events; a progress window shows how much is copied,
// and its Cancel, clicked on the display, stops the copy between two chunks and leaves nothing:
// no part of the file, no project folder that OK made. A copy that fails part way is told and
// leaves nothing either; one that ends is the same file.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/NewProjectDlg.h"
#include "app/ProjectFrame.h"
#include "hardware/ui/TestFramesDlg.h"
#include "model/MediaDurationProbe.h"
#include "model/Project.h"
#include "platform/FileCopy.h"
#include "platform/FileIo.h"
#include "platform/Text.h"
#include "tests/app/ShellGuiTestSupport.h"
#include "tests/support/ModalTyping.h"
#include "tests/support/ProgressWatcher.h"
#include "tests/support/TestUtil.h"
#include "ui/FileCopyDlg.h"
#include "ui/FileCopyProgress.h"
#include "ui/IldaBrowserPane.h"
#include "ui/IldaChooserPane.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kChunk = kFileCopyChunkBytes;
// A file of three and a half chunks: held after the first, the gauge shows 1/3.5 of its range.
constexpr size_t kFileBytes = 3 * kChunk + kChunk / 2;
constexpr int kGaugeAfterOneChunk = static_cast<int>(CFileCopyDlg::kGaugeRange * kChunk / kFileBytes);

// Entries of a folder by name, folders ending in '/'.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string() + (it->is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// The program's copy (CopyFileReplacing), held by the test at one point until the test lets it
// go on or (unless held until released) the user cancels it, or a test that went wrong gives up
// at the event limit. While held, the copy looks at the cancel as between two chunks; then it
// goes on as it would have.
class HeldCopy {
public:
    enum class Hold {
        BeforeStart,      // before it opens the file
        AfterFirstChunk,  // after its first chunk
        BeforeLastChunk,  // after every chunk but the last
        AfterLastChunk,   // after its last chunk, before the file is flushed
        WhileFlushed,     // at its last look, as while the whole file is flushed
        AfterCopied,      // once the copy is whole under its name, before it returns
    };
    explicit HeldCopy(Hold hold = Hold::AfterFirstChunk, bool untilReleased = false) : m_hold(hold), m_untilReleased(untilReleased) {}

    FileCopyFunction Function()
    {
        return [this](const fs::path& source, const fs::path& target, const FileCopyStep& step) {
            m_calls.fetch_add(1);
            struct Ended {
                std::atomic<bool>& done;
                ~Ended() { done.store(true); }
            } ended{m_done};
            if (m_hold == Hold::BeforeStart && !Wait([&] { return step(0, 0, false); })) return false;
            bool held = m_hold == Hold::BeforeStart;
            uint64_t size = 0;
            const bool copied = CopyFileReplacing(source, target, [&](uint64_t done, uint64_t total, bool finishing) {
                size = total;
                if (!held && HoldsAt(done, total, finishing)) {
                    held = true;
                    Wait([&] { return step(done, total, false); });
                }
                return step(done, total, finishing);
            });
            if (copied && m_hold == Hold::AfterCopied) Wait([&] { return step(size, size, false); });
            return copied;
        };
    }
    void Release() { m_released.store(true); }
    bool Holding() const { return m_holding.load(); }
    bool Done() const { return m_done.load(); }
    bool SawCancel() const { return m_sawCancel.load(); }
    int Calls() const { return m_calls.load(); }

private:
    bool HoldsAt(uint64_t done, uint64_t total, bool finishing) const
    {
        switch (m_hold) {
        case Hold::AfterFirstChunk: return done >= kChunk;
        case Hold::BeforeLastChunk: return done < total && total - done <= kChunk;
        case Hold::AfterLastChunk: return done == total && !finishing;
        case Hold::WhileFlushed: return finishing;
        case Hold::BeforeStart:
        case Hold::AfterCopied: return false;
        }
        return false;
    }

    // Asks goOn every few ms until it says no (cancelled) or the test releases the copy.
    bool Wait(const std::function<bool()>& goOn)
    {
        m_holding.store(true);
        const auto limit = std::chrono::steady_clock::now() + kEventLimit;
        bool on = true;
        for (;;) {
            on = goOn();
            if (!on) m_sawCancel.store(true);
            if ((!on && !m_untilReleased) || m_released.load() || std::chrono::steady_clock::now() >= limit) break;
            std::this_thread::sleep_for(2ms);
        }
        m_holding.store(false);
        return on;
    }

    const Hold m_hold;
    const bool m_untilReleased;
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_sawCancel{false};
};

// The window's thread while a copy is held (see ProgressWatcher): busy while the copy waits.
class CopyWatcher : public ProgressWatcher<CFileCopyDlg> {
public:
    CopyWatcher(const HeldCopy& copy, wxWindow& owner, wxWindow* poke, Act act)
        : ProgressWatcher([&copy] { return copy.Holding(); }, owner, poke, std::move(act))
    {
    }
};

// Clicks button with the real pointer from inside its dialog's modal loop.
bool ClickInModal(wxButton& button)
{
    if (!modaltyping::Pump([&] { return button.IsShownOnScreen(); })) return false;
    wxUIActionSimulator pointer;
    if (!modaltyping::PointAtMiddle(pointer, button)) return false;
    pointer.MouseClick();
    return true;
}

class FakeProbe : public IMediaDurationProbe {
public:
    std::optional<int32_t> Probe(const fs::path&) override { return 120000; }
};

class FileCopyWindowTest : public shelltest::ShellFixture {
protected:
    void SetUp() override
    {
        shelltest::ShellFixture::SetUp();
        fs::create_directories(dir / "music");
        fs::create_directories(dir / "made");
        WriteBytes(dir / "music" / "long.ogg", music);
        prompts.folder = dir.Wide("made");
        prompts.filesToOpen = {dir.Wide("music/long.ogg")};
    }

    // New Project, filled in and its OK clicked on the display, with copier's copy held; then
    // user's steps inside the dialog's loop until the copy is over and its progress window gone.
    int RunNewProject(CNewProjectDlg& dialog, HeldCopy& held, ProgressWatcher<CFileCopyDlg>& watcher)
    {
        shelltest::DialogControl<wxTextCtrl>(dialog, CNewProjectDlg::kNameId)->SetValue("Long Night");
        shelltest::ClickControl(shelltest::DialogControl<wxButton>(dialog, CNewProjectDlg::kBrowseLocationId));
        shelltest::ClickControl(shelltest::DialogControl<wxButton>(dialog, CNewProjectDlg::kBrowseMediaId));
        return modaltyping::ShowModalWhile(dialog, [&] {
            ASSERT_TRUE(ClickInModal(*shelltest::DialogControl<wxButton>(dialog, wxID_OK)));
            watcher.Start();
            EXPECT_TRUE(modaltyping::Pump([&] { return held.Done() && !wxWindow::FindWindowByName(CFileCopyDlg::kName); }));
            // A dialog that ended with OK ended its loop meanwhile.
            modaltyping::Pump([&] { return !dialog.IsModal() || dialog.IsEnabled(); });
        });
    }

    const std::vector<uint8_t> music = RandomBytes(kFileBytes, 1);
    FakeProbe probe;
};

}  // namespace

TEST_F(FileCopyWindowTest, NewProjectAnswersWhileItsMusicIsCopiedAndCancelLeavesNothing)
{
    HeldCopy held;
    CFileCopyProgress copier(nullptr, held.Function());
    CNewProjectDlg dialog(frame, prompts, probe, nullptr, &copier);
    const fs::path folder = dir / "made" / "Long Night";
    std::vector<std::string> whileCopying;
    const CopyWatcher::Act cancel = ClickCancelAt<CFileCopyDlg>(kGaugeAfterOneChunk);
    // OK clicked again while the music is copied must not start another copy.
    CopyWatcher watcher(held, dialog, dialog.FindWindow(wxID_OK), [&](CFileCopyDlg& progress, int gauge) {
        if (whileCopying.empty()) whileCopying = Listing(folder);
        cancel(progress, gauge);
    });

    const int code = RunNewProject(dialog, held, watcher);
    EXPECT_EQ(code, wxID_ABORT) << "New Project stays open";
    EXPECT_TRUE(held.SawCancel());
    EXPECT_TRUE(watcher.ProgressShown());
    EXPECT_EQ(watcher.Gauge(), kGaugeAfterOneChunk) << "the bytes copied";
    EXPECT_GT(watcher.TicksWhileBusy(), 0) << "the window's events ran while the music was copied";
    EXPECT_GT(watcher.PaintsWhileBusy(), 0) << "the dialog painted meanwhile";
    EXPECT_EQ(watcher.Pokes(), 2);
    EXPECT_EQ(held.Calls(), 1) << "OK took no clicks meanwhile";
    EXPECT_TRUE(prompts.messages.empty()) << "a cancel is not a failure to tell";
    // The first chunk lay beside the music's name, under another; now the folder is gone.
    ASSERT_EQ(whileCopying.size(), 2u);
    EXPECT_EQ(whileCopying[0], "ILDA/");
    EXPECT_NE(whileCopying[1], "long.ogg");
    EXPECT_EQ(whileCopying[1].rfind("long.ogg", 0), 0u) << whileCopying[1];
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(Listing(dir / "made"), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(dir / "music" / "long.ogg"), music);
}

TEST_F(FileCopyWindowTest, NewProjectCopiesTheWholeMusicWhileItsProgressShows)
{
    HeldCopy held;
    CFileCopyProgress copier(nullptr, held.Function());
    CNewProjectDlg dialog(frame, prompts, probe, nullptr, &copier);
    CopyWatcher watcher(held, dialog, nullptr, [&](CFileCopyDlg&, int gauge) {
        if (gauge == kGaugeAfterOneChunk) held.Release();
    });
    EXPECT_EQ(RunNewProject(dialog, held, watcher), wxID_OK);
    EXPECT_TRUE(watcher.ProgressShown());
    EXPECT_FALSE(held.SawCancel());
    const std::unique_ptr<CProject> project = dialog.TakeProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->audioFile, L"long.ogg");
    const fs::path folder = dir / "made" / "Long Night";
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"ILDA/", "long.ogg"}));
    EXPECT_EQ(ReadBytes(folder / "long.ogg"), music);
    EXPECT_TRUE(prompts.messages.empty());
}

// The music gone before its copy starts, or no room on the disk for all of it: the program's
// warning, New Project open, and no folder or part of the music left.
TEST_F(FileCopyWindowTest, AFailedCopyOfTheMusicIsToldAndLeavesNothing)
{
    struct Case {
        const char* what;
        HeldCopy::Hold hold;
        bool vanishes;  // else the disk has no room for the rest
    };
    for (const Case& c : {Case{"the music vanishes", HeldCopy::Hold::BeforeStart, true},
                          Case{"no room for the rest", HeldCopy::Hold::AfterFirstChunk, false}}) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "music" / "long.ogg", music);
        prompts.messages.clear();
        HeldCopy held(c.hold);
        CFileCopyProgress copier(nullptr, held.Function());
        CNewProjectDlg dialog(frame, prompts, probe, nullptr, &copier);
        std::optional<FileSizeLimit> noRoom;
        CopyWatcher watcher(held, dialog, nullptr, [&](CFileCopyDlg&, int) {
            if (c.vanishes)
                fs::remove(dir / "music" / "long.ogg");
            else if (!noRoom)
                noRoom.emplace(kChunk + kChunk / 2);
            held.Release();
        });
        EXPECT_EQ(RunNewProject(dialog, held, watcher), wxID_ABORT) << "New Project stays open";
        noRoom.reset();
        EXPECT_TRUE(watcher.ProgressShown());
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, std::wstring(L"Unable to copy the audio file to the project directory.\r\n\r\n") +
                                                (c.vanishes ? L"No such file or directory" : L"File too large"));
        EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(Listing(dir / "made"), std::vector<std::string>{});
    }
}

// A Cancel near the end of the music's copy: up to the copy's last look, once the whole file is
// flushed, it leaves no folder and no project, New Project open; after that look it cannot stop
// the copy, the progress window says so, and the project is made.
TEST_F(FileCopyWindowTest, NewProjectCancelledNearTheEndLeavesNothingOrSaysTheCopyHadFinished)
{
    struct Case {
        const char* what;
        HeldCopy::Hold hold;
        int gauge;  // the progress window's at the hold
        bool stops;
    };
    constexpr int kEnd = CFileCopyDlg::kGaugeRange;
    const Case cases[] = {
        {"just before the last chunk", HeldCopy::Hold::BeforeLastChunk, static_cast<int>(kEnd * 3 * kChunk / kFileBytes), true},
        {"after the last chunk", HeldCopy::Hold::AfterLastChunk, kEnd, true},
        {"while the whole file is flushed", HeldCopy::Hold::WhileFlushed, kEnd, true},
        {"once the copy is whole", HeldCopy::Hold::AfterCopied, kEnd, false},
    };
    const fs::path folder = dir / "made" / "Long Night";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldCopy held(c.hold, true);
        CFileCopyProgress copier(nullptr, held.Function());
        CNewProjectDlg dialog(frame, prompts, probe, nullptr, &copier);
        const CopyWatcher::Act cancel = ClickCancelAt<CFileCopyDlg>(c.gauge);
        std::string said;
        CopyWatcher watcher(held, dialog, nullptr, [&](CFileCopyDlg& progress, int gauge) {
            if (progress.CancelButton()->IsEnabled()) {
                cancel(progress, gauge);
                return;
            }
            // The click was taken: what the window says; then the copy goes on as it may.
            said = progress.Text().utf8_string();
            held.Release();
        });
        const int code = RunNewProject(dialog, held, watcher);
        EXPECT_TRUE(watcher.ProgressShown());
        EXPECT_EQ(watcher.Gauge(), c.gauge);
        EXPECT_EQ(said, c.stops ? "Cancelling..." : "The copy had already finished.");
        EXPECT_EQ(held.SawCancel(), c.stops);
        EXPECT_TRUE(prompts.messages.empty());
        if (c.stops) {
            EXPECT_EQ(code, wxID_ABORT) << "New Project stays open";
            EXPECT_FALSE(dialog.TakeProject());
            EXPECT_EQ(Listing(dir / "made"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(code, wxID_OK);
            const std::unique_ptr<CProject> project = dialog.TakeProject();
            ASSERT_TRUE(project);
            EXPECT_EQ(project->audioFile, L"long.ogg");
            EXPECT_EQ(Listing(folder), (std::vector<std::string>{"ILDA/", "long.ogg"}));
            EXPECT_EQ(ReadBytes(folder / "long.ogg"), music);
        }
        fs::remove_all(folder);
    }
}

// Add to Project of a large ILDA file: Cancel leaves the project as it was; a file gone before
// its copy is told; a copy that ends adds the same file.
TEST_F(FileCopyWindowTest, AddToProjectCopiesWithProgressAndCancelLeavesTheProjectAsItWas)
{
    // Frames of 1000 points: a file of some chunks that the browser still reads.
    {
        CIldaFileWriter writer(dir.Wide("src/big.ild"), 5, 480);
        LaserFrame f;
        f.isEmpty = false;
        for (int i = 0; i < 1000; ++i) f.points.push_back({static_cast<int16_t>(i * 30 - 15000), static_cast<int16_t>(i % 50 * 300), 0, 0x00FF00});
        for (int i = 0; i < 480; ++i) writer.WriteFrame(f);
        writer.Close();
    }
    const std::vector<uint8_t> bytes = ReadBytes(dir / "src" / "big.ild");
    ASSERT_GT(bytes.size(), 3 * kChunk);
    const int gaugeAfterOneChunk = static_cast<int>(CFileCopyDlg::kGaugeRange * kChunk / bytes.size());

    CProjectFrame* project = NewProject("Lasers");
    ASSERT_NE(project, nullptr);
    const fs::path ilda = dir / "made" / "Lasers" / "ILDA";
    auto* thumbnails = project->BrowserPane()->ThumbnailsView();
    ASSERT_TRUE(PumpUntil([&] { return thumbnails->Files().size() == 1; }, shelltest::kPatience));
    thumbnails->Press(wxPoint(30, 30));
    ASSERT_EQ(project->BrowserPane()->SelectedFile(), dir / "src" / "big.ild");
    project->Project().modified = false;

    struct Case {
        const char* what;
        HeldCopy::Hold hold;
        std::function<CopyWatcher::Act(HeldCopy&)> act;
    };
    const Case cases[] = {
        {"cancelled", HeldCopy::Hold::AfterFirstChunk, [&](HeldCopy&) { return ClickCancelAt<CFileCopyDlg>(gaugeAfterOneChunk); }},
        {"the file vanishes", HeldCopy::Hold::BeforeStart,
         [&](HeldCopy& held) {
             return [&](CFileCopyDlg&, int) {
                 if (fs::exists(dir / "src" / "big.ild")) fs::rename(dir / "src" / "big.ild", dir / "big.ild");
                 held.Release();
             };
         }},
        {"copied", HeldCopy::Hold::AfterFirstChunk,
         [&](HeldCopy& held) {
             return [&, gaugeAfterOneChunk](CFileCopyDlg&, int gauge) {
                 if (gauge == gaugeAfterOneChunk) held.Release();
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fs::exists(dir / "src" / "big.ild")) fs::rename(dir / "big.ild", dir / "src" / "big.ild");
        prompts.messages.clear();
        HeldCopy held(c.hold);
        project->SetFileCopier(std::make_unique<CFileCopyProgress>(project, held.Function()));
        CopyWatcher watcher(held, *project, nullptr, c.act(held));
        watcher.Start();
        Command(projectcmd::AddToProject);
        EXPECT_TRUE(held.Done());
        EXPECT_TRUE(watcher.ProgressShown());
        EXPECT_GT(watcher.TicksWhileBusy(), 0);
        if (std::string(c.what) == "copied") break;
        EXPECT_EQ(Listing(ilda), std::vector<std::string>{});
        EXPECT_TRUE(project->ChooserPane()->Buttons().empty());
        EXPECT_TRUE(project->Project().GetIldaFilePaths().empty());
        EXPECT_FALSE(project->Project().modified);
        if (std::string(c.what) == "cancelled") {
            EXPECT_TRUE(held.SawCancel());
            EXPECT_TRUE(prompts.messages.empty());
        } else {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, L"Unable to add the file to the project.\r\n\r\nNo such file or directory");
        }
    }
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Listing(ilda), std::vector<std::string>{"big.ild"});
    EXPECT_EQ(ReadBytes(ilda / "big.ild"), bytes);
    EXPECT_EQ(project->Project().GetIldaFilePaths(), std::vector<std::wstring>{L"big.ild"});
    EXPECT_EQ(project->ChooserPane()->Buttons().size(), 1u);
    EXPECT_TRUE(project->Project().modified);
}

// The test frames collection: Add clicked on the display, the copy cancelled from its progress
// window leaves the collection as it was; the next Add copies the file.
TEST_F(FileCopyWindowTest, ATestFrameCopyCancelledLeavesTheCollectionAsItWas)
{
    const std::vector<uint8_t> bytes = RandomBytes(kFileBytes, 2);
    WriteBytes(dir / "src" / "grid.ild", bytes);
    prompts.filesToOpen = {dir.Wide("src/grid.ild")};
    const fs::path collection = dir / "TestFrames";
    for (const bool cancels : {true, false}) {
        SCOPED_TRACE(cancels ? "cancelled" : "copied");
        HeldCopy held;
        CFileCopyProgress copier(nullptr, held.Function());
        CTestFramesDlg dialog(frame, prompts, collection, &copier);
        const CopyWatcher::Act cancel = ClickCancelAt<CFileCopyDlg>(kGaugeAfterOneChunk);
        CopyWatcher watcher(held, dialog, nullptr, [&](CFileCopyDlg& progress, int gauge) {
            if (cancels)
                cancel(progress, gauge);
            else if (gauge == kGaugeAfterOneChunk)
                held.Release();
        });
        modaltyping::ShowModalWhile(dialog, [&] {
            auto* add = dynamic_cast<wxButton*>(dialog.FindWindow(9));
            ASSERT_NE(add, nullptr);
            ASSERT_TRUE(ClickInModal(*add));
            watcher.Start();
            EXPECT_TRUE(modaltyping::Pump([&] { return held.Done() && !wxWindow::FindWindowByName(CFileCopyDlg::kName); }));
            EXPECT_EQ(dialog.List()->GetCount(), cancels ? 0u : 1u);
        });
        EXPECT_TRUE(watcher.ProgressShown());
        EXPECT_EQ(held.SawCancel(), cancels);
        EXPECT_TRUE(prompts.messages.empty());
        if (cancels) {
            EXPECT_EQ(Listing(collection), std::vector<std::string>{});
        } else {
            EXPECT_EQ(Listing(collection), std::vector<std::string>{"grid.ild"});
            EXPECT_EQ(ReadBytes(collection / "grid.ild"), bytes);
        }
    }
}

// The progress window waits for a moment on the copier's clock: a copy done before it passed
// shows none, one that lasts longer shows it until the copy ends, and it then goes by itself.
TEST_F(FileCopyWindowTest, TheProgressWindowShowsOnlyAfterAMomentAndGoesWithTheCopy)
{
    FakeClock clock;
    std::atomic<bool> shown{false};
    int seen = 0;
    wxTimer watcher;
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* progress = dynamic_cast<CFileCopyDlg*>(wxWindow::FindWindowByName(CFileCopyDlg::kName));
        if (progress && progress->IsModal() && progress->IsShownOnScreen()) {
            ++seen;
            shown.store(true);
        }
    });
    watcher.Start(20);
    for (const bool momentPasses : {false, true}) {
        SCOPED_TRACE(momentPasses ? "copied after the moment" : "copied within the moment");
        seen = 0;
        shown.store(false);
        const fs::path target = dir / "made" / (momentPasses ? "slow.ogg" : "quick.ogg");
        CFileCopyProgress copier(frame, [&](const fs::path& source, const fs::path& to, const FileCopyStep& step) {
            if (momentPasses) {
                clock.Advance(CFileCopyProgress::kMoment);
                const auto limit = std::chrono::steady_clock::now() + kEventLimit;
                while (!shown.load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
            }
            return CopyFileReplacing(source, to, step);
        }, clock);
        EXPECT_TRUE(copier.Copy(dir / "music" / "long.ogg", target));
        EXPECT_EQ(ReadBytes(target), music);
        EXPECT_EQ(seen > 0, momentPasses);
        EXPECT_EQ(wxWindow::FindWindowByName(CFileCopyDlg::kName), nullptr) << "gone with the copy";
    }
    // A failure comes back to the window's thread as the copy's own.
    CFileCopyProgress copier(frame, {}, clock);
    try {
        copier.Copy(dir / "music" / "gone.ogg", dir / "made" / "gone.ogg");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Kind::Open);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_FALSE(fs::exists(dir / "made" / "gone.ogg"));
}
