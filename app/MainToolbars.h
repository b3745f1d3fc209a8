// The main window's toolbars as the user arranged them: the buttons of each program toolbar,
// which are shown, and up to ten user-defined toolbars (ids 59432 to 59441, each with the
// customise button). Every change is applied to the wxAuiToolBars at once and written to the
// per-user profile (group "Toolbars"), from which the next start restores it. The projector list
// of the drawing toolbar (40078) is one window kept for the window's life: the drawing frame
// holds it. A bar narrower than its buttons offers the rest, toggles and lists included, in the
// menu of its overflow arrow; a list that does not fit wholly leaves the bar until it fits, so
// that it never covers the arrow. UI thread only.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/choice.h>
#include <wx/frame.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/ToolbarLayout.h"
#include "app/WindowLook.h"

class wxMenu;
class wxMenuBar;

struct CommandCategory {
    std::wstring name;          // the menu's label without mnemonics
    std::vector<int> commands;  // command ids in menu order
};

class CMainToolbars {
public:
    // programToolbars: the toolbars the main window made, by resource id, in creation order.
    CMainToolbars(wxFrame& frame, wxAuiManager& aui, std::vector<std::pair<int, wxAuiToolBar*>> programToolbars,
                  std::function<void()> fillProjectorList);

    // Applies the profile's layouts; entries naming unknown commands or toolbars are ignored.
    void LoadProfile();

    // Program toolbars in creation order, then the user-defined ones by id.
    std::vector<int> ToolbarIds() const;
    std::wstring Name(int id) const;
    wxAuiToolBar* Toolbar(int id) const;
    std::vector<int> Buttons(int id) const;
    bool IsShown(int id) const;

    void SetButtons(int id, std::vector<int> buttons);
    void Show(int id, bool shown);
    void Reset(int id);
    // The new toolbar's id, 0 when all ten user toolbars exist.
    int CreateUserToolbar(const std::wstring& name);
    void RenameUserToolbar(int id, const std::wstring& name);
    void DeleteUserToolbar(int id);

    // The commands a button can be made of: by menu, from the menus, then the toolbars' own.
    const std::vector<CommandCategory>& Categories() const { return m_categories; }
    std::wstring CommandLabel(int command) const;
    // The name the customisation dialog lists a command by: cleaned for display and told apart
    // from every other command's (CustomizeCommandNames).
    std::wstring CommandListName(int command) const;

    void ApplyLook(const WindowLook& look);

    // Quick customisation: Alt + drag moves a button to where it is dropped on a toolbar, or
    // removes it when dropped elsewhere. Positions are in screen pixels.
    void QuickDragStart(wxAuiToolBar* toolbar, const wxPoint& screen);
    void QuickDragEnd(const wxPoint& screen);

    // The right-click menu of every toolbar: the toolbars to show or hide, Customize and Windows.
    void ShowContextMenu(wxWindow* window);

private:
    void Build(int id);
    void AddToolbarPane(int id, wxAuiToolBar* toolbar, bool shown);
    wxAuiToolBar* MakeUserToolbar(int id);
    void Prepare(wxAuiToolBar* toolbar);
    void SaveProfile() const;
    void ScanMenus();
    void ScanMenuBar(wxMenuBar& bar);
    int IdOf(const wxAuiToolBar* toolbar) const;
    // The overflow arrow's menu: every button that does not fit on toolbar, with its state (a
    // toggle ticked while on), a list on the bar as a submenu of its entries (their menu ids go
    // into listEntries), then Customize.
    wxMenu* CreateOverflowMenu(wxAuiToolBar* toolbar, std::map<int, std::pair<wxChoice*, int>>& listEntries) const;
    // Shows that menu below the arrow; a chosen entry does what the button (or list) does.
    void ShowOverflowMenu(wxAuiToolBar* toolbar);

    wxFrame& m_frame;
    wxAuiManager& m_aui;
    std::vector<int> m_programIds;                 // creation order
    std::map<int, wxAuiToolBar*> m_toolbars;       // program and user toolbars
    std::function<void()> m_fillProjectorList;
    wxChoice* m_projectorList = nullptr;           // lives as long as the main window
    ToolbarLayouts m_layouts;                      // every toolbar's current buttons and state
    std::vector<CommandCategory> m_categories;
    std::map<int, std::wstring> m_labels;          // command -> menu text
    std::map<int, std::wstring> m_menuNames;       // command -> the menu that offers it
    std::map<int, std::wstring> m_listNames;       // command -> its name in the dialog's lists
    int m_dragToolbar = 0;                         // Alt + drag source toolbar, 0 when none
    int m_dragIndex = -1;
    WindowLook m_look;
    bool m_lookSet = false;
};
