// The docking manager of a window with panes around a centre: wxAUI's, with the docks fitted to
// the window's size. wxAUI keeps a dock at the size it once had, however the window changes:
// a narrowed window overlapped its panes with the centre and the panes beyond its edge. Here,
// whenever the window's size changes, the docks of each axis share the room left beside the
// centre's minimum (FitDockSizes), never less than their panes' minimums, and take the sizes
// they want back as the window grows: their panes' best sizes, within wxAUI's share of the
// window for a new dock, until the user drags a dock's sash; then the size dragged to.
// UI thread only.
#pragma once

#include <wx/aui/framemanager.h>

#include <map>
#include <tuple>

class CFramePanes : public wxAuiManager {
public:
    CFramePanes();

    // The smallest client size of the managed window at which every shown pane and the centre
    // get their minimum sizes.
    wxSize MinimumClientSize();
    // Fits the docks to the managed window's client size and lays the panes out again when a
    // dock changes.
    void FitDocks();

private:
    using DockKey = std::tuple<int, int, int>;  // direction, layer, row
    static DockKey KeyOf(const wxAuiDockInfo& dock) { return {dock.dock_direction, dock.dock_layer, dock.dock_row}; }
    // What a dock not dragged by the user wants at the client size.
    int WantedSize(const wxAuiDockInfo& dock, const wxSize& client) const;
    void OnSize(wxSizeEvent& event);

    std::map<DockKey, int> m_assigned;  // the size each dock was last given here
    std::map<DockKey, int> m_dragged;   // the size the user dragged a dock's sash to
    bool m_fitting = false;
};
