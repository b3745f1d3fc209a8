#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <fstream>

#include "app/KorvantelApp.h"
#include "app/MainFrame.h"
#include "app/PlayTime.h"
#include "app/ShowFrame.h"
#include "core/AppConfiguration.h"
#include "drawing/Drawing.h"
#include "model/CurrentProject.h"
#include "model/DocumentFactory.h"
#include "model/ModelDocumentKinds.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/ShowMap.h"
#include "playback/ShowPlayer.h"
#include "resources/CommandIds.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/PlayWindows.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TempDir.h"
#include "tests/timeline/XTestPointer.h"
#include "ui/BlackoutWnd.h"
#include "ui/DeviceAssignmentsDlg.h"
#include "ui/DxViewer.h"
#include "ui/FullScreenHostWnd.h"
#include "ui/MediaLengthDlg.h"
#include "ui/MediaPlayerHost.h"
#include "ui/VideoHost.h"
#include "ui/Viewer.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

using namespace std::chrono_literals;
using Kind = FakeDriverCall::Kind;
using State = ShowPlayControl::State;

// The show frame's player runs on the real clock: the tests wait for what they expect with a
// generous limit, and shows last long enough that a slow machine cannot run past what a test
// looks for.
constexpr auto kPlayWait = 60000ms;

const CDocumentKinds& ProgramKinds()
{
    static const CDocumentKinds kinds = [] {
        CDocumentKinds all;
        RegisterModelDocumentKinds(all);
        RegisterPlaybackDocumentKinds(all);
        RegisterDrawingDocumentKinds(all);
        return all;
    }();
    return kinds;
}

// Frame i of the show: ten points whose first x tells its number.
LaserFrame FrameNumber(int64_t number)
{
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < 10; ++i)
        frame.points.push_back({static_cast<int16_t>(number * 10 + i * 5000 - 22000), static_cast<int16_t>(i * 3000 - 13000), 0,
                                0x00FF00u + uint32_t(i)});
    return frame;
}

// Prompts that note, for every message, whether the black-out window covered the screens then.
class WatchingPrompts : public FakePrompts {
public:
    void ShowMessage(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) override
    {
        blackoutShownAtMessage.push_back(blackout && blackout->IsShown());
        FakePrompts::ShowMessage(owner, text, caption, icon);
    }
    CBlackoutWnd* blackout = nullptr;
    std::vector<bool> blackoutShownAtMessage;
};

