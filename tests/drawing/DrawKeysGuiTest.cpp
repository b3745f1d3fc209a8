// The drawing's shortcuts typed on the display, as a user types them, while the Properties grid
// has the focus: they reach the drawing as from the canvas, except undo and redo inside an open
// editor of the grid, which stay the editor's own. And the editor of a whole-number row, clicked
// and typed into as a user does: it fits its row and the pane, its buttons and arrow keys step
// the value, and it stays open from one step to the next.
#include <gtest/gtest.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>

#include "drawing/Drawing.h"
#include "drawing/ui/DrawFrame.h"
#include "drawing/ui/DrawPanes.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/GtkComplaints.h"
#include "tests/support/MainWindowFixture.h"

namespace {

using namespace std::chrono_literals;

class DrawKeysTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        RegisterDrawingDocumentKinds(kinds);
        OpenMainWindow();
        frame->SetPosition(wxPoint(0, 0));
        // Keys and clicks reach this window, whatever earlier tests left on the display.
        ASSERT_TRUE(ReadyForInput(*frame));
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 60s));
    }
    CDrawFrame* Drawing() { return dynamic_cast<CDrawFrame*>(frame->CurrentFrame()); }

    // The frame has the X input focus, whatever earlier tests left on the display, and the
    // pointer rests on window.
    void PointAt(wxWindow& window)
    {
        ASSERT_TRUE(ReadyForInput(window));
        keys.MouseMove(window.GetScreenRect().GetLeftTop() + wxPoint(5, 5));
        PumpPending();
    }

    // A rectangle from (-4000, -4000) to (4000, 4000), drawn on the canvas and selected; the
    // grid shows its rows.
    CShape& DrawRectangle(CDrawFrame& drawing)
    {
        CDrawCanvasModel& canvas = drawing.Canvas()->Model();
        canvas.tool = canvastool::Rectangle;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        canvas.ToPixel(-4000, -4000, x0, y0);
        canvas.ToPixel(4000, 4000, x1, y1);
        canvas.OnLeftDown(static_cast<int>(x0), static_cast<int>(y0));
        canvas.OnMouseMove(static_cast<int>(x1), static_cast<int>(y1), true, false);
        canvas.OnLeftUp(static_cast<int>(x1), static_cast<int>(y1));
        auto& shapes = drawing.Drawing().frames[0]->shapes;
        EXPECT_EQ(shapes.size(), 1u);
        wxPropertyGrid* grid = drawing.PropertiesPane()->Grid();
        EXPECT_TRUE(PumpUntil([&] { return grid->IsShownOnScreen() && grid->GetRoot()->GetChildCount() > 0; }, 60s));
        return *shapes.back();
    }

    // The editor of "Start"'s "X" (the first row so named), open as a click on its value opens
    // it; the row.
    wxPGProperty* OpenStartXEditor(wxPropertyGrid& grid)
    {
        EXPECT_TRUE(PumpUntil([&] { return grid.GetRoot()->GetChildCount() > 0; }, 60s));
        wxPGProperty* row = grid.GetPropertyByLabel("X");
        if (!row) return nullptr;
        grid.SelectProperty(row, true);
        EXPECT_TRUE(PumpUntil([&] { return grid.GetEditorControlSecondary() && grid.GetEditorControlSecondary()->IsShownOnScreen(); }, 60s));
        PumpPending();
        return row;
    }

    // The pointer on one half of the open editor's "-" and "+", clicked as a user clicks.
    void ClickStep(wxPropertyGrid& grid, bool plus)
    {
        ASSERT_NE(grid.GetEditorControlSecondary(), nullptr) << "no editor open";
        wxWindow& buttons = *grid.GetEditorControlSecondary();
        ASSERT_TRUE(MovePointerOnto(keys, buttons, [&] {
            const wxRect pair = buttons.GetScreenRect();
            return wxPoint(pair.x + (plus ? pair.width * 3 / 4 : pair.width / 4), pair.y + pair.height / 2);
        }));
        keys.MouseClick();
    }

    wxUIActionSimulator keys;
};

