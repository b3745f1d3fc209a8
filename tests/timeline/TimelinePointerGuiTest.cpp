// The timeline under the real pointer, beside another control: it holds the pointer only while a
// press on it drags, so a click elsewhere just after the pointer left it arrives there, and its
// time label goes with the pointer.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "app/KorvantelApp.h"
#include "model/CurrentProject.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/timeline/XTestPointer.h"
#include "timeline/ui/Timeline.h"

namespace {

class TimelinePointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = g_currentProject.load();
        g_timelineZoom.store(1000);
        project = std::make_unique<CProject>(L"Pointer", 30, L"", L"");
        project->duration = 60000;

        frame = new wxFrame(nullptr, wxID_ANY, "pointer", wxPoint(40, 40), wxSize(900, 300));
        // One panel under the frame (which stretches a lone child) holds the windows where placed.
        panel = new wxPanel(frame);
        timeline = new CTimeline(panel, TestApp().Prompts());
        timeline->SetProject(project.get());
        timeline->SetSize(0, 0, 600, 200);
        wxSizeEvent size(wxSize(600, 200));
        timeline->GetEventHandler()->ProcessEvent(size);
        button = new wxButton(panel, wxID_ANY, "F", wxPoint(700, 60), wxSize(60, 40));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++clicks; });
        frame->Show();
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        ASSERT_TRUE(PumpUntil([&] { return timeline->IsShownOnScreen() && button->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpPending();
        project.reset();
        g_currentProject.store(m_project);
    }
    wxPoint OnTimeline(int x, int y) const { return timeline->ClientToScreen(wxPoint(x, y)); }
    wxPoint OnButton() const
    {
        const wxRect r = button->GetScreenRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // Hovers the first layer's strip until the timeline shows the pointer's time there, moving
    // the pointer on it again now and then, as a hand does: once in a clean-clone run of the
    // optimised build the two moves made after a click elsewhere never showed the label.
    bool Hover()
    {
        wxUIActionSimulator pointer;
        const auto shown = [&] { return timeline->Controller().PointerLabelShown() && timeline->Controller().LastPointerX() == 310; };
        for (int attempt = 0; attempt < 30; ++attempt) {
            pointer.MouseMove(OnTimeline(300, 40));
            pointer.MouseMove(OnTimeline(310, 45));
            if (PumpUntil(shown, std::chrono::milliseconds(2000))) return true;
        }
        return false;
    }

    std::unique_ptr<CProject> project;
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CTimeline* timeline = nullptr;
    wxButton* button = nullptr;
    int clicks = 0;

private:
    CProject* m_project = nullptr;
};

}  // namespace

TEST_F(TimelinePointerTest, AClickElsewhereJustAfterLeavingArrivesAndTheLabelGoes)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Hover()) << "round " << round;
        EXPECT_TRUE(XTestClickAt(OnButton().x, OnButton().y));
        EXPECT_TRUE(PumpUntil([&] { return clicks == round + 1; })) << "round " << round << ": the click was lost" << "; " << DisplayInputReport();
        EXPECT_TRUE(PumpUntil([&] { return !timeline->Controller().PointerLabelShown(); }))
            << "round " << round << ": the time label stayed";
        EXPECT_FALSE(timeline->HasCapture());
    }
}

TEST_F(TimelinePointerTest, APressOnTheTimelineHoldsThePointerUntilItsRelease)
{
    ASSERT_TRUE(Hover());
    wxUIActionSimulator pointer;
    pointer.MouseDown();
    ASSERT_TRUE(PumpUntil([&] { return timeline->HasCapture(); }));
    // Dragged out over the button and released there: the press was the timeline's.
    pointer.MouseMove(OnButton());
    ASSERT_TRUE(PumpUntil([&] { return timeline->Controller().LastPointerX() > 600; }));
    EXPECT_TRUE(timeline->Controller().PointerLabelShown());  // still dragging
    pointer.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return !timeline->HasCapture() && !timeline->Controller().PointerLabelShown(); }))
        << "the time label stayed after the release outside";
    PumpPending();
    EXPECT_EQ(clicks, 0);
}

TEST_F(TimelinePointerTest, ThePointerGoneWhileItsMenuShowedTakesTheLabelWithIt)
{
    ASSERT_TRUE(Hover());
    // The right click opens the layer's menu; the pointer goes to the button while it shows,
    // and the menu is closed with Escape there.
    bool opened = false, closed = false;
    timeline->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        if (opened) return;
        opened = true;
        timeline->CallAfter([&] {
            wxUIActionSimulator pointer;
            pointer.MouseMove(OnButton());
            pointer.Char(WXK_ESCAPE);
        });
    });
    timeline->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        event.Skip();
        closed = true;
    });
    wxUIActionSimulator pointer;
    pointer.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return opened && closed; })) << "the menu did not open and close" << "; " << DisplayInputReport();
    EXPECT_TRUE(PumpUntil([&] { return !timeline->Controller().PointerLabelShown(); })) << "the time label stayed";
    EXPECT_TRUE(XTestClickAt(OnButton().x, OnButton().y));
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; })) << "the click was lost" << "; " << DisplayInputReport();
}
