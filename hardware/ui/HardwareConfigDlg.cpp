/*
 * Builds the two lists of the hardware dialog and turns button presses and drags into changes of
 * the working model m_model. Both lists are refilled from that model, and m_controllerRows and
 * m_deviceRows are rebuilt in step with them, so a row number can be translated into a group and
 * an index. A drag runs from BeginDrag through OnDragMotion to OnDragEnd, which hands the two rows
 * to DropController; that asks for an address or pin where one is needed and assigns the
 * controller. The shared configuration is written only in SaveAndClose.
 */
#include "hardware/ui/HardwareConfigDlg.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include <algorithm>

#include "core/TtlDeviceType.h"
#include "hardware/ui/SoundCardConfigDlg.h"
#include "platform/AudioOut.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/DeviceDialogs.h"
#include "ui/DialogKeys.h"
#include "ui/ListRowDrag.h"
#include "ui/ShellPrompts.h"

namespace {

// Both lists walk the groups in this order, so it fixes where each heading and its entries stand.
constexpr HardwareGroup kDeviceOrder[] = {HardwareGroup::Projector, HardwareGroup::Dmx, HardwareGroup::Ttl};

// The Ttl case leaves the switch for the final return, so a value outside the listed cases also
// gets a text instead of running off the end of the function.
const wchar_t* DeviceHeading(HardwareGroup group)
{
    switch (group) {
    case HardwareGroup::Projector: return L"Projectors";
    case HardwareGroup::Dmx: return L"DMX Devices";
    case HardwareGroup::Ttl: break;
    }
    return L"TTL Devices";
}

const wchar_t* ControllerHeading(HardwareGroup group)
{
    switch (group) {
    case HardwareGroup::Projector: return L"DAC Controllers";
    case HardwareGroup::Dmx: return L"DMX Controllers";
    case HardwareGroup::Ttl: break;
    }
    return L"TTL Controllers";
}

// Group headings stand in the lists as rows of their own, drawn bold and carrying no entry.
long AddHeading(wxListCtrl* list, const wchar_t* text)
{
    const long row = list->InsertItem(list->GetItemCount(), wxString(text));
    wxFont bold = list->GetFont();
    bold.MakeBold();
    list->SetItemFont(row, bold);
    list->SetItemBackgroundColour(row, wxColour(230, 230, 230));
    return row;
}

// A column as wide as asked, never narrower than its header's text with the margins the header
// draws beside it.
void AddColumn(wxListCtrl* list, int column, const wxString& header, int width)
{
    // The larger of the two widths wins: at 100% scaling a requested 50 pixels gives way to 64
    // when the header text measures 48, because 48 + 16 = 64.
    list->InsertColumn(column, header, wxLIST_FORMAT_LEFT, std::max(width, list->GetTextExtent(header).x + list->FromDIP(16)));
}

// Stands in for HardwareDialogOptions::audioOutputs when the caller supplies none. The devices are
// enumerated on each call, so the result isn't kept between two openings of the sound card dialog.
std::vector<AudioOutputInfo> MachineAudioOutputs()
{
    std::vector<AudioOutputInfo> outputs;
    for (const AudioDevice& device : PortAudioOutput().Devices()) outputs.push_back({device.name, device.outputChannels});
    return outputs;
}

// The table is created on first use and kept until the program ends, so pointers that
// FindTtlDeviceType returns into it stay usable after the call.
const std::vector<TtlDeviceType>& TtlTypes()
{
    static const std::unique_ptr<std::vector<TtlDeviceType>> types = CreateTtlDeviceTypes();
    return *types;
}

// Handed to AssignTtl as its pin lookup for a type id. An id that isn't in the table counts as 0
// pins instead of failing.
int32_t TtlPinCount(const std::wstring& id)
{
    const TtlDeviceType* type = FindTtlDeviceType(TtlTypes(), id);
    return type ? type->pinCount : 0;
}

}  // namespace