// The main window with the program's document kinds, a machine of two projectors on a fake
// driver family of the test's own, and a 30 fps show of one projector "Show A" (assigned to
// "Laser 1") written into a folder of the test.
class ShowFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForceFakeMediaSinks("audio,video");
        shellconfig::Load();
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        family = &RegisterFakeDriverFamily(Utf8ToWide("Fake.ShowFrame." + test), 2);
        family->log.Clear();
        family->failCreate = false;
        family->driversCreated = 0;  // the registry keeps the family when a test runs again
        CAppConfiguration::Edit([&](CAppConfiguration& configuration) {
            for (int i = 1; i <= 2; ++i) {
                CProjectorConfiguration projector;
                projector.Name = L"Laser " + std::to_wstring(i);
                projector.Controller = std::make_unique<CProjectorController>(family->familyName, L"", i);
                configuration.ProjectorConfigs.push_back(std::move(projector));
            }
            CDmxDeviceConfiguration spot;
            spot.id = L"7A8B9C0D-1E2F-3A4B-5C6D-7E8F9A0B1C2D";
            spot.instanceName = L"Spot";
            configuration.DmxDeviceConfigs.push_back(spot);
        });

        MainFrameOptions options;
        options.showSplash = false;
        TestApp().SetPrompts(&prompts);
        frame = new CMainFrame(prompts, displays, options);
        frame->SetDocumentKinds(&ProgramKinds());
        frame->Show();
        PumpPending();
    }
    void TearDown() override
    {
        if (alive) frame->Destroy();
        PumpPending();
        shellconfig::Unload();
    }

    // Writes the show (duration ms) and assigns "Show A" to "Laser 1"; returns its path.
    // With two projectors, "Show B" shows twice as many points as "Show A".
    std::wstring WriteShow(int32_t duration, const std::wstring& frameFile = L"show.frames", const std::wstring& audio = L"",
                           bool twoProjectors = false)
    {
        CShowFrameFileWriter writer(30, twoProjectors ? 2 : 1, 0, {});
        for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(30), i) <= duration; ++i) {
            writer.AddFrame(0, i, FrameNumber(i));
            if (!twoProjectors) continue;
            LaserFrame doubled = FrameNumber(i);
            doubled.points.insert(doubled.points.end(), doubled.points.begin(), doubled.points.end());
            writer.AddFrame(1, i, doubled);
        }
        writer.Save(dir.Wide("show.frames"));
        CShowFile show;
        show.version = L"2.9.1.0";
        show.id = showId;
        show.frameFile = frameFile;
        show.frameRate = 30;
        show.duration = duration;
        show.audioFile = audio;
        show.ProjectorNames = {L"Show A"};
        if (twoProjectors) show.ProjectorNames.push_back(L"Show B");
        SaveDocument(show, dir.Wide("show.kvls"));
        CShowMap map;
        map.projectorMap[L"Show A"] = L"Laser 1";
        map.Save(showId);
        return dir.Wide("show.kvls");
    }

    CShowFrame* Open(const std::wstring& path)
    {
        prompts.filesToOpen = {path};
        Command(cmd::FileOpen);
        auto* show = dynamic_cast<CShowFrame*>(frame->CurrentFrame());
        if (show) prompts.blackout = show->Blackout();
        return show;
    }

    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, cmd::WxId(command));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }

    bool Enabled(int command)
    {
        wxUpdateUIEvent event(cmd::WxId(command));
        wxMenu* owner = nullptr;
        frame->GetMenuBar()->FindItem(cmd::WxId(command), &owner);
        event.SetEventObject(owner ? static_cast<wxObject*>(owner) : frame->Toolbar(res::ShowFrame));
        frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }

    void Scroll(CShowFrame& show, wxEventType type, int seconds)
    {
        show.PositionSlider()->SetValue(seconds);
        wxScrollEvent event(type, CShowFrame::kSliderId, seconds, wxHORIZONTAL);
        event.SetEventObject(show.PositionSlider());
        show.PositionSlider()->ProcessWindowEvent(event);
    }

    void Space(CShowFrame& show)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_SPACE;
        key.SetEventObject(show.Viewer());
        show.Viewer()->ProcessWindowEvent(key);
    }

    void Screenshot(const std::string& name)
    {
        // Only when asked for: a person looks at these.
        const char* folder = std::getenv("KORVANTEL_SCREENSHOTS");
        if (!folder) return;
        PumpUntil([] { return false; }, 300ms);
        wxScreenDC screen;
        const wxSize size = screen.GetSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        memory.SelectObject(wxNullBitmap);
        bitmap.SaveFile(wxString(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    }

    TempDir dir;
    std::wstring showId = NewGuidString();
    WatchingPrompts prompts;
    FakeDisplays displays;
    CFakeDriverManager* family = nullptr;
    CMainFrame* frame = nullptr;
    wxWeakRef<CMainFrame> alive{frame};
};

TEST_F(ShowFrameTest, OpensThroughTheMainWindowWithItsMenuSliderAndPreview)
{
    alive = frame;
    const std::wstring path = WriteShow(60000);
    CShowFrame* show = Open(path);
    ASSERT_NE(show, nullptr) << (prompts.messages.empty() ? L"" : prompts.messages[0].text);
    EXPECT_TRUE(prompts.messages.empty());
    PumpPending();
    EXPECT_EQ(show->ResourceId(), res::ShowFrame);
    EXPECT_EQ(frame->GetTitle(), "show - Korvantel Show");
    EXPECT_EQ(show->GetLabel(), "show.kvls");
    EXPECT_TRUE(frame->IsToolbarShown(res::ShowFrame));
    EXPECT_FALSE(frame->IsToolbarShown(res::BrowserFrame));
    EXPECT_NE(frame->GetMenuBar()->FindItem(cmd::WxId(cmd::FileClose)), nullptr);
    EXPECT_NE(frame->GetMenuBar()->FindItem(cmd::WxId(cmd::DeviceAssignments)), nullptr);
    ASSERT_EQ(frame->FileHistory().GetCount(), 1u);
    EXPECT_EQ(frame->FileHistory().GetHistoryFile(0).ToStdWstring(), path);
    wxSlider* slider = show->PositionSlider();
    EXPECT_EQ(slider->GetMax(), 60);
    EXPECT_EQ(slider->GetValue(), 0);
    const int thumbAtStart = SliderThumbStart(*slider);
    EXPECT_EQ(show->Viewer()->ProjectorName(), L"Show A");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1).ToStdWstring(), ShowTimeText(0, 60000));

    // Stopped: Play and Device Assignments only.
    EXPECT_TRUE(Enabled(cmd::Play));
    EXPECT_FALSE(Enabled(cmd::Pause));
    EXPECT_FALSE(Enabled(cmd::Stop));
    EXPECT_FALSE(Enabled(cmd::BlackOut));
    EXPECT_TRUE(Enabled(cmd::DeviceAssignments));
    EXPECT_TRUE(Enabled(cmd::LaserOutput));

    // Laser output off: the frames of "Show A" come to the viewer.
    Command(cmd::Play);
    ASSERT_EQ(show->PlayState(), State::Playing);
    EXPECT_FALSE(Enabled(cmd::Play));
    EXPECT_TRUE(Enabled(cmd::Pause));
    EXPECT_TRUE(Enabled(cmd::Stop));
    EXPECT_TRUE(Enabled(cmd::BlackOut));
    EXPECT_FALSE(Enabled(cmd::DeviceAssignments));
    ASSERT_TRUE(PumpUntil([&] { return show->Viewer()->Preview()->Points().size() == 10u && show->Player().CurrentTime() > 2100; }, kPlayWait));
    EXPECT_EQ(family->log.Count(Kind::Frame), 0u);
    // The slider follows the play time in whole seconds, the time the status bar shows, and
    // its thumb is drawn there.
    ASSERT_TRUE(PumpUntil([&] { return slider->GetValue() >= 2; }, kPlayWait));
    EXPECT_EQ(ShownSeconds(frame->GetStatusBar()->GetStatusText(1)), slider->GetValue());
    EXPECT_TRUE(PumpUntil([&] { return SliderThumbStart(*slider) > thumbAtStart; }, kPlayWait)) << "the thumb stays at 0";
    Screenshot("show-frame-playing");
    // The chosen frame is one of the show's frames.
    const std::vector<LaserPoint> shown = show->Viewer()->Preview()->Points();
    EXPECT_EQ(shown[1].x - shown[0].x, 5000);

    // Laser output on: the frames go to "Laser 1" (device 1) instead.
    Command(cmd::LaserOutput);
    EXPECT_TRUE(show->Player().IsLaserOutputEnabled());
    EXPECT_TRUE(PumpUntil([&] { return family->log.Count(Kind::Frame) > 3; }, kPlayWait));
    for (const FakeDriverCall& call : family->log.Calls(Kind::Frame)) EXPECT_EQ(call.deviceIndex, 1);

    Command(cmd::Stop);
    EXPECT_EQ(show->PlayState(), State::Stopped);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_TRUE(PumpUntil([&] { return SliderThumbStart(*slider) == thumbAtStart; }, kPlayWait));
    EXPECT_FALSE(show->Player().IsPlaying());
}