TEST_F(DrawKeysTest, UndoAndRedoKeysOnThePropertiesGridReachTheDrawing)
{
    Command(cmd::NewDrawing);
    CDrawFrame* drawing = Drawing();
    ASSERT_NE(drawing, nullptr);
    CDrawCanvasModel& canvas = drawing->Canvas()->Model();
    canvas.tool = canvastool::Point;
    double x = 0, y = 0;
    canvas.ToPixel(1000, 1000, x, y);
    canvas.OnLeftDown(static_cast<int>(x), static_cast<int>(y));
    canvas.OnLeftUp(static_cast<int>(x), static_cast<int>(y));
    auto& shapes = drawing->Drawing().frames[0]->shapes;
    ASSERT_EQ(shapes.size(), 1u);
    wxPropertyGrid* grid = drawing->PropertiesPane()->Grid();
    ASSERT_TRUE(PumpUntil([&] { return grid->IsShownOnScreen() && grid->GetRoot()->GetChildCount() > 0; }, 60s));

    // The grid itself focused, a row selected as a click on its name leaves it: its editor is
    // open but not focused.
    PointAt(*grid);
    wxPGProperty* named = grid->GetPropertyByLabel("Distance from origin");
    ASSERT_NE(named, nullptr);
    grid->SelectProperty(named, false);
    grid->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == grid; }, 60s));
    keys.Char('z', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return shapes.empty(); }, 60s)) << "Ctrl+Z undoes the new point" << "; " << DisplayInputReport();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == grid; }, 60s));
    keys.Char('y', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return shapes.size() == 1; }, 60s)) << "Ctrl+Y redoes it" << "; " << DisplayInputReport();
    // The other shortcuts of the menus too: no row is selected now, and Ctrl+S saves.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == grid; }, 60s));
    keys.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return prompts.suggestedSavePaths.size() == 1; }, 60s)) << "Ctrl+S asks where to save" << "; " << DisplayInputReport();

    // Inside the editor of a row, the keys are the editor's: the drawing keeps its point, and
    // the digit typed after them arrives in the editor.
    ASSERT_TRUE(PumpUntil([&] { return grid->GetRoot()->GetChildCount() > 0; }, 60s));
    wxPGProperty* row = grid->GetPropertyByLabel("Distance from origin");
    ASSERT_NE(row, nullptr);
    grid->SelectProperty(row, true);
    // The editor as it is now: an undo of the drawing rebuilds the grid and destroys it.
    const auto focusedEditor = [&]() -> wxTextCtrl* {
        auto* editor = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
        return editor && editor->GetParent() == grid ? editor : nullptr;
    };
    ASSERT_TRUE(PumpUntil([&] { return focusedEditor() != nullptr; }, 60s));
    focusedEditor()->SetInsertionPointEnd();
    keys.Char('z', wxMOD_CONTROL);
    keys.Char('7');
    EXPECT_TRUE(PumpUntil([&] { return focusedEditor() && focusedEditor()->GetValue().EndsWith("7"); }, 60s));
    EXPECT_EQ(shapes.size(), 1u) << "the drawing is not undone from inside the editor";
}

// At the main window's size on a 1280 x 800 screen, the editor of "Start"'s "X" opens inside
// its row and inside the pane, without GTK complaining about the room it got, and its "+" and
// "-" change the rectangle's start, within the row's range.
TEST_F(DrawKeysTest, AWholeNumberEditorFitsItsRowAndItsButtonsStepTheValue)
{
    frame->SetSize(1280, 800);
    Command(cmd::NewDrawing);
    CDrawFrame* drawing = Drawing();
    ASSERT_NE(drawing, nullptr);
    CShape& rectangle = DrawRectangle(*drawing);
    wxPropertyGrid* grid = drawing->PropertiesPane()->Grid();

    const auto openEditor = [&] { ASSERT_NE(OpenStartXEditor(*grid), nullptr); };
    const auto click = [&](bool plus) { ClickStep(*grid, plus); };

    GtkComplaints complaints;
    openEditor();
    EXPECT_TRUE(complaints.messages.empty()) << complaints.messages.size() << " complaints, the first: " << complaints.messages.front();
    wxWindow* text = grid->GetEditorControl();
    wxWindow* buttons = grid->GetEditorControlSecondary();
    ASSERT_NE(text, nullptr);
    const wxRect inside(drawing->PropertiesPane()->GetScreenRect().Intersect(grid->GetScreenRect()));
    for (wxWindow* control : {text, buttons}) {
        const wxRect r = control->GetScreenRect();
        EXPECT_TRUE(inside.Contains(r)) << "a control of the editor reaches past the pane: " << r.x << "," << r.y << " " << r.width
                                        << "x" << r.height << " in " << inside.x << "," << inside.y << " " << inside.width << "x"
                                        << inside.height;
        EXPECT_LE(r.height, grid->GetRowHeight());
    }
    EXPECT_FALSE(text->GetScreenRect().Intersects(buttons->GetScreenRect())) << "the buttons cover the text";

    const int32_t start = rectangle.startX;
    click(true);
    EXPECT_TRUE(PumpUntil([&] { return rectangle.startX == start + 1; }, 60s)) << "\"+\" steps the start up";
    openEditor();
    click(false);
    EXPECT_TRUE(PumpUntil([&] { return rectangle.startX == start; }, 60s)) << "\"-\" steps it down";

    // From the number typed, not beyond the row's range.
    openEditor();
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    editor->ChangeValue("32767");
    click(true);
    EXPECT_TRUE(PumpUntil([&] { return rectangle.startX == 32767; }, 60s)) << "the typed value, kept within the range";
    EXPECT_TRUE(complaints.messages.empty());
}