// The model is built from the configuration in the initializer list, so a missing configuration
// throws before any control is created. The controls come next, then the handlers, and the lists
// are filled last, because filling ends in UpdateButtons, which uses both lists and three of the
// buttons.
CHardwareConfigDlg::CHardwareConfigDlg(wxWindow* parent, IShellPrompts& prompts, HardwareDialogOptions options)
    : wxDialog(parent, wxID_ANY, "Hardware Configuration", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_prompts(prompts), m_options(std::move(options)), m_model(*CAppConfiguration::Instance())
{
    // An empty std::function throws when called, so the default is put in here and
    // OnConfigureSoundCard can call it without a test.
    if (!m_options.audioOutputs) m_options.audioOutputs = MachineAudioOutputs;

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxStaticText(this, wxID_ANY,
                                   "Use this form to detect and define the hardware that you will use with Korvantel.  Also, "
                                   "assign the controllers (DACs, TTL controllers, etc) to the devices (projectors, lumia "
                                   "wheels, etc) that they are connected to.");
    intro->Wrap(FromDIP(640));
    column->Add(intro, 0, wxALL, 10);
    auto* hint = new wxStaticText(this, wxID_ANY,
                                  "Assign a controller to a device by dragging the controller name from the Controllers group "
                                  "onto a device name in the Devices group.");
    hint->Wrap(FromDIP(640));
    column->Add(hint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* controllerBox = new wxStaticBoxSizer(wxVERTICAL, this, "Controllers");
    // The lists and buttons of a group are children of its static box, not of the dialog, as
    // wxWidgets advises for controls inside a wxStaticBoxSizer.
    m_controllers = new wxListCtrl(controllerBox->GetStaticBox(), kControllersId, wxDefaultPosition, FromDIP(wxSize(240, 300)),
                                   wxLC_REPORT | wxLC_SINGLE_SEL);
    AddColumn(m_controllers, 0, "Name", FromDIP(150));
    AddColumn(m_controllers, 1, "Number", FromDIP(50));
    controllerBox->Add(m_controllers, 1, wxEXPAND | wxALL, 5);
    auto* controllerButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* detect = new wxButton(controllerBox->GetStaticBox(), kDetectId, "Detect");
    m_remove = new wxButton(controllerBox->GetStaticBox(), kRemoveId, "Remove");
    controllerButtons->Add(detect, 0, wxRIGHT, 5);
    controllerButtons->Add(m_remove, 0);
    controllerBox->Add(controllerButtons, 0, wxALL, 5);
    // The button is still visible when the sizer is fitted below, so the dialog's minimum size
    // includes room for it. The first UpdateButtons then hides it until a sound card controller is
    // selected.
    m_soundCard = new wxButton(controllerBox->GetStaticBox(), kSoundCardId, "Configure Sound Card Driver");
    controllerBox->Add(m_soundCard, 0, wxALL, 5);
    lists->Add(controllerBox, 1, wxEXPAND | wxRIGHT, 10);

    auto* deviceBox = new wxStaticBoxSizer(wxVERTICAL, this, "Devices");
    m_devices = new wxListCtrl(deviceBox->GetStaticBox(), kDevicesId, wxDefaultPosition, FromDIP(wxSize(280, 300)),
                               wxLC_REPORT | wxLC_SINGLE_SEL);
    AddColumn(m_devices, 0, wxString(LoadStringResource(str::DeviceName)), FromDIP(125));
    AddColumn(m_devices, 1, wxString(LoadStringResource(str::ControlledBy)), FromDIP(125));
    deviceBox->Add(m_devices, 1, wxEXPAND | wxALL, 5);
    auto* deviceButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* addProjector = new wxButton(deviceBox->GetStaticBox(), kAddProjectorId, "Add Projector");
    auto* addTtl = new wxButton(deviceBox->GetStaticBox(), kAddTtlDeviceId, "Add TTL Device");
    auto* addDmx = new wxButton(deviceBox->GetStaticBox(), kAddDmxDeviceId, "Add DMX Device");
    m_removeDevice = new wxButton(deviceBox->GetStaticBox(), kRemoveDeviceId, "Remove Device");
    for (wxButton* button : {addProjector, addTtl, addDmx, m_removeDevice}) deviceButtons->Add(button, 0, wxRIGHT, 5);
    deviceBox->Add(deviceButtons, 0, wxALL, 5);
    lists->Add(deviceBox, 1, wxEXPAND);
    column->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(column);
    UseDialogKeys(*this, *ok);

    detect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetect(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveController(); });
    m_removeDevice->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveDevice(); });
    addProjector->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddProjector(); });
    addTtl->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddTtlDevice(); });
    addDmx->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddDmxDevice(); });
    m_soundCard->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConfigureSoundCard(); });
    // The handler doesn't skip the event, so the toolkit's own handling of OK doesn't run and
    // SaveAndClose alone decides when the dialog ends.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAndClose(); });
    // Deselection is handled as well as selection, so the buttons also follow when a list is left
    // without a selected row.
    for (wxListCtrl* list : {m_controllers, m_devices}) {
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    }
    // Only the controller list starts drags. The motion and release handlers below are bound to
    // the dialog itself, because BeginDrag captures the mouse for the dialog and the events then
    // arrive there, even over a list.
    BindListRowDragStart(*m_controllers, [this](long row) { BeginDrag(row); });
    Bind(wxEVT_MOTION, &CHardwareConfigDlg::OnDragMotion, this);
    Bind(wxEVT_LEFT_UP, &CHardwareConfigDlg::OnDragEnd, this);
    // The capture is already gone when this event arrives, so the state is reset here without
    // ReleaseMouse, which EndDrag would call. The drag ends with nothing assigned.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; SetCursor(wxNullCursor); });

    // At this first fill m_deviceRows is still empty; UpdateButtons copes because SelectedItem
    // finds no selected row.
    FillControllerList();
    FillDeviceList();
}

