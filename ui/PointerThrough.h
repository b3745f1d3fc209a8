// Presses on a disabled control for the window it lies on. UI thread only.
#pragma once

class wxWindow;

// The pointer's presses on the control (a disabled button or radio) reach the window under it as
// if the control were not there, so that the window can answer a click on a greyed choice: GTK
// drops every press on a disabled widget, and nothing at all would see it. wx hands such a press
// to the control's parent and from there to the control itself.
void LetPointerThrough(wxWindow& control);
