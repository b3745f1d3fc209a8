/*
 * Drives custom controls, a drop target and two kinds of top-level window inside a running
 * wxWidgets program, by calling their handlers directly or by sending them constructed events, and
 * checks their state and notifications. The fixture gives each test a shown frame with one panel;
 * controls are children of that panel and go with it, while a top-level window made by a test is
 * destroyed by that test. Notifications are command events that the tests catch on the panel.
 * Tests that depend on monitors pass in a FakeDisplays, and those about the video display load the
 * shell configuration first and unload it last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "tests/support/GuiTestSupport.h"
#include "ui/BlackoutWnd.h"
#include "ui/CustomControls.h"
#include "ui/FullScreenHostWnd.h"
#include "ui/PaneAdapters.h"
#include "ui/WndDropTarget.h"
#include "core/IldaFile.h"
#include "ui/rules/CurrentDrag.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new wxFrame(nullptr, wxID_ANY, "controls", wxDefaultPosition, wxSize(500, 400));
        panel = new wxPanel(window);
        window->Show();
    }
    void TearDown() override
    {
        // Destroy puts off the deletion of a top-level window until the event loop is idle, so
        // events are pumped here to keep the old frame out of the next test.
        window->Destroy();
        PumpPending();
    }
    wxFrame* window = nullptr;
    wxPanel* panel = nullptr;
};

TEST_F(ControlsTest, NumUpDownClampsFormatsAndNotifies)
{
    auto* control = new CNumUpDown(panel, 7);
    int notices = 0;
    panel->Bind(EVT_NUMUPDOWN_CHANGED, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetId(), 7);
        ++notices;
    });
    // The spin button counts in whole increments: 0 to 1 by 0.01 gives a maximum of 100, and the
    // value 0.5 stands at position 50. Setting the range sends a notice of its own, hence the
    // count of 1 before any value is set.
    control->SetRange(0, 1, 0.01);
    EXPECT_EQ(control->SpinMaximum(), 100);
    EXPECT_EQ(notices, 1);
    control->Model().precision = 2;
    control->SetValue(0.5);
    EXPECT_EQ(control->SpinPosition(), 50);
    EXPECT_EQ(control->Edit()->GetValue(), "0.5");
    EXPECT_EQ(notices, 2);

    // One click moves by one increment, from position 50 to 51, and the text follows with 0.51 and
    // a single further notice.
    control->SpinClick(+1);
    EXPECT_EQ(control->Edit()->GetValue(), "0.51");
    EXPECT_EQ(control->SpinPosition(), 51);
    EXPECT_EQ(notices, 3);

    control->SetRange(0, 100, 1);
    control->Edit()->SetValue("250");  // typed by the user
    // The value is already clamped to 100 while the user is still typing. The text is compared
    // only after EditLostFocus, which writes the accepted value back into the field.
    EXPECT_EQ(control->SpinPosition(), 100);
    EXPECT_DOUBLE_EQ(control->Value(), 100);
    control->EditLostFocus();
    EXPECT_EQ(control->Edit()->GetValue(), "100");
    // Text that is no number is not taken: the value before it comes back.
    control->Edit()->SetValue("abc");
    control->EditLostFocus();
    EXPECT_EQ(control->Edit()->GetValue(), "100");
}

TEST_F(ControlsTest, ScannerPositionerStaysSquareAndReportsDrags)
{
    auto* positioner = new CScannerPositioner(panel, 9, wxDefaultPosition, wxSize(256, 256));
    int changing = 0, released = 0;
    panel->Bind(EVT_POSITIONER_CHANGING, [&](wxCommandEvent&) { ++changing; });
    panel->Bind(EVT_POSITIONER_RELEASED, [&](wxCommandEvent&) { ++released; });
    positioner->MouseDown(128, 1);
    // The drag ends at y 300, outside the 256-pixel control, so the position has to stop at the
    // end of its range: top plus grip comes to 65535 and no further.
    positioner->MouseMove(128, 300, true);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(positioner->Model().top, static_cast<int32_t>(std::round(65535 - positioner->Model().grip)));
    positioner->MouseUp();
    EXPECT_EQ(released, 1);
    // A key moves the position too and counts as a change, without a press or release of the
    // mouse.
    EXPECT_TRUE(positioner->KeyDown(WXK_UP));
    EXPECT_EQ(changing, 2);

    // The shorter side wins: 300 by 200 becomes 200 by 200. The correction may arrive with a later
    // size event, so the test pumps until it is there.
    positioner->SetSize(300, 200);
    EXPECT_TRUE(PumpUntil([&] { return positioner->GetSize() == wxSize(200, 200); }));
}

TEST_F(ControlsTest, DialogToolbarAsksItsHoldingWindow)
{
    auto* pane = new CNoContextMenuDockablePane(panel, wxID_ANY);
    auto* toolbar = new CDialogToolbar(pane, wxID_ANY);
    toolbar->AddTool(101, "a", wxArtProvider::GetBitmap(wxART_NEW));
    toolbar->AddTool(102, "b", wxArtProvider::GetBitmap(wxART_NEW));
    toolbar->Realize();
    // The pane disables 101; 102 is enabled by the window above it.
    pane->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, 101);
    // This handler covers 101 as well and would enable it. Update events climb from the toolbar
    // through the pane to the window, and the pane's handler does not skip its event, so the one
    // for 101 stops there.
    window->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, 101, 102);
    toolbar->UpdateButtons();
    EXPECT_FALSE(toolbar->GetToolEnabled(101));
    EXPECT_TRUE(toolbar->GetToolEnabled(102));
}

TEST_F(ControlsTest, SplitterHidesAndRestoresItsFirstRow)
{
    auto* splitter = new COskSplitterWnd(panel);
    splitter->SetSize(300, 300);
    auto* top = new wxPanel(splitter);
    auto* bottom = new wxTextCtrl(splitter, wxID_ANY);
    splitter->SplitHorizontally(top, bottom, 120);
    splitter->HideFirstRow();
    // HiddenRow gives the index of the hidden row, or -1 when none is hidden. Meanwhile the bottom
    // window moves up into the first place, and the sash position of 120 has to survive until the
    // row is shown again.
    EXPECT_EQ(splitter->HiddenRow(), 0);
    EXPECT_FALSE(top->IsShown());
    EXPECT_EQ(splitter->GetWindow1(), bottom);
    splitter->ShowFirstRow();
    EXPECT_EQ(splitter->HiddenRow(), -1);
    EXPECT_TRUE(top->IsShown());
    EXPECT_EQ(splitter->GetWindow1(), top);
    EXPECT_EQ(splitter->GetSashPosition(), 120);
}

// A minimal window that can hold a file. The tests read m_file back to see whether a drop was
// taken; the pointer is not owned, so the file must outlive the button's use of it.
class PreviewButton : public wxPanel, public IIldaFileHolder {
public:
    PreviewButton(wxWindow* parent, IldaFile* file) : wxPanel(parent), m_file(file) {}
    IldaFile* GetIldaFile() const override { return m_file; }
    void SetIldaFile(IldaFile* file) override { m_file = file; }

private:
    IldaFile* m_file;
};

TEST_F(ControlsTest, DropTargetTakesOnlyTheCurrentDragOfThisProcess)
{
    IldaFile a, b;
    a.path = L"/shows/a.ild";
    b.path = L"/shows/b.ild";
    auto* target = new PreviewButton(panel, &b);
    int notices = 0;
    panel->Bind(EVT_ILDA_BUTTON_DROPPED, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetEventObject(), target);
        ++notices;
    });
    CWndDropTarget drop(target);
    std::string token;
    {
        DropData dragged;
        dragged.kind = DragKind::IldaControl;
        dragged.ildaFile = &a;
        // The drag is current for as long as this object lives. Its token is accepted inside the
        // block and refused after it, although the token's text is the same.
        const DragScope scope(dragged);
        // The token travels through a data object and is read back, as it would in a real drag, so
        // packing and unpacking are tested along with the drop.
        std::unique_ptr<wxCustomDataObject> data(MakeDragData(DragKind::IldaControl, scope.Token()));
        token = DragToken(*data);
        // Tokens that do not belong to the current drag are refused, and the button keeps file b.
        EXPECT_FALSE(drop.DropToken("1:1:512"));
        EXPECT_FALSE(drop.DropToken("not a token"));
        EXPECT_EQ(target->GetIldaFile(), &b);
        EXPECT_TRUE(drop.DropToken(token));
        EXPECT_EQ(target->GetIldaFile(), &a);
        EXPECT_EQ(notices, 1);
    }
    EXPECT_FALSE(drop.DropToken(token));  // the drag has ended
    EXPECT_EQ(notices, 1);

    // Only preview buttons take drops, and only drags of preview buttons.
    CWndDropTarget onPanel(panel);
    DropData cue;
    cue.kind = DragKind::CueTime;
    const DragScope cueDrag(cue);
    // The token is current here and the target is a preview button, so the refusal can only come
    // from the kind of the drag.
    EXPECT_FALSE(drop.DropToken(cueDrag.Token()));
    DropData again;
    again.kind = DragKind::IldaControl;
    again.ildaFile = &a;
    const DragScope other(again);
    // Now the kind and the token both fit, and it is the plain panel as target that makes the drop
    // fail.
    EXPECT_FALSE(onPanel.DropToken(other.Token()));
}

TEST_F(ControlsTest, BlackoutGoesAtAKey)
{
    FakeDisplays displays;
    displays.rects = {wxRect(0, 0, 400, 300), wxRect(400, 0, 400, 300)};
    auto* blackout = new CBlackoutWnd(displays);
    EXPECT_FALSE(blackout->IsShown());
    // Two monitors of 400 by 300 side by side: the window covers their union, 800 by 300, even
    // while it is still hidden.
    EXPECT_EQ(blackout->GetScreenRect().GetSize(), wxSize(800, 300));
    blackout->Blackout();
    EXPECT_TRUE(blackout->IsShown());
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.SetEventObject(blackout);
    // The event goes straight to the window's handler, so the result does not depend on which
    // window has the keyboard focus. It carries no key code, and the blackout must end even so.
    blackout->GetEventHandler()->ProcessEvent(key);
    EXPECT_FALSE(blackout->IsShown());
    blackout->Destroy();
}

// Plays the pane that the video belongs to. The host tells it null when it takes the video away
// and the video again when it gives it back; hosted keeps the last word.
class VideoPane : public IVideoContentPane {
public:
    explicit VideoPane(wxWindow* window) : m_window(window) {}
    wxWindow* PaneWindow() override { return m_window; }
    void SetHostedWindow(wxWindow* window) override { hosted = window; }
    wxWindow* hosted = nullptr;

private:
    wxWindow* m_window;
};

TEST_F(ControlsTest, FullScreenHostShowsOnTheNamedMonitorAndGivesTheVideoBack)
{
    shellconfig::Load();
    FakeDisplays displays;
    shellconfig::SetVideoDisplay(L"Monitor 2");
    auto* video = new wxPanel(panel);
    VideoPane pane(panel);
    pane.hosted = video;
    {
        // One monitor: Monitor 2 does not exist, the host stays hidden.
        auto* host = new CFullScreenHostWnd(displays);
        host->SetContent(video, &pane);
        EXPECT_FALSE(host->IsShown());
        EXPECT_EQ(video->GetParent(), panel);
        host->Destroy();
        PumpPending();
    }
    displays.rects = {wxRect(0, 0, 400, 300), wxRect(400, 0, 640, 480)};
    auto* host = new CFullScreenHostWnd(displays);
    host->SetContent(video, &pane);
    host->ShowOnConfiguredMonitor();
    EXPECT_TRUE(host->IsShown());
    // Monitor 2 is the second rectangle of the list, and the host fills it exactly, origin
    // included.
    EXPECT_EQ(host->GetRect(), wxRect(400, 0, 640, 480));
    EXPECT_EQ(video->GetParent(), host);
    EXPECT_EQ(pane.hosted, nullptr);

    // The toolkit finishes showing a top-level window a little later; a click comes after that.
    PumpUntil([&] { return host->IsShownOnScreen(); });
    // The click is sent to the video and not to the host, since the video is what lies under the
    // pointer in full screen.
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(video);
    video->GetEventHandler()->ProcessEvent(click);
    // The video may come back some time after the click's handler has returned, so the test waits
    // for it instead of checking at once.
    EXPECT_TRUE(PumpUntil([&] { return pane.hosted == video; }));
    PumpPending();
    EXPECT_FALSE(host->IsShown());
    EXPECT_EQ(video->GetParent(), panel);
    EXPECT_EQ(pane.hosted, video);
    // The host is gone before the configuration is unloaded, because it looks up its monitor
    // there.
    host->Destroy();
    PumpPending();
    shellconfig::Unload();
}

TEST_F(ControlsTest, ClearingTheVideoDisplayHidesTheHostAndGivesTheVideoBack)
{
    shellconfig::Load();
    FakeDisplays displays;
    displays.rects = {wxRect(0, 0, 400, 300), wxRect(400, 0, 640, 480)};
    shellconfig::SetVideoDisplay(L"Monitor 2");
    auto* video = new wxPanel(panel);
    VideoPane pane(panel);
    pane.hosted = video;
    auto* host = new CFullScreenHostWnd(displays);
    host->SetContent(video, &pane);
    // SetContent alone is enough to show the host when the configured monitor exists.
    ASSERT_TRUE(host->IsShown());
    ASSERT_EQ(video->GetParent(), host);

    // A monitor that is not there leaves the host where it is; no video display at all hides it.
    shellconfig::SetVideoDisplay(L"Monitor 3");
    host->ShowOnConfiguredMonitor();
    EXPECT_TRUE(host->IsShown());
    EXPECT_EQ(video->GetParent(), host);
    shellconfig::SetVideoDisplay(L"");
    host->ShowOnConfiguredMonitor();
    EXPECT_FALSE(host->IsShown());
    // Unlike the way back after a click, this one is checked without pumping: it has to be
    // complete when ShowOnConfiguredMonitor returns.
    EXPECT_EQ(video->GetParent(), panel);
    EXPECT_EQ(pane.hosted, video);

    // Chosen again, the video goes back to the monitor.
    shellconfig::SetVideoDisplay(L"Monitor 2");
    host->ShowOnConfiguredMonitor();
    EXPECT_TRUE(host->IsShown());
    EXPECT_EQ(video->GetParent(), host);
    EXPECT_EQ(pane.hosted, nullptr);
    host->Destroy();
    PumpPending();
    shellconfig::Unload();
}

}  // namespace