TEST_F(ShowFrameTest, PlayPausePlayStartsOnceAndResumesAndSpaceStopsAndPlays)
{
    alive = frame;
    CShowFrame* show = Open(WriteShow(60000));
    ASSERT_NE(show, nullptr);
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 3000; }, kPlayWait));
    EXPECT_EQ(family->driversCreated, 1);

    Command(cmd::Pause);
    EXPECT_EQ(show->PlayState(), State::Paused);
    PumpUntil([] { return false; }, 100ms);
    const int32_t paused = show->Player().CurrentTime();
    PumpUntil([] { return false; }, 300ms);
    EXPECT_LE(show->Player().CurrentTime(), paused + 20) << "paused time stands still";

    // Play again resumes where it paused: no second Start (no new driver), no jump back to 0.
    Command(cmd::Play);
    EXPECT_EQ(show->PlayState(), State::Playing);
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= paused + 200; }, kPlayWait));
    EXPECT_EQ(family->driversCreated, 1);

    // Space while playing stops; Space again starts from the beginning.
    Space(*show);
    EXPECT_EQ(show->PlayState(), State::Stopped);
    EXPECT_FALSE(show->Player().IsPlaying());
    Space(*show);
    EXPECT_EQ(show->PlayState(), State::Playing);
    EXPECT_EQ(family->driversCreated, 2);
    EXPECT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 0 && show->Player().CurrentTime() < paused; }, kPlayWait))
        << "played again from the beginning";
}

