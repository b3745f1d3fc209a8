// The show frame as a user plays a show on the display: Play and Stop clicked on the toolbar with
// the real pointer, and the position slider read off the screen, where its thumb shows the time.
// The real pointer: alone on the display.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <chrono>

#include "app/ShowFrame.h"
#include "core/AppConfiguration.h"
#include "drawing/Drawing.h"
#include "model/ModelDocumentKinds.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/PlayWindows.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using State = ShowPlayControl::State;

// The show plays on the real clock; long enough that a slow machine does not reach its end.
constexpr auto kPlayWait = 60000ms;

class ShowFramePointerTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        ForceFakeMediaSinks("audio,video");
        RegisterModelDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        RegisterDrawingDocumentKinds(kinds);
        OpenMainWindow();
        frame->SetPosition(wxPoint(0, 0));
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        CAppConfiguration::Edit([](CAppConfiguration&) {});
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }

    // A 30 fps show of one projector, ms long, with a frame of ten points at every frame time.
    std::wstring WriteShow(int32_t ms)
    {
        CShowFrameFileWriter writer(30, 1, 0, {});
        LaserFrame frame;
        frame.isEmpty = false;
        for (int i = 0; i < 10; ++i) frame.points.push_back({static_cast<int16_t>(i * 3000), 0, 0, 0x00FF00u});
        for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(30), i) <= ms; ++i) writer.AddFrame(0, i, frame);
        writer.Save(dir.Wide("show.frames"));
        CShowFile show;
        show.version = L"2.9.1.0";
        show.id = NewGuidString();
        show.frameFile = L"show.frames";
        show.frameRate = 30;
        show.duration = ms;
        show.ProjectorNames = {L"Show A"};
        SaveDocument(show, dir.Wide("show.kvls"));
        return dir.Wide("show.kvls");
    }

    void ClickTool(int command)
    {
        wxAuiToolBar* bar = frame->Toolbar(res::ShowFrame);
        const wxRect tool = bar->GetToolRect(cmd::WxId(command));
        pointer.MouseMove(bar->ClientToScreen(tool.GetPosition() + wxPoint(tool.width / 2, tool.height / 2)));
        pointer.MouseClick();
    }

    wxUIActionSimulator pointer;
    TempDir dir;
};

TEST_F(ShowFramePointerTest, AfterStopTheSliderShowsTheStartAsTheTimeDoes)
{
    prompts.filesToOpen = {WriteShow(60000)};
    Command(cmd::FileOpen);
    auto* show = dynamic_cast<CShowFrame*>(frame->CurrentFrame());
    ASSERT_NE(show, nullptr) << (prompts.messages.empty() ? L"" : prompts.messages[0].text);
    wxSlider& slider = *show->PositionSlider();
    const wxRect onScreen = slider.GetScreenRect();
    auto time = [&] { return ShownSeconds(frame->GetStatusBar()->GetStatusText(1)); };
    ASSERT_TRUE(PumpUntil([&] { return slider.IsShownOnScreen() && time() == 0; }));
    // The slider at the start, once it is drawn and stays so.
    wxImage atStart = GrabScreen(onScreen);
    PumpUntil([&] {
        const wxImage now = GrabScreen(onScreen);
        const bool settled = SamePixels(now, atStart);
        atStart = now;
        return settled;
    }, 2s);

    ClickTool(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return show->PlayState() == State::Playing; })) << "the click on Play plays nothing";
    ASSERT_TRUE(PumpUntil([&] { return slider.GetValue() >= 3; }, kPlayWait));
    EXPECT_TRUE(PumpUntil([&] { return !SamePixels(GrabScreen(onScreen), atStart); }, kPlayWait)) << "the thumb stays at the start while the show plays";

    ClickTool(cmd::Stop);
    ASSERT_TRUE(PumpUntil([&] { return show->PlayState() == State::Stopped; })) << "the click on Stop stops nothing";
    EXPECT_EQ(time(), 0);
    EXPECT_EQ(slider.GetValue(), 0);
    EXPECT_TRUE(PumpUntil([&] { return SamePixels(GrabScreen(onScreen), atStart); }))
        << "the thumb stays where the play stopped while the time reads 0";
}

}  // namespace
