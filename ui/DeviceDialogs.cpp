/*
 * Builds three small prompts whose OK handlers call TryAccept and end the modal loop with wxID_OK
 * only when it returns true. A refusal shows a message or does nothing, and leaves the dialog open
 * with the typed text in place. The device selection keeps its list boxes and its vectors in the
 * same order, so a selected row doubles as an index when the result is read. The two name prompts
 * pass their text and the taken names to UniqueName, and store a result only once it succeeds.
 */
#include "ui/DeviceDialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/CustomControls.h"
#include "ui/DialogKeys.h"
#include "ui/ShellPrompts.h"

namespace {

// Return presses OK and Escape cancels, also without a Cancel button.
wxSizer* OkCancel(wxDialog* dialog, bool withCancel, wxButton** ok)
{
    auto* buttons = new wxStdDialogButtonSizer();
    *ok = new wxButton(dialog, wxID_OK, "OK");
    buttons->AddButton(*ok);
    if (withCancel) buttons->AddButton(new wxButton(dialog, wxID_CANCEL, "Cancel"));
    // Realize lays the buttons out in the platform's order, so it has to come after the last
    // AddButton.
    buttons->Realize();
    // Without a Cancel button UseDialogKeys finds no wxID_CANCEL window on Escape and closes the
    // dialog instead, so both forms can be left by keyboard.
    UseDialogKeys(*dialog, **ok);
    return buttons;
}

}  // namespace

CDeviceSetupDlg::CDeviceSetupDlg(wxWindow* parent, DeviceSetupMode mode, int32_t value)
    : wxDialog(parent, wxID_ANY, wxString(SetupSpecOf(mode).caption)), m_mode(mode), m_value(value)
{
    const DeviceSetupSpec spec = SetupSpecOf(mode);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_prompt = new wxStaticText(this, kPromptId, wxString(spec.prompt));
    column->Add(m_prompt, 0, wxALL, 10);
    m_number = new CNumUpDown(this, kNumberId, wxDefaultPosition, FromDIP(wxSize(120, -1)));
    m_number->SetRange(spec.minimum, spec.maximum, 1);
    // A spec with no shown value leaves the field blank instead of displaying a number the user
    // did not enter. ChangeValue sets the text without sending a text event.
    if (spec.shown)
        m_number->SetValue(*spec.shown);
    else
        m_number->Edit()->ChangeValue(wxEmptyString);
    column->Add(m_number, 0, wxLEFT | wxRIGHT, 10);
    // Only OK: Escape and the close box end the prompt with Cancel.
    wxButton* ok = nullptr;
    column->Add(OkCancel(this, false, &ok), 0, wxALL | wxALIGN_RIGHT, 10);
    // The handler does not skip the event, so wxDialog's own OK handling does not run and EndModal
    // here is what closes the dialog.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (TryAccept()) EndModal(wxID_OK);
    });
    SetSizerAndFit(column);
    m_number->Edit()->SetFocus();
}

bool CDeviceSetupDlg::TryAccept()
{
    // Reads the raw text of the edit field, so a blank field reaches SetupValueOfText as an empty
    // string and that function decides its value for the mode. This prompt accepts every input.
    m_value = SetupValueOfText(m_mode, m_number->Edit()->GetValue().ToStdWstring());
    return true;
}

CDeviceSelectionDlg::CDeviceSelectionDlg(wxWindow* parent, IShellPrompts& prompts, bool ttlMode,
                                         std::vector<std::wstring> usedNames, const DmxFolders& folders)
    : wxDialog(parent, wxID_ANY, "Device Selection"), m_prompts(prompts), m_ttlMode(ttlMode), m_used(std::move(usedNames))
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "Select the device that you want to control from the list and then enter a unique name."),
                0, wxALL, 10);
    auto* grid = new wxFlexGridSizer(2, 5, 10);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Company:"), 0, wxALIGN_CENTER_VERTICAL);
    m_company = new wxChoice(this, kCompanyId);
    grid->Add(m_company, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Devices:"), 0, wxALIGN_TOP);
    m_devices = new wxListBox(this, kDevicesId, wxDefaultPosition, FromDIP(wxSize(320, 180)));
    grid->Add(m_devices, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Instance Name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_name = new wxTextCtrl(this, kInstanceNameId);
    grid->Add(m_name, 1, wxEXPAND);
    column->Add(grid, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "If the device you want to control is not in the list contact Ostrel Kamb to have it added."),
                0, wxALL, 10);
    // OkCancel stores the button in m_ok, which the selection handlers and the code below
    // dereference; it must run before them.
    column->Add(OkCancel(this, true, &m_ok), 0, wxALL | wxALIGN_RIGHT, 10);
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (TryAccept()) EndModal(wxID_OK);
    });
    m_company->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeCompany(); });
    m_devices->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelChangeDevice(); });
    SetSizerAndFit(column);
    // OK stays disabled until a device row is selected, so an empty catalogue leaves it greyed
    // out.
    m_ok->Enable(false);

    if (m_ttlMode) {
        m_types = *CreateTtlDeviceTypes();  // already in name order
        for (const TtlDeviceType& type : m_types) m_devices->Append(wxString(type.name));
        // TTL types have no company, so the choice stays empty and disabled, and row n of the list
        // is m_types[n].
        m_company->Enable(false);
    } else {
        m_catalog = LoadDmxCatalog(DmxCatalogType::Merged, folders);
        // The list rows and the vectors share one order, so a row picks its entry.
        std::stable_sort(m_catalog.begin(), m_catalog.end(),
                         [](const DmxCatalogCompany& a, const DmxCatalogCompany& b) { return CompareNamesNoCase(a, b); });
        for (const DmxCatalogCompany& company : m_catalog) m_company->Append(wxString(company.name));
        if (!m_catalog.empty()) {
            m_company->SetSelection(0);
            // SetSelection sends no event, so the handler is called directly to fill the device
            // list for the first company.
            OnSelChangeCompany();
        }
    }
    // In TTL mode this is what selects the first row and enables OK. In DMX mode
    // OnSelChangeCompany has already done both, and repeating it changes nothing.
    if (m_devices->GetCount() > 0) {
        m_devices->SetSelection(0);
        m_ok->Enable(true);
    }
}

