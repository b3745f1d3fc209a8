/*
 * Finds the row under the pointer and turns presses on rows into drag starts. The list and its
 * child windows share one Press record: button down stores the point and row, motion is measured
 * against them, button up clears the row. The points are screen coordinates, so it does not matter
 * which window received the event.
 */
#include "ui/ListRowDrag.h"

#include <cstdlib>
#include <memory>

#include <wx/listctrl.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace {

// How far the pointer moves with the button down before a press becomes a drag.
constexpr int kDragThreshold = 4;

struct Press {
    wxPoint point;
    long row = -1;
};

}  // namespace

// The window that draws the rows: where wx draws the list itself, its tallest child (the header
// is the other one); else the list.
static wxWindow& RowsWindow(wxListCtrl& list)
{
    wxWindow* rows = &list;
    int height = -1;
    for (wxWindow* child : list.GetChildren()) {
        // Only a strictly taller child replaces the choice, so of two equal ones the first stays.
        if (child->IsTopLevel() || !child->IsShown() || child->GetSize().y <= height) continue;
        rows = child;
        height = child->GetSize().y;
    }
    return *rows;
}

long ListRowAtScreenPoint(wxListCtrl& list, const wxPoint& screen)
{
    wxWindow& rows = RowsWindow(list);
    if (!rows.GetScreenRect().Contains(screen) || !list.IsShownOnScreen()) return -1;
    int flags = 0;
    const long row = list.HitTest(rows.ScreenToClient(screen), flags);
    return (flags & wxLIST_HITTEST_ONITEM) ? row : -1;
}

void BindListRowDragStart(wxListCtrl& list, std::function<void(long row)> start)
{
    auto shared = std::make_shared<std::function<void(long)>>(std::move(start));
    list.Bind(wxEVT_LIST_BEGIN_DRAG, [shared](wxListEvent& event) { (*shared)(event.GetIndex()); });
    auto press = std::make_shared<Press>();
    // The children are collected once, here; one created later gets no handlers.
    std::vector<wxWindow*> drawers(list.GetChildren().begin(), list.GetChildren().end());
    drawers.push_back(&list);
    for (wxWindow* rows : drawers) {
        rows->Bind(wxEVT_LEFT_DOWN, [&list, press](wxMouseEvent& event) {
            // Skip lets the list go on with its own handling of the press, such as selecting the
            // row.
            event.Skip();
            press->point = wxGetMousePosition();
            press->row = ListRowAtScreenPoint(list, press->point);
        });
        rows->Bind(wxEVT_MOTION, [press, shared](wxMouseEvent& event) {
            event.Skip();
            if (!event.LeftIsDown() || press->row < 0) return;
            const wxPoint moved = wxGetMousePosition() - press->point;
            // Either axis alone is enough: 4 pixels is still a press, 5 starts the drag. The row
            // passed is the one pressed, not the one now under the pointer.
            if (std::abs(moved.x) > kDragThreshold || std::abs(moved.y) > kDragThreshold) (*shared)(press->row);
        });
        rows->Bind(wxEVT_LEFT_UP, [press](wxMouseEvent& event) {
            event.Skip();
            press->row = -1;
        });
    }
}
