/*
 * Sends the focused window an end-of-entry event and waits for its handler, so the typed text is
 * taken before EndFocusedEntry() returns.
 */
#include "ui/TypedEntry.h"

#include <wx/window.h>

wxDEFINE_EVENT(EVT_END_TYPED_ENTRY, wxCommandEvent);

void EndFocusedEntry()
{
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus) return;
    wxCommandEvent end(EVT_END_TYPED_ENTRY, focus->GetId());
    end.SetEventObject(focus);
    end.StopPropagation();
    focus->GetEventHandler()->ProcessEvent(end);
}

bool IsEntryEndKey(const wxKeyEvent& event)
{
    return (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers();
}
