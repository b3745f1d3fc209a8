/*
 * Drives the playlist rules against a host that records each request and a clock the tests move
 * themselves, so play, stops, steps and failures are checked without a window or real waiting.
 * Make fills the playlist, builds the control and loads the current entry; a test then calls the
 * control as a window would and reads the host's records, the control's state and the playlist's
 * index. A delayed restart needs two calls in order: clock.Advance to reach its time, then Poll to
 * act on it. The tests at the end leave the control aside and check row texts, folder listings and
 * list edits, partly on real files.
 */
#include "playback/PlaylistControl.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/DocumentFactory.h"
#include "model/ModelDocumentKinds.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/Playlist.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

// Records what the rules ask of the window; paths in failing refuse to load.
class FakeHost : public IPlaylistHost {
public:
    void LoadShowFile(const std::wstring& path) override {
        // The throw comes before the push_back, so loads holds only the shows that loaded. A
        // refused path leaves its trace in errors instead.
        if (failing.count(path)) throw std::runtime_error("Not a show file.");
        loads.push_back(path);
    }
    void ResetPosition() override { ++resets; }
    void ClearShow() override { ++clears; }
    void StartPlayer() override {
        // Thrown before the count, so starts counts successful starts only.
        if (startFails) throw std::runtime_error("no driver");
        ++starts;
    }
    void PausePlayer() override { ++pauses; }
    void ResumePlayer() override { ++resumes; }
    void StopPlayer() override { ++stops; }
    int32_t RowCount() const override { return rows; }
    // Only records the row. No selection notification comes back from here, so a test that needs
    // one calls OnRowSelected itself.
    void SelectRow(int32_t row) override { selected.push_back(row); }
    void SetListEnabled(bool enabled) override { listEnabled = enabled; }
    void ShowBlackout() override { blackout = true; }
    void HideBlackout() override { blackout = false; }
    void ShowLoadError(const std::wstring& file, const std::wstring& reason) override
    {
        errors.push_back(PlaylistLoadErrorText(file, reason));
        // Taken at the moment of the message, because the final state alone could not tell whether
        // the window was reset before or after the message came.
        behindError.push_back({listEnabled, blackout, clears});
    }
    bool AutoContinue() const override { return autoContinue; }
    bool RepeatShows() const override { return repeatShows; }
    bool ScreenBlackOut() const override { return screenBlackOut; }

    std::set<std::wstring> failing;
    bool startFails = false;
    bool autoContinue = true;
    bool repeatShows = false;
    bool screenBlackOut = false;
    // Set by Make from the number of paths; it does not follow later edits of the playlist.
    int32_t rows = 0;
    std::vector<std::wstring> loads;
    std::vector<int32_t> selected;
    std::vector<std::wstring> errors;
    // What the window showed behind each message.
    struct Behind {
        bool listEnabled;
        bool blackout;
        int clears;
    };
    std::vector<Behind> behindError;
    int resets = 0, clears = 0, starts = 0, pauses = 0, resumes = 0, stops = 0;
    bool listEnabled = true;
    bool blackout = false;
};

struct PlaylistFixture : ::testing::Test {
    // The paths and the row count have to be in place before LoadInitial, which loads the entry at
    // currentIndex. That index is not reset here, so a test that calls Make repeatedly must see to
    // it that it is where the next pass should begin.
    void Make(std::vector<std::wstring> paths) {
        playlist.showPaths = std::move(paths);
        host.rows = static_cast<int32_t>(playlist.showPaths.size());
        control = std::make_unique<CPlaylistControl>(playlist, host, clock);
        control->LoadInitial();
    }
    CPlaylist playlist;
    FakeHost host;
    FakeClock clock;
    // Declared after the playlist, host and clock it is built with, so it is destroyed before
    // them.
    std::unique_ptr<CPlaylistControl> control;
};

}  // namespace

