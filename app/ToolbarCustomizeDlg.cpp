/*
 * Edits the toolbars held by CMainToolbars, applying each change at once; there is no OK or
 * Cancel. The list boxes mirror that object: m_toolbarIds and m_commandIds run parallel to their
 * lists and turn a row into an id, and a row of the button list is an index into Buttons(id). An
 * edit changes a copy of that vector, hands it back with SetButtons and refills the list.
 * FillToolbars leads on to FillButtons, which ends in UpdateButtons, so the enabled buttons follow
 * the new selection.
 */
#include "app/ToolbarCustomizeDlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/MainToolbars.h"
#include "resources/StringTable.h"

CToolbarCustomizeDlg::CToolbarCustomizeDlg(wxWindow* parent, CMainToolbars& toolbars)
    : wxDialog(parent, wxID_ANY, "Customize", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_toolbars(toolbars)
{
    auto* toolbarColumn = new wxBoxSizer(wxVERTICAL);
    toolbarColumn->Add(new wxStaticText(this, wxID_ANY, "Toolbars:"));
    m_toolbarList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(180, 220)));
    toolbarColumn->Add(m_toolbarList, 1, wxEXPAND | wxTOP, FromDIP(2));
    toolbarColumn->Add(new wxStaticText(this, wxID_ANY, "Toolbar name:"), 0, wxTOP, FromDIP(6));
    m_name = new wxTextCtrl(this, wxID_ANY);
    toolbarColumn->Add(m_name, 0, wxEXPAND | wxTOP, FromDIP(2));
    // Two columns, so the four buttons form two rows.
    auto* toolbarButtons = new wxGridSizer(2, FromDIP(4), FromDIP(4));
    toolbarButtons->Add(new wxButton(this, IdNew, "&New..."), 0, wxEXPAND);
    toolbarButtons->Add(new wxButton(this, IdRename, "Rena&me..."), 0, wxEXPAND);
    toolbarButtons->Add(new wxButton(this, IdDelete, "&Delete"), 0, wxEXPAND);
    toolbarButtons->Add(new wxButton(this, IdReset, "&Reset"), 0, wxEXPAND);
    toolbarColumn->Add(toolbarButtons, 0, wxEXPAND | wxTOP, FromDIP(6));

    auto* commandColumn = new wxBoxSizer(wxVERTICAL);
    commandColumn->Add(new wxStaticText(this, wxID_ANY, "Categories:"));
    m_categories = new wxChoice(this, wxID_ANY);
    for (const CommandCategory& category : m_toolbars.Categories()) m_categories->Append(wxString(category.name));
    commandColumn->Add(m_categories, 0, wxEXPAND | wxTOP, FromDIP(2));
    commandColumn->Add(new wxStaticText(this, wxID_ANY, "Commands:"), 0, wxTOP, FromDIP(6));
    m_commands = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(200, 220)));
    commandColumn->Add(m_commands, 1, wxEXPAND | wxTOP, FromDIP(2));

    auto* middle = new wxBoxSizer(wxVERTICAL);
    // This spacer and the one at the end share the spare height and keep the buttons centred.
    middle->AddStretchSpacer();
    middle->Add(new wxButton(this, IdAdd, "&Add >"), 0, wxEXPAND);
    middle->Add(new wxButton(this, IdSeparator, "Se&parator >"), 0, wxEXPAND | wxTOP, FromDIP(4));
    middle->Add(new wxButton(this, IdRemove, "< Re&move"), 0, wxEXPAND | wxTOP, FromDIP(4));
    middle->AddSpacer(FromDIP(12));
    middle->Add(new wxButton(this, IdUp, "Move &Up"), 0, wxEXPAND);
    middle->Add(new wxButton(this, IdDown, "Move D&own"), 0, wxEXPAND | wxTOP, FromDIP(4));
    middle->AddStretchSpacer();

    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    buttonColumn->Add(new wxStaticText(this, wxID_ANY, "Buttons on the toolbar:"));
    m_buttons = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(200, 220)));
    buttonColumn->Add(m_buttons, 1, wxEXPAND | wxTOP, FromDIP(2));

    // Only the command and button lists have proportion 1, so they take the extra width when the
    // dialog is widened.
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(toolbarColumn, 0, wxEXPAND | wxRIGHT, FromDIP(10));
    columns->Add(commandColumn, 1, wxEXPAND);
    columns->Add(middle, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
    columns->Add(buttonColumn, 1, wxEXPAND);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, 1, wxEXPAND | wxALL, FromDIP(10));
    top->Add(new wxButton(this, wxID_CLOSE, "Close"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
    // Also makes the fitted size the minimum, so resizing cannot cut off controls.
    SetSizerAndFit(top);
    // Escape then acts as a press of Close.
    SetEscapeId(wxID_CLOSE);

    m_toolbarList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        FillButtons(0);
        ShowName();
    });
    m_toolbarList->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
        // The row comes from the event, not from the selection, because a box can be ticked on a
        // row that is not selected.
        const int row = event.GetInt();
        if (row >= 0 && row < static_cast<int>(m_toolbarIds.size()))
            m_toolbars.Show(m_toolbarIds[row], m_toolbarList->IsChecked(row));
    });
    m_categories->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillCommands(); });
    m_commands->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        const int row = m_commands->GetSelection();
        if (row != wxNOT_FOUND) Insert(m_commandIds[row]);
    });
    m_buttons->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    m_commands->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int row = m_commands->GetSelection();
        if (row != wxNOT_FOUND) Insert(m_commandIds[row]);
    }, IdAdd);
    // Among button ids 0 is a separator; among toolbar ids 0 means no toolbar.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Insert(0); }, IdSeparator);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int id = SelectedToolbar();
        const int row = m_buttons->GetSelection();
        std::vector<int> buttons = m_toolbars.Buttons(id);
        // Without a selection there is nothing to remove, and a row beyond the vector must not
        // reach erase.
        if (row == wxNOT_FOUND || row >= static_cast<int>(buttons.size())) return;
        buttons.erase(buttons.begin() + row);
        m_toolbars.SetButtons(id, buttons);
        // Selects the button that moved up into the gap. Removing row 2 of three leaves two
        // buttons and selects row 1; removing the only button gives -1, which selects nothing.
        FillButtons(std::min(row, static_cast<int>(buttons.size()) - 1));
    }, IdRemove);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Move(-1); }, IdUp);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Move(1); }, IdDown);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_toolbars.Reset(SelectedToolbar());
        FillButtons(0);
    }, IdReset);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int id = m_toolbars.CreateUserToolbar(m_name->GetValue().ToStdWstring());
        // An id of 0 means that no toolbar was made; the lists and the typed name then stay as
        // they are.
        if (id != 0) FillToolbars(id);
    }, IdNew);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int id = SelectedToolbar();
        m_toolbars.RenameUserToolbar(id, m_name->GetValue().ToStdWstring());
        // Rebuilds the list for the new name and finds the toolbar again by id, so it stays
        // selected even if its row changes.
        FillToolbars(id);
    }, IdRename);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_toolbars.DeleteUserToolbar(SelectedToolbar());
        // No toolbar has id 0, so the first row gets selected.
        FillToolbars(0);
    }, IdDelete);
    // Closing destroys the dialog here and in the handler below, so it must be created with new
    // and not used afterwards.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });

    // Setting a selection from code sends no event, so the lists are filled by the calls that
    // follow.
    if (!m_toolbars.Categories().empty()) m_categories->SetSelection(0);
    FillCommands();
    FillToolbars(0);
}

