// The Device Assignments dialog: the document's projectors and devices on the left, the
// configured ones of this machine on the right, each list in the groups "Projectors",
// "DMX Devices" and "TTL Devices" (a bold header row per group that has items). A document item
// dragged onto a configured item of the same group (and, for devices, the same definition or
// type) is assigned to it; OK writes the assignments into the show map and saves its file, and a
// failed save shows its message and keeps the dialog open. The rules are DeviceAssignmentsModel.
// UI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceConfiguration.h"
#include "playback/DeviceAssignmentsModel.h"
#include "playback/ShowMap.h"

class CShowMap;
class IShellPrompts;

class CDeviceAssignmentsDlg : public wxDialog {
public:
    static constexpr int kDocumentListId = 1088;
    static constexpr int kConfiguredListId = 1089;

    // Edits map (not owned; it outlives the dialog), saved under documentId on OK. Throws
    // InstanceNotSetError without a configuration.
    CDeviceAssignmentsDlg(wxWindow* parent, IShellPrompts& prompts, CShowMap& map, std::wstring documentId,
                          const std::vector<std::wstring>& projectorNames,
                          const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                          const std::vector<CDmxDeviceConfiguration>& dmxDevices);

    const DeviceAssignmentsModel& Model() const { return m_model; }
    wxListCtrl* DocumentList() const { return m_documentList; }
    wxListCtrl* ConfiguredList() const { return m_configuredList; }
    // The list row of a model item (header rows come between the groups).
    long DocumentRow(size_t item) const;
    long ConfiguredRow(size_t item) const;

    // A drag as the mouse makes it: starts on a document item, passes over a configured item
    // (none: outside the list or on a header), ends with the button's release, which drops when
    // the item under the pointer takes the dragged one.
    void BeginDrag(size_t documentItem);
    void DragOver(std::optional<size_t> configuredItem);
    void EndDrag();
    bool Dragging() const { return m_dragging; }
    // The configured item a release now drops on; none when the pointer is on no valid target.
    std::optional<size_t> DropTarget() const { return m_dropTarget; }

    // OK: writes the working assignments into the map and saves it; true when saved (the dialog
    // then ends with wxID_OK).
    bool Confirm();

private:
    void FillLists();
    void RefreshAssignedCells();
    std::optional<size_t> ConfiguredItemUnderPointer() const;

    IShellPrompts& m_prompts;
    CShowMap& m_map;
    std::wstring m_documentId;
    DeviceAssignmentsModel m_model;
    wxListCtrl* m_documentList = nullptr;
    wxListCtrl* m_configuredList = nullptr;
    std::vector<std::optional<size_t>> m_documentRows;    // row -> model item; none for headers
    std::vector<std::optional<size_t>> m_configuredRows;
    std::optional<size_t> m_dragItem;
    std::optional<size_t> m_dropTarget;
    bool m_dragging = false;
};

// Loads the show map of documentId and runs the dialog modally over parent on copies of the
// document's projectors and devices; the dialog saves the map when confirmed. A missing
// configuration is shown as a message.
void RunDeviceAssignments(wxWindow* parent, IShellPrompts& prompts, const std::vector<std::wstring>& projectorNames,
                          const std::vector<std::unique_ptr<CTtlDeviceConfiguration>>& ttlDevices,
                          const std::vector<CDmxDeviceConfiguration>& dmxDevices, const std::wstring& documentId);

// The dialog as opening a document runs it when automatic assignment leaves something unassigned
// (AssignShowDevices): over parent, on the map given.
ShowDevicesDialog DeviceAssignmentsDialog(wxWindow* parent, IShellPrompts& prompts);
