// The "Device Selection" dialog: pick a device kind (a built-in TTL device type, or a DMX device
// of the merged catalogue by company) and give the new device a unique instance name; and the
// "Projector Name" dialog, which asks for a projector name not yet in use. Refused names keep
// the dialog open with the system's warning. The rules are DeviceSelectionModel's. UI thread.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/rules/DeviceSelectionModel.h"

class IShellPrompts;
class wxButton;
class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class CDeviceSelectionDlg : public wxDialog {
public:
    static constexpr int kCompanyId = 1231;
    static constexpr int kDevicesId = 1232;
    static constexpr int kInstanceNameId = 1233;

    // DMX mode reads the merged catalogue unless one is given.
    CDeviceSelectionDlg(wxWindow* parent, IShellPrompts& prompts, bool ttlMode, std::vector<std::wstring> namesInUse,
                        std::optional<DmxCatalog> catalog = std::nullopt);

    // The result after OK.
    const std::wstring& Id() const { return m_id; }
    const std::wstring& InstanceName() const { return m_instanceName; }

    wxChoice* Company() const { return m_company; }
    wxListBox* Devices() const { return m_devices; }
    wxTextCtrl* NameEdit() const { return m_name; }
    wxButton* OkButton() const { return m_ok; }
    // OK as the button gives it: closes with wxID_OK when the name is accepted.
    void PressOk();
    void ChooseCompany(int index);
    void ChooseDevice(int index);

private:
    void FillDevices();

    IShellPrompts& m_prompts;
    DeviceSelectionModel m_model;
    wxChoice* m_company = nullptr;
    wxListBox* m_devices = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxButton* m_ok = nullptr;
    std::wstring m_id;
    std::wstring m_instanceName;
};

class CProjectorNameDlg : public wxDialog {
public:
    static constexpr int kCaptionId = 1230;
    static constexpr int kNameId = 1229;

    // newProjector: the hardware configuration adds a projector; else a name for layers.
    CProjectorNameDlg(wxWindow* parent, IShellPrompts& prompts, const std::vector<std::wstring>& namesInUse,
                      bool newProjector);

    const std::wstring& Name() const { return m_result; }
    wxTextCtrl* NameEdit() const { return m_name; }
    wxStaticText* CaptionLabel() const { return m_caption; }
    void PressOk();

private:
    IShellPrompts& m_prompts;
    const std::vector<std::wstring>& m_namesInUse;
    wxStaticText* m_caption = nullptr;
    wxTextCtrl* m_name = nullptr;
    std::wstring m_result;
};
