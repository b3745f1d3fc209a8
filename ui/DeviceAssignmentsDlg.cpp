/*
 * Lets the user drag a show's device onto a configured one and saves the resulting assignments for
 * the document. The model holds the items and decides which drops are allowed; the dialog keeps
 * two tables that translate list rows to model items, with empty entries for the group headers. A
 * drag runs through BeginDrag, DragOver and EndDrag, which share the dragged item, the current
 * target and a dragging flag. Drops change only the model; the show map is written and saved in
 * Confirm, when OK is pressed.
 */
#include "ui/DeviceAssignmentsDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdlib>
#include <exception>

#include "core/AppConfiguration.h"
#include "platform/Text.h"
#include "playback/ShowMap.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/DialogKeys.h"
#include "ui/ListRowDrag.h"
#include "ui/ShellPrompts.h"

namespace {

const wchar_t* GroupHeader(DeviceGroup group)
{
    switch (group) {
    case DeviceGroup::Projectors: return L"Projectors";
    case DeviceGroup::Dmx: return L"DMX Devices";
    case DeviceGroup::Ttl: return L"TTL Devices";
    }
    // Reached only for a value outside the listed enumerators.
    return L"";
}

// Fills list with a header row before each group that has items; returns row -> item.
std::vector<std::optional<size_t>> FillGrouped(wxListCtrl& list, const std::vector<DeviceAssignmentsModel::Item>& items)
{
    // The size of rows doubles as the next row number, so each inserted list row needs exactly one
    // push_back. Items {DMX A, projector B} give the rows header, B, header, A and the result
    // {none, 1, none, 0}.
    std::vector<std::optional<size_t>> rows;
    list.DeleteAllItems();
    wxFont bold = list.GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    for (const DeviceGroup group : {DeviceGroup::Projectors, DeviceGroup::Dmx, DeviceGroup::Ttl}) {
        bool header = false;
        for (size_t i = 0; i < items.size(); ++i) {
            // Items are picked group by group, so the input need not be sorted; within a group
            // they keep their order.
            if (items[i].group != group) continue;
            if (!header) {
                const long row = list.InsertItem(static_cast<long>(rows.size()), wxString(GroupHeader(group)));
                list.SetItemFont(row, bold);
                rows.push_back(std::nullopt);
                header = true;
            }
            list.InsertItem(static_cast<long>(rows.size()), wxString(items[i].name));
            rows.push_back(i);
        }
    }
    return rows;
}

long RowOf(const std::vector<std::optional<size_t>>& rows, size_t item)
{
    // A header's empty entry never equals an index, so headers are passed over; -1 means that the
    // item has no row.
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row] == item) return static_cast<long>(row);
    return -1;
}

}  // namespace