TEST_F(PlaylistFixture, EndOfShowContinuesAfterTheDelayAndWrapsByRepeatShows)
{
    struct Case {
        bool repeatShows;
        bool playsFirstAgain;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.repeatShows);
        // Assigning a fresh host zeroes the counters for this pass. The playlist's index needs no
        // reset, since the wrap in either case leaves it at 0.
        host = FakeHost{};
        host.repeatShows = c.repeatShows;
        Make({L"/a.kvls", L"/b.kvls"});
        control->OnPlay();
        ASSERT_EQ(control->State(), PlayState::Playing);
        EXPECT_FALSE(host.listEnabled);

        // a ends: b loads at once and starts 500 ms later.
        control->StopPlayback(true);
        EXPECT_EQ(playlist.currentIndex, 1);
        EXPECT_EQ(host.loads.back(), L"/b.kvls");
        EXPECT_EQ(host.selected.back(), 1);
        // The state stays Playing through the delay, although the player has been started only
        // once so far.
        EXPECT_EQ(control->State(), PlayState::Playing);
        // The selection's notification during play loads nothing.
        control->OnRowSelected(1);
        EXPECT_EQ(host.loads.size(), 2u);
        // At 499 ms the restart is not yet due and Poll starts nothing. One more millisecond
        // reaches the delay exactly, and that is enough: the limit itself counts as due.
        clock.Advance(kPlaylistRestartDelay - std::chrono::milliseconds(1));
        control->Poll();
        EXPECT_EQ(host.starts, 1);
        clock.Advance(std::chrono::milliseconds(1));
        control->Poll();
        EXPECT_EQ(host.starts, 2);

        // A second end report before the next play does nothing; after it, b ends and wraps.
        control->StopPlayback(true);
        EXPECT_EQ(playlist.currentIndex, 0);
        EXPECT_EQ(host.selected.back(), 0);
        // Both cases move the index and the selected row back to 0. With Repeat Shows the first
        // entry is also loaded and started a third time; without it play ends, and no restart
        // stays pending.
        if (c.playsFirstAgain) {
            EXPECT_EQ(host.loads.back(), L"/a.kvls");
            clock.Advance(kPlaylistRestartDelay);
            control->Poll();
            EXPECT_EQ(host.starts, 3);
            EXPECT_EQ(control->State(), PlayState::Playing);
        } else {
            EXPECT_EQ(control->State(), PlayState::Stopped);
            EXPECT_TRUE(host.listEnabled);
            EXPECT_FALSE(control->RestartAt());
            // The row's selection then loads the first entry without playing it.
            control->OnRowSelected(0);
            EXPECT_EQ(host.loads.back(), L"/a.kvls");
            EXPECT_EQ(host.starts, 2);
        }
    }
}

TEST_F(PlaylistFixture, StopsEndPlayOnceUntilTheNextPlay)
{
    // With auto-continue off, the end of a show is handled as a plain stop, which also takes the
    // black-out away.
    host.autoContinue = false;
    host.screenBlackOut = true;
    Make({L"/a.kvls", L"/b.kvls"});
    control->OnPlay();
    EXPECT_TRUE(host.blackout);
    control->StopPlayback(true);
    EXPECT_EQ(control->State(), PlayState::Stopped);
    EXPECT_EQ(playlist.currentIndex, 0);  // without auto-continue the entry stays
    EXPECT_FALSE(host.blackout);
    control->StopPlayback(true);
    control->StopPlayback(false);
    // Three stop calls in a row reach the player once: the first one ended play, and the other two
    // find nothing playing.
    EXPECT_EQ(host.stops, 1);
    control->OnPlay();
    control->StopPlayback(false);
    EXPECT_EQ(host.stops, 2);
}

TEST_F(PlaylistFixture, StopDuringTheRestartDelayCancelsTheRestart)
{
    Make({L"/a.kvls", L"/b.kvls"});
    control->OnPlay();
    control->StopPlayback(true);
    // A pending restart has a time here; without one RestartAt is empty.
    ASSERT_TRUE(control->RestartAt());
    // The control still counts as playing during the delay, so Space means stop, not play.
    control->OnSpace();
    EXPECT_EQ(control->State(), PlayState::Stopped);
    // One second is well past the 500 ms delay, so a restart that was still pending would raise
    // starts to 2 at this Poll.
    clock.Advance(std::chrono::seconds(1));
    control->Poll();
    EXPECT_EQ(host.starts, 1);
    EXPECT_TRUE(host.listEnabled);
}

TEST_F(PlaylistFixture, NextAndPreviousWrapAndLoadOnlyAChangedPath)
{
    Make({L"/a.kvls", L"/b.kvls", L"/a.kvls"});
    struct Step {
        bool next;
        int32_t index;
        size_t loads;
    };
    // a is loaded at creation; a step between two entries of the same path loads nothing.
    const Step steps[] = {{false, 2, 1}, {false, 1, 2}, {true, 2, 3}, {true, 0, 3}, {true, 1, 4}};
    // From index 0, Previous wraps to 2, which is /a.kvls again, so loads stays at 1. Going to 1
    // loads b (2), going to 2 loads a (3), wrapping to 0 stays on the same path (3), and going to
    // 1 loads b again (4).
    for (const Step& s : steps) {
        s.next ? control->OnNext() : control->OnPrevious();
        EXPECT_EQ(playlist.currentIndex, s.index);
        EXPECT_EQ(host.selected.back(), s.index);
        EXPECT_EQ(host.loads.size(), s.loads);
    }
    control->OnPlay();
    control->OnNext();
    control->OnPrevious();
    EXPECT_EQ(playlist.currentIndex, 1);  // no stepping while playing
}

