// Return and Escape in the program's dialogs. Return (and the keypad's Enter) presses the OK
// button wherever the focus is, except in a control that uses the key itself: a button (Return
// presses that one), a multi-line text (a new line), a text that asked for Enter, and a control
// that takes every key (such as the scanner positioner); a list's Return, which only activates
// a row, presses OK too. A number still being typed is taken before OK is pressed. Escape
// presses the Cancel button, or closes the dialog as its close box does (ending it with Cancel)
// when it has none. UI thread only.
#pragma once

#include <wx/defs.h>

class wxButton;
class wxDialog;
class wxWindow;

// ok becomes the dialog's default and affirmative button; escapeId names the button Escape
// presses. Call once the dialog's buttons exist.
void UseDialogKeys(wxDialog& dialog, wxButton& ok, int escapeId = wxID_CANCEL);

// Whether the focused window keeps Return to itself instead of handing it to the dialog.
bool KeepsReturnKey(const wxWindow* focus, const wxDialog& dialog);