TEST_F(ShowFrameTest, TheSliderHoldsWhileDraggedAndSeeksOnceOnRelease)
{
    alive = frame;
    CShowFrame* show = Open(WriteShow(120000));
    ASSERT_NE(show, nullptr);
    wxSlider* slider = show->PositionSlider();
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 100; }, kPlayWait));

    // Dragged to 62 s: no seek yet, and the play time does not move the thumb. The clock posts
    // its time at least every kTimePostInterval of play: once it has read a time that much past
    // the drag and then read another, a time from after the drag is queued for the frame. A seek
    // to 50 or 62 s would keep the play from ever reaching these times.
    Scroll(*show, wxEVT_SCROLL_THUMBTRACK, 50);
    Scroll(*show, wxEVT_SCROLL_THUMBTRACK, 62);
    const int32_t atDrag = show->Player().CurrentTime();
    int32_t read = 0;
    ASSERT_TRUE(PumpUntil([&] {
        read = show->Player().CurrentTime();
        return read > atDrag + 2 * CShowPlayer::kTimePostInterval && read < 50000;
    }, kPlayWait)) << read;
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() > read && show->Player().CurrentTime() < 50000; }, kPlayWait))
        << show->Player().CurrentTime();
    PumpPending();
    EXPECT_EQ(slider->GetValue(), 62);

    // Released at 30 s: playing goes on from there, not from the time it had nor from 62 s.
    Scroll(*show, wxEVT_SCROLL_THUMBRELEASE, 30);
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 30100 && show->Player().CurrentTime() < 62000; }, kPlayWait))
        << show->Player().CurrentTime();
    EXPECT_EQ(show->PlayState(), State::Playing);
    ASSERT_TRUE(PumpUntil([&] { return slider->GetValue() >= 30 && slider->GetValue() < 62; }, kPlayWait)) << slider->GetValue();

    // Paused, a release moves the position without playing; Play goes on from it.
    Command(cmd::Pause);
    Scroll(*show, wxEVT_SCROLL_THUMBTRACK, 84);
    Scroll(*show, wxEVT_SCROLL_THUMBRELEASE, 85);
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(show->PlayState(), State::Paused);
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 85000; }, kPlayWait));
    ASSERT_TRUE(PumpUntil([&] { return slider->GetValue() >= 85; }, kPlayWait)) << slider->GetValue();
}

TEST_F(ShowFrameTest, AShowWithMusicPlaysOnTheMediaClockToTheMusicsEnd)
{
    alive = frame;
    WritePcmWav(dir / "music.wav", 1500);
    // MP3s as GStreamer's encoder writes them: nothing in them tells their length.
    ASSERT_TRUE(WriteMp3(dir / "constant.mp3", 1500, false));
    ASSERT_TRUE(WriteMp3(dir / "variable.mp3", 1500, true));
    for (const char* music : {"music.wav", "constant.mp3", "variable.mp3"}) {
        SCOPED_TRACE(music);
        const int length = DecodedLengthMs(dir / music);
        ASSERT_GT(length, 1400);
        prompts.questions.clear();
        // No length of its own: the show takes the music's.
        CShowFrame* show = Open(WriteShow(0, L"show.frames", Utf8ToWide(music)));
        ASSERT_NE(show, nullptr) << (prompts.messages.empty() ? L"" : prompts.messages[0].text);
        EXPECT_TRUE(prompts.questions.empty()) << (prompts.questions.empty() ? L"" : prompts.questions[0].text);
        EXPECT_NEAR(show->Show().duration, length, 3);
        EXPECT_EQ(show->PositionSlider()->GetMax(), 1);

        Command(cmd::Play);
        ASSERT_EQ(show->PlayState(), State::Playing);
        ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 300; }, kPlayWait));
        EXPECT_FALSE(show->Player().StopwatchMode());
        // The music's end ends the show.
        EXPECT_TRUE(PumpUntil([&] { return show->PlayState() == State::Stopped; }, kPlayWait));
        EXPECT_FALSE(show->Player().IsPlaying());
    }
}

TEST_F(ShowFrameTest, ThePreviewFollowsTheProjectorChosenInTheViewer)
{
    alive = frame;
    CShowFrame* show = Open(WriteShow(60000, L"show.frames", L"", true));
    ASSERT_NE(show, nullptr);
    wxChoice* projectors = show->Viewer()->ProjectorCombo();
    ASSERT_EQ(projectors->GetCount(), 2u);
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return show->Viewer()->Preview()->Points().size() == 10u; }, kPlayWait));
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(show->Viewer()->Preview()->Points().size(), 10u) << "only the chosen projector is shown";

    // "Show B" chosen while playing: its frames follow, though its previews were not shown so far.
    projectors->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, projectors->GetId());
    choice.SetEventObject(projectors);
    choice.SetInt(1);
    projectors->ProcessWindowEvent(choice);
    EXPECT_TRUE(PumpUntil([&] { return show->Viewer()->Preview()->Points().size() == 20u; }, kPlayWait));
}

