// The small device prompts of the hardware set-up and the timeline: CDeviceSetupDlg asks for one
// number (first TTL pin, TTL pin count or DMX start address), CDeviceSelectionDlg for a device
// kind (a built-in TTL type, or a DMX device of the merged catalogue) and a unique instance
// name, CProjectorNameDlg for a projector name not yet taken. Each is run modally through the
// shell's prompts; TryAccept is what the OK button does (true: the dialog ends with OK), so tests
// drive it without a real modal loop. Their rules live in ui/rules/DeviceDialogRules. UI thread.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "core/DmxCatalog.h"
#include "core/TtlDeviceType.h"
#include "ui/rules/DeviceDialogRules.h"

class CNumUpDown;
class IShellPrompts;
class wxButton;
class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class CDeviceSetupDlg : public wxDialog {
public:
    static constexpr int kNumberId = 1256;
    static constexpr int kPromptId = 1255;

    // value is what the caller starts with; it stays so when the dialog is cancelled.
    CDeviceSetupDlg(wxWindow* parent, DeviceSetupMode mode, int32_t value = 0);

    bool TryAccept();
    int32_t Value() const { return m_value; }
    DeviceSetupMode Mode() const { return m_mode; }
    CNumUpDown* Number() const { return m_number; }
    wxStaticText* Prompt() const { return m_prompt; }

private:
    DeviceSetupMode m_mode;
    int32_t m_value;
    CNumUpDown* m_number = nullptr;
    wxStaticText* m_prompt = nullptr;
};

class CDeviceSelectionDlg : public wxDialog {
public:
    static constexpr int kCompanyId = 1231;
    static constexpr int kDevicesId = 1232;
    static constexpr int kInstanceNameId = 1233;

    // ttlMode false: DMX devices of the merged catalogue in folders. usedNames are the instance
    // names already taken.
    CDeviceSelectionDlg(wxWindow* parent, IShellPrompts& prompts, bool ttlMode, std::vector<std::wstring> usedNames,
                        const DmxFolders& folders = DmxFolders::Default());

    // The Company choice changed: its devices fill the list, the first selected.
    void OnSelChangeCompany();
    // The Devices selection changed: OK follows it.
    void OnSelChangeDevice();
    bool TryAccept();

    // Results after OK: the type or definition id and the trimmed instance name.
    const std::wstring& Id() const { return m_id; }
    const std::wstring& InstanceName() const { return m_instanceName; }

    wxChoice* Company() const { return m_company; }
    wxListBox* Devices() const { return m_devices; }
    wxTextCtrl* NameEdit() const { return m_name; }
    wxButton* OkButton() const { return m_ok; }

private:
    IShellPrompts& m_prompts;
    const bool m_ttlMode;
    const std::vector<std::wstring> m_used;
    std::vector<TtlDeviceType> m_types;  // TTL mode, name order
    DmxCatalog m_catalog;                // DMX mode, companies and devices in name order
    std::wstring m_id;
    std::wstring m_instanceName;
    wxChoice* m_company = nullptr;
    wxListBox* m_devices = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxButton* m_ok = nullptr;
};

class CProjectorNameDlg : public wxDialog {
public:
    static constexpr int kCaptionId = 1230;
    static constexpr int kNameId = 1229;

    // newProjector: a projector is being added (else a name for timeline layers is asked).
    CProjectorNameDlg(wxWindow* parent, IShellPrompts& prompts, const std::vector<std::wstring>& usedNames, bool newProjector);

    bool TryAccept();
    const std::wstring& Name() const { return m_result; }
    wxTextCtrl* NameEdit() const { return m_name; }
    wxStaticText* Caption() const { return m_caption; }

private:
    IShellPrompts& m_prompts;
    const std::vector<std::wstring>& m_used;
    std::wstring m_result;
    wxStaticText* m_caption = nullptr;
    wxTextCtrl* m_name = nullptr;
};
