// Art providers that paint the main window's docks and toolbars in the colours of a visual
// style (see WindowLook). UI thread only.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>

#include "app/WindowLook.h"

class CLookToolBarArt : public wxAuiDefaultToolBarArt {
public:
    explicit CLookToolBarArt(const WindowLook& look) : m_look(look) {}
    wxAuiToolBarArt* Clone() override { return new CLookToolBarArt(m_look); }

    void DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawPlainBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect) override;

private:
    WindowLook m_look;
};

// Sets the dock art's colours and the docking hint of look on aui (the caller updates it).
void ApplyDockLook(wxAuiManager& aui, const WindowLook& look);
