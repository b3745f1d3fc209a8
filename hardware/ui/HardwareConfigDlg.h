// The "Hardware Configuration" dialog: the machine's projectors, DMX and TTL devices and the
// controllers found by Detect; a controller is dragged onto a device to assign it. It edits a
// working copy (HardwareConfigModel); OK publishes the copy as the configuration and saves the
// file, Cancel leaves both as they were. Sub-dialogs and messages go through the shell's
// prompts. UI thread only.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/DmxDeviceDef.h"
#include "hardware/HardwareConfigModel.h"
#include "hardware/SoundCardRules.h"
#include "resources/CommandIds.h"

class IShellPrompts;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxMouseEvent;

struct HardwareDialogOptions {
    std::vector<DetectFamily> families = BuiltInDetectFamilies();  // what Detect asks
    std::function<std::vector<AudioOutputInfo>()> audioOutputs;     // default: the machine's
    DmxFolders dmxFolders = DmxFolders::Default();
};

class CHardwareConfigDlg : public wxDialog {
public:
    static constexpr int kControllersId = 1227;
    static constexpr int kDevicesId = 1204;
    static constexpr int kDetectId = 1228;
    static constexpr int kRemoveId = 1209;
    static constexpr int kRemoveDeviceId = 1210;
    // The toolkit takes ids below 0x7FFF: the three commands are moved down as the menus' are.
    static constexpr int kAddProjectorId = cmd::WxId(40002);
    static constexpr int kAddTtlDeviceId = cmd::WxId(40012);
    static constexpr int kAddDmxDeviceId = cmd::WxId(40003);
    static constexpr int kSoundCardId = 1211;

    // Copies the hardware lists of the configuration; throws InstanceNotSetError without one.
    CHardwareConfigDlg(wxWindow* parent, IShellPrompts& prompts, HardwareDialogOptions options = {});

    // What the controls do; public so that tests drive them.
    void FillDeviceList();
    void FillControllerList();
    void OnDetect();
    void OnRemoveController();
    void OnRemoveDevice();
    void OnAddProjector();
    void OnAddTtlDevice();
    void OnAddDmxDevice();
    void OnConfigureSoundCard();
    void UpdateButtons();
    // Publishes the working lists and saves the configuration; a failed save is shown. The
    // dialog then ends with OK either way.
    void SaveAndClose();
    // A controller row dropped on a device row (rows of the two lists).
    bool CanDrop(long controllerRow, long deviceRow) const;
    void DropController(long controllerRow, long deviceRow);

    HardwareConfigModel& Model() { return m_model; }
    wxListCtrl* Controllers() const { return m_controllers; }
    wxListCtrl* Devices() const { return m_devices; }
    wxButton* RemoveButton() const { return m_remove; }
    wxButton* RemoveDeviceButton() const { return m_removeDevice; }
    wxButton* SoundCardButton() const { return m_soundCard; }
    // The row of an entry of the working lists, or -1.
    long DeviceRow(HardwareGroup group, size_t index) const;
    long ControllerRow(HardwareGroup group, size_t index) const;

private:
    std::optional<HardwareItem> SelectedItem(wxListCtrl* list, const std::vector<std::optional<HardwareItem>>& rows) const;
    // A press on a controller row became a drag.
    void BeginDrag(long row);
    void OnDragMotion(wxMouseEvent& event);
    void OnDragEnd(wxMouseEvent& event);
    void EndDrag();
    long DeviceRowUnderPointer() const;

    IShellPrompts& m_prompts;
    HardwareDialogOptions m_options;
    HardwareConfigModel m_model;
    std::vector<std::optional<HardwareItem>> m_deviceRows;      // per row; none for a group heading
    std::vector<std::optional<HardwareItem>> m_controllerRows;
    wxListCtrl* m_controllers = nullptr;
    wxListCtrl* m_devices = nullptr;
    wxButton* m_remove = nullptr;
    wxButton* m_removeDevice = nullptr;
    wxButton* m_soundCard = nullptr;
    long m_dragRow = -1;    // controller row being dragged
    long m_dropRow = -1;    // device row under the pointer that takes it
    bool m_dragging = false;
};
