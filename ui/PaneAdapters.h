// Small bases for the program's panes and the toolbars inside them. Panes are laid out by
// their frame's pane manager and keep right clicks in their client area for their own menus;
// toolbars inside panes take their buttons' states from the window that holds them, whatever
// the main window would say. UI thread only.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/panel.h>
#include <wx/splitter.h>

// Base of every pane of the program.
class CNoContextMenuDockablePane : public wxPanel {
public:
    CNoContextMenuDockablePane(wxWindow* parent, wxWindowID id);
};

// A toolbar inside a pane or child window: its buttons are updated with the window that holds
// it as the command target.
class CDialogToolbar : public wxAuiToolBar {
public:
    CDialogToolbar(wxWindow* parent, wxWindowID id);

    // Asks the holding window about every button now (also done when idle).
    void UpdateButtons();

private:
    void OnIdle(wxIdleEvent& event);
};

// A pane's toolbar: updated by its owner window like CDialogToolbar.
class CPaneToolBar : public CDialogToolbar {
public:
    using CDialogToolbar::CDialogToolbar;
};

// The borderless window a pane uses to host a splitter of views.
class CFlatFrameWnd : public wxPanel {
public:
    explicit CFlatFrameWnd(wxWindow* parent);
};

// A splitter whose first row (the top window) can be hidden and shown again at its old height.
class COskSplitterWnd : public wxSplitterWindow {
public:
    explicit COskSplitterWnd(wxWindow* parent);

    void HideFirstRow();
    void ShowFirstRow();
    // 0 while the first row is hidden, -1 otherwise.
    int HiddenRow() const { return m_hiddenRow; }

private:
    int m_hiddenRow = -1;
    int m_storedHeight = 0;
    wxWindow* m_hiddenWindow = nullptr;
};