TEST_F(PlaylistFixture, FailedLoadKeepsTheEarlierShowPlayable)
{
    host.failing = {L"/bad.kvls"};
    Make({L"/a.kvls", L"/bad.kvls"});
    control->OnNext();
    ASSERT_EQ(host.errors.size(), 1u);
    // A playlist holds many shows: the message names the one that failed.
    EXPECT_EQ(host.errors[0], L"Unable to load show.\r\n\r\nbad.kvls\r\nNot a show file.");
    // The index moves to the failed entry although its show did not load. The player keeps
    // /a.kvls, so Play is allowed and starts that one.
    EXPECT_EQ(playlist.currentIndex, 1);
    EXPECT_TRUE(control->CanPlay());
    control->OnPlay();
    EXPECT_EQ(host.starts, 1);
}

// The next show cannot follow the one that ended: play ends with nothing loaded (nothing to
// start again by Play) and the failed entry current, and the message comes once the window has
// stopped; Next goes on to the entry after the failed one.
TEST_F(PlaylistFixture, ANextShowThatCannotFollowEndsPlayWithNothingLoaded)
{
    struct Case {
        const char* what;
        bool repeatShows;
        int32_t failedIndex;
        const wchar_t* error;
        const wchar_t* after;  // what Next loads then
    };
    const Case cases[] = {
        {"its file does not load", false, 1, L"Unable to load show.\r\n\r\nb.kvls\r\nNot a show file.", L"/c.kvls"},
        {"it does not start", false, 1, L"Unable to load show.\r\n\r\nb.kvls\r\nno driver", L"/c.kvls"},
        {"the first again, with Repeat Shows", true, 0, L"Unable to load show.\r\n\r\na.kvls\r\nNot a show file.", L"/b.kvls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = FakeHost{};
        host.repeatShows = c.repeatShows;
        host.screenBlackOut = true;
        // The pass before ends on a later entry: the first case leaves the index at 2 after Next.
        // Without this reset LoadInitial would begin with that entry instead of a.
        playlist.currentIndex = 0;
        Make({L"/a.kvls", L"/b.kvls", L"/c.kvls"});
        // The show before the failed one plays: a, or c before the wrap.
        if (c.failedIndex == 0) {
            // Previous on index 0 wraps to c at index 2. When c then ends, Repeat Shows leads on
            // to a, the entry that fails in this case.
            control->OnPrevious();
            ASSERT_EQ(host.loads.back(), L"/c.kvls");
        }
        control->OnPlay();
        ASSERT_EQ(control->State(), PlayState::Playing);
        const std::wstring failed = c.failedIndex == 0 ? L"/a.kvls" : L"/b.kvls";
        // The failure is switched on only now, while the earlier show plays. Set before Make or
        // OnPlay, it would already stop the first load or the first start. The expected text
        // selects which kind of failure is wanted.
        if (std::wstring(c.error).find(L"no driver") != std::wstring::npos)
            host.startFails = true;
        else
            host.failing = {failed};

        // One sequence covers both kinds of failure: a file that does not load fails at the end
        // report, while a start that fails does so in the Poll after the delay.
        control->StopPlayback(true);
        clock.Advance(kPlaylistRestartDelay);
        control->Poll();

        EXPECT_EQ(control->State(), PlayState::Stopped);
        EXPECT_FALSE(control->RestartAt());
        // This differs from a failed step while stopped, where the show loaded earlier stays
        // playable. Here the host was told to clear its show.
        EXPECT_FALSE(control->CanPlay()) << "Play would start the show that ended";
        EXPECT_EQ(playlist.currentIndex, c.failedIndex);
        EXPECT_EQ(host.selected.back(), c.failedIndex);
        EXPECT_TRUE(host.listEnabled);
        EXPECT_FALSE(host.blackout);
        EXPECT_EQ(host.clears, 1);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0], c.error);
        // Reads the snapshot taken when the message came: the list was enabled again, the
        // black-out gone and the show cleared by then.
        EXPECT_TRUE(host.behindError[0].listEnabled && !host.behindError[0].blackout && host.behindError[0].clears == 1)
            << "the message came while the window still showed the play";
        // A second end report before the next play does nothing.
        control->StopPlayback(true);
        EXPECT_EQ(host.errors.size(), 1u);

        host.failing.clear();
        host.startFails = false;
        // Next counts from the failed entry: from index 1 it goes to c, from index 0 to b.
        control->OnNext();
        EXPECT_EQ(host.loads.back(), c.after);
        ASSERT_TRUE(control->CanPlay());
        const int starts = host.starts;
        control->OnPlay();
        EXPECT_EQ(host.starts, starts + 1);
        EXPECT_EQ(control->State(), PlayState::Playing);
    }
}

