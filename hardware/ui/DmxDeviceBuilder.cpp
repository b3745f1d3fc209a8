/*
 * Shows a DMX device definition in a dialog and turns the user's actions into changes of it. The
 * model member owns the definition; the two lists mirror its channels and the values of the
 * selected channel, so a list row doubles as an index into the model's vectors. Channel and value
 * changes reach the definition at once, while company, model name and description stay in their
 * controls until KeepTypedTexts copies them. Selection events decide which buttons are enabled,
 * and the File menu's commands pass through Command, which switches the model's state first and
 * then brings the controls into line.
 */
#include "hardware/ui/DmxDeviceBuilder.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/CustomControls.h"
#include "ui/DialogKeys.h"
#include "ui/ShellPrompts.h"

namespace {

// Button() finds the buttons by these ids, so each must be unique among the dialog's windows.
constexpr int kAddChannelId = 1103, kDeleteChannelId = 1104, kEditChannelId = 1105, kMoveUpId = 1106, kMoveDownId = 1107;
constexpr int kAddValueId = 1109, kDeleteValueId = 1110, kEditValueId = 1111;
constexpr int kFileMenuId = 368;

wxSizer* OkCancel(wxDialog* dialog)
{
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(dialog, wxID_OK, "OK");
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(dialog, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    UseDialogKeys(*dialog, *ok);
    return buttons;
}

// Adds exactly two cells, a label and its edit field, so one call fills one row of a two-column
// grid. The width is in DPI-independent pixels, and -1 leaves the height to the control.
wxTextCtrl* LabelledEdit(wxDialog* dialog, wxFlexGridSizer* grid, int id, const char* label, const std::wstring& text)
{
    grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(dialog, id, wxString(text), wxDefaultPosition, dialog->FromDIP(wxSize(360, -1)));
    grid->Add(edit, 1, wxEXPAND);
    return edit;
}

}  // namespace

CDmxChannelDialog::CDmxChannelDialog(wxWindow* parent, const std::wstring& channelName, const std::wstring& channelDescription)
    : wxDialog(parent, wxID_ANY, "DMX Channel"), name(channelName), description(channelDescription)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 5, 10);
    m_nameEdit = LabelledEdit(this, grid, 1116, "Name:", name);
    m_descriptionEdit = LabelledEdit(this, grid, 1114, "Description:", description);
    column->Add(grid, 0, wxALL, 10);
    column->Add(OkCancel(this), 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(column);
}

// Copies the edit fields into the public members. The opener calls it only after the dialog ended
// with OK, so on Cancel name and description still hold what the constructor was given.
void CDmxChannelDialog::Accept()
{
    name = m_nameEdit->GetValue().ToStdWstring();
    description = m_descriptionEdit->GetValue().ToStdWstring();
}

// Works on its own copy of the value. The opener's value is untouched until it takes the copy
// back, and members without a control here travel along unchanged.
CDmxValueDialog::CDmxValueDialog(wxWindow* parent, const DmxValue& initial) : wxDialog(parent, wxID_ANY, "DMX Value"), value(initial)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 5, 10);
    m_nameEdit = LabelledEdit(this, grid, 1116, "Name:", value.name);
    m_descriptionEdit = LabelledEdit(this, grid, 1114, "Description:", value.description);
    grid->Add(new wxStaticText(this, wxID_ANY, "Start Value:"), 0, wxALIGN_CENTER_VERTICAL);
    m_start = new CNumUpDown(this, 1115, wxDefaultPosition, FromDIP(wxSize(100, -1)));
    // A DMX slot carries one byte, hence 0 to 255.
    m_start->SetRange(0, 255, 1);
    m_start->SetValue(value.start);
    grid->Add(m_start);
    column->Add(grid, 0, wxALL, 10);
    column->Add(OkCancel(this), 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(column);
}

// Called by the opener after OK, as in the channel dialog. The number goes through ClampStart
// before it is stored as the start.
void CDmxValueDialog::Accept()
{
    value.start = dmxbuilder::ClampStart(m_start->Value());
    value.name = m_nameEdit->GetValue().ToStdWstring();
    value.description = m_descriptionEdit->GetValue().ToStdWstring();
}