TEST_F(ShowFrameTest, AStartThatFailsHidesTheBlackoutBeforeItsMessage)
{
    alive = frame;
    CShowFrame* show = Open(WriteShow(5000));
    ASSERT_NE(show, nullptr);
    shellconfig::SetScreenBlackOut(true);
    family->failCreate = true;
    Command(cmd::Play);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load show.\r\n\r\nfake device failed");
    EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(prompts.blackoutShownAtMessage, std::vector<bool>{false});
    EXPECT_EQ(show->PlayState(), State::Stopped);

    // A start that works covers the screens, and stopping uncovers them.
    family->failCreate = false;
    Command(cmd::Play);
    EXPECT_EQ(show->PlayState(), State::Playing);
    EXPECT_TRUE(show->Blackout()->IsShown());
    Command(cmd::Stop);
    EXPECT_FALSE(show->Blackout()->IsShown());
}

TEST_F(ShowFrameTest, TheEndStopsOrRepeats)
{
    alive = frame;
    CShowFrame* show = Open(WriteShow(3000));
    ASSERT_NE(show, nullptr);
    Command(cmd::Play);
    EXPECT_TRUE(PumpUntil([&] { return show->PlayState() == State::Stopped; }, kPlayWait));
    EXPECT_EQ(show->PositionSlider()->GetValue(), 0);
    EXPECT_FALSE(show->Player().IsPlaying());

    // With Repeat Shows the player starts the show again by itself (no second start, no new
    // driver) and the frame keeps playing: the time comes back from the end to the first 2 s.
    shellconfig::SetRepeatShows(true);
    Command(cmd::Play);
    EXPECT_EQ(family->driversCreated, 2);
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 2500; }, kPlayWait));
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() < 2000 && show->Player().CurrentTime() >= 0; }, kPlayWait));
    EXPECT_EQ(show->PlayState(), State::Playing);
    EXPECT_EQ(family->driversCreated, 2);
}

TEST_F(ShowFrameTest, AShowWhoseMusicDoesNotPlayStopsAndSaysSo)
{
    alive = frame;
    // The sound output takes the music and never plays it.
    ForceFakeMediaSinks("stalled-audio,video");
    WritePcmWav(dir / "music.wav", 20000);
    CShowFrame* show = Open(WriteShow(0, L"show.frames", L"music.wav"));
    ASSERT_NE(show, nullptr) << (prompts.messages.empty() ? L"" : prompts.messages[0].text);
    shellconfig::SetScreenBlackOut(true);
    Command(cmd::Play);
    ASSERT_EQ(show->PlayState(), State::Playing);
    ASSERT_TRUE(PumpUntil([&] { return !prompts.messages.empty(); }, kPlayWait)) << "Show Time stays at 00:00:00 without a word";
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"The music output is not playing.");
    EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(prompts.blackoutShownAtMessage, std::vector<bool>{false}) << "the black-out goes before the message";
    EXPECT_EQ(show->PlayState(), State::Stopped);
    EXPECT_FALSE(show->Player().IsPlaying());
    EXPECT_TRUE(Enabled(cmd::Play));
}