CDeviceAssignmentsDlg::CDeviceAssignmentsDlg(wxWindow* parent, IShellPrompts& prompts, CShowMap& map, std::wstring documentId,
                                             const std::vector<std::wstring>& projectorNames,
                                             const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                                             const std::vector<CDmxDeviceConfiguration>& dmxDevices)
    : wxDialog(parent, wxID_ANY, "Project/Show Device Assignments", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_prompts(prompts), m_map(map), m_documentId(std::move(documentId)),
      m_model(map, projectorNames, ttlDevices, dmxDevices, CAppConfiguration::Instance())
{
    auto* intro = new wxStaticText(this, 1087,
                                   "To assign a project/show device to a configured device, drag the project/show device from "
                                   "the Project/Show Devices group onto a device in the Configured Devices group.");
    intro->Wrap(FromDIP(520));

    auto* documentBox = new wxStaticBoxSizer(wxVERTICAL, this, "Project/Show Devices");
    auto* configuredBox = new wxStaticBoxSizer(wxVERTICAL, this, "Configured Devices");
    const long style = wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER;
    m_documentList = new wxListCtrl(documentBox->GetStaticBox(), kDocumentListId, wxDefaultPosition, FromDIP(wxSize(310, 240)), style);
    m_configuredList = new wxListCtrl(configuredBox->GetStaticBox(), kConfiguredListId, wxDefaultPosition, FromDIP(wxSize(170, 240)), style);
    const wxString deviceName(LoadStringResource(str::DeviceName));
    m_documentList->InsertColumn(0, deviceName, wxLIST_FORMAT_LEFT, FromDIP(150));
    m_documentList->InsertColumn(1, wxString(LoadStringResource(str::AssignedTo)), wxLIST_FORMAT_LEFT, FromDIP(150));
    m_configuredList->InsertColumn(0, deviceName, wxLIST_FORMAT_LEFT, FromDIP(150));
    documentBox->Add(m_documentList, 1, wxEXPAND | wxALL, FromDIP(4));
    configuredBox->Add(m_configuredList, 1, wxEXPAND | wxALL, FromDIP(4));

    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    lists->Add(documentBox, 2, wxEXPAND | wxRIGHT, FromDIP(8));
    lists->Add(configuredBox, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, FromDIP(6));
    buttons->Add(cancel);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(intro, 0, wxALL, FromDIP(10));
    top->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));
    top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizerAndFit(top);
    // Takes the OK button, so it has to follow the creation of the buttons.
    UseDialogKeys(*this, *ok);

    FillLists();

    // A failed save keeps the dialog open. EndModal is valid only in a modal run; shown otherwise,
    // the dialog just records the return code.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (!Confirm()) return;
        if (IsModal())
            EndModal(wxID_OK);
        else
            SetReturnCode(wxID_OK);
    });
    // A drag starts from a pressed document row once the pointer has moved a little; the list's
    // own drag notification does not come on every platform.
    auto startDrag = [this](long row) {
        // Refuses a second drag, a press outside the rows and a press on a group header, whose
        // entry is empty. Past this check the row's entry can be dereferenced.
        if (m_dragging || row < 0 || static_cast<size_t>(row) >= m_documentRows.size() || !m_documentRows[static_cast<size_t>(row)])
            return;
        BeginDrag(*m_documentRows[static_cast<size_t>(row)]);
        // With the mouse captured, motion and release reach the dialog even when the pointer is
        // over one of the lists, which are separate windows.
        if (!HasCapture()) CaptureMouse();
    };
    BindListRowDragStart(*m_documentList, startDrag);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        event.Skip();
        if (m_dragging) DragOver(ConfiguredItemUnderPointer());
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        if (!m_dragging) return;
        if (HasCapture()) ReleaseMouse();
        // The target is worked out again at the point of release, so the drop does not depend on
        // the last motion event.
        DragOver(ConfiguredItemUnderPointer());
        EndDrag();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        // Clearing the target first makes EndDrag finish without a drop: losing the capture
        // cancels the drag.
        m_dropTarget.reset();
        EndDrag();
    });
}

void CDeviceAssignmentsDlg::FillLists()
{
    // Both row tables are rebuilt along with their lists; the cells come last because they are
    // reached through the document rows.
    m_documentRows = FillGrouped(*m_documentList, m_model.DocumentItems());
    m_configuredRows = FillGrouped(*m_configuredList, m_model.ConfiguredItems());
    RefreshAssignedCells();
}

void CDeviceAssignmentsDlg::RefreshAssignedCells()
{
    const auto& items = m_model.DocumentItems();
    for (size_t row = 0; row < m_documentRows.size(); ++row) {
        if (!m_documentRows[row]) continue;
        const DeviceAssignmentsModel::Item& item = items[*m_documentRows[row]];
        m_documentList->SetItem(static_cast<long>(row), 1, wxString(item.assignedTo));
        // The colour is set in both cases, so a row that was red returns to the list's normal
        // colour once it is assigned.
        m_documentList->SetItemTextColour(static_cast<long>(row), DeviceAssignmentsModel::IsNotAssigned(item)
                                                                       ? wxColour(255, 0, 0)
                                                                       : m_documentList->GetForegroundColour());
    }
}

long CDeviceAssignmentsDlg::DocumentRow(size_t item) const { return RowOf(m_documentRows, item); }

long CDeviceAssignmentsDlg::ConfiguredRow(size_t item) const { return RowOf(m_configuredRows, item); }

std::optional<size_t> CDeviceAssignmentsDlg::ConfiguredItemUnderPointer() const
{
    // Uses the screen position of the pointer, because the captured mouse events carry coordinates
    // relative to the dialog, not to this list.
    const long row = ListRowAtScreenPoint(*m_configuredList, wxGetMousePosition());
    if (row < 0 || static_cast<size_t>(row) >= m_configuredRows.size()) return std::nullopt;
    // Empty over a group header, which callers treat the same as no row at all.
    return m_configuredRows[static_cast<size_t>(row)];
}