int CToolbarCustomizeDlg::SelectedToolbar() const
{
    const int row = m_toolbarList->GetSelection();
    // 0 stands for "no toolbar"; Insert and UpdateButtons test for it.
    return row == wxNOT_FOUND || row >= static_cast<int>(m_toolbarIds.size()) ? 0 : m_toolbarIds[row];
}

void CToolbarCustomizeDlg::FillToolbars(int selectId)
{
    // Renewed before the list, as the handlers and UpdateButtons look up rows in it.
    m_toolbarIds = m_toolbars.ToolbarIds();
    m_toolbarList->Clear();
    // Row 0 remains the choice when selectId is not found.
    int selected = 0;
    for (size_t row = 0; row < m_toolbarIds.size(); ++row) {
        m_toolbarList->Append(wxString(m_toolbars.Name(m_toolbarIds[row])));
        // Checking from code sends no event, so filling the list does not show or hide toolbars.
        m_toolbarList->Check(static_cast<unsigned>(row), m_toolbars.IsShown(m_toolbarIds[row]));
        if (m_toolbarIds[row] == selectId) selected = static_cast<int>(row);
    }
    if (!m_toolbarIds.empty()) m_toolbarList->SetSelection(selected);
    ShowName();
    FillButtons(0);
}

// The name field edits a user toolbar's name; for the program's toolbars it waits for a new one.
void CToolbarCustomizeDlg::ShowName()
{
    const int id = SelectedToolbar();
    // With no toolbar selected the id is 0 and the field is emptied too.
    m_name->ChangeValue(IsUserToolbar(id) ? wxString(m_toolbars.Name(id)) : wxString());
}

