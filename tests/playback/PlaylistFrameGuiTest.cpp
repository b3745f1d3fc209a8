/*
 * Runs the playlist frame in the real main window, with fake devices, prompts and displays, and
 * checks both what the window shows and what the projector receives. A test writes shows and a
 * playlist into the machine's folder, opens the list through the main window and then sends
 * commands, keys and list events. Because play goes on in the player's threads, results are
 * awaited with PumpUntil, which takes a condition and a time limit. ShowFrame gives each show its
 * own star, and ShowOf finds the show again from the points in the device log. Laser output must
 * be switched on before Play in tests that read that log.
 */
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dcscreen.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/slider.h>

#include <cmath>
#include <cstdlib>

#include "app/MainFrame.h"
#include "core/Raster.h"
#include "model/DocumentFactory.h"
#include "model/ModelDocumentKinds.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/Playlist.h"
#include "playback/ShowPlayer.h"
#include "playback/ui/PlaylistFrame.h"
#include "playback/ui/PlaylistViewer.h"
#include "resources/CommandIds.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/PlayWindows.h"
#include "ui/BlackoutWnd.h"
#include "ui/IldaBrowserPane.h"

using namespace player_test;

namespace {

// The playlist's player runs on the real clock: the tests wait for what they expect with a
// generous limit, and shows last long enough that a slow machine cannot run past what a test
// looks for.
constexpr auto kPlayWait = std::chrono::seconds(60);

// Show n plays a star of n + 4 points, so the device log tells which show played.
LaserFrame ShowFrame(int show)
{
    LaserFrame frame;
    frame.isEmpty = false;
    // The loop below alternates outer points at 20000 with inner ones at 8000 and includes the
    // last index, which repeats the first point and closes the outline. Show 1 has 5 corners and
    // so 11 points, show 2 has 6 corners and 13 points; the preview checks compare these sizes.
    const int corners = show + 4;
    for (int i = 0; i <= corners * 2; ++i) {
        const double angle = 3.14159265358979 * i / corners;
        const double radius = i % 2 ? 8000.0 : 20000.0;
        // Show 1 gets a colour of its own, which the preview test later counts as green pixels.
        frame.points.push_back(P(int(radius * std::cos(angle)), int(radius * std::sin(angle)), 0, show == 1 ? 0x0000FF00u : 0x00FF4000u));
    }
    return frame;
}

// Which show a frame on "Laser 1" came from (corrected as the projector corrects it); 0 for
// any other frame (a blank).
int ShowOf(const FakeDriverCall& call)
{
    // "Laser 1" has to be configured already, since the result is used directly. The frame is
    // compared after the same correction the projector applies, so the configuration must not
    // change between play and this lookup.
    const CProjectorConfiguration& projector = *CAppConfiguration::Instance()->FindProjectorConfiguration(L"Laser 1");
    // Only shows 1 and 2 are tried; a frame of show 3 would also come back as 0.
    for (const int show : {1, 2})
        if (call.points == projector.TransformFrame(ShowFrame(show))) return show;
    return 0;
}

class PlaylistFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration is shared by the whole process and several tests change it, so each
        // test begins by setting the values it depends on.
        CAppConfiguration::Edit([](CAppConfiguration& c) {
            c.playlistAutoContinue = true;
            c.repeatShows = false;
            c.screenBlackOut = false;
        });
        // WriteShow names its projector "Show A"; this mapping sends it to "Laser 1", the one
        // ShowOf looks up.
        machine.Map({{L"Show A", L"Laser 1"}});
        RegisterModelDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        MainFrameOptions options;
        options.showSplash = false;
        frame = new CMainFrame(prompts, displays, options);
        // The window gets the address of the fixture's registry, which therefore has to outlive
        // it. TearDown destroys the window while the members still exist.
        frame->SetDocumentKinds(&kinds);
        frame->SetSize(1200, 800);
        frame->Show();
        PumpPending();
    }
    void TearDown() override
    {
        // wxWidgets puts off deleting a top-level window until events are processed, so the pump
        // after this call lets it go before the prompts and displays it was built with.
        frame->Destroy();
        PumpPending();
    }

    // A compiled show of one projector "Show A" (30 fps) lasting durationMs (0: as long as its
    // media), in the machine's folder; its frames carry the show's number and reach framesMs, by
    // default its length.
    std::wstring WriteShow(int number, int32_t durationMs, const std::wstring& audioFile = L"", int32_t framesMs = -1)
    {
        const std::string base = "show" + std::to_string(number);
        CShowFrameFileWriter writer(30, 1, 0, {});
        // A negative framesMs stands for the show's own length. A show with duration 0 needs an
        // explicit value, or it would get only the frame at time 0.
        if (framesMs < 0) framesMs = durationMs;
        // The frame that falls exactly on framesMs is included. Each index holds the same star, so
        // whatever moment a test catches, the frame still tells the show's number.
        for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(30), i) <= framesMs; ++i) writer.AddFrame(0, i, ShowFrame(number));
        writer.Save(machine.dir.Wide(base + ".frames"));
        CShowFile show;
        show.name = L"Show number " + std::to_wstring(number);
        show.id = kDocumentId;
        // Only the file name is stored, while the frames were saved in the show's own folder; the
        // player has to find them beside the show.
        show.frameFile = Utf8ToWide(base + ".frames");
        show.frameRate = 30;
        show.duration = durationMs;
        show.audioFile = audioFile;
        show.ProjectorNames = {L"Show A"};
        const std::wstring path = machine.dir.Wide(base + ".kvls");
        SaveDocument(show, path);
        return path;
    }

    std::wstring WritePlaylist(const std::vector<std::wstring>& paths, const std::string& name = "list.kvll")
    {
        CPlaylist playlist;
        playlist.showPaths = paths;
        const std::wstring path = machine.dir.Wide(name);
        SaveDocument(playlist, path);
        return path;
    }

    CPlaylistFrame* Open(const std::wstring& path)
    {
        // The result is null when the main window did not end up with a playlist frame, so the
        // tests assert it before using it.
        frame->OpenFile(path);
        PumpPending();
        return Playlist();
    }

    CPlaylistFrame* Playlist() { return dynamic_cast<CPlaylistFrame*>(frame->CurrentFrame()); }

    void Command(int command)
    {
        // The event goes straight to the window's handlers. Nothing here asks whether the command
        // is enabled; tests check that separately with Enabled.
        wxCommandEvent event(wxEVT_MENU, cmd::WxId(command));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        PumpPending();
    }
    bool Enabled(int command)
    {
        // Asks the window the way wxWidgets refreshes its menus. The event starts out as not
        // enabled, so a command that no handler answers reads as disabled.
        wxUpdateUIEvent event(cmd::WxId(command));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }
    // A key pressed while the list has the keyboard; true when something consumed it.
    bool Key(int keyCode)
    {
        wxWindow* list = Playlist()->FilesPane()->List();
        // A key hook event travels from the list up through its parents, which lets the frame take
        // a key before the list acts on it. A handler that passes the key on marks the event as
        // skipped, and then the result is false.
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = keyCode;
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
        PumpPending();
        return !event.GetSkipped();
    }

    // The last thing the projector got before its output stopped was dark.
    void ExpectTheProjectorEndsDark()
    {
        const auto calls = machine.family->log.Calls();
        // Searches from the end for the latest call on device 1 that is not a Stop, since a Stop
        // says nothing about what was last shown.
        const auto last = std::find_if(calls.rbegin(), calls.rend(),
                                       [](const FakeDriverCall& c) { return c.deviceIndex == 1 && c.kind != Kind::Stop; });
        ASSERT_NE(last, calls.rend());
        EXPECT_TRUE(last->kind == Kind::Blank || last->kind == Kind::EndDark) << "the projector ends dark";
    }

    std::vector<int> ShowsPlayed()
    {
        std::vector<int> shows;
        for (const FakeDriverCall& call : machine.Calls(Kind::Frame, 1)) {
            const int show = ShowOf(call);
            // Blanks are dropped and repeated frames of one show count once: frames 1, 1, blank,
            // 1, 2 give {1, 2}. Going back to show 1 after that would add another 1.
            if (show != 0 && (shows.empty() || shows.back() != show)) shows.push_back(show);
        }
        return shows;
    }

    PlayerMachine machine;
    FakePrompts prompts;
    FakeDisplays displays;
    CDocumentKinds kinds;
    // Not deleted by the fixture: wxWidgets owns the window and frees it after Destroy.
    CMainFrame* frame = nullptr;
};