void CDeviceAssignmentsDlg::BeginDrag(size_t documentItem)
{
    // An index out of range starts nothing: the dragging flag stays off, and DragOver and EndDrag
    // then do nothing.
    if (documentItem >= m_model.DocumentItems().size()) return;
    m_dragItem = documentItem;
    // A target left from before must not count if the button is released before the first
    // DragOver.
    m_dropTarget.reset();
    m_dragging = true;
    SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
}

void CDeviceAssignmentsDlg::DragOver(std::optional<size_t> configuredItem)
{
    if (!m_dragging) return;
    // Anything that cannot take the item clears the target, so leaving a valid row also withdraws
    // it. The dragged item can be dereferenced because BeginDrag sets it before the flag tested
    // above.
    m_dropTarget = configuredItem && m_model.CanDrop(*m_dragItem, *configuredItem) ? configuredItem : std::nullopt;
    SetCursor(wxCursor(m_dropTarget ? wxCURSOR_ARROW : wxCURSOR_NO_ENTRY));
}

void CDeviceAssignmentsDlg::EndDrag()
{
    if (!m_dragging) return;
    m_dragging = false;
    SetCursor(wxNullCursor);
    // Only the assignment column is rewritten after an accepted drop; the rows and their table
    // stay as they are.
    if (m_dropTarget && m_model.Drop(*m_dragItem, *m_dropTarget)) RefreshAssignedCells();
    m_dragItem.reset();
    m_dropTarget.reset();
}

bool CDeviceAssignmentsDlg::Confirm()
{
    // Exceptions are turned into a message here, and false tells the OK handler to leave the
    // dialog open.
    try {
        m_model.WriteTo(m_map);
        m_map.Save(m_documentId);
        return true;
    } catch (const std::exception& e) {
        // The user's assignments stay in the dialog: another try, or Cancel, is theirs.
        m_prompts.ShowMessage(this, Utf8ToWide(e.what()), LoadStringResource(str::ProductName), MessageIcon::Error);
        return false;
    }
}

void RunDeviceAssignments(wxWindow* parent, IShellPrompts& prompts, const std::vector<std::wstring>& projectorNames,
                          const std::vector<std::unique_ptr<CTtlDeviceConfiguration>>& ttlDevices,
                          const std::vector<CDmxDeviceConfiguration>& dmxDevices, const std::wstring& documentId)
{
    try {
        // The map is local to this call, so assignments outlast it only through the save in
        // Confirm; cancelling discards them. It is declared before the dialog that uses it and so
        // is destroyed after it.
        CShowMap map;
        map.Load(documentId);
        std::vector<CTtlDeviceConfiguration> ttl;
        // The dialog takes the devices by value, so they are copied out of their owning pointers;
        // null entries are dropped.
        for (const auto& device : ttlDevices)
            if (device) ttl.push_back(*device);
        CDeviceAssignmentsDlg dialog(parent, prompts, map, documentId, projectorNames, ttl, dmxDevices);
        prompts.RunModal(dialog);
    } catch (const std::exception& e) {
        // Also covers a failed load, in which case the dialog never opens.
        prompts.ShowMessage(parent, Utf8ToWide(e.what()), LoadStringResource(str::ProductName), MessageIcon::Error);
    }
}

ShowDevicesDialog DeviceAssignmentsDialog(wxWindow* parent, IShellPrompts& prompts)
{
    // The returned function keeps the parent pointer and a reference to the prompts, so both must
    // outlive it. Here the map belongs to the caller, and exceptions from building the dialog pass
    // through to that caller, unlike in RunDeviceAssignments.
    return [parent, &prompts](CShowMap& map, const std::wstring& documentId, const std::vector<std::wstring>& projectorNames,
                              const std::vector<CTtlDeviceConfiguration>& ttlDevices,
                              const std::vector<CDmxDeviceConfiguration>& dmxDevices) {
        CDeviceAssignmentsDlg dialog(parent, prompts, map, documentId, projectorNames, ttlDevices, dmxDevices);
        prompts.RunModal(dialog);
    };
}