// Stepped again and again, with "+" and "-" and with the arrow keys, the editor of "Start"'s "X"
// stays open on its row: every step reaches the rectangle and the canvas shows it, the rows that
// follow from it show their new values, and the arrows never move the grid's selection.
TEST_F(DrawKeysTest, AWholeNumberEditorStaysOpenThroughRepeatedSteps)
{
    frame->SetSize(1280, 800);
    Command(cmd::NewDrawing);
    CDrawFrame* drawing = Drawing();
    ASSERT_NE(drawing, nullptr);
    CShape& rectangle = DrawRectangle(*drawing);
    wxPropertyGrid* grid = drawing->PropertiesPane()->Grid();
    wxPGProperty* row = OpenStartXEditor(*grid);
    ASSERT_NE(row, nullptr);
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    int paints = 0;
    drawing->Canvas()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    const auto widthRow = [&] { return grid->GetPropertyByLabel("Width"); };
    ASSERT_NE(widthRow(), nullptr);

    // One step, then what a user sees after it: the editor open on the row with the new value,
    // the canvas painted again, the width row following.
    int expected = rectangle.startX;
    const auto stepped = [&](int by, const char* how) {
        SCOPED_TRACE(how);
        expected += by;
        const int paintsBefore = paints;
        ASSERT_TRUE(PumpUntil([&] { return rectangle.startX == expected; }, 60s))
            << "the step does not reach the rectangle: its start is " << rectangle.startX << ", not " << expected;
        EXPECT_TRUE(PumpUntil([&] { return paints > paintsBefore; }, 60s)) << "the canvas does not show the step";
        EXPECT_TRUE(PumpUntil([&] { return widthRow() && widthRow()->GetValue().GetLong() == rectangle.endX - rectangle.startX; }, 60s));
        PumpPending();
        ASSERT_EQ(grid->GetSelection(), row) << "the row is no longer selected";
        ASSERT_EQ(grid->GetEditorControl(), editor) << "the editor closed";
        EXPECT_EQ(editor->GetValue(), wxString::Format("%d", expected));
    };
    for (int i = 0; i < 3; ++i) {
        ClickStep(*grid, true);
        ASSERT_NO_FATAL_FAILURE(stepped(1, "\"+\" clicked"));
    }
    ClickStep(*grid, false);
    ASSERT_NO_FATAL_FAILURE(stepped(-1, "\"-\" clicked"));

    // The keys, typed into the editor where the pointer is.
    keys.MouseMove(editor->GetScreenRect().GetLeftTop() + wxPoint(5, editor->GetSize().y / 2));
    PumpPending();
    for (int i = 0; i < 3; ++i) {
        keys.Char(WXK_UP);
        ASSERT_NO_FATAL_FAILURE(stepped(1, "Up typed"));
    }
    keys.Char(WXK_DOWN);
    ASSERT_NO_FATAL_FAILURE(stepped(-1, "Down typed"));
    keys.Char(WXK_PAGEUP);
    ASSERT_NO_FATAL_FAILURE(stepped(10, "Page Up typed"));
}

}  // namespace