TEST_F(PlaylistFixture, PlayNeedsACompletelyLoadedShow)
{
    host.failing = {L"/bad.kvls"};
    Make({L"/bad.kvls"});
    EXPECT_EQ(host.errors.size(), 1u);
    EXPECT_FALSE(control->CanPlay());
    // Space would start play in the stopped state, but without a loaded show it does nothing.
    control->OnSpace();
    EXPECT_EQ(host.starts, 0);

    // A failed start leaves no show: the entry loads again before the next start.
    host.failing.clear();
    // Row 0 is already the current entry; selecting it loads it all the same, because no show is
    // loaded.
    control->OnRowSelected(0);
    ASSERT_TRUE(control->CanPlay());
    host.startFails = true;
    control->OnPlay();
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[1], L"Unable to load show.\r\n\r\nbad.kvls\r\nno driver");
    EXPECT_EQ(control->State(), PlayState::Stopped);
    EXPECT_FALSE(control->CanPlay());
    EXPECT_TRUE(host.listEnabled);
    host.startFails = false;
    const size_t loads = host.loads.size();
    // After the failed start the activated row has no show behind it, so it is loaded again and
    // then started. With the show still loaded, activation would start it without another load.
    control->OnRowActivated(0);
    EXPECT_EQ(host.loads.size(), loads + 1);
    EXPECT_EQ(host.starts, 1);
}

TEST_F(PlaylistFixture, SpacePausesNothingButPauseAndPlayResumes)
{
    Make({L"/a.kvls"});
    control->OnPlay();
    control->OnPause();
    EXPECT_EQ(control->State(), PlayState::Paused);
    EXPECT_TRUE(control->CanPlay());
    // Space depends on the state: it resumes a paused show and stops a playing one. It does not
    // pause, so the second press below ends play.
    control->OnSpace();
    EXPECT_EQ(host.resumes, 1);
    EXPECT_EQ(control->State(), PlayState::Playing);
    control->OnSpace();
    EXPECT_EQ(control->State(), PlayState::Stopped);
}

TEST_F(PlaylistFixture, DoubleClickOnTheLoadedEntryPlaysWithoutLoading)
{
    Make({L"/a.kvls", L"/b.kvls"});
    control->OnRowActivated(0);
    // The single load is the one from Make; activating the row that is already loaded adds none.
    EXPECT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.starts, 1);
    control->StopPlayback(false);
    control->OnRowActivated(1);
    EXPECT_EQ(host.loads.back(), L"/b.kvls");
    EXPECT_EQ(host.starts, 2);
}

TEST_F(PlaylistFixture, EmptiedListLeavesNothingToPlay)
{
    Make({L"/a.kvls"});
    // The result is the row to select next, and -1 means that no row is left.
    EXPECT_EQ(DeletePlaylistEntry(playlist, 0), -1);
    // DeletePlaylistEntry gets only the playlist, so the control has to be told separately that
    // its show must go.
    control->OnListEmptied();
    EXPECT_EQ(host.clears, 1);
    EXPECT_FALSE(control->CanPlay());
}

TEST(PlaylistPane, DurationTextDropsHours)
{
    const std::pair<int32_t, const wchar_t*> cases[] = {
        {-1, L"00:00"}, {0, L"00:00"}, {59999, L"00:59"}, {3725000, L"02:05"}, {3599999, L"59:59"}};
    // Milliseconds are cut off, not rounded: 59999 gives 00:59. 3725000 ms is 1 h 2 min 5 s and
    // reads 02:05. A negative length reads as zero.
    for (const auto& [ms, text] : cases) EXPECT_EQ(PlaylistDurationText(ms), text) << ms;
}

