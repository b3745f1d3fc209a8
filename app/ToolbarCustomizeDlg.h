// The toolbar customisation dialog of the main window (modeless): the commands by menu, the
// buttons of the chosen toolbar (add, remove, move, separators), which toolbars are shown, reset,
// and the user-defined toolbars (new, rename, delete). Every change goes to CMainToolbars at
// once, which applies and keeps it. UI thread only.
#pragma once

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <vector>

class CMainToolbars;

class CToolbarCustomizeDlg : public wxDialog {
public:
    CToolbarCustomizeDlg(wxWindow* parent, CMainToolbars& toolbars);

    // The controls, for tests that drive the dialog as a user does.
    wxCheckListBox* ToolbarList() const { return m_toolbarList; }
    wxChoice* CategoryChoice() const { return m_categories; }
    wxListBox* CommandList() const { return m_commands; }
    wxListBox* ButtonList() const { return m_buttons; }
    wxTextCtrl* NameText() const { return m_name; }
    wxButton* FindButton(int id) const { return dynamic_cast<wxButton*>(FindWindow(id)); }

    enum ButtonId {
        IdAdd = wxID_HIGHEST + 100,
        IdSeparator,
        IdRemove,
        IdUp,
        IdDown,
        IdReset,
        IdNew,
        IdRename,
        IdDelete,
    };

private:
    int SelectedToolbar() const;
    void FillToolbars(int selectId);
    void ShowName();
    void FillCommands();
    void FillButtons(int selectIndex);
    void UpdateButtons();
    void Insert(int command);
    void Move(int step);

    CMainToolbars& m_toolbars;
    std::vector<int> m_toolbarIds;    // list row -> toolbar id
    std::vector<int> m_commandIds;    // list row -> command
    wxCheckListBox* m_toolbarList = nullptr;
    wxChoice* m_categories = nullptr;
    wxListBox* m_commands = nullptr;
    wxListBox* m_buttons = nullptr;
    wxTextCtrl* m_name = nullptr;
};