TEST_F(PlaylistFrameTest, PlaysTheFirstShowThenContinuesWithTheSecondAndStopsAtTheWrap)
{
    const std::wstring first = WriteShow(1, 300);
    // Long enough that a slow machine still finds the second show playing when it looks.
    const std::wstring second = WriteShow(2, 3000);
    CPlaylistFrame* playlist = Open(WritePlaylist({first, second}));
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Korvantel Play List");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Show Time: 00:00:00 / 00:00:00");

    ASSERT_EQ(playlist->FilesPane()->RowCount(), 2);
    EXPECT_EQ(playlist->FilesPane()->List()->GetItemText(1, 0), "Show number 2");
    EXPECT_EQ(playlist->FilesPane()->List()->GetItemText(1, 1), "00:03");
    ASSERT_NE(playlist->LoadedShow(), nullptr);
    EXPECT_EQ(playlist->LoadedShow()->filePath, first);
    EXPECT_EQ(playlist->Viewer()->ProjectorCombo()->GetString(0), "Show A");

    // Laser output has to be on before Play, or the device log would hold no frames for
    // ShowsPlayed to read.
    Command(cmd::LaserOutput);
    EXPECT_TRUE(playlist->Player().IsLaserOutputEnabled());
    // Changed after the frame was opened: the setting still takes effect at the next Play.
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.screenBlackOut = true; });
    ASSERT_TRUE(Enabled(cmd::Play));
    Command(cmd::Play);
    EXPECT_EQ(playlist->Control().State(), PlayState::Playing);
    EXPECT_TRUE(playlist->BlackoutWindow()->IsShown());
    EXPECT_FALSE(playlist->FilesPane()->IsEnabled()) << "the list cannot change while a show plays";
    EXPECT_FALSE(Enabled(cmd::Play));
    EXPECT_FALSE(Enabled(playlistui::Next));

    // The end of the first show loads the second, which starts after its delay; the end of the
    // second wraps to the first entry without Repeat Shows, which ends play.
    ASSERT_TRUE(PumpUntil([&] { return ShowsPlayed().size() >= 2; }, kPlayWait));
    EXPECT_TRUE(playlist->BlackoutWindow()->IsShown()) << "the black-out stays while the next show plays";
    // Reaching two shows only proves that the second one began. Its end has to be awaited as well
    // before the final state can be checked.
    ASSERT_TRUE(PumpUntil([&] { return playlist->Control().State() == PlayState::Stopped; }, kPlayWait));
    EXPECT_EQ(ShowsPlayed(), (std::vector<int>{1, 2}));
    // Play has ended, but the wrap only selects the first row. Handling the pending events lets
    // that selection load its show before the checks below.
    PumpPending();
    EXPECT_EQ(playlist->Playlist().currentIndex, 0);
    EXPECT_EQ(playlist->FilesPane()->SelectedRow(), 0);
    ASSERT_NE(playlist->LoadedShow(), nullptr);
    EXPECT_EQ(playlist->LoadedShow()->filePath, first) << "the first entry is loaded again, not played";
    EXPECT_TRUE(playlist->FilesPane()->IsEnabled());
    EXPECT_FALSE(playlist->BlackoutWindow()->IsShown());
    EXPECT_TRUE(Enabled(cmd::Play));
    EXPECT_TRUE(prompts.messages.empty());
    ExpectTheProjectorEndsDark();
}