// A named pipe or a device among the shows, as a playlist entry or in the listed folder, is no
// show: it is refused at once instead of blocking the listing or being read without end.
TEST(PlaylistPane, PipesAndDevicesAreNoShows)
{
    TempDir dir;
    const std::string show =
        "<?xml version=\"1.0\"?>\n<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "korvantelVersion=\"2.9.1.0\" xsi:type=\"Show\" duration=\"3725000\"><Name>Alpha</Name></KorvantelFile>";
    WriteBytes(dir / "a.kvls", std::vector<uint8_t>(show.begin(), show.end()));
    const auto pipe = MakeNamedPipe(dir / "pipe.kvls");
    // A link with a show's extension that leads to a device: the name alone would pass it, so what
    // the link points to has to decide.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.kvls");
    CDocumentKinds kinds;
    RegisterModelDocumentKinds(kinds);
    RegisterPlaybackDocumentKinds(kinds);

    const auto rows = CallBesidePipe(pipe, [&] {
        return BuildPlaylistRows({dir.Wide("pipe.kvls"), L"/dev/zero", dir.Wide("a.kvls"), dir.Wide("zero.kvls")}, kinds);
    });
    ASSERT_EQ(rows.size(), 4u);
    // The rows keep the order of the paths given, so index 2 is a.kvls, the only show among them.
    for (size_t i : {0u, 1u, 3u}) {
        EXPECT_FALSE(rows[i].isShow) << i;
        EXPECT_EQ(rows[i].duration, L"--") << i;
    }
    EXPECT_EQ(rows[2].name, L"Alpha");

    // The folder holds a.kvls, the pipe and the link. A playlist keeps a row for each path, but
    // the folder listing leaves out what is no show.
    const auto shows = CallBesidePipe(pipe, [&] { return ListFolderShows(dir.Wide(""), kinds); });
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].row.name, L"Alpha");
}

TEST(PlaylistPane, EveryEntryGetsARowAndEditsHitThatEntry)
{
    TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        WriteBytes(dir / name, std::vector<uint8_t>(text.begin(), text.end()));
    };
    const std::string root =
        "<?xml version=\"1.0\"?>\n<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "korvantelVersion=\"2.9.1.0\" ";
    write("a.kvls", root + "xsi:type=\"Show\" duration=\"3725000\"><Name>Alpha</Name></KorvantelFile>");
    write("p.kvls", root + "xsi:type=\"Playlist\"></KorvantelFile>");
    write("c.kvls", root + "xsi:type=\"Show\" duration=\"61000\"><Name>Gamma</Name></KorvantelFile>");
    CDocumentKinds kinds;
    RegisterModelDocumentKinds(kinds);
    RegisterPlaybackDocumentKinds(kinds);

    CPlaylist playlist;
    // One entry of each sort between two shows: a file that does not exist, and a document that
    // carries a show's extension but is a playlist inside.
    playlist.showPaths = {dir.Wide("a.kvls"), dir.Wide("missing.kvls"), dir.Wide("p.kvls"), dir.Wide("c.kvls")};
    const auto rows = BuildPlaylistRows(playlist.showPaths, kinds);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, L"Alpha");
    EXPECT_EQ(rows[0].duration, L"02:05");
    // An unreadable entry falls back to its file name and "--" instead of being dropped, so row
    // numbers stay equal to indexes in showPaths.
    EXPECT_EQ(rows[1].name, L"missing.kvls");
    EXPECT_EQ(rows[1].duration, L"--");
    EXPECT_FALSE(rows[2].isShow);
    EXPECT_EQ(rows[3].duration, L"01:01");

    const auto shows = ListFolderShows(dir.Wide(""), kinds);
    // p.kvls is left out because of the type written in it, and the missing file is not in the
    // folder at all.
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0].row.name, L"Alpha");
    EXPECT_EQ(shows[1].row.name, L"Gamma");

    EXPECT_FALSE(CanMoveEntryUp(0, 4));
    EXPECT_TRUE(CanMoveEntryDown(2, 4));
    EXPECT_FALSE(CanMoveEntryDown(3, 4));
    // Moves c from 3 to 2, which gives a, missing, c, p. Deleting 3 then removes p and returns 2,
    // the new last row; deleting 0 removes a and returns 0, where the following entry has moved
    // up.
    MovePlaylistEntry(playlist, 3, 2);
    EXPECT_EQ(playlist.showPaths[2], dir.Wide("c.kvls"));
    EXPECT_TRUE(playlist.modified);
    EXPECT_EQ(DeletePlaylistEntry(playlist, 3), 2);  // the last row: the new last row is next
    EXPECT_EQ(DeletePlaylistEntry(playlist, 0), 0);
    EXPECT_EQ(playlist.showPaths, (std::vector<std::wstring>{dir.Wide("missing.kvls"), dir.Wide("c.kvls")}));
}