// The show's music opens off the window's thread: with its sound server stopped (SIGSTOP), the
// window goes on with its events and shows the open's progress window, whose Cancel, clicked on
// the display, opens the show without its music. Once the server answers again, GStreamer lets go
// of what that open left, and the show opens with its music, which plays on that server.
TEST_F(ShowFrameTest, AShowWhoseSoundServerStoppedAnsweringOpensWhileTheWindowAnswers)
{
    alive = frame;
    PrivateSoundServer server(dir.Path() / "server");
    ASSERT_TRUE(server.Running()) << "see " << server.Log();
    const ScopedEnv pulse("PULSE_SERVER", server.Address().c_str());
    ForceFakeMediaSinks("video");
    WritePcmWav(dir / "music.wav", 20000, 48000);
    const std::wstring path = WriteShow(20000, L"show.frames", L"music.wav");
    const auto media = [](CShowFrame* show) -> CMFPlayer* {
        auto* host = show ? dynamic_cast<CVideoHost*>(show->Player().VideoHost()) : nullptr;
        return host ? &host->MediaHost()->Player() : nullptr;
    };

    server.Freeze();
    // Looked at from the window's thread every 20 ms (a timer runs in whatever event loop the
    // thread is in): once the open's progress window shows, its Cancel is clicked on the display,
    // again now and then should a click come before the toolkit placed the button.
    bool shown = false;
    int clicks = 0;
    wxTimer watcher;
    watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* progress = dynamic_cast<CMediaLengthDlg*>(wxWindow::FindWindowByName(CMediaLengthDlg::kOpenName));
        if (!progress || !progress->IsModal() || !progress->IsShownOnScreen() || !progress->CancelButton()->IsEnabled()) return;
        shown = true;
        if (clicks++ % 25 != 0) return;
        const wxRect cancel = progress->CancelButton()->GetScreenRect();
        XTestClickAt(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
    });
    watcher.Start(20);
    CShowFrame* show = Open(path);
    watcher.Stop();
    server.Thaw();
    EXPECT_TRUE(shown) << "the open's progress window showed while the music opened";
    ASSERT_NE(show, nullptr) << (prompts.messages.empty() ? L"" : prompts.messages[0].text);
    ASSERT_NE(media(show), nullptr);
    EXPECT_EQ(media(show)->State(), MediaState::Closed) << "without its music";
    // Cancelled, or, on a machine too busy for the click, out of time.
    const std::wstring why = media(show)->OpenErrorText();
    EXPECT_TRUE(why == Utf8ToWide(kOpenCancelledText) || why == L"The file did not open within 10 seconds.") << WideToUtf8(why);
    EXPECT_EQ(wxWindow::FindWindowByName(CMediaLengthDlg::kOpenName), nullptr) << "gone with the open";

    ASSERT_TRUE(PumpUntil([] { return CMFPlayer::PipelinesLeftBehind() == 0; }, kPlayWait)) << "GStreamer let go of the open";
    show = Open(path);
    ASSERT_NE(show, nullptr) << (prompts.messages.empty() ? L"" : prompts.messages[0].text);
    ASSERT_NE(media(show), nullptr);
    EXPECT_EQ(media(show)->State(), MediaState::Stopped) << WideToUtf8(media(show)->OpenErrorText());
    Command(cmd::Play);
    EXPECT_TRUE(server.WaitForAStreamPlaying()) << "the music plays on the server";
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 500; }, kPlayWait));
    Command(cmd::Stop);
}

// With no sound server the show's music plays silently: the show plays on in time, and the user
// is told once, not again at a pause and resume or at the next play. Play and Stop are the space
// bar, typed through the window system.
TEST_F(ShowFrameTest, AShowWhoseMusicFindsNoSoundServerPlaysOnAndSaysSoOnce)
{
    alive = frame;
    const NoSoundServer noServer(dir.Path());
    WritePcmWav(dir / "music.wav", 20000);
    CShowFrame* show = Open(WriteShow(0, L"show.frames", L"music.wav"));
    ASSERT_NE(show, nullptr) << (prompts.messages.empty() ? L"" : prompts.messages[0].text);
    wxUIActionSimulator keys;
    const auto type = [&](int key) {
        // The show's window has the X input focus: the key reaches it wherever the pointer is.
        ASSERT_TRUE(ReadyForInput(*show->Viewer()));
        show->Viewer()->SetFocus();
        PumpPending();
        keys.Char(key);
    };
    type(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return show->PlayState() == State::Playing; })) << "the space bar was not taken; " << DisplayInputReport();
    ASSERT_TRUE(PumpUntil([&] { return !prompts.messages.empty(); }, kPlayWait)) << "the music plays silently without a word";
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"No sound output could be opened: the music plays silently.");
    EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(show->PlayState(), State::Playing) << "the play goes on";
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 1000; }, kPlayWait)) << "on the music's clock";

    Command(cmd::Pause);
    ASSERT_EQ(show->PlayState(), State::Paused);
    type(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return show->PlayState() == State::Playing; })) << "the space bar was not taken; " << DisplayInputReport();
    const int32_t resumed = show->Player().CurrentTime();
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= resumed + 500; }, kPlayWait));
    type(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return show->PlayState() == State::Stopped; })) << "the space bar was not taken; " << DisplayInputReport();
    type(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return show->PlayState() == State::Playing; })) << "the space bar was not taken; " << DisplayInputReport();
    ASSERT_TRUE(PumpUntil([&] { return show->Player().CurrentTime() >= 500; }, kPlayWait));
    EXPECT_EQ(prompts.messages.size(), 1u) << "told once";
    Screenshot("no-sound-server");
}