void CDeviceSelectionDlg::OnSelChangeCompany()
{
    // Cleared before the company is checked, so having no company selected ends with an empty list
    // and OK disabled.
    m_devices->Clear();
    const int company = m_company->GetSelection();
    if (company != wxNOT_FOUND && static_cast<size_t>(company) < m_catalog.size()) {
        // Must be a reference: the sort has to reorder the catalogue itself, because TryAccept
        // looks the row up there. With a sorted copy, row 2 could show one device and return the
        // id of another. Sorting again on a later visit keeps the order, as the sort is stable.
        auto& devices = m_catalog[static_cast<size_t>(company)].devices;
        std::stable_sort(devices.begin(), devices.end(),
                         [](const DmxCatalogDevice& a, const DmxCatalogDevice& b) { return CompareNamesNoCase(a, b); });
        for (const DmxCatalogDevice& device : devices) m_devices->Append(wxString(device.name));
    }
    // Selecting by code raises no event either, hence the explicit call that updates OK.
    if (m_devices->GetCount() > 0) m_devices->SetSelection(0);
    OnSelChangeDevice();
}

void CDeviceSelectionDlg::OnSelChangeDevice() { m_ok->Enable(m_devices->GetSelection() != wxNOT_FOUND); }

// Checks the row first, then the name, and writes the results last, so a refused attempt leaves
// the earlier id and name untouched. In DMX mode company 1 and row 2 give the id of
// m_catalog[1].devices[2].
bool CDeviceSelectionDlg::TryAccept()
{
    const int row = m_devices->GetSelection();
    if (row == wxNOT_FOUND) return false;
    const auto name = UniqueName(m_name->GetValue().ToStdWstring(), m_used);
    if (!name) {
        m_prompts.ShowMessage(this, LoadStringResource(str::EnterUniqueDeviceName), LoadStringResource(str::DeviceName),
                              MessageIcon::Warning);
        return false;
    }
    if (m_ttlMode) {
        m_id = m_types.at(static_cast<size_t>(row)).id;
    } else {
        const int company = m_company->GetSelection();
        if (company == wxNOT_FOUND) return false;
        m_id = m_catalog.at(static_cast<size_t>(company)).devices.at(static_cast<size_t>(row)).id;
    }
    m_instanceName = *name;
    return true;
}

// m_used refers to the caller's vector and is not a copy, so usedNames must outlive the dialog.
CProjectorNameDlg::CProjectorNameDlg(wxWindow* parent, IShellPrompts& prompts, const std::vector<std::wstring>& usedNames,
                                     bool newProjector)
    : wxDialog(parent, wxID_ANY, "Projector Name"), m_prompts(prompts), m_used(usedNames)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_caption = new wxStaticText(this, kCaptionId,
                                 wxString(LoadStringResource(newProjector ? str::EnterUniqueProjectorName
                                                                          : str::EnterProjectorNameForLayers)));
    // Wrapping comes before SetSizerAndFit so that the fitted height includes the extra lines.
    m_caption->Wrap(FromDIP(360));
    column->Add(m_caption, 0, wxALL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Projector Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    m_name = new wxTextCtrl(this, kNameId, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(240, -1)));
    row->Add(m_name, 1, wxEXPAND);
    column->Add(row, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    wxButton* ok = nullptr;
    column->Add(OkCancel(this, true, &ok), 0, wxALL | wxALIGN_RIGHT, 10);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (TryAccept()) EndModal(wxID_OK);
    });
    SetSizerAndFit(column);
    m_name->SetFocus();
}

bool CProjectorNameDlg::TryAccept()
{
    const auto name = UniqueName(m_name->GetValue().ToStdWstring(), m_used);
    // A refused name leaves m_result as it was and returns false, which keeps the dialog open for
    // another try.
    if (!name) {
        m_prompts.ShowMessage(this, LoadStringResource(str::EnterUniqueProjectorName), LoadStringResource(str::ProductName),
                              MessageIcon::Information);
        return false;
    }
    m_result = *name;
    return true;
}
