#include "ui/FramePanes.h"

#include <wx/aui/dockart.h>
#include <wx/sizer.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/rules/DockFit.h"

namespace {

// The docks whose sizes are fitted: those of resizable panes beside the centre.
bool Fitted(const wxAuiDockInfo& dock) { return !dock.toolbar && !dock.fixed && dock.dock_direction != wxAUI_DOCK_CENTER; }

}  // namespace

CFramePanes::CFramePanes()
{
    // Bound rather than in a table: it runs before wxAUI's own size handler lays the panes out.
    Bind(wxEVT_SIZE, &CFramePanes::OnSize, this);
}

void CFramePanes::OnSize(wxSizeEvent& event)
{
    FitDocks();
    event.Skip();
}

int CFramePanes::WantedSize(const wxAuiDockInfo& dock, const wxSize& client) const
{
    int best = 0;
    bool border = false, caption = false;
    for (size_t n = 0; n < dock.panes.GetCount(); ++n) {
        const wxAuiPaneInfo* pane = dock.panes.Item(n);
        wxSize size = pane->best_size;
        if (size == wxDefaultSize) size = pane->min_size;
        best = std::max(best, dock.IsHorizontal() ? size.y : size.x);
        border = border || pane->HasBorder();
        caption = caption || pane->HasCaption();
    }
    // As wxAUI sizes a new dock.
    if (border) best += 2 * m_art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
    if (caption && dock.IsHorizontal()) best += m_art->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
    double shareX = 0, shareY = 0;
    GetDockSizeConstraint(&shareX, &shareY);
    const int share = dock.IsHorizontal() ? static_cast<int>(shareY * client.y) : static_cast<int>(shareX * client.x);
    return std::max(std::min(best, share), dock.min_size);
}

wxSize CFramePanes::MinimumClientSize()
{
    if (!m_frame || m_docks.IsEmpty()) return {0, 0};
    // The layout made again on copies, every dock at its minimum, with spacers in place of the
    // windows: nothing that is shown moves.
    wxAuiPaneInfoArray panes = m_panes;
    // Panes that share a dock in proportions set for a wide window are squeezed below them to
    // their minimums: there, each pane's proportion is its minimum.
    for (size_t n = 0; n < panes.GetCount(); ++n) {
        wxAuiPaneInfo& pane = panes[n];
        if (pane.min_size == wxDefaultSize || pane.IsToolbar()) continue;
        const bool across = pane.dock_direction == wxAUI_DOCK_TOP || pane.dock_direction == wxAUI_DOCK_BOTTOM;
        pane.dock_proportion = std::max(1, across ? pane.min_size.x : pane.min_size.y);
    }
    wxAuiDockInfoArray docks = m_docks;
    for (size_t n = 0; n < docks.GetCount(); ++n)
        if (!docks[n].toolbar && !docks[n].fixed) docks[n].size = 1;  // raised to the minimum by the layout
    wxAuiDockUIPartArray parts;
    std::unique_ptr<wxSizer> sizer(LayoutAll(panes, docks, parts, true));
    return sizer->GetMinSize();
}

void CFramePanes::FitDocks()
{
    if (!m_frame || m_docks.IsEmpty() || m_fitting) return;
    m_fitting = true;
    const wxSize client = m_frame->GetClientSize();

    // Docks that went are forgotten; a dock whose size is not the one given here was dragged.
    std::map<DockKey, int> assigned;
    for (size_t n = 0; n < m_docks.GetCount(); ++n) {
        const wxAuiDockInfo& dock = m_docks[n];
        const DockKey key = KeyOf(dock);
        if (auto it = m_assigned.find(key); it != m_assigned.end()) {
            assigned[key] = it->second;
            if (Fitted(dock) && dock.size != it->second) m_dragged[key] = dock.size;
        }
    }
    m_assigned = std::move(assigned);
    for (auto it = m_dragged.begin(); it != m_dragged.end();)
        it = m_assigned.count(it->first) ? std::next(it) : m_dragged.erase(it);

    bool changed = false;
    // The centre asks for no more than its own minimum: what it has beyond is the docks' room.
    for (size_t n = 0; n < m_docks.GetCount(); ++n) {
        wxAuiDockInfo& dock = m_docks[n];
        if (dock.dock_direction != wxAUI_DOCK_CENTER) continue;
        const int least = std::max(1, dock.min_size);
        changed = changed || dock.size != least;
        dock.size = least;
    }
    const wxSize minimum = MinimumClientSize();
    for (const bool across : {true, false}) {
        std::vector<wxAuiDockInfo*> fitted;
        std::vector<DockWant> wants;
        int minimums = 0;
        for (size_t n = 0; n < m_docks.GetCount(); ++n) {
            wxAuiDockInfo& dock = m_docks[n];
            if (!Fitted(dock) || dock.IsHorizontal() == across) continue;
            auto dragged = m_dragged.find(KeyOf(dock));
            const int wanted = dragged != m_dragged.end() ? std::max(dragged->second, dock.min_size) : WantedSize(dock, client);
            fitted.push_back(&dock);
            wants.push_back({wanted, dock.min_size});
            minimums += dock.min_size;
        }
        // What the centre and the other axis's docks need beside these docks at their minimums.
        const int rest = (across ? minimum.x : minimum.y) - minimums;
        const std::vector<int> sizes = FitDockSizes(wants, (across ? client.x : client.y) - rest);
        for (size_t n = 0; n < fitted.size(); ++n) {
            changed = changed || fitted[n]->size != sizes[n];
            fitted[n]->size = sizes[n];
            m_assigned[KeyOf(*fitted[n])] = sizes[n];
        }
    }
    if (changed) Update();
    m_fitting = false;
}
