#include "ui/PaneAdapters.h"

#include <wx/aui/framemanager.h>

CNoContextMenuDockablePane::CNoContextMenuDockablePane(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE)
{
}

CDialogToolbar::CDialogToolbar(wxWindow* parent, wxWindowID id)
    : wxAuiToolBar(parent, id, wxDefaultPosition, wxDefaultSize, wxAUI_TB_DEFAULT_STYLE)
{
    Bind(wxEVT_IDLE, &CDialogToolbar::OnIdle, this);
    // Never a pane of a frame's pane manager: without this the toolbar would take the manager of
    // the pane it sits in for its own and check its style against a pane it is not.
    Bind(wxEVT_AUI_FIND_MANAGER, [](wxAuiManagerEvent& event) { event.SetManager(nullptr); });
}

void CDialogToolbar::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (IsShownOnScreen() && GetParent()) UpdateButtons();
}

void CDialogToolbar::UpdateButtons()
{
    wxWindow* target = GetParent();
    if (!target) return;
    bool changed = false;
    for (size_t i = 0; i < GetToolCount(); ++i) {
        wxAuiToolBarItem* item = FindToolByIndex(static_cast<int>(i));
        if (!item || item->GetKind() == wxITEM_SEPARATOR || item->GetId() == wxID_ANY) continue;
        wxUpdateUIEvent update(item->GetId());
        update.SetEventObject(this);
        // Asked of the holding window and what it passes the event on to, never of the main
        // window's command routing alone.
        if (!target->GetEventHandler()->ProcessEvent(update)) continue;
        if (update.GetSetEnabled() && GetToolEnabled(item->GetId()) != update.GetEnabled()) {
            EnableTool(item->GetId(), update.GetEnabled());
            changed = true;
        }
        if (update.GetSetChecked() && GetToolToggled(item->GetId()) != update.GetChecked()) {
            ToggleTool(item->GetId(), update.GetChecked());
            changed = true;
        }
    }
    if (changed) Refresh(false);
}

CFlatFrameWnd::CFlatFrameWnd(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
}

COskSplitterWnd::COskSplitterWnd(wxWindow* parent)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3D)
{
    SetMinimumPaneSize(1);
}

void COskSplitterWnd::HideFirstRow()
{
    if (!IsSplit() || m_hiddenRow == 0) return;
    m_hiddenRow = 0;
    m_storedHeight = GetSashPosition();
    m_hiddenWindow = GetWindow1();
    wxWindow* second = GetWindow2();
    // The focus moves to the row below when it was in the row being hidden.
    wxWindow* focus = FindFocus();
    const bool focusInFirst = focus && (focus == m_hiddenWindow || m_hiddenWindow->IsDescendant(focus));
    Unsplit(m_hiddenWindow);
    if (focusInFirst && second) second->SetFocus();
}

void COskSplitterWnd::ShowFirstRow()
{
    if (m_hiddenRow != 0 || !m_hiddenWindow) return;
    m_hiddenRow = -1;
    wxWindow* remaining = GetWindow1();
    m_hiddenWindow->Show();
    SplitHorizontally(m_hiddenWindow, remaining, m_storedHeight);
    m_hiddenWindow = nullptr;
}