// Rebuilds the list from the model, so it has to run after a change to the devices or to their
// assignments. Deleting the rows also drops the selection, and the closing UpdateButtons then
// disables "Remove Device".
void CHardwareConfigDlg::FillDeviceList()
{
    m_devices->DeleteAllItems();
    m_deviceRows.clear();
    for (HardwareGroup group : kDeviceOrder) {
        AddHeading(m_devices, DeviceHeading(group));
        // Each inserted row needs exactly one entry here, headings included. With two projectors
        // and one DMX device, row 0 is a heading, rows 1 and 2 are the projectors, row 3 is the
        // DMX heading and row 4 is DMX device 0.
        m_deviceRows.push_back(std::nullopt);
        for (size_t i = 0; i < m_model.DeviceCount(group); ++i) {
            const HardwareItem item{group, i};
            const long row = m_devices->InsertItem(m_devices->GetItemCount(), wxString(m_model.DeviceName(item)));
            m_devices->SetItem(row, 1, wxString(m_model.ControlledBy(item)));
            // A device nobody drives stands out in red.
            m_devices->SetItemTextColour(row, m_model.IsAssigned(item) ? m_devices->GetForegroundColour() : *wxRED);
            m_deviceRows.push_back(item);
        }
    }
    UpdateButtons();
}

// Works as FillDeviceList does, with the controller's instance number in the second column. The
// groups are listed even when they have no controllers, so their headings remain.
void CHardwareConfigDlg::FillControllerList()
{
    m_controllers->DeleteAllItems();
    m_controllerRows.clear();
    for (HardwareGroup group : kDeviceOrder) {
        AddHeading(m_controllers, ControllerHeading(group));
        m_controllerRows.push_back(std::nullopt);
        for (size_t i = 0; i < m_model.ControllerCount(group); ++i) {
            const CDeviceController& controller = m_model.Controller({group, i});
            const long row = m_controllers->InsertItem(m_controllers->GetItemCount(), wxString(controller.name));
            m_controllers->SetItem(row, 1, wxString::Format("%d", controller.instanceNumber));
            m_controllerRows.push_back(HardwareItem{group, i});
        }
    }
    UpdateButtons();
}

