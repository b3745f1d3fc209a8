// A context menu at the pointer, opened by a window's context-menu handler. UI thread only.
#pragma once

class wxMenu;
class wxWindow;

// Shows menu at the pointer as host's popup and returns once it is closed (its choice comes to
// host as a menu event). The tooltip of the window under the pointer is taken off while the menu
// is open and given back afterwards.
void PopupContextMenu(wxWindow& host, wxMenu& menu);
