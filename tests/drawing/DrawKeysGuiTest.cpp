// The drawing's shortcuts typed on the display, as a user types them, while the Properties grid
// has the focus: they reach the drawing as from the canvas, except undo and redo inside an open
// editor of the grid, which stay the editor's own.
#include <gtest/gtest.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>

#include "drawing/Drawing.h"
#include "drawing/ui/DrawFrame.h"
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
        frame->Raise();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 60s));
    }
    CDrawFrame* Drawing() { return dynamic_cast<CDrawFrame*>(frame->CurrentFrame()); }

    // Keys go where the pointer is while no window manager gives the focus.
    void PointAt(wxWindow& window)
    {
        keys.MouseMove(window.GetScreenRect().GetLeftTop() + wxPoint(5, 5));
        PumpPending();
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
    EXPECT_TRUE(PumpUntil([&] { return shapes.empty(); }, 60s)) << "Ctrl+Z undoes the new point";
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == grid; }, 60s));
    keys.Char('y', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return shapes.size() == 1; }, 60s)) << "Ctrl+Y redoes it";
    // The other shortcuts of the menus too: no row is selected now, and Ctrl+S saves.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == grid; }, 60s));
    keys.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return prompts.suggestedSavePaths.size() == 1; }, 60s)) << "Ctrl+S asks where to save";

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

}  // namespace