TEST_F(ShowFrameTest, ShowsThatCannotBeOpenedLeaveTheBrowser)
{
    alive = frame;
    enum class FrameFile {
        Written,       // as WriteShow wrote it
        Garbage,       // exists but is no show frame file
        OtherDevices,  // compiled with a DMX device the show no longer has
    };
    struct Case {
        const char* what;
        std::wstring frameFile;
        FrameFile content;
        std::wstring message;  // the whole message, or what follows the file name's line
    };
    const Case cases[] = {
        {"frame file missing", L"gone.frames", FrameFile::Written, L"The show is missing files."},
        {"frame file outside the folder", L"../show.frames", FrameFile::Written, L"The show is missing files."},
        {"frame file unreadable", L"show.frames", FrameFile::Garbage, L""},
        {"frame file of other devices", L"show.frames", FrameFile::OtherDevices,
         L"The show frame file does not match the show's devices. Compile the show again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A show that opens first puts its time in the status bar.
        ASSERT_NE(Open(WriteShow(29000)), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetStatusBar()->GetStatusText(1).ToStdWstring() == ShowTimeText(0, 29000); },
                              kPlayWait));
        prompts.messages.clear();
        while (frame->FileHistory().GetCount() > 0) frame->FileHistory().RemoveFileFromHistory(0);
        const std::wstring path = WriteShow(3000, c.frameFile);
        if (c.content == FrameFile::Garbage) std::ofstream(dir / "show.frames", std::ios::binary | std::ios::trunc) << "not a show frame file";
        if (c.content == FrameFile::OtherDevices) {
            CShowFrameFileWriter writer(30, 1, 0, {8});
            writer.AddDmxEvent(0, 0, std::vector<uint8_t>(8, 0));
            for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(30), i) <= 3000; ++i) writer.AddFrame(0, i, FrameNumber(i));
            writer.Save(dir.Wide("show.frames"));
        }
        EXPECT_EQ(Open(path), nullptr);
        ASSERT_NE(frame->CurrentFrame(), nullptr);
        EXPECT_EQ(frame->CurrentFrame()->ResourceId(), res::BrowserFrame);
        PumpPending();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "") << "the browser shows no show's time";
        ASSERT_EQ(prompts.messages.size(), 1u);
        const std::wstring& text = prompts.messages[0].text;
        if (c.content == FrameFile::Written) {
            EXPECT_EQ(text, c.message);
        } else {
            const std::wstring head = L"Unable to load file:  show.kvls\r\n";
            EXPECT_EQ(text.rfind(head, 0), 0u) << WideToUtf8(text);
            if (!c.message.empty()) EXPECT_NE(text.find(c.message, head.size()), std::wstring::npos) << WideToUtf8(text);
        }
        EXPECT_EQ(frame->FileHistory().GetCount(), 0u);
    }
}

