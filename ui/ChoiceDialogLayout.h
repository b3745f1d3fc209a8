// Layout help for the toolkit's choice dialogs: their list is sized by an estimate of its rows'
// height that leaves out GTK's padding, so a list of four showed three and a half. UI thread.
#pragma once

class wxListBox;
class wxSingleChoiceDialog;

// The list of the dialog's choices.
wxListBox* ChoiceList(wxSingleChoiceDialog& dialog);

// Makes the dialog's list tall enough for every choice to show without scrolling, and the dialog
// fit it. Call before the dialog runs.
void ShowEveryChoice(wxSingleChoiceDialog& dialog);
