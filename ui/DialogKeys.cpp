#include "ui/DialogKeys.h"

#include <wx/anybutton.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include "ui/TypedEntry.h"

namespace {

void Press(wxButton& button)
{
    wxCommandEvent click(wxEVT_BUTTON, button.GetId());
    click.SetEventObject(&button);
    button.GetEventHandler()->ProcessEvent(click);
}

// The list and tree controls draw their rows in a child window that takes every key; their
// Return only activates a row.
bool IsRowList(const wxWindow& window)
{
    for (const wxWindow* w : {&window, static_cast<const wxWindow*>(window.GetParent())})
        if (dynamic_cast<const wxListCtrl*>(w) || dynamic_cast<const wxTreeCtrl*>(w)) return true;
    return false;
}

}  // namespace

bool KeepsReturnKey(const wxWindow* focus, const wxDialog& dialog)
{
    if (!focus || focus == &dialog) return false;
    if (dynamic_cast<const wxAnyButton*>(focus)) return true;
    if (const auto* text = dynamic_cast<const wxTextCtrl*>(focus))
        return text->IsMultiLine() || text->HasFlag(wxTE_PROCESS_ENTER);
    if (IsRowList(*focus)) return false;
    return focus->HasFlag(wxWANTS_CHARS);
}

void UseDialogKeys(wxDialog& dialog, wxButton& ok, int escapeId)
{
    ok.SetDefault();
    dialog.SetAffirmativeId(ok.GetId());
    dialog.SetEscapeId(escapeId);
    dialog.Bind(wxEVT_CHAR_HOOK, [&dialog, okButton = wxWeakRef<wxButton>(&ok), escapeId](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (event.HasAnyModifiers()) {
            event.Skip();
        } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            if (okButton && okButton->IsEnabled() && okButton->IsShown() && !KeepsReturnKey(wxWindow::FindFocus(), dialog)) {
                // OK takes what the fields show, a number still being typed too.
                EndFocusedEntry();
                if (okButton && okButton->IsEnabled()) Press(*okButton);
            } else
                event.Skip();
        } else if (key == WXK_ESCAPE && !dynamic_cast<wxButton*>(dialog.FindWindow(escapeId))) {
            // No button to press: as the close box, which ends a dialog with Cancel.
            dialog.Close();
        } else {
            event.Skip();
        }
    });
}
