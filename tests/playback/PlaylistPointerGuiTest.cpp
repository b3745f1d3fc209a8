// The playlist frame as an operator plays it on the display: Play clicked on the toolbar with the
// real pointer, Next given with the arrow key, and the position slider read off the screen. The
// real pointer: alone on the display.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/AppConfiguration.h"
#include "model/ModelDocumentKinds.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "platform/Text.h"
#include "platform/Folders.h"
#include "playback/ShowPlayer.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/Playlist.h"
#include "playback/ui/PlaylistFrame.h"
#include "playback/ui/PlaylistViewer.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// The shows play on the real clock.
constexpr auto kPlayWait = 60000ms;

wxPoint Centre(const wxWindow& window)
{
    const wxRect r = window.GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

class PlaylistPointerTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterModelDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        OpenMainWindow();
        frame->SetPosition(wxPoint(0, 0));
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        CAppConfiguration::Edit([](CAppConfiguration& c) {
            c.playlistAutoContinue = true;
            c.repeatShows = false;
            c.screenBlackOut = false;
        });
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }

    // A 30 fps show of one projector named name, ms long, with a frame at every frame time.
    std::wstring WriteShow(const std::string& name, int32_t ms)
    {
        CShowFrameFileWriter writer(30, 1, 0, {});
        LaserFrame laser;
        laser.isEmpty = false;
        for (int i = 0; i < 10; ++i) laser.points.push_back({static_cast<int16_t>(i * 3000), 0, 0, 0x00FF00u});
        for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(30), i) <= ms; ++i) writer.AddFrame(0, i, laser);
        writer.Save(dir.Wide(name + ".frames"));
        CShowFile show;
        show.name = Utf8ToWide(name);
        show.id = NewGuidString();
        show.frameFile = Utf8ToWide(name + ".frames");
        show.frameRate = 30;
        show.duration = ms;
        show.ProjectorNames = {L"Show A"};
        SaveDocument(show, dir.Wide(name + ".kvls"));
        return dir.Wide(name + ".kvls");
    }

    CPlaylistFrame* OpenPlaylist(const std::vector<std::wstring>& shows)
    {
        CPlaylist playlist;
        playlist.showPaths = shows;
        SaveDocument(playlist, dir.Wide("list.kvll"));
        prompts.filesToOpen = {dir.Wide("list.kvll")};
        Command(cmd::FileOpen);
        PumpPending();
        return dynamic_cast<CPlaylistFrame*>(frame->CurrentFrame());
    }

    wxAuiToolBar& Bar() const { return *frame->Toolbar(res::PlaylistFrame); }
    void ClickTool(int command)
    {
        const wxRect tool = Bar().GetToolRect(cmd::WxId(command));
        pointer.MouseMove(Bar().ClientToScreen(tool.GetPosition() + wxPoint(tool.width / 2, tool.height / 2)));
        pointer.MouseClick();
    }
    // The tool as the toolbar shows it once the window's update pass has run.
    bool ToolEnabled(int command)
    {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return Bar().GetToolEnabled(cmd::WxId(command));
    }
    std::string Time() const { return frame->GetStatusBar()->GetStatusText(1).ToStdString(); }

    wxUIActionSimulator pointer;
    TempDir dir;
};

// Show 2's frame file is gone. When show 1 ends the next one cannot follow: play ends with nothing
// loaded and the failed show's row selected, the place the list got to. Nothing that just played
// can start again by a press of Play, and Next goes on to the show after the failed one.
TEST_F(PlaylistPointerTest, AShowThatCannotFollowLeavesNothingLoadedAtTheFailedRow)
{
    const std::wstring first = WriteShow("show1", 1500);
    const std::wstring second = WriteShow("show2", 2000);
    const std::wstring third = WriteShow("show3", 60000);
    ASSERT_TRUE(std::filesystem::remove(dir.Path() / "show2.frames"));
    CPlaylistFrame* playlist = OpenPlaylist({first, second, third});
    ASSERT_NE(playlist, nullptr);
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text;
    wxSlider& slider = *playlist->Viewer()->Slider();
    const wxRect sliderOnScreen = slider.GetScreenRect();
    ASSERT_TRUE(PumpUntil([&] { return slider.IsShownOnScreen() && ToolEnabled(cmd::Play); }));
    // The slider at the start, once it is drawn and stays so.
    wxImage atStart = GrabScreen(sliderOnScreen);
    PumpUntil([&] {
        const wxImage now = GrabScreen(sliderOnScreen);
        const bool settled = SamePixels(now, atStart);
        atStart = now;
        return settled;
    }, 2s);

    ClickTool(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return playlist->Control().State() == PlayState::Playing; })) << "the click on Play plays nothing";
    ASSERT_TRUE(PumpUntil([&] { return !prompts.messages.empty(); }, kPlayWait)) << "show 1 never ended";
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              L"Unable to load show.\r\n\r\nshow2.kvls\r\nUnable to open file.\r\n" + dir.Wide("show2.frames"));
    // What the operator finds once the message is answered.
    ASSERT_TRUE(PumpUntil([&] { return !ToolEnabled(cmd::Play); })) << "Play would start show 1 again";
    EXPECT_EQ(playlist->Control().State(), PlayState::Stopped);
    EXPECT_FALSE(ToolEnabled(cmd::Stop));
    EXPECT_EQ(playlist->FilesPane()->SelectedRow(), 1);
    EXPECT_EQ(playlist->Playlist().currentIndex, 1);
    EXPECT_TRUE(playlist->FilesPane()->IsEnabled());
    EXPECT_EQ(Time(), "Show Time: 00:00:00 / 00:00:00");
    EXPECT_EQ(slider.GetValue(), 0);
    EXPECT_EQ(playlist->Viewer()->ProjectorCombo()->GetCount(), 0u) << "no show's projectors to preview";
    EXPECT_TRUE(PumpUntil([&] { return SamePixels(GrabScreen(sliderOnScreen), atStart); }))
        << "the thumb stays where show 1 ended";
    EXPECT_EQ(prompts.messages.size(), 1u) << "the failed show is not tried again on its own";

    // Next (the arrow key) goes on to show 3, and the click on Play plays it.
    pointer.MouseMove(Centre(*playlist->Viewer()));
    pointer.Char(WXK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return playlist->LoadedShow() && playlist->LoadedShow()->filePath == third; }))
        << "Next does not reach the show after the failed one";
    EXPECT_EQ(playlist->FilesPane()->SelectedRow(), 2);
    EXPECT_TRUE(PumpUntil([&] { return Time() == "Show Time: 00:00:00 / 00:01:00"; })) << Time();
    ASSERT_TRUE(PumpUntil([&] { return ToolEnabled(cmd::Play); }));
    ClickTool(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return playlist->Control().State() == PlayState::Playing; }));
    EXPECT_TRUE(PumpUntil([&] { return playlist->Player().CurrentTime() > 0; }, kPlayWait));
    ClickTool(cmd::Stop);
    EXPECT_TRUE(PumpUntil([&] { return playlist->Control().State() == PlayState::Stopped; }));
    EXPECT_EQ(prompts.messages.size(), 1u);
}

}  // namespace
