/*
 * Passes a drag between preview buttons as a short token instead of a pointer. The source wraps
 * the token with MakeDragData; over a target, OnDragOver answers from the format alone. On the
 * drop, OnData fetches the token and DropToken trades it, through the current-drag slot, for the
 * file that the target takes.
 */
#include "ui/WndDropTarget.h"

#include <wx/window.h>

#include <algorithm>
#include <map>

#include "ui/rules/CurrentDrag.h"

wxDEFINE_EVENT(EVT_ILDA_BUTTON_DROPPED, wxCommandEvent);

namespace {

constexpr size_t kMaxTokenBytes = 64;

}  // namespace

const wxDataFormat& DragFormat(DragKind kind)
{
    // Each format is made at its first use. Map nodes stay put when others are added, so a
    // returned reference remains valid.
    static std::map<DragKind, wxDataFormat> formats;
    auto it = formats.find(kind);
    if (it == formats.end()) it = formats.emplace(kind, wxDataFormat(DragFormatName(kind))).first;
    return it->second;
}

const wxDataFormat& IldaButtonDataFormat() { return DragFormat(DragKind::IldaControl); }

wxCustomDataObject* MakeDragData(DragKind kind, const std::string& token)
{
    auto* data = new wxCustomDataObject(DragFormat(kind));
    data->SetData(token.size(), token.data());
    return data;
}

std::string DragToken(const wxCustomDataObject& data)
{
    if (!data.GetData()) return {};
    // The bytes carry no terminator, so the length comes from the data object; of 70 bytes the
    // first 64 are read.
    const size_t size = std::min(data.GetSize(), kMaxTokenBytes);
    return std::string(static_cast<const char*>(data.GetData()), size);
}

CWndDropTarget::CWndDropTarget(wxWindow* target)
    : m_target(target), m_data(new wxCustomDataObject(IldaButtonDataFormat()))
{
    // The base class owns the data object from here on; m_data only borrows it.
    SetDataObject(m_data);
}

wxDragResult CWndDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def) { return OnDragOver(x, y, def); }

// A copy, not a link: wx drag sources never offer a link, and GTK refuses a drop answered so.
wxDragResult CWndDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult)
{
    return GetMatchingPair() != wxDF_INVALID ? wxDragCopy : wxDragNone;
}

wxDragResult CWndDropTarget::OnData(wxCoord, wxCoord, wxDragResult)
{
    // This fills m_data from the drag, so it must come before the token is read.
    if (!GetData()) return wxDragNone;
    return DropToken(DragToken(*m_data)) ? wxDragCopy : wxDragNone;
}

bool CWndDropTarget::DropToken(const std::string& token)
{
    auto* target = dynamic_cast<IIldaFileHolder*>(m_target);
    if (!target) return false;
    const auto data = CurrentDrag().Find(token);
    if (!data || data->kind != DragKind::IldaControl || !data->ildaFile) return false;
    target->SetIldaFile(data->ildaFile);
    if (wxWindow* parent = m_target->GetParent()) {
        wxCommandEvent event(EVT_ILDA_BUTTON_DROPPED, m_target->GetId());
        event.SetEventObject(m_target);
        // Handlers run before this returns, and already find the new file in the target.
        parent->GetEventHandler()->ProcessEvent(event);
    }
    return true;
}