// The show's audio plays through the frame's media host; the end of the media ends the show.
TEST_F(PlaylistFrameTest, AShowWithAudioEndsWithItsMediaAndTheNextFollows)
{
    ForceFakeMediaSinks("audio,video");
    WritePcmWav(machine.dir.Path() / "tone.wav", 400);
    // Frames for the whole sound: a busy machine may pass the first frame's time before the
    // projector's first pass.
    const std::wstring withAudio = WriteShow(1, 0, L"tone.wav", 400);
    // The first show has duration 0, so its length comes from the 400 ms sound. Were the end of
    // the media not reported, the second show would never follow.
    CPlaylistFrame* playlist = Open(WritePlaylist({withAudio, WriteShow(2, 300)}));
    ASSERT_NE(playlist, nullptr);
    ASSERT_NE(playlist->Player().VideoHost(), nullptr);
    Command(cmd::LaserOutput);
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return ShowsPlayed().size() >= 2; }, kPlayWait));
    EXPECT_EQ(ShowsPlayed(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(PumpUntil([&] { return playlist->Control().State() == PlayState::Stopped; }, kPlayWait));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(PlaylistFrameTest, AFailedStartIsShownOverTheBlackOutAndTheEntryLoadsAgainBeforePlay)
{
    CPlaylistFrame* playlist = Open(WritePlaylist({WriteShow(1, 60000)}));
    ASSERT_NE(playlist, nullptr);
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.screenBlackOut = true; });
    // Set after the playlist was opened, so the show loads normally and it is the start that fails
    // when the device is created.
    machine.family->failCreate = true;
    Command(cmd::Play);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load show.\r\n\r\nshow1.kvls\r\nfake device failed");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(playlist->BlackoutWindow()->IsShown()) << "the message is not hidden behind the black-out";
    EXPECT_EQ(playlist->Control().State(), PlayState::Stopped);
    EXPECT_FALSE(Enabled(cmd::Play)) << "the player holds no usable show";

    machine.family->failCreate = false;
    // Built by hand in place of a double-click. The id and the event object let it reach the
    // handlers bound to the list, and m_itemIndex names the activated row.
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, playlist->FilesPane()->List()->GetId());
    activated.m_itemIndex = 0;
    activated.SetEventObject(playlist->FilesPane()->List());
    playlist->FilesPane()->List()->ProcessWindowEvent(activated);
    ASSERT_TRUE(PumpUntil([&] { return playlist->Control().State() == PlayState::Playing; }, kPlayWait));
    EXPECT_TRUE(playlist->Player().IsPlaying());
    EXPECT_TRUE(playlist->BlackoutWindow()->IsShown());
    // The show lasts a minute, so it is stopped here rather than left playing into TearDown.
    Command(cmd::Stop);
}

