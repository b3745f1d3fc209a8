#include "ui/ContextMenu.h"

#include <wx/menu.h>
#include <wx/tooltip.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

void PopupContextMenu(wxWindow& host, wxMenu& menu)
{
    // The menu runs inside the click's handler, before GTK has seen the click: GTK hides a tooltip
    // that shows when the menu opens, but not one whose delay ends while it is open, which then
    // covers the menu until the pointer moves.
    wxPoint pointer;
    wxWeakRef<wxWindow> under(wxFindWindowAtPointer(pointer));
    wxString tip;
    const bool hadTip = under && under->GetToolTip();
    if (hadTip) {
        tip = under->GetToolTipText();
        under->UnsetToolTip();
    }
    host.PopupMenu(&menu);
    // A window that set a tooltip of its own meanwhile keeps that one.
    if (hadTip && under && !under->GetToolTip()) under->SetToolTip(tip);
}