// Builds the controls, disables the list buttons, binds the handlers and only then loads the first
// catalogue. That order matters: Button() returns null for a button not yet made, and ShowCatalog
// writes to nearly every control and relies on the selection handlers being bound.
CDmxDeviceBuilder::CDmxDeviceBuilder(wxWindow* parent, IShellPrompts& prompts, DmxFolders folders)
    : wxDialog(parent, wxID_ANY, wxString(LoadStringResource(str::DmxDeviceBuilder)), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_prompts(prompts), m_model(std::move(folders))
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* file = new wxButton(this, kFileMenuId, "File", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    column->Add(file, 0, wxALL, 5);

    auto* grid = new wxFlexGridSizer(2, 5, 10);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Manufacturer:"), 0, wxALIGN_CENTER_VERTICAL);
    m_manufacturer = new wxComboBox(this, 1113, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(300, -1)));
    grid->Add(m_manufacturer, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Device Model:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* model = new wxBoxSizer(wxHORIZONTAL);
    // List and edit field share one place in the row: the list picks a device of a catalogue, the
    // edit field shows or takes a single name. ShowModelEdit keeps just one of them visible.
    m_modelList = new wxChoice(this, 1112, wxDefaultPosition, FromDIP(wxSize(300, -1)));
    m_modelEdit = new wxTextCtrl(this, 1117, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(300, -1)));
    model->Add(m_modelList);
    model->Add(m_modelEdit);
    grid->Add(model);
    grid->Add(new wxStaticText(this, wxID_ANY, "Description:"), 0, wxALIGN_CENTER_VERTICAL);
    m_description = new wxTextCtrl(this, 1114);
    grid->Add(m_description, 1, wxEXPAND);
    column->Add(grid, 0, wxEXPAND | wxALL, 10);

    m_channels = new wxListCtrl(this, 1102, wxDefaultPosition, FromDIP(wxSize(-1, 180)), wxLC_REPORT | wxLC_SINGLE_SEL);
    m_channels->InsertColumn(0, "Channel", wxLIST_FORMAT_LEFT, FromDIP(100));
    m_channels->InsertColumn(1, "Name", wxLIST_FORMAT_LEFT, FromDIP(200));
    m_channels->InsertColumn(2, "Description", wxLIST_FORMAT_LEFT, FromDIP(400));
    column->Add(m_channels, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* channelButtons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> channelCommands[] = {
        {kAddChannelId, "Add"}, {kDeleteChannelId, "Delete"}, {kEditChannelId, "Edit"}, {kMoveUpId, "Move Up"}, {kMoveDownId, "Move Down"}};
    for (const auto& [id, label] : channelCommands) channelButtons->Add(new wxButton(this, id, label), 0, wxRIGHT, 5);
    column->Add(channelButtons, 0, wxALL, 10);

    auto* valueBox = new wxStaticBoxSizer(wxVERTICAL, this, "Channel Values");
    // Windows inside a wxStaticBoxSizer are made children of its static box, not of the dialog.
    // The value buttons below follow the same rule.
    m_values = new wxListCtrl(valueBox->GetStaticBox(), 1108, wxDefaultPosition, FromDIP(wxSize(-1, 150)), wxLC_REPORT | wxLC_SINGLE_SEL);
    m_values->InsertColumn(0, "Start", wxLIST_FORMAT_LEFT, FromDIP(100));
    m_values->InsertColumn(1, "End", wxLIST_FORMAT_LEFT, FromDIP(100));
    m_values->InsertColumn(2, "Name", wxLIST_FORMAT_LEFT, FromDIP(200));
    m_values->InsertColumn(3, "Description", wxLIST_FORMAT_LEFT, FromDIP(400));
    valueBox->Add(m_values, 1, wxEXPAND | wxALL, 5);
    auto* valueButtons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> valueCommands[] = {{kAddValueId, "Add"}, {kDeleteValueId, "Delete"}, {kEditValueId, "Edit"}};
    for (const auto& [id, label] : valueCommands) valueButtons->Add(new wxButton(valueBox->GetStaticBox(), id, label), 0, wxRIGHT, 5);
    valueBox->Add(valueButtons, 0, wxALL, 5);
    column->Add(valueBox, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(column);
    SetSize(FromDIP(wxSize(820, 640)));

    for (int id : {kAddChannelId, kDeleteChannelId, kEditChannelId, kMoveUpId, kMoveDownId, kAddValueId, kDeleteValueId, kEditValueId})
        Button(id)->Enable(false);
    file->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFileMenu(); });
    m_manufacturer->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelChangeManufacturer(); });
    m_modelList->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeDeviceModel(); });
    m_channels->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnChannelSelChanged(); });
    m_channels->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnChannelSelChanged(); });
    m_values->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnValueSelChanged(); });
    m_values->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnValueSelChanged(); });
    Button(kAddChannelId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddChannel(); });
    Button(kDeleteChannelId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteChannel(); });
    Button(kEditChannelId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditChannel(); });
    Button(kMoveUpId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveChannel(true); });
    Button(kMoveDownId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveChannel(false); });
    Button(kAddValueId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddValue(); });
    Button(kDeleteValueId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteValue(); });
    Button(kEditValueId)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditValue(); });
    // PopupMenu is called on this dialog, so the picked item arrives here as a menu event and its
    // id selects the command.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { Command(e.GetId()); });

    ShowCatalog(true);
}