TEST_F(PlaylistFrameTest, AMissingFirstEntryOpensTheFrameWithOneMessageAndNothingToPlay)
{
    const std::wstring missing = machine.dir.Wide("missing.kvls");
    CPlaylistFrame* playlist = Open(WritePlaylist({missing, WriteShow(2, 2000)}));
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(frame->GetMenuBar()->FindMenu("Playlist"), 1);
    // Opening loads only the current entry, so one message comes. The second show is readable, but
    // it does not take the place of the missing first one and Play stays disabled.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load show.\r\n\r\nmissing.kvls\r\nUnable to open file.");
    ASSERT_EQ(playlist->FilesPane()->RowCount(), 2);
    EXPECT_EQ(playlist->FilesPane()->List()->GetItemText(0, 0), "missing.kvls");
    EXPECT_EQ(playlist->FilesPane()->List()->GetItemText(1, 1), "00:02") << "the following rows keep their durations";
    EXPECT_FALSE(Enabled(cmd::Play));
}

TEST_F(PlaylistFrameTest, AShowWhoseFrameFileIsMissingIsRefusedNamingThatFile)
{
    const std::wstring show = WriteShow(1, 2000);
    const std::filesystem::path frames = machine.dir.Path() / "show1.frames";
    // The show document itself is left intact, so it can still be read and only the file it refers
    // to is gone. The message therefore names the show first and then the path of the missing
    // frames.
    ASSERT_TRUE(std::filesystem::remove(frames));
    CPlaylistFrame* playlist = Open(WritePlaylist({show}));
    ASSERT_NE(playlist, nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load show.\r\n\r\nshow1.kvls\r\nUnable to open file.\r\n" + PathToWide(frames));
    EXPECT_FALSE(Enabled(cmd::Play));
}

TEST_F(PlaylistFrameTest, KeysAndButtonsFollowThePlayState)
{
    const std::wstring first = WriteShow(1, 60000);
    const std::wstring second = WriteShow(2, 3725000);
    // A valid document of another kind: it can be opened as a playlist, but a playlist entry that
    // points to it is no show.
    const std::wstring notAShow = WritePlaylist({}, "other.kvll");
    CPlaylistFrame* playlist = Open(WritePlaylist({first, second, notAShow}));
    ASSERT_NE(playlist, nullptr);
    CPlaylistFilesPane* pane = playlist->FilesPane();
    ASSERT_EQ(pane->RowCount(), 3) << "one row per entry, also for a file that is no show";
    EXPECT_EQ(pane->List()->GetItemText(1, 1), "02:05") << "the hour is dropped";
    EXPECT_EQ(pane->List()->GetItemText(2, 0), "other.kvll");
    EXPECT_EQ(pane->List()->GetItemText(2, 1), "--");

    // Arrows step through the entries and are consumed before the list sees them.
    EXPECT_TRUE(Key(WXK_RIGHT));
    EXPECT_EQ(playlist->Playlist().currentIndex, 1);
    EXPECT_EQ(pane->SelectedRow(), 1);
    EXPECT_EQ(playlist->LoadedShow()->filePath, second);
    // The slider counts whole seconds of the full length, 3725000 / 1000 = 3725, while the list
    // shows the same show as 02:05.
    EXPECT_EQ(playlist->Viewer()->Slider()->GetMax(), 3725);
    EXPECT_TRUE(Key(WXK_DOWN));
    EXPECT_EQ(playlist->Playlist().currentIndex, 2);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load show.\r\n\r\nother.kvll\r\nNot a show file.");
    EXPECT_EQ(playlist->LoadedShow()->filePath, second) << "the show loaded before stays";
    // Up and Left both step back, here from 2 to 1 and on to 0; neither entry adds a message, as
    // both are shows.
    EXPECT_TRUE(Key(WXK_UP));
    EXPECT_TRUE(Key(WXK_LEFT));
    EXPECT_EQ(playlist->Playlist().currentIndex, 0);
    EXPECT_TRUE(Key(WXK_LEFT));
    EXPECT_EQ(playlist->Playlist().currentIndex, 2) << "Previous on the first entry wraps to the last";
    // The first message came with Down onto index 2, the second with Left wrapping from 0 to 2.
    EXPECT_EQ(prompts.messages.size(), 2u) << "each step onto the entry that is no show tells once";
    EXPECT_TRUE(Key(WXK_RIGHT));
    EXPECT_EQ(playlist->Playlist().currentIndex, 0);
    EXPECT_EQ(playlist->LoadedShow()->filePath, first);
    EXPECT_FALSE(Key('A')) << "other keys go on";

    // Space plays, Pause pauses, Space resumes and then stops.
    EXPECT_FALSE(Enabled(cmd::Stop));
    EXPECT_FALSE(Enabled(cmd::Pause));
    // Space starts the show from the stopped state. The buttons then turn round: Pause and Stop,
    // both disabled before, become enabled.
    EXPECT_TRUE(Key(WXK_SPACE));
    EXPECT_EQ(playlist->Control().State(), PlayState::Playing);
    EXPECT_TRUE(playlist->Player().IsPlaying());
    EXPECT_TRUE(Enabled(cmd::Pause));
    EXPECT_TRUE(Enabled(cmd::Stop));
    EXPECT_TRUE(Enabled(cmd::BlackOut));
    // The key is still consumed while playing, so the list does not move its own selection either;
    // it just has no effect.
    EXPECT_TRUE(Key(WXK_RIGHT));
    EXPECT_EQ(playlist->Playlist().currentIndex, 0) << "no stepping while playing";
    EXPECT_FALSE(pane->CommandEnabled(playlistui::Delete));
    Command(cmd::Pause);
    EXPECT_EQ(playlist->Control().State(), PlayState::Paused);
    EXPECT_TRUE(Enabled(cmd::Play));
    EXPECT_TRUE(Key(WXK_SPACE));
    EXPECT_EQ(playlist->Control().State(), PlayState::Playing);
    // The black-out setting is off in this test, so the window appears through the command alone.
    // Stopping takes it away just the same.
    Command(cmd::BlackOut);
    EXPECT_TRUE(playlist->BlackoutWindow()->IsShown());
    EXPECT_TRUE(Key(WXK_SPACE));
    EXPECT_EQ(playlist->Control().State(), PlayState::Stopped);
    EXPECT_FALSE(playlist->Player().IsPlaying());
    EXPECT_FALSE(playlist->BlackoutWindow()->IsShown());
    EXPECT_TRUE(pane->IsEnabled());
    // Still the two messages from stepping: playing, pausing and stopping added none.
    EXPECT_EQ(prompts.messages.size(), 2u);
}

TEST_F(PlaylistFrameTest, TheSliderFollowsThePlaySeeksOncePerReleaseAndTheTimeReachesTheStatusBar)
{
    CPlaylistFrame* playlist = Open(WritePlaylist({WriteShow(1, 120000)}));
    ASSERT_NE(playlist, nullptr);
    CPlaylistViewer* viewer = playlist->Viewer();
    wxSlider* slider = viewer->Slider();
    EXPECT_EQ(slider->GetMax(), 120);
    // The drawn position is kept from before play, because the slider's value could change without
    // its picture following. The wait below compares against it.
    const int thumbAtStart = SliderThumbStart(*slider);
    // Reads the play time back from the status bar. The result may be empty, which is why the
    // waits use value_or.
    auto shown = [&] { return ShownSeconds(frame->GetStatusBar()->GetStatusText(1)); };
    EXPECT_EQ(shown(), 0);
    Command(cmd::Play);
    // The time reaches the status bar, the slider follows it and its thumb is drawn there.
    ASSERT_TRUE(PumpUntil([&] { return shown().value_or(0) >= 2 && slider->GetValue() >= 2; }, kPlayWait));
    EXPECT_TRUE(PumpUntil([&] { return SliderThumbStart(*slider) > thumbAtStart; }, kPlayWait)) << "the thumb stays at 0";
    // Laser output is off: the preview shows the show's frames.
    ASSERT_TRUE(PumpUntil([&] { return viewer->Preview()->Points().size() == ShowFrame(1).points.size(); }, kPlayWait));
    // Setting the value sends no scroll event, so the events of a drag are sent by hand after it.
    slider->SetValue(60);
    // The thumb release does not end the drag yet: the viewer still counts as tracking after it.
    // Only the scroll-changed event further down ends the drag and seeks.
    for (const wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE}) {
        wxScrollEvent drag(type, slider->GetId(), 60);
        drag.SetEventObject(slider);
        slider->ProcessWindowEvent(drag);
    }
    EXPECT_TRUE(viewer->Tracking());
    // A time from after the drag reaches the status bar (a whole second past the player's time
    // at the drag), and the player stays short of 60 s: no seek before the release.
    const int32_t atDrag = playlist->Player().CurrentTime();
    // With the player at 2400 ms when the drag happened, the status bar must reach 3 s, which
    // shows that the time display keeps running during the drag. Both times must also stay under
    // 60 s, as an early seek would jump there.
    ASSERT_TRUE(PumpUntil([&] {
        return shown().value_or(0) > atDrag / 1000 && shown().value_or(0) < 60 && playlist->Player().CurrentTime() < 60000;
    }, kPlayWait)) << "no seek before the release: " << playlist->Player().CurrentTime();
    EXPECT_EQ(slider->GetValue(), 60) << "the play time does not move a held slider";
    // The one event that lets go of the slider: the viewer stops tracking and the player seeks to
    // the 60 s it was left at.
    wxScrollEvent release(wxEVT_SCROLL_CHANGED, slider->GetId(), 60);
    release.SetEventObject(slider);
    slider->ProcessWindowEvent(release);
    EXPECT_FALSE(viewer->Tracking());
    // Playing goes on from 60 s: not from the end nor anywhere else past it.
    ASSERT_TRUE(PumpUntil([&] { return playlist->Player().CurrentTime() >= 60000 && playlist->Player().CurrentTime() < 110000; },
                          kPlayWait))
        << playlist->Player().CurrentTime();
    ASSERT_TRUE(PumpUntil([&] { return shown().value_or(0) >= 60 && shown().value_or(0) < 110; }, kPlayWait)) << shown().value_or(0);

    // Replacing the frame while it plays stops the player first: its threads end before the
    // frame goes.
    frame->RestoreBrowserFrame();
    PumpPending();
    // The old frame is gone by now, so the playlist, viewer and slider pointers from above must
    // not be used any more.
    EXPECT_EQ(Playlist(), nullptr);
}

