/*
 * Two dialogs that show the state of their rules and hold few rules themselves. In the device
 * selection, user choices go to m_model, and the device list and the OK button are then refreshed
 * from it. PressOk asks the rules to accept the typed name, shows a message when they refuse, and
 * otherwise copies the result into the members the getters return before closing.
 */
#include "ui/DeviceSelectionDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "resources/StringTable.h"
#include "ui/ShellPrompts.h"

// Only the chosen branch of the conditional is evaluated: TTL mode passes an empty catalogue
// without loading anything, a given catalogue is moved in, and the merged one is loaded only when
// none was given.
CDeviceSelectionDlg::CDeviceSelectionDlg(wxWindow* parent, IShellPrompts& prompts, bool ttlMode,
                                         std::vector<std::wstring> namesInUse, std::optional<DmxCatalog> catalog)
    : wxDialog(parent, wxID_ANY, L"Device Selection"),
      m_prompts(prompts),
      m_model(ttlMode, std::move(namesInUse),
              ttlMode ? DmxCatalog{} : (catalog ? std::move(*catalog) : LoadDmxCatalog(DmxCatalogType::Merged)))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"Select the device that you want to control from the list and then enter a unique name."),
               0, wxALL, 8);
    m_company = new wxChoice(this, kCompanyId);
    for (const auto& name : m_model.Companies()) m_company->Append(name);
    m_company->Enable(!ttlMode);
    // A negative index means the model has no company selected, so the choice is left blank.
    if (m_model.SelectedCompany() >= 0) m_company->SetSelection(m_model.SelectedCompany());
    sizer->Add(m_company, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_devices = new wxListBox(this, kDevicesId, wxDefaultPosition, wxSize(320, 160));
    sizer->Add(m_devices, 1, wxEXPAND | wxALL, 8);
    m_name = new wxTextCtrl(this, kInstanceNameId);
    sizer->Add(m_name, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"If the device you want to control is not in the list contact Ostrel Kamb to have it added."),
               0, wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_ok = new wxButton(this, wxID_OK, L"OK");
    buttons->Add(m_ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    // FillDevices uses both m_devices and m_ok, so it can run only after the two exist.
    FillDevices();

    m_company->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ChooseCompany(e.GetSelection()); });
    m_devices->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { ChooseDevice(e.GetSelection()); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOk(); });
}

// Rebuilds the list in the model's order, which lets a list row be passed back to SelectDevice
// unchanged. Call it after each change of company, since the old rows and selection no longer
// apply.
void CDeviceSelectionDlg::FillDevices()
{
    m_devices->Clear();
    for (const auto& name : m_model.Devices()) m_devices->Append(name);
    if (m_model.SelectedDevice() >= 0) m_devices->SetSelection(m_model.SelectedDevice());
    m_ok->Enable(m_model.OkEnabled());
}

void CDeviceSelectionDlg::ChooseCompany(int index)
{
    m_model.SelectCompany(index);
    FillDevices();
}

void CDeviceSelectionDlg::ChooseDevice(int index)
{
    m_model.SelectDevice(index);
    // The rows stay the same here, so only the OK state needs refreshing.
    m_ok->Enable(m_model.OkEnabled());
}

void CDeviceSelectionDlg::PressOk()
{
    const auto choice = m_model.Accept(m_name->GetValue().ToStdWstring());
    if (!choice) {
        m_prompts.ShowMessage(this, LoadStringResource(10438), LoadStringResource(10433), MessageIcon::Warning);
        return;
    }
    // Reached only with an accepted choice; a refusal returns above and keeps any earlier result.
    m_id = choice->id;
    m_instanceName = choice->instanceName;
    // EndModal is valid only while a modal loop runs. When the dialog is driven without ShowModal,
    // only the return code is set, and the caller can read it the same way.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

// m_namesInUse is a reference to the caller's vector, which must stay alive as long as the dialog.
CProjectorNameDlg::CProjectorNameDlg(wxWindow* parent, IShellPrompts& prompts, const std::vector<std::wstring>& namesInUse,
                                     bool newProjector)
    : wxDialog(parent, wxID_ANY, L"Projector Name"), m_prompts(prompts), m_namesInUse(namesInUse)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_caption = new wxStaticText(this, kCaptionId, LoadStringResource(newProjector ? 10439 : 10534));
    m_caption->Wrap(360);
    sizer->Add(m_caption, 0, wxALL, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, L"Projector Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_name = new wxTextCtrl(this, kNameId);
    row->Add(m_name, 1);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, L"OK");
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Cancel"));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOk(); });
}

void CProjectorNameDlg::PressOk()
{
    // The names are checked at each press, so changes the caller makes to the vector meanwhile
    // count.
    const auto name = AcceptProjectorName(m_name->GetValue().ToStdWstring(), m_namesInUse);
    if (!name) {
        // The product title as caption, no icon; the dialog stays open whatever is pressed.
        m_prompts.ShowMessage(this, LoadStringResource(10439), LoadStringResource(40117), MessageIcon::Information);
        return;
    }
    m_result = *name;
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}
