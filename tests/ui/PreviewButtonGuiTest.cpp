/*
 * Exercises the preview button and the chooser pane that holds such buttons, inside a real wxFrame
 * but without a real pointer. Hovering, timer ticks and painting are called directly on the
 * control, and presses are mouse events built by hand and passed to the event handlers. Faces are
 * drawn into a memory bitmap and read back as an image, so what covers the window on the display
 * does not matter. Buttons hold the address of the IldaFile they show, and the tests compare those
 * addresses to tell which file ended up where.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "app/KorvantelApp.h"
#include "tests/support/EdgeFrames.h"
#include "tests/support/GuiTestSupport.h"
#include "ui/IldaChooserPane.h"
#include "ui/IldaControl.h"
#include "ui/WndDropTarget.h"
#include "ui/rules/CurrentDrag.h"

namespace {

// Every frame is the same red line from x -20000 to 20000 at y 0, so only the frame count tells
// files apart. The count is stored next to the vector and has to be set to match it.
IldaFile FileOf(const std::wstring& path, int frames)
{
    IldaFile file;
    file.path = path;
    for (int i = 0; i < frames; ++i) {
        LaserFrame f;
        f.isEmpty = false;
        f.points = {{-20000, 0, 0, 0xFF}, {20000, 0, 0, 0xFF}};
        file.frames.push_back(f);
    }
    file.frameCount = frames;
    return file;
}

class PreviewButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(400, 400));
        frame->Show();
        PumpUntil([&] { return frame->IsShownOnScreen(); });
    }
    void TearDown() override
    {
        // Destroy on a top-level window only queues the deletion. Pumping the pending events
        // carries it out, so that the frame and its child controls are gone before the next test.
        frame->Destroy();
        PumpPending();
    }
    wxFrame* frame = nullptr;
};

}  // namespace

TEST_F(PreviewButtonTest, AnimatesWhileHoveredAndKeepsTheFrameItStoppedOn)
{
    IldaFile ten = FileOf(L"/shows/ten.ild", 10);
    IldaFile one = FileOf(L"/shows/one.ild", 1);
    auto* button = new CIldaControl(frame, wxID_ANY);
    button->SetIldaFile(&one);
    button->MouseEntered();
    EXPECT_FALSE(button->Animating());  // a single frame does not start the timer
    button->MouseLeft();
    button->SetIldaFile(&ten);
    EXPECT_NE(button->GetToolTipText().Find("Frames: 10"), wxNOT_FOUND);
    button->MouseEntered();
    EXPECT_TRUE(button->Animating());
    // Each call advances the cursor by one frame, from 0 to 4. No events are pumped in between, so
    // the count depends on these calls alone.
    for (int i = 0; i < 4; ++i) button->TimerTick();
    button->MouseLeft();
    EXPECT_FALSE(button->Animating());
    EXPECT_EQ(button->Cursor().Current(), 4);
    button->MouseEntered();
    button->TimerTick();
    EXPECT_EQ(button->Cursor().Current(), 5);  // continues where it stopped
    // Ten frames have the indices 0 to 9, so 10 is the first one out of range.
    EXPECT_THROW(button->SetFrame(10), std::out_of_range);
    button->SetIldaFile(nullptr);
    EXPECT_FALSE(button->GetToolTip());
    EXPECT_EQ(button->GetIldaFile(), nullptr);

    // The face: the frame's line across the middle, the white border.
    button->SetIldaFile(&ten);
    wxBitmap bitmap(50, 50);
    {
        wxMemoryDC dc(bitmap);
        button->DrawTo(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    // Field height 0 falls in the middle of the 50-pixel face, on row 24. Full red without green
    // also shows that 0xFF, the lowest byte of the colour, is red.
    EXPECT_EQ(image.GetRed(25, 24), 255);
    EXPECT_EQ(image.GetGreen(25, 24), 0);
    EXPECT_EQ(image.GetGreen(0, 10), 255);  // border
}

// Every button that shows a frame (the chooser's 50-pixel buttons, the source settings' 100-pixel
// previews, the desk's bare clip buttons) shows the field's edges and corners: the white border
// and the red focus frame lie around the picture, never on it.
TEST_F(PreviewButtonTest, TheFieldsEdgesShowInsideTheBorderAndTheFocusFrame)
{
    // With showInfo off the button gets bare frames through SetFrames instead of a file, and no
    // rings are expected around the picture.
    struct Look {
        const char* what;
        wxSize size;
        bool showInfo, focused;
    } looks[] = {
        {"chooser button", {50, 50}, true, false},
        {"chooser button with the focus", {50, 50}, true, true},
        {"source settings preview", {100, 100}, true, false},
        {"source settings preview with the focus", {100, 100}, true, true},
        {"desk clip button", {50, 50}, false, false},
        {"wide desk clip button with the focus", {64, 40}, false, true},
    };
    for (const Look& look : looks)
        for (const edgeframes::EdgeFrame& e : edgeframes::Frames()) {
            IldaFile file;
            file.path = L"/shows/edges.ild";
            file.frames = {e.frame};
            file.frameCount = 1;
            auto* button = new CIldaControl(frame, wxID_ANY, wxPoint(0, 0), look.size);
            button->SetShowInfo(look.showInfo);
            if (look.showInfo)
                button->SetIldaFile(&file);
            else
                button->SetFrames(file.frames);
            wxBitmap bitmap(look.size.x, look.size.y, 24);
            {
                wxMemoryDC dc(bitmap);
                button->DrawTo(dc, look.focused);
            }
            // A child window is deleted by Destroy at once, so the button is gone before the file
            // it points to leaves scope at the end of this pass.
            button->Destroy();
            const wxImage image = bitmap.ConvertToImage();
            const std::string where = std::string(look.what) + ", " + e.what;

            // Cairo blends the corners of the frames it strokes a little.
            auto is = [&](int x, int y, const wxColour& c) {
                // The differences of the three channels are added up, so 40 allows a slight blend
                // while black, white, red and pure green stay well apart.
                return std::abs(image.GetRed(x, y) - c.Red()) + std::abs(image.GetGreen(x, y) - c.Green()) +
                           std::abs(image.GetBlue(x, y) - c.Blue()) <= 40;
            };
            // Two rings, the border and the focus frame, surround the picture when info is shown.
            // The focused desk button has an inset of 0, so a red ring on it would be caught among
            // the wrong pixels.
            const int inset = look.showInfo ? 2 : 0;
            const int side = std::min(look.size.x, look.size.y) - 2 * inset;
            edgeframes::Pixels lit, wrong;
            for (int y = inset; y < look.size.y - inset; ++y)
                for (int x = inset; x < look.size.x - inset; ++x) {
                    // The whole picture area is scanned, not just the field's square, so a stray
                    // pixel in the strips beside it makes the sets differ too.
                    if (is(x, y, *wxBLACK)) continue;
                    lit.insert({x, y});
                    if (!is(x, y, *wxGREEN)) wrong.insert({x, y});
                }
            // The field is the square in the middle of the picture's area.
            const int left = inset + (look.size.x - 2 * inset - side) / 2;
            // For the 64 by 40 button the side is 40, which puts left at 12 and top at 0.
            const int top = inset + (look.size.y - 2 * inset - side) / 2;
            EXPECT_EQ(lit, edgeframes::Expected(e, left, top, side)) << where;
            EXPECT_TRUE(wrong.empty()) << where << ": " << wrong.size() << " pixels of another colour than the frame's";
            if (!look.showInfo) continue;
            // The white border on the outer ring, the focus frame or the picture's black on the next.
            const wxColour second = look.focused ? *wxRED : *wxBLACK;
            // Corner pixels are counted twice by the crossing loops, which does no harm because
            // only zero passes.
            int notBorder = 0, notSecond = 0;
            for (int k = 0; k < look.size.x; ++k)
                for (int y : {0, look.size.y - 1}) notBorder += !is(k, y, *wxWHITE);
            for (int k = 0; k < look.size.y; ++k)
                for (int x : {0, look.size.x - 1}) notBorder += !is(x, k, *wxWHITE);
            for (int k = 1; k < look.size.x - 1; ++k)
                for (int y : {1, look.size.y - 2}) notSecond += !is(k, y, second);
            for (int k = 1; k < look.size.y - 1; ++k)
                for (int x : {1, look.size.x - 2}) notSecond += !is(x, k, second);
            EXPECT_EQ(notBorder, 0) << where << ": the white border";
            EXPECT_EQ(notSecond, 0) << where << ": the ring inside the border";
        }
}

TEST_F(PreviewButtonTest, ChooserOrdersByPathLaysOutAndDragsItsButtons)
{
    IldaFile a = FileOf(L"/shows/B.ild", 3), b = FileOf(L"/shows/a.ild", 2), c = FileOf(L"/shows/b.ild", 5),
             d = FileOf(L"/shows/c.ild", 1);
    auto* pane = new CIldaChooserPane(frame, wxID_ANY);
    // Buttons are 50 pixels wide with gaps of 5: columns start at 5 and 60, and a third at 115
    // would run past the width of 120.
    pane->SetSize(0, 0, 120, 300);
    std::vector<wxObject*> selected;
    // Command events travel up the parent chain, so the frame hears what the pane's buttons send.
    frame->Bind(EVT_ILDA_CONTROL_SELECTED, [&](wxCommandEvent& e) { selected.push_back(e.GetEventObject()); });
    pane->AddIldaFiles({&a, &b});
    pane->AddIldaFiles({&c, &d});  // "b.ild" replaces "B.ild"
    auto buttons = pane->Buttons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1]->GetIldaFile(), &c);
    EXPECT_EQ(buttons[0]->GetPosition(), wxPoint(5, 5));
    EXPECT_EQ(buttons[1]->GetPosition(), wxPoint(60, 5));
    EXPECT_EQ(buttons[2]->GetPosition(), wxPoint(5, 60));  // two columns at 120 px

    // A press tells the owner and drags the button's file; a preview button takes the drop.
    auto* target = new CIldaControl(frame, wxID_ANY);
    target->AcceptIldaDrops();
    int dropped = 0;
    frame->Bind(EVT_ILDA_BUTTON_DROPPED, [&](wxCommandEvent&) { ++dropped; });
    // The runner stands in for the system's drag loop: it hands the dragged data straight to the
    // other button's drop target, all within the press event below.
    pane->SetDragRunner([&](wxDataObject& data) {
        auto& custom = dynamic_cast<wxCustomDataObject&>(data);
        EXPECT_EQ(custom.GetFormat(), IldaButtonDataFormat());
        auto* drop = dynamic_cast<CWndDropTarget*>(target->GetDropTarget());
        ASSERT_NE(drop, nullptr);
        EXPECT_TRUE(drop->DropToken(DragToken(custom)));
    });
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(buttons[2]);
    buttons[2]->GetEventHandler()->ProcessEvent(press);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], buttons[2]);
    EXPECT_EQ(target->GetIldaFile(), &d);
    EXPECT_EQ(dropped, 1);
    // The drag has to be over once the runner has returned, or its file would still count as being
    // dragged.
    EXPECT_FALSE(CurrentDrag().Active());

    wxMouseEvent background(wxEVT_LEFT_DOWN);
    // This point lies right of the second column, which ends at 109, and below the last row, so it
    // hits no button. The selection event then carries a null object, meaning that nothing is
    // selected.
    background.SetPosition(wxPoint(110, 250));
    pane->GetEventHandler()->ProcessEvent(background);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[1], nullptr);
}
