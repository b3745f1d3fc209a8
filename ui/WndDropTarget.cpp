#include "ui/WndDropTarget.h"

#include <wx/window.h>

#include "ui/rules/DropTokenRegistry.h"

wxDEFINE_EVENT(EVT_ILDA_BUTTON_DROPPED, wxCommandEvent);

namespace {

constexpr size_t kMaxTokenBytes = 64;

}  // namespace

const wxDataFormat& IldaButtonDataFormat()
{
    static const wxDataFormat format("application/x-korvantel-ilda-button");
    return format;
}

wxCustomDataObject* MakeIldaButtonData(IIldaFileHolder* control)
{
    const std::string token = DropTokens().Register(control);
    auto* data = new wxCustomDataObject(IldaButtonDataFormat());
    data->SetData(token.size(), token.data());
    return data;
}

CWndDropTarget::CWndDropTarget(wxWindow* target)
    : m_target(target), m_data(new wxCustomDataObject(IldaButtonDataFormat()))
{
    SetDataObject(m_data);
}

wxDragResult CWndDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def) { return OnDragOver(x, y, def); }

wxDragResult CWndDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult)
{
    return GetMatchingPair() != wxDF_INVALID ? wxDragLink : wxDragNone;
}

wxDragResult CWndDropTarget::OnData(wxCoord, wxCoord, wxDragResult)
{
    if (!GetData()) return wxDragNone;
    const size_t size = std::min(m_data->GetSize(), kMaxTokenBytes);
    const std::string token(static_cast<const char*>(m_data->GetData()), size);
    return DropToken(token) ? wxDragLink : wxDragNone;
}

bool CWndDropTarget::DropToken(const std::string& token)
{
    auto* target = dynamic_cast<IIldaFileHolder*>(m_target);
    if (!target) return false;
    auto* source = static_cast<IIldaFileHolder*>(DropTokens().Find(token));
    if (!source) return false;
    target->SetIldaFile(source->IldaFilePath());
    if (wxWindow* parent = m_target->GetParent()) {
        wxCommandEvent event(EVT_ILDA_BUTTON_DROPPED, m_target->GetId());
        event.SetEventObject(m_target);
        parent->GetEventHandler()->ProcessEvent(event);
    }
    return true;
}