TEST_F(ShowFrameTest, DeviceAssignmentsDragDropAndSave)
{
    alive = frame;
    CShowFrame* show = Open(WriteShow(5000));
    ASSERT_NE(show, nullptr);
    show->Show().DmxDeviceConfigurations.push_back([] {
        CDmxDeviceConfiguration front;
        front.id = L"7A8B9C0D-1E2F-3A4B-5C6D-7E8F9A0B1C2D";
        front.instanceName = L"Front";
        return front;
    }());
    // A TTL device stored without hardware this machine has: "Not Assigned", in red.
    auto fan = std::make_unique<CTtlDeviceConfiguration>();
    fan->id = L"625B5474-EA07-4268-8B7B-074498193323";
    fan->instanceName = L"Fan";
    {
        CShowMap map;
        map.Load(showId);
        map.SetTtlMappings({{*fan, nullptr}});
        map.Save(showId);
    }
    show->Show().TtlDeviceConfigurations.push_back(std::move(fan));

    const std::filesystem::path maps = PathFromWide(GetAppDataFolder()) / "ShowMaps";
    const std::filesystem::path aside = maps.string() + ".aside";

    std::vector<std::wstring> cells;
    int firstResult = 0, secondResult = 0;
    prompts.onModal = [&](wxDialog& dialog) {
        auto& assignments = dynamic_cast<CDeviceAssignmentsDlg&>(dialog);
        const auto& items = assignments.Model().DocumentItems();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].assignedTo, L"Laser 1");
        const long fanRow = assignments.DocumentRow(2);
        EXPECT_EQ(assignments.DocumentList()->GetItemText(fanRow, 1), "Not Assigned");
        EXPECT_EQ(assignments.DocumentList()->GetItemTextColour(fanRow), wxColour(255, 0, 0));
        EXPECT_NE(assignments.DocumentList()->GetItemTextColour(assignments.DocumentRow(0)), wxColour(255, 0, 0));
        // "Show A" dragged onto "Laser 2"; "Front" over "Laser 1" (another group) then onto "Spot".
        assignments.BeginDrag(0);
        assignments.DragOver(1);
        EXPECT_EQ(assignments.DropTarget(), std::optional<size_t>(1));
        assignments.EndDrag();
        assignments.BeginDrag(1);
        assignments.DragOver(0);
        EXPECT_EQ(assignments.DropTarget(), std::nullopt);
        assignments.DragOver(2);
        assignments.EndDrag();
        for (long row = 0; row < assignments.DocumentList()->GetItemCount(); ++row)
            cells.push_back(assignments.DocumentList()->GetItemText(row, 1).ToStdWstring());

        dialog.Show();
        PumpUntil([&] { return dialog.IsShownOnScreen(); }, 1000ms);
        Screenshot("device-assignments");

        auto click = [&] {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog.FindWindow(wxID_OK));
            dialog.FindWindow(wxID_OK)->ProcessWindowEvent(ok);
            return dialog.GetReturnCode();
        };
        // The maps folder blocked by a file: the first OK fails, says why and keeps the dialog.
        std::filesystem::rename(maps, aside);
        std::ofstream(maps) << "in the way";
        firstResult = click();
        std::filesystem::remove(maps);
        std::filesystem::rename(aside, maps);
        secondResult = click();
        dialog.Hide();
    };
    Command(cmd::DeviceAssignments);
    ASSERT_EQ(prompts.modalTitles, std::vector<std::wstring>{L"Project/Show Device Assignments"});
    // Header rows name the groups.
    EXPECT_EQ(cells, (std::vector<std::wstring>{L"", L"Laser 2", L"", L"Spot", L"", L"Not Assigned"}));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
    EXPECT_NE(firstResult, wxID_OK);
    EXPECT_EQ(secondResult, wxID_OK);

    CShowMap saved;
    saved.Load(showId);
    EXPECT_EQ(saved.projectorMap, (std::map<std::wstring, std::wstring>{{L"Show A", L"Laser 2"}}));
    const auto configuration = CAppConfiguration::Instance();
    const CDmxDeviceConfiguration* spot = saved.FindDmxDevice(show->Show().DmxDeviceConfigurations[0], *configuration);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->instanceName, L"Spot");

    // The next play uses the new assignment: "Laser 2" is device 2.
    Command(cmd::LaserOutput);
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return family->log.Count(Kind::Frame) > 0; }, kPlayWait));
    EXPECT_EQ(family->log.Calls(Kind::Frame).front().deviceIndex, 2);
    EXPECT_EQ(show->Player().ConfiguredProjectorNames(), std::vector<std::wstring>{L"Laser 2"});
}

TEST_F(ShowFrameTest, TheVideoGoesToTheChosenMonitorAndClearingItHidesTheHost)
{
    alive = frame;
    CShowFrame* show = Open(WriteShow(5000));
    ASSERT_NE(show, nullptr);
    CFullScreenHostWnd* host = show->VideoHost()->FullScreenHost();
    EXPECT_FALSE(host->IsShown());

    // Settings > Video Output > Monitor 1, then the same again to clear it.
    wxMenu* settings = frame->GetMenuBar()->GetMenu(1);
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, settings);
    open.SetEventObject(settings);
    frame->ProcessWindowEvent(open);
    Command(cmd::VideoOutputFirst);
    EXPECT_EQ(shellconfig::VideoDisplay(), L"Monitor 1");
    EXPECT_TRUE(host->IsShown());
    EXPECT_EQ(show->VideoHost()->MediaHost()->GetParent(), host);
    Command(cmd::VideoOutputFirst);
    EXPECT_EQ(shellconfig::VideoDisplay(), L"");
    EXPECT_FALSE(host->IsShown());
}

}  // namespace