// FindWindow searches all descendants, so the buttons inside the static box are found too. The
// result is null for an id that is not a button's, and callers use it unchecked: pass only ids of
// buttons made in the constructor.
wxButton* CDmxDeviceBuilder::Button(int id) const { return dynamic_cast<wxButton*>(FindWindow(id)); }

// Starting from -1 searches from the first row. The list allows a single selection, so the hit is
// the selected row, or -1 when there is none.
long CDmxDeviceBuilder::SelectedChannel() const { return m_channels->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

long CDmxDeviceBuilder::SelectedValue() const { return m_values->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void CDmxDeviceBuilder::ShowMessages(const std::vector<std::wstring>& texts, bool errors)
{
    for (const std::wstring& text : texts)
        m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), errors ? MessageIcon::Error : MessageIcon::Warning);
}

// The sizer skips hidden windows, so Layout has to run after the switch to give the visible
// control its place.
void CDmxDeviceBuilder::ShowModelEdit(bool edit)
{
    m_modelEdit->Show(edit);
    m_modelList->Show(!edit);
    Layout();
}

// The model switches first, because the company list is then filled from its Catalog(). Companies
// are appended in catalogue order, which lets the combo's index serve as the catalogue index
// later.
void CDmxDeviceBuilder::ShowCatalog(bool builtIn)
{
    m_model.ShowCatalog(builtIn);
    m_description->ChangeValue(wxEmptyString);
    const std::wstring name = LoadStringResource(builtIn ? str::KorvantelCatalog : str::UserCatalog);
    SetTitle(wxString(LoadStringResource(str::DmxDeviceBuilder) + L" - " + name));
    m_channels->DeleteAllItems();
    m_values->DeleteAllItems();
    m_manufacturer->Clear();
    m_manufacturer->SetValue(wxEmptyString);
    for (const DmxCatalogCompany& company : m_model.Catalog()) m_manufacturer->Append(wxString(company.name));
    m_manufacturer->Enable(true);
    if (!m_model.Catalog().empty()) m_manufacturer->SetSelection(0);
    ShowModelEdit(false);
    m_description->SetEditable(false);
    // SetSelection raises no event, so the handler is called by hand to fill the model list and
    // load the first device. It returns early while the model is editing, so this step needs the
    // model to have left that state.
    OnSelChangeManufacturer();
}

void CDmxDeviceBuilder::OnSelChangeManufacturer()
{
    // While a device is edited the combo box only supplies the company's name. Going on would load
    // another device over the definition being edited.
    if (m_model.editing) return;
    m_modelList->Clear();
    const int company = m_manufacturer->GetSelection();
    // Text typed into the combo that matches no entry gives wxNOT_FOUND. The model list then stays
    // empty, no device is chosen, and m_company keeps its earlier index.
    if (company != wxNOT_FOUND && static_cast<size_t>(company) < m_model.Catalog().size()) {
        m_company = static_cast<size_t>(company);
        for (const DmxCatalogDevice& device : m_model.Catalog()[m_company].devices) m_modelList->Append(wxString(device.name));
    }
    if (m_modelList->GetCount() > 0) {
        m_modelList->SetSelection(0);
        OnSelChangeDeviceModel();
    }
}

void CDmxDeviceBuilder::OnSelChangeDeviceModel()
{
    const int device = m_modelList->GetSelection();
    if (device == wxNOT_FOUND) return;
    const auto failure = m_model.ChooseDevice(m_company, static_cast<size_t>(device));
    // Runs on failure as well, so that the lists show whatever definition the model now holds. The
    // message comes afterwards, over a window that is already up to date.
    FillChannels();
    if (failure) ShowMessages({*failure}, false);
}