TEST_F(PlaylistFrameTest, PaneCommandsMoveAndDeleteTheEntryTheUserSees)
{
    const std::wstring first = WriteShow(1, 1000);
    const std::wstring second = WriteShow(2, 2000);
    const std::wstring third = WriteShow(3, 3000);
    CPlaylistFrame* playlist = Open(WritePlaylist({first, second, third}));
    ASSERT_NE(playlist, nullptr);
    CPlaylistFilesPane* pane = playlist->FilesPane();
    // The first row is the current one after opening, so it can move down but not up.
    EXPECT_FALSE(pane->CommandEnabled(playlistui::MoveUp));
    ASSERT_TRUE(pane->CommandEnabled(playlistui::MoveDown));

    pane->Command(playlistui::MoveDown);
    EXPECT_EQ(playlist->Playlist().showPaths, (std::vector<std::wstring>{second, first, third}));
    EXPECT_EQ(pane->List()->GetItemText(1, 0), "Show number 1");
    EXPECT_TRUE(playlist->Playlist().modified);
    // Without a selected row there is no entry for a command to act on, so the three commands are
    // disabled until a row is picked again.
    EXPECT_EQ(pane->SelectedRow(), -1) << "the moved row is not selected";
    for (const int command : {playlistui::MoveUp, playlistui::MoveDown, playlistui::Delete})
        EXPECT_FALSE(pane->CommandEnabled(command)) << command;

    // The move left nothing selected, so a row is chosen before Delete. Row 2 is the third show,
    // as the move swapped only the first two.
    pane->SelectRow(2);
    PumpPending();
    pane->Command(playlistui::Delete);
    PumpPending();
    EXPECT_EQ(playlist->Playlist().showPaths, (std::vector<std::wstring>{second, first}));
    EXPECT_EQ(pane->SelectedRow(), 1) << "deleting the last row selects the new last row";
    // Two deletes follow without a pump between them, so the first has to leave a row selected for
    // the second. From {second, first} with row 1 selected it leaves {second}, and the next one
    // empties the list.
    pane->Command(playlistui::Delete);
    pane->Command(playlistui::Delete);
    PumpPending();
    EXPECT_TRUE(playlist->Playlist().showPaths.empty());
    EXPECT_EQ(pane->RowCount(), 0);
    // The emptied list also takes the loaded show away, and with it the projector names in the
    // viewer.
    EXPECT_EQ(playlist->Viewer()->ProjectorCombo()->GetCount(), 0u);
    EXPECT_FALSE(Enabled(cmd::Play)) << "nothing to play once the list is empty";
}