// A linear search that skips headings, which hold no value. It reflects the last fill, so an entry
// added to the model since then is not found and gives -1.
long CHardwareConfigDlg::DeviceRow(HardwareGroup group, size_t index) const
{
    for (size_t row = 0; row < m_deviceRows.size(); ++row)
        if (m_deviceRows[row] && m_deviceRows[row]->group == group && m_deviceRows[row]->index == index) return long(row);
    return -1;
}

long CHardwareConfigDlg::ControllerRow(HardwareGroup group, size_t index) const
{
    for (size_t row = 0; row < m_controllerRows.size(); ++row)
        if (m_controllerRows[row] && m_controllerRows[row]->group == group && m_controllerRows[row]->index == index)
            return long(row);
    return -1;
}

// Gives nothing when no row is selected, when the selected row is a heading, or when the row lies
// beyond the table. Callers therefore need only one test before they use the item.
std::optional<HardwareItem> CHardwareConfigDlg::SelectedItem(wxListCtrl* list,
                                                             const std::vector<std::optional<HardwareItem>>& rows) const
{
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // The list and its table are rebuilt one after the other, and selection events can arrive in
    // between; the upper bound keeps such a row from indexing past the table.
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return std::nullopt;
    return rows[static_cast<size_t>(row)];
}

// Derives the state of the buttons from the current selection alone, so it can be called at any
// time after the controls exist. A selected heading counts as no selection.
void CHardwareConfigDlg::UpdateButtons()
{
    const auto controller = SelectedItem(m_controllers, m_controllerRows);
    m_remove->Enable(controller.has_value());
    // Sound card controllers are recognised by their name, which must begin with exactly "Sound",
    // capital included. The test for a selection comes first because the item is dereferenced
    // after it.
    const bool soundCard = controller && m_model.Controller(*controller).name.starts_with(L"Sound");
    // Showing or hiding a control changes the space its neighbours get, so the layout is redone,
    // but only when the visibility really changes and not on every selection.
    if (m_soundCard->IsShown() != soundCard) {
        m_soundCard->Show(soundCard);
        Layout();
    }
    m_removeDevice->Enable(SelectedItem(m_devices, m_deviceRows).has_value());
}

// Asks each family in the options for its devices and passes the answer to the model, which merges
// it into the working list. An assignment to a device still has to be made by dragging.
void CHardwareConfigDlg::OnDetect()
{
    size_t found = 0;
    {
        // The inner block ends the busy cursor before a message can appear, so the pointer is
        // normal again while the message waits for an answer.
        wxBusyCursor wait;
        for (const DetectFamily& family : m_options.families) {
            const std::vector<CDeviceController> listed = ListFamilyDevices(family.name);
            // Counts the devices that answered, not those new to the model. A second Detect that
            // finds two known controllers gives 2 and so shows no message.
            found += listed.size();
            m_model.AddDetected(family, listed);
        }
        FillControllerList();
    }
    if (found == 0)
        m_prompts.ShowMessage(this, L"No controllers were found.", LoadStringResource(str::ProductName), MessageIcon::Information);
}

void CHardwareConfigDlg::OnRemoveController()
{
    const auto controller = SelectedItem(m_controllers, m_controllerRows);
    if (!controller) return;
    m_model.RemoveController(*controller);
    FillControllerList();
    // The device list is refilled too, because its second column and its red rows depend on which
    // controllers exist.
    FillDeviceList();
}

void CHardwareConfigDlg::OnRemoveDevice()
{
    // The item is looked up again instead of relying on the button being enabled, since the method
    // is public and can be called with nothing selected.
    const auto device = SelectedItem(m_devices, m_deviceRows);
    if (!device) return;
    m_model.RemoveDevice(*device);
    FillDeviceList();
}