// Rebuilds the description and both lists from the definition. Rows are inserted in vector order,
// which makes row i channel i, shown to the user as i + 1.
void CDmxDeviceBuilder::FillChannels()
{
    m_channels->DeleteAllItems();
    m_description->ChangeValue(wxString(m_model.definition.description));
    const auto& channels = m_model.definition.channels;
    for (size_t i = 0; i < channels.size(); ++i) {
        const long row = m_channels->InsertItem(long(i), wxString::Format("%zu", i + 1));
        m_channels->SetItem(row, 1, wxString(channels[i].name));
        m_channels->SetItem(row, 2, wxString(channels[i].description));
    }
    if (channels.empty()) {
        m_values->DeleteAllItems();
    } else {
        // Selecting the first row raises the selection event, whose handler sets the channel
        // buttons. FillValues looks after the value list and its Edit and Delete buttons only.
        m_channels->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        FillValues(0);
    }
    Button(kAddChannelId)->Enable(!m_model.viewOnly);
}

// Rebuilds the value list for one channel; an index outside the definition leaves it empty.
void CDmxDeviceBuilder::FillValues(long channel)
{
    m_values->DeleteAllItems();
    if (channel >= 0 && static_cast<size_t>(channel) < m_model.definition.channels.size()) {
        const DmxChannelDef& def = m_model.definition.channels[static_cast<size_t>(channel)];
        for (size_t i = 0; i < def.values.size(); ++i) {
            const long row = m_values->InsertItem(long(i), wxString::Format("%d", int(def.values[i].start)));
            // The end is not read from the value: ValueEnd works it out from the channel and the
            // value's index. Any change to a channel's values is therefore followed by a complete
            // refill rather than an update of one row.
            m_values->SetItem(row, 1, wxString::Format("%d", dmxbuilder::ValueEnd(def, i)));
            m_values->SetItem(row, 2, wxString(def.values[i].name));
            m_values->SetItem(row, 3, wxString(def.values[i].description));
        }
    }
    // The refill dropped the selection, so these two have no row to act on until a value is
    // selected again.
    Button(kEditValueId)->Enable(false);
    Button(kDeleteValueId)->Enable(false);
}

// Runs for both selecting and deselecting. Moving from one row to another may therefore call it
// twice, which does no harm because everything is worked out from the list's present selection
// instead of the event.
void CDmxDeviceBuilder::OnChannelSelChanged()
{
    const long s = SelectedChannel();
    const long count = m_channels->GetItemCount();
    Button(kEditChannelId)->Enable(!m_model.viewOnly && s != -1);
    Button(kDeleteChannelId)->Enable(!m_model.viewOnly && s != -1);
    if (s == -1)
        m_values->DeleteAllItems();
    else
        FillValues(s);
    // The end rows can move one way only: of four channels, row 0 enables just Move Down and row 3
    // just Move Up. A single channel enables neither.
    Button(kMoveDownId)->Enable(!m_model.viewOnly && s != -1 && s != count - 1);
    Button(kMoveUpId)->Enable(!m_model.viewOnly && s > 0);
    // Comes last, since the value list has just been refilled or emptied and its buttons depend on
    // the selection left there.
    OnValueSelChanged();
}

void CDmxDeviceBuilder::OnValueSelChanged()
{
    // A new value needs a channel to belong to, and a definition that is open for changes.
    Button(kAddValueId)->Enable(!m_model.viewOnly && SelectedChannel() != -1);
    const bool value = SelectedValue() != -1;
    Button(kEditValueId)->Enable(value);
    Button(kDeleteValueId)->Enable(value);
}

void CDmxDeviceBuilder::OnAddChannel()
{
    CDmxChannelDialog dialog(this, L"", L"");
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    dialog.Accept();
    // The channel goes to the end of the vector and its row to the end of the list, which keeps
    // row and index equal. With three channels present, the new one gets row 3 and the number 4.
    m_model.definition.channels.push_back(dmxbuilder::NewChannel(dialog.name, dialog.description));
    const long row = m_channels->InsertItem(m_channels->GetItemCount(), wxString::Format("%d", m_channels->GetItemCount() + 1));
    m_channels->SetItem(row, 1, wxString(dialog.name));
    m_channels->SetItem(row, 2, wxString(dialog.description));
    m_channels->SetFocus();
    m_channels->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    OnChannelSelChanged();
}