TEST_F(PlaylistFrameTest, NewPlaylistAddsShowsFromTheBrowserAndAsksToSaveOnClose)
{
    // Both shows are written before the folder is selected, because that is when the browser lists
    // them.
    WriteShow(1, 1000);
    WriteShow(2, 2000);
    Command(cmd::NewPlaylist);
    CPlaylistFrame* playlist = Playlist();
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Untitled - Korvantel Playlist");
    EXPECT_EQ(playlist->FilesPane()->RowCount(), 0);
    EXPECT_FALSE(Enabled(cmd::Play));

    CShowBrowserPane* browser = playlist->ShowBrowserPane();
    browser->FolderTree()->SelectFolder(PathToWide(machine.dir.Path()));
    PumpPending();
    CPlaylistFilesWnd* shows = browser->ShowList();
    ASSERT_EQ(shows->Shows().size(), 2u);
    shows->AddSelected();
    EXPECT_TRUE(playlist->Playlist().showPaths.empty()) << "Add without a selected row does nothing";
    // The row is looked up by name, so the test does not depend on the order in which the folder
    // lists its shows.
    const long row = shows->Shows()[0].row.name == L"Show number 2" ? 0 : 1;
    shows->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    shows->AddSelected();
    PumpPending();
    ASSERT_EQ(playlist->FilesPane()->RowCount(), 1);
    EXPECT_EQ(playlist->FilesPane()->List()->GetItemText(0, 0), "Show number 2");
    EXPECT_EQ(playlist->LoadedShow()->name, L"Show number 2") << "the added list's first row is loaded";
    EXPECT_TRUE(Enabled(cmd::Play));

    browser->Command(browser::Collapse);
    EXPECT_TRUE(browser->Collapsed());
    EXPECT_FALSE(browser->CommandEnabled(browser::Collapse));
    browser->Command(browser::Expand);
    EXPECT_FALSE(browser->Collapsed());

    // Toggled twice, so the shared setting ends as it began.
    Command(playlistui::AutoContinue);
    EXPECT_FALSE(CAppConfiguration::Instance()->playlistAutoContinue);
    Command(playlistui::AutoContinue);
    EXPECT_TRUE(CAppConfiguration::Instance()->playlistAutoContinue);

    prompts.threeWayAnswer = QuestionAnswer::No;
    // A true result means that the frame must stay open, a false one that it may close.
    EXPECT_FALSE(playlist->CancelClose()) << "No closes without saving";
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text, L"Do you want to save changes to Untitled?");
    prompts.threeWayAnswer = QuestionAnswer::Yes;
    // No file name stands for a save dialog that was cancelled. The answer was to save, and as
    // nothing was saved the close is called off.
    prompts.fileToSave.reset();
    EXPECT_TRUE(playlist->CancelClose()) << "a cancelled save keeps the frame";
    prompts.fileToSave = machine.dir.Wide("saved.kvll");
    EXPECT_FALSE(playlist->CancelClose());
    // The save clears the modified mark.
    EXPECT_FALSE(playlist->Playlist().modified);

    // The frame is replaced first, so the list checked below is read from the saved file and does
    // not come from the old frame.
    frame->RestoreBrowserFrame();
    CPlaylistFrame* reopened = Open(machine.dir.Wide("saved.kvll"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Playlist().showPaths, (std::vector<std::wstring>{machine.dir.Wide("show2.kvls")}));
}

