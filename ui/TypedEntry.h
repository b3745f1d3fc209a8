// Fields that take typed text when the entry ends, not at every keystroke: the user ends an
// entry with Return (or the keypad's Enter) or by leaving the field, and a command or a dialog's
// OK ends the entry of the focused field before it uses what the fields hold. A field of this
// kind listens for EVT_END_TYPED_ENTRY on its text control. UI thread only.
#pragma once

#include <wx/event.h>

class wxKeyEvent;

// Asks the focused text control to take what is typed in it now. It does not travel to parents.
wxDECLARE_EVENT(EVT_END_TYPED_ENTRY, wxCommandEvent);

// Ends the entry of the field that has the keyboard focus, when it is one of these fields.
void EndFocusedEntry();

// Return or the keypad's Enter with no modifier: the key that ends an entry.
bool IsEntryEndKey(const wxKeyEvent& event);