void CToolbarCustomizeDlg::FillCommands()
{
    m_commands->Clear();
    m_commandIds.clear();
    const int category = m_categories->GetSelection();
    if (category != wxNOT_FOUND)
        for (const int command : m_toolbars.Categories()[static_cast<size_t>(category)].commands) {
            // Id and text are added in the same step, which keeps row and index equal.
            m_commandIds.push_back(command);
            m_commands->Append(wxString(m_toolbars.CommandListName(command)));
        }
    // Clearing the list dropped its selection, so Add has to be disabled again.
    UpdateButtons();
}

void CToolbarCustomizeDlg::FillButtons(int selectIndex)
{
    m_buttons->Clear();
    for (const int button : m_toolbars.Buttons(SelectedToolbar())) m_buttons->Append(wxString(m_toolbars.CommandListName(button)));
    // An index outside the list, such as 0 for an empty toolbar, leaves nothing selected.
    if (selectIndex >= 0 && selectIndex < static_cast<int>(m_buttons->GetCount())) m_buttons->SetSelection(selectIndex);
    UpdateButtons();
}

void CToolbarCustomizeDlg::UpdateButtons()
{
    const int id = SelectedToolbar();
    const bool user = IsUserToolbar(id);
    const int row = m_buttons->GetSelection();
    const int count = static_cast<int>(m_buttons->GetCount());
    FindWindow(IdAdd)->Enable(id != 0 && m_commands->GetSelection() != wxNOT_FOUND);
    FindWindow(IdSeparator)->Enable(id != 0);
    FindWindow(IdRemove)->Enable(row != wxNOT_FOUND);
    // Excludes the first row and also wxNOT_FOUND, which is -1.
    FindWindow(IdUp)->Enable(row > 0);
    // With four buttons, row 3 fails since 3 + 1 is not below 4.
    FindWindow(IdDown)->Enable(row != wxNOT_FOUND && row + 1 < count);
    FindWindow(IdReset)->Enable(id != 0);
    FindWindow(IdRename)->Enable(user);
    FindWindow(IdDelete)->Enable(user);
    // NextUserToolbarId expects layouts, so a map is built in which only the keys matter:
    // taken[toolbar] adds an empty entry for each existing id. A result of 0 means no id is free,
    // and New is disabled.
    FindWindow(IdNew)->Enable(NextUserToolbarId([&] {
        ToolbarLayouts taken;
        for (const int toolbar : m_toolbarIds) taken[toolbar];
        return taken;
    }()) != 0);
}

// Puts command after the selected button, or at the end when none is selected.
void CToolbarCustomizeDlg::Insert(int command)
{
    const int id = SelectedToolbar();
    if (id == 0) return;
    std::vector<int> buttons = m_toolbars.Buttons(id);
    const int row = m_buttons->GetSelection();
    // With five buttons and row 2 selected the command goes in at 3; with none selected it goes in
    // at 5, the end.
    const int at = row == wxNOT_FOUND ? static_cast<int>(buttons.size()) : row + 1;
    buttons.insert(buttons.begin() + at, command);
    m_toolbars.SetButtons(id, buttons);
    // Selects the new button, so several commands added in turn keep their order.
    FillButtons(at);
}

void CToolbarCustomizeDlg::Move(int step)
{
    const int id = SelectedToolbar();
    const int row = m_buttons->GetSelection();
    std::vector<int> buttons = m_toolbars.Buttons(id);
    const int to = row + step;
    // wxNOT_FOUND needs its own test: -1 plus a step of 1 gives 0, which would pass the range
    // check.
    if (row == wxNOT_FOUND || to < 0 || to >= static_cast<int>(buttons.size())) return;
    std::swap(buttons[static_cast<size_t>(row)], buttons[static_cast<size_t>(to)]);
    m_toolbars.SetButtons(id, buttons);
    // The selection follows the button, so pressing again moves the same one further.
    FillButtons(to);
}