// The model changes only after the name dialog ends with OK; on Cancel neither the model nor the
// list is touched. The two methods below follow the same pattern.
void CHardwareConfigDlg::OnAddProjector()
{
    m_removeDevice->Enable(false);
    const std::vector<std::wstring> names = m_model.ProjectorNames();
    CProjectorNameDlg dialog(this, m_prompts, names, true);
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    m_model.AddProjector(dialog.Name());
    FillDeviceList();
}

void CHardwareConfigDlg::OnAddTtlDevice()
{
    m_removeDevice->Enable(false);
    // The flag selects the kind of device offered: true here for TTL, false in OnAddDmxDevice. The
    // instance names passed along are those of the same group only.
    CDeviceSelectionDlg dialog(this, m_prompts, true, m_model.InstanceNames(HardwareGroup::Ttl), m_options.dmxFolders);
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    m_model.AddTtlDevice(dialog.Id(), dialog.InstanceName());
    FillDeviceList();
}

void CHardwareConfigDlg::OnAddDmxDevice()
{
    m_removeDevice->Enable(false);
    CDeviceSelectionDlg dialog(this, m_prompts, false, m_model.InstanceNames(HardwareGroup::Dmx), m_options.dmxFolders);
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    m_model.AddDmxDevice(dialog.Id(), dialog.InstanceName());
    FillDeviceList();
}

void CHardwareConfigDlg::OnConfigureSoundCard()
{
    // The outputs are fetched at each opening. The dialog's result isn't used, because nothing in
    // the working model depends on it.
    CSoundCardConfigDlg dialog(this, m_options.audioOutputs());
    m_prompts.RunModal(dialog);
}

void CHardwareConfigDlg::SaveAndClose()
{
    // Publishing comes before saving, so the running program has the new hardware even when the
    // file can't be written. The failure is then only reported, and the dialog still closes.
    CAppConfiguration::Edit([this](CAppConfiguration& configuration) { m_model.ApplyTo(configuration); });
    try {
        CAppConfiguration::Instance()->Save();
    } catch (const std::exception& e) {
        m_prompts.ShowMessage(this, L"Unable to save configuration.\r\n\r\n" + Utf8ToWide(e.what()),
                              LoadStringResource(str::ProductName), MessageIcon::Error);
    }
    // EndModal is valid only for a dialog shown modally; the test lets the method be called on one
    // that was never shown.
    if (IsModal()) EndModal(wxID_OK);
}

// Accepts rows as the lists report them, including -1 for no row. Both rows must carry an entry
// and belong to the same group, so a DMX controller can go onto a DMX device but not onto a
// projector or a heading.
bool CHardwareConfigDlg::CanDrop(long controllerRow, long deviceRow) const
{
    if (controllerRow < 0 || deviceRow < 0 || static_cast<size_t>(controllerRow) >= m_controllerRows.size() ||
        static_cast<size_t>(deviceRow) >= m_deviceRows.size())
        return false;
    const auto& controller = m_controllerRows[static_cast<size_t>(controllerRow)];
    const auto& device = m_deviceRows[static_cast<size_t>(deviceRow)];
    return controller && device && controller->group == device->group;
}

