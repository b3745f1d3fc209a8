// Dragging rows of one report list onto rows of another inside a dialog. On GTK the list never
// sends its begin-drag notification and draws its rows in a child window below the header, so
// the drag is started from the press and hit-tested in the coordinates of the window that draws
// the rows. UI thread only.
#pragma once

#include <functional>

#include <wx/gdicmn.h>

class wxListCtrl;

// The row of list under a screen point, or -1.
long ListRowAtScreenPoint(wxListCtrl& list, const wxPoint& screen);

// Calls start(row) when a press on a row of list becomes a drag: the list's own notification,
// or the pointer moving a few pixels with the button held. start may be called again during the
// same press; it ignores the calls while its drag runs.
void BindListRowDragStart(wxListCtrl& list, std::function<void(long row)> start);