void CDmxDeviceBuilder::OnDeleteChannel()
{
    const long s = SelectedChannel();
    // The row indexes the vector directly, so it is checked against the definition before both are
    // changed at the same position.
    if (s < 0 || static_cast<size_t>(s) >= m_model.definition.channels.size()) return;
    m_channels->DeleteItem(s);
    m_model.definition.channels.erase(m_model.definition.channels.begin() + s);
    OnChannelSelChanged();
}

void CDmxDeviceBuilder::OnEditChannel()
{
    const long s = SelectedChannel();
    if (s < 0 || static_cast<size_t>(s) >= m_model.definition.channels.size()) return;
    // The reference stays valid while the dialog is open, as the dialog is modal and edits its own
    // copies of the texts. Cancel therefore leaves the channel as it was.
    DmxChannelDef& channel = m_model.definition.channels[static_cast<size_t>(s)];
    CDmxChannelDialog dialog(this, channel.name, channel.description);
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    dialog.Accept();
    channel.name = dialog.name;
    channel.description = dialog.description;
    m_channels->SetItem(s, 1, wxString(channel.name));
    m_channels->SetItem(s, 2, wxString(channel.description));
    m_channels->SetItemState(s, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    OnValueSelChanged();
}

void CDmxDeviceBuilder::OnMoveChannel(bool up)
{
    const long s = SelectedChannel();
    if (s < 0) return;
    const bool moved = up ? dmxbuilder::MoveChannelUp(m_model.definition, static_cast<size_t>(s))
                          : dmxbuilder::MoveChannelDown(m_model.definition, static_cast<size_t>(s));
    // At the end of the list the model reports that nothing moved, and the rows must then stay as
    // they are.
    if (!moved) return;
    const long target = up ? s - 1 : s + 1;
    // The two rows swap their texts; their numbers stay with their positions.
    for (long row : {s, target}) {
        const DmxChannelDef& channel = m_model.definition.channels[static_cast<size_t>(row)];
        m_channels->SetItem(row, 0, wxString::Format("%ld", row + 1));
        m_channels->SetItem(row, 1, wxString(channel.name));
        m_channels->SetItem(row, 2, wxString(channel.description));
    }
    // The selection follows the moved channel, so pressing the button again carries the same
    // channel further. Moving row 2 up selects row 1.
    m_channels->SetItemState(target, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    OnChannelSelChanged();
}

void CDmxDeviceBuilder::OnAddValue()
{
    const long c = SelectedChannel();
    if (c < 0 || static_cast<size_t>(c) >= m_model.definition.channels.size()) return;
    CDmxValueDialog dialog(this, DmxValue());
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    dialog.Accept();
    DmxValue value = dialog.value;
    // The dialog has no fields for these titles; a value added here starts with both empty.
    value.startTitle.clear();
    value.endTitle.clear();
    if (auto conflict = dmxbuilder::AddValue(m_model.definition.channels[static_cast<size_t>(c)], value))
        m_prompts.ShowMessage(this, *conflict, LoadStringResource(str::ProductName), MessageIcon::Information);
    // Done with or without a conflict: the list is read back from the model, so it shows what the
    // channel really contains.
    FillValues(c);
}

void CDmxDeviceBuilder::OnDeleteValue()
{
    const long c = SelectedChannel();
    const long v = SelectedValue();
    if (c < 0 || v < 0 || static_cast<size_t>(c) >= m_model.definition.channels.size()) return;
    dmxbuilder::DeleteValue(m_model.definition.channels[static_cast<size_t>(c)], static_cast<size_t>(v));
    // Reading the channel back updates the shown ends of the remaining values and clears the
    // selection.
    FillValues(c);
}

void CDmxDeviceBuilder::OnEditValue()
{
    const long c = SelectedChannel();
    const long v = SelectedValue();
    if (c < 0 || v < 0 || static_cast<size_t>(c) >= m_model.definition.channels.size()) return;
    DmxChannelDef& channel = m_model.definition.channels[static_cast<size_t>(c)];
    if (static_cast<size_t>(v) >= channel.values.size()) return;
    CDmxValueDialog dialog(this, channel.values[static_cast<size_t>(v)]);
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    dialog.Accept();
    // Starts as the old row and is handed to EditValue, which can put the value's new row there.
    // The reselection below uses it, as a changed start may place the value elsewhere in the list.
    size_t position = static_cast<size_t>(v);
    const auto conflict = dmxbuilder::EditValue(channel, static_cast<size_t>(v), dialog.value.start, dialog.value.name,
                                                dialog.value.description, position);
    if (conflict) m_prompts.ShowMessage(this, *conflict, LoadStringResource(str::ProductName), MessageIcon::Information);
    FillValues(c);
    // Refilling cleared the selection, so the edited value is selected again, but only if the edit
    // went through. After a conflict no row is selected.
    if (!conflict) m_values->SetItemState(long(position), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CDmxDeviceBuilder::KeepTypedTexts()
{
    // Outside editing the controls are not the source of these texts. With a catalogue shown, for
    // example, the model edit field is hidden and may still hold an earlier name, which would
    // overwrite the definition's.
    if (!m_model.editing) return;
    m_model.definition.company = m_manufacturer->GetValue().ToStdWstring();
    m_model.definition.name = m_modelEdit->GetValue().ToStdWstring();
    m_model.definition.description = m_description->GetValue().ToStdWstring();
}

// The one place that says when a command is available. The menu uses it to grey items and Command
// to refuse them, so a new condition belongs here. Commands without a case are available in every
// state.
bool CDmxDeviceBuilder::IsCommandEnabled(int id) const
{
    switch (id) {
    case kLoadDeviceFile: return !m_model.editing;
    case kEditDevice: return m_model.loadedFromFile && !m_model.editing;
    case kAddToUserCatalog: return m_model.canAddToUserCatalog && !m_model.editing;
    case kReturnToViewMode: return m_model.editing;
    default: return true;
    }
}

// The menu is built anew on each click, so its items match the model's state at that moment. It
// can live on the stack because PopupMenu returns only after the menu has closed.
void CDmxDeviceBuilder::OnFileMenu()
{
    wxMenu menu;
    menu.Append(kNew, "New");
    menu.Append(kLoadDeviceFile, "Load Device File...");
    menu.Append(kLoadBuiltInCatalog, "Load Korvantel Catalog");
    menu.Append(kLoadUserCatalog, "Load User Catalog");
    menu.AppendSeparator();
    menu.Append(kEditDevice, "Edit Device");
    menu.Append(kSaveDeviceFileAs, "Save Device File As...");
    menu.Append(kAddToUserCatalog, "Add Device to User Catalog");
    menu.Append(kReturnToViewMode, "Return to view mode");
    menu.AppendSeparator();
    menu.Append(kExit, "Exit");
    for (int id : {kNew, kLoadDeviceFile, kLoadBuiltInCatalog, kLoadUserCatalog, kEditDevice, kSaveDeviceFileAs, kAddToUserCatalog,
                   kReturnToViewMode, kExit})
        menu.Enable(id, IsCommandEnabled(id));
    wxWindow* button = FindWindow(kFileMenuId);
    // The button is a direct child of the dialog, so its position is already in the dialog's
    // coordinates; adding its height opens the menu just below it.
    PopupMenu(&menu, button->GetPosition() + wxPoint(0, button->GetSize().y));
}

void CDmxDeviceBuilder::Command(int id)
{
    // Checked again here because a menu event reaches this method by its id alone, whatever raised
    // it.
    if (!IsCommandEnabled(id)) return;
    const auto disableButtons = [this] {
        for (int b : {kAddChannelId, kDeleteChannelId, kEditChannelId, kMoveUpId, kMoveDownId, kAddValueId, kDeleteValueId, kEditValueId})
            Button(b)->Enable(false);
    };
    switch (id) {
    case kNew:
        m_model.NewDevice();
        m_manufacturer->Enable(true);
        // Clears both the picked entry and the text. The entries themselves remain, so a company
        // already listed can still be chosen for the new device.
        m_manufacturer->SetSelection(wxNOT_FOUND);
        m_manufacturer->SetValue(wxEmptyString);
        ShowModelEdit(true);
        m_modelEdit->ChangeValue(wxEmptyString);
        m_modelEdit->SetEditable(true);
        m_description->ChangeValue(wxEmptyString);
        m_description->SetEditable(true);
        m_channels->DeleteAllItems();
        m_values->DeleteAllItems();
        disableButtons();
        // With no channels there is nothing to select, so adding one is the only possible step.
        // The other buttons come back through the selection handlers.
        Button(kAddChannelId)->Enable(true);
        // The new device is neither the file nor the catalogue shown before.
        SetTitle(wxString(LoadStringResource(str::DmxDeviceBuilder) + L" - " + LoadStringResource(str::Untitled)));
        return;
    case kLoadDeviceFile: {
        const std::vector<std::wstring> chosen = m_prompts.ChooseFilesToOpen(this, L"Load DMX Device File", L"DMX files (*.dmx)|*.dmx", L"dmx");
        // An empty result means that no file was chosen; model and controls are left alone.
        if (chosen.empty()) return;
        // A failed load returns before any control is touched, so the window goes on showing the
        // previous device.
        if (auto failure = m_model.LoadFile(chosen.front())) {
            ShowMessages({*failure}, false);
            return;
        }
        // A file holds one device, so the combo gets that company as its only entry and is locked,
        // and the name appears in the read-only edit field instead of the model list. FillChannels
        // supplies the description along with the channels.
        m_manufacturer->Clear();
        m_manufacturer->Append(wxString(m_model.definition.company));
        m_manufacturer->SetSelection(0);
        m_manufacturer->Enable(false);
        ShowModelEdit(true);
        m_modelEdit->ChangeValue(wxString(m_model.definition.name));
        m_modelEdit->SetEditable(false);
        m_description->SetEditable(false);
        FillChannels();
        SetTitle(wxString(LoadStringResource(str::DmxDeviceBuilder) + L" - " + PathToWide(PathFromWide(chosen.front()).filename())));
        return;
    }
    case kLoadBuiltInCatalog: ShowCatalog(true); return;
    case kLoadUserCatalog: ShowCatalog(false); return;
    case kEditDevice:
        // Has to come before the selection below, because the handlers read the model's viewOnly
        // flag to decide which buttons to enable.
        m_model.EditDevice();
        m_manufacturer->Enable(true);
        ShowModelEdit(true);
        m_modelEdit->SetEditable(true);
        m_description->SetEditable(true);
        Button(kAddChannelId)->Enable(true);
        if (m_channels->GetItemCount() > 0) {
            m_channels->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            // Called directly because row 0 may have been selected already, in which case
            // selecting it again raises no event and the buttons would keep their view-mode state.
            OnChannelSelChanged();
        }
        return;
    case kSaveDeviceFileAs: {
        const auto path = m_prompts.ChooseFileToSave(this, L"Export DMX Device", L"DMX Files (*.dmx)|*.dmx|All Files (*.*)|*.*||", L"dmx");
        if (!path) return;
        // Brings the typed company, name and description into the definition before it is written;
        // outside editing it changes nothing. It runs only once a path is chosen, so cancelling
        // leaves the definition alone.
        KeepTypedTexts();
        const DmxDeviceDef& definition = m_model.definition;
        // The three texts are passed as copies, since they belong to the very definition the model
        // is working with.
        if (auto failure = m_model.Export(*path, std::wstring(definition.company), std::wstring(definition.name),
                                          std::wstring(definition.description)))
            ShowMessages({*failure}, true);
        return;
    }
    case kAddToUserCatalog: {
        // Only outside editing: what was typed is already the definition's.
        const DmxDeviceDef& definition = m_model.definition;
        const std::vector<std::wstring> messages = m_model.AddToUserCatalog(
            std::wstring(definition.company), std::wstring(definition.name), std::wstring(definition.description));
        // The user catalogue is shown first and the messages afterwards. They were returned by
        // value, so they outlast the change of catalogue, and `definition` is not used past this
        // point.
        ShowCatalog(false);
        ShowMessages(messages, true);
        return;
    }
    case kReturnToViewMode:
        // Must precede ReturnToViewMode: the texts are copied only while the model is still
        // editing, and later they would be lost.
        KeepTypedTexts();
        // The selected channel stays selected, so no event would turn these buttons off.
        disableButtons();
        m_model.ReturnToViewMode();
        // The device stays in view as typed, the way a loaded device shows: the company and model
        // that Add Device to User Catalog writes are the ones on the screen.
        m_manufacturer->Enable(false);
        m_modelEdit->SetEditable(false);
        m_description->SetEditable(false);
        return;
    case kExit:
        // EndModal may be called only on a dialog that is running modally; shown any other way,
        // Exit does nothing.
        if (IsModal()) EndModal(wxID_OK);
        return;
    default: return;
    }
}
