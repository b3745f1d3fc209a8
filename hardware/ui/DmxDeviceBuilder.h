// "DMX Device Builder": browses the built-in or the user DMX catalogue, shows a device's channels
// and value ranges, creates a new definition or loads one from a file, edits it, exports it and
// adds it to the user catalogue. The File menu is a button that opens it. Its two small editors
// are CDmxChannelDialog ("DMX Channel") and CDmxValueDialog ("DMX Value"). Rules and files are
// DmxBuilderModel's; messages and file choosers go through the shell's prompts. UI thread only.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "hardware/DmxBuilderModel.h"
#include "resources/CommandIds.h"

class CNumUpDown;
class IShellPrompts;
class wxButton;
class wxChoice;
class wxComboBox;
class wxListCtrl;
class wxMenu;
class wxTextCtrl;

class CDmxChannelDialog : public wxDialog {
public:
    CDmxChannelDialog(wxWindow* parent, const std::wstring& name, const std::wstring& description);
    // OK: the texts are copied back.
    void Accept();
    wxTextCtrl* NameEdit() const { return m_nameEdit; }
    wxTextCtrl* DescriptionEdit() const { return m_descriptionEdit; }

    std::wstring name;
    std::wstring description;

private:
    wxTextCtrl* m_nameEdit = nullptr;
    wxTextCtrl* m_descriptionEdit = nullptr;
};

class CDmxValueDialog : public wxDialog {
public:
    CDmxValueDialog(wxWindow* parent, const DmxValue& value);
    // OK: the start is taken from the number (clamped, truncated), the texts copied back.
    void Accept();
    CNumUpDown* Start() const { return m_start; }
    wxTextCtrl* NameEdit() const { return m_nameEdit; }
    wxTextCtrl* DescriptionEdit() const { return m_descriptionEdit; }

    DmxValue value;

private:
    CNumUpDown* m_start = nullptr;
    wxTextCtrl* m_nameEdit = nullptr;
    wxTextCtrl* m_descriptionEdit = nullptr;
};

class CDmxDeviceBuilder : public wxDialog {
public:
    // Menu commands.
    // Menu commands, moved below 0x7FFF where they meet the toolkit like every command.
    static constexpr int kNew = cmd::WxId(57600);
    static constexpr int kLoadDeviceFile = cmd::WxId(40087);
    static constexpr int kLoadBuiltInCatalog = cmd::WxId(40088);
    static constexpr int kLoadUserCatalog = cmd::WxId(40089);
    static constexpr int kEditDevice = cmd::WxId(40090);
    static constexpr int kSaveDeviceFileAs = cmd::WxId(40091);
    static constexpr int kAddToUserCatalog = cmd::WxId(40092);
    static constexpr int kReturnToViewMode = cmd::WxId(40093);
    static constexpr int kExit = cmd::WxId(40084);

    CDmxDeviceBuilder(wxWindow* parent, IShellPrompts& prompts, DmxFolders folders = DmxFolders::Default());

    // Commands, menu rules and notifications; public so that tests drive them.
    void Command(int id);
    bool IsCommandEnabled(int id) const;
    void OnSelChangeManufacturer();
    void OnSelChangeDeviceModel();
    void OnChannelSelChanged();
    void OnValueSelChanged();
    void OnAddChannel();
    void OnDeleteChannel();
    void OnEditChannel();
    void OnMoveChannel(bool up);
    void OnAddValue();
    void OnDeleteValue();
    void OnEditValue();

    DmxBuilderModel& Model() { return m_model; }
    wxComboBox* Manufacturer() const { return m_manufacturer; }
    wxChoice* ModelList() const { return m_modelList; }
    wxTextCtrl* ModelEdit() const { return m_modelEdit; }
    wxTextCtrl* Description() const { return m_description; }
    wxListCtrl* Channels() const { return m_channels; }
    wxListCtrl* Values() const { return m_values; }
    wxButton* Button(int id) const;
    long SelectedChannel() const;
    long SelectedValue() const;

private:
    void ShowCatalog(bool builtIn);
    void FillChannels();
    void FillValues(long channel);
    void ShowModelEdit(bool edit);
    // While editing, the typed company, model name and description become the definition's.
    void KeepTypedTexts();
    void ShowMessages(const std::vector<std::wstring>& texts, bool errors);
    void OnFileMenu();

    IShellPrompts& m_prompts;
    DmxBuilderModel m_model;
    size_t m_company = 0;  // company of the model list
    wxComboBox* m_manufacturer = nullptr;
    wxChoice* m_modelList = nullptr;
    wxTextCtrl* m_modelEdit = nullptr;
    wxTextCtrl* m_description = nullptr;
    wxListCtrl* m_channels = nullptr;
    wxListCtrl* m_values = nullptr;
};