// Checks the rows itself, so it can be called without a drag. A projector is assigned at once,
// while DMX and TTL first ask for a position; leaving early at any of those steps keeps the model
// and the list as they were.
void CHardwareConfigDlg::DropController(long controllerRow, long deviceRow)
{
    if (!CanDrop(controllerRow, deviceRow)) return;
    // The items are copied out of the row tables, so they don't depend on the tables while the
    // dialogs below run.
    const HardwareItem controller = *m_controllerRows[static_cast<size_t>(controllerRow)];
    const HardwareItem device = *m_deviceRows[static_cast<size_t>(deviceRow)];
    switch (device.group) {
    case HardwareGroup::Projector:
        m_model.AssignProjector(controller.index, device.index);
        break;
    case HardwareGroup::Dmx: {
        int32_t channels = 0;
        const std::wstring id = m_model.dmxDevices.at(device.index).id;
        try {
            // The channel count is read before the start address is asked for, so a definition
            // that can't be read ends the drop without a pointless question.
            channels = DmxChannelCountOrThrow(id, m_options.dmxFolders);
        } catch (const std::exception& e) {
            LogWarning("DMX definition " + WideToUtf8(id) + " cannot be read: " + e.what());
            m_prompts.ShowMessage(this, L"Unable to load DMX file.", LoadStringResource(str::ProductName), MessageIcon::Warning);
            return;
        }
        CDeviceSetupDlg setup(this, DeviceSetupMode::DmxStartAddress, 0);
        if (m_prompts.RunModal(setup) != wxID_OK) return;
        const DmxFolders folders = m_options.dmxFolders;
        // The lambda gives the model the channel count of other DMX devices by id, which it can't
        // find by itself. A returned refusal holds the message to show; an empty one means there
        // is nothing to report.
        const auto refusal = m_model.AssignDmx(controller.index, device.index, setup.Value(), channels, [&](const std::wstring& other) {
            return static_cast<int32_t>(LoadDmxDeviceDef(other, folders).channels.size());
        });
        if (refusal) m_prompts.ShowMessage(this, refusal->text, refusal->caption, MessageIcon::Information);
        break;
    }
    case HardwareGroup::Ttl: {
        const std::wstring id = m_model.ttlDevices.at(device.index).id;
        const TtlDeviceType* type = FindTtlDeviceType(TtlTypes(), id);
        if (!type) {
            // Without its type the device's pins are unknown, so no controller can be placed.
            m_prompts.ShowMessage(this, L"The TTL device type of this device is unknown.", LoadStringResource(str::ProductName),
                                  MessageIcon::Warning);
            return;
        }
        CDeviceSetupDlg setup(this, DeviceSetupMode::FirstPin, 0);
        if (m_prompts.RunModal(setup) != wxID_OK) return;
        m_model.AssignTtl(controller.index, device.index, setup.Value(), type->pinCount, TtlPinCount);
        break;
    }
    }
    // Reached after a refused DMX assignment as well; the refill then shows whatever the model
    // holds.
    FillDeviceList();
}

// Ignores a second start during a drag, rows outside the table and headings, so m_dragRow names a
// real controller from here on.
void CHardwareConfigDlg::BeginDrag(long row)
{
    if (m_dragging || row < 0 || static_cast<size_t>(row) >= m_controllerRows.size() || !m_controllerRows[static_cast<size_t>(row)]) return;
    m_dragRow = row;
    m_dropRow = -1;
    m_dragging = true;
    if (!HasCapture()) CaptureMouse();
    // The pointer is still over the controller list, where nothing can be dropped, so the drag
    // begins with the no-entry cursor.
    SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
}

// Works from the screen position because the captured events carry coordinates of the dialog, not
// of the device list.
long CHardwareConfigDlg::DeviceRowUnderPointer() const
{
    return ListRowAtScreenPoint(*m_devices, wxGetMousePosition());
}

// Only gives feedback through the cursor. m_dropRow holds the row that would accept the
// controller, or -1, and OnDragEnd works out the row afresh.
void CHardwareConfigDlg::OnDragMotion(wxMouseEvent& event)
{
    event.Skip();
    if (!m_dragging) return;
    const long row = DeviceRowUnderPointer();
    m_dropRow = CanDrop(m_dragRow, row) ? row : -1;
    SetCursor(wxCursor(m_dropRow >= 0 ? wxCURSOR_ARROW : wxCURSOR_NO_ENTRY));
}

// Clears the flag before releasing the mouse, so an event caused by the release finds no drag in
// progress. m_dragRow is kept, since OnDragEnd still needs it.
void CHardwareConfigDlg::EndDrag()
{
    m_dragging = false;
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
}

void CHardwareConfigDlg::OnDragEnd(wxMouseEvent& event)
{
    event.Skip();
    if (!m_dragging) return;
    // The capture has to be released before the drop, because DropController can open modal
    // dialogs that need the mouse themselves.
    EndDrag();
    const long row = DeviceRowUnderPointer();
    if (CanDrop(m_dragRow, row)) DropController(m_dragRow, row);
}