// What the viewer draws while a show plays: the preview of the playing show's frame. With
// KORVANTEL_SCREENSHOT set, a picture of the main window as it shows on the screen also goes to
// that path, for a person to look at.
TEST_F(PlaylistFrameTest, ThePlayingShowsFrameIsDrawnInThePreview)
{
    CPlaylistFrame* playlist = Open(WritePlaylist({WriteShow(1, 65000), WriteShow(2, 125000)}));
    ASSERT_NE(playlist, nullptr);
    playlist->ShowBrowserPane()->FolderTree()->SelectFolder(PathToWide(machine.dir.Path()));
    Command(cmd::Play);
    CDxViewer* preview = playlist->Viewer()->Preview();
    // The preview holds the 11 points of show 1's star; show 2 would have 13.
    ASSERT_TRUE(PumpUntil([&] { return preview->Points().size() == ShowFrame(1).points.size(); }, kPlayWait));
    // The GL window is made once the preview first appears, and its surface takes a new size only
    // once the window system has handled it: a capture before either reads an empty picture.
    ASSERT_TRUE(PumpUntil([&] { return preview->CanvasDrawn(); }, kPlayWait)) << "the preview was never painted";
    PumpPending();
    // Show 1 draws its star in green.
    RgbaRaster picture;
    ASSERT_TRUE(preview->Capture(picture)) << "no OpenGL picture";
    ASSERT_GT(picture.Width(), 50);
    ASSERT_GT(picture.Height(), 50);
    int green = 0;
    // The lowest byte of a pixel is red, then come green and blue. A pixel counts when green is
    // over 100 and both others are under 60, which leaves out black, white and grey.
    for (const uint32_t pixel : picture.Pixels()) {
        const int r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
        green += g > 100 && r < 60 && b < 60;
    }
    // Well over a few stray pixels are asked for, so the outline itself must have been drawn.
    EXPECT_GT(green, 200) << "the preview shows no star";

    if (const char* target = std::getenv("KORVANTEL_SCREENSHOT")) {
        // The picture is copied from the screen, so the window has to be in front and painted;
        // anything covering it would be copied instead.
        frame->Raise();
        frame->Update();
        PumpPending();
        wxScreenDC screen;
        const wxRect rect = frame->GetScreenRect();
        wxBitmap bitmap(rect.width, rect.height);
        {
            // The inner block ends the memory DC before the bitmap is converted, as wxWidgets
            // wants a bitmap released from its DC before other use.
            wxMemoryDC memory(bitmap);
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        // Saving needs the PNG handler, and the handlers are registered only if it is not there
        // yet.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(target, wxBITMAP_TYPE_PNG));
    }
    Command(cmd::Stop);
}

TEST_F(PlaylistFrameTest, AShowWhoseMusicDoesNotPlayEndsPlayAndSaysSo)
{
    // The sound output takes the music and never plays it.
    ForceFakeMediaSinks("stalled-audio,video");
    WritePcmWav(machine.dir.Path() / "tone.wav", 20000);
    // Frames for the first 5 s: whatever time the music stands at, show 1's frame is there.
    CPlaylistFrame* playlist = Open(WritePlaylist({WriteShow(1, 5000, L"tone.wav"), WriteShow(2, 300)}));
    ASSERT_NE(playlist, nullptr);
    // The text after << is evaluated only when the check fails, that is when there is at least one
    // message to read.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text;
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.screenBlackOut = true; });
    Command(cmd::LaserOutput);
    Command(cmd::Play);
    ASSERT_EQ(playlist->Control().State(), PlayState::Playing);
    // The sound lasts 20 s, but its time never moves, so play cannot end by reaching the end. The
    // message is the sign that the stalled output was noticed.
    ASSERT_TRUE(PumpUntil([&] { return !prompts.messages.empty(); }, kPlayWait)) << "the time stays at 0 without a word";
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"The music output is not playing.");
    EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    // Play ended: no next show (its music would not play either), the black-out gone, the list back.
    EXPECT_EQ(playlist->Control().State(), PlayState::Stopped);
    EXPECT_FALSE(playlist->Player().IsPlaying());
    EXPECT_FALSE(playlist->BlackoutWindow()->IsShown());
    EXPECT_TRUE(playlist->FilesPane()->IsEnabled());
    EXPECT_EQ(playlist->Playlist().currentIndex, 0);
    // The projector did get show 1's frame while the time stood still, and show 2 never played
    // although auto-continue is on: this end counts as a failure, not as the end of a show.
    EXPECT_EQ(ShowsPlayed(), std::vector<int>{1});
    ExpectTheProjectorEndsDark();
}

}  // namespace
