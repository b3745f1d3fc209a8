/*
 * Places a vertical toolbar, the timeline and the preview side by side, left to right, and links
 * them. Size events drive the layout. Tool clicks go through the timeline to its controller, and
 * update events ask that controller which tools to enable or check, so no zoom or audio state is
 * kept here.
 */
#include "timeline/ui/TimelineContainer.h"

#include <wx/artprov.h>

#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "timeline/TimeScale.h"
#include "timeline/ui/Timeline.h"
#include "ui/DxViewer.h"
#include "ui/PaneAdapters.h"

CTimelineContainer::CTimelineContainer(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN)
{
    // The children are created with this window as parent, so wxWidgets destroys them with it and
    // no delete is needed.
    m_toolbar = new CDialogToolbar(this, timelinecmd::ToolbarId);
    m_toolbar->SetWindowStyleFlag(m_toolbar->GetWindowStyleFlag() | wxAUI_TB_VERTICAL);
    m_toolbar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
    const std::pair<int, wxArtID> tools[] = {{timelinecmd::ZoomIn, wxART_PLUS},
                                             {timelinecmd::ZoomOut, wxART_MINUS},
                                             {timelinecmd::AudioLayer, wxART_TIP}};
    for (const auto& [command, art] : tools) {
        m_toolbar->AddTool(cmd::WxId(command), wxString(CommandToolTip(command)),
                           wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16)), wxString(CommandToolTip(command)),
                           command == timelinecmd::AudioLayer ? wxITEM_CHECK : wxITEM_NORMAL);
        m_toolbar->SetToolLongHelp(cmd::WxId(command), wxString(CommandPrompt(command)));
    }
    // Must follow the AddTool calls, since Realize computes the toolbar's layout from the tools it
    // holds.
    m_toolbar->Realize();
    // The size is only provisional; ArrangeChildren replaces it.
    m_preview = new CDxViewer(this, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    m_timeline = new CTimeline(this, prompts);
    // Bound after the children exist, because the handlers use their pointers unchecked.
    Bind(wxEVT_SIZE, &CTimelineContainer::OnSize, this);
    // Binds the whole id range, so ZoomOut's id must lie between these two to reach OnTool.
    Bind(wxEVT_TOOL, &CTimelineContainer::OnTool, this, cmd::WxId(timelinecmd::ZoomIn), cmd::WxId(timelinecmd::AudioLayer));
    Bind(wxEVT_UPDATE_UI, &CTimelineContainer::OnUpdateTool, this, cmd::WxId(timelinecmd::ZoomIn),
         cmd::WxId(timelinecmd::AudioLayer));
    m_timeline->SetPreviewControl(m_preview);
}

void CTimelineContainer::ArrangeChildren()
{
    const wxSize client = GetClientSize();
    // With an empty client area the children keep their last layout.
    if (client.x <= 0 || client.y <= 0) return;
    const int toolbarWidth = m_toolbar->GetBestSize().x;
    m_toolbar->SetSize(0, 0, toolbarWidth, client.y);
    // b is the edge shared by timeline and preview. With a client width of 800, a toolbar of 30
    // and b at 600, the timeline gets 570 pixels and the preview 200. The max calls keep widths
    // from going negative.
    const int b = timescale::PreviewLeft(client.x, client.y, toolbarWidth);
    m_preview->SetSize(b, 0, std::max(client.x - b, 0), client.y);
    m_timeline->SetSize(toolbarWidth, 0, std::max(b - toolbarWidth, 0), client.y);
}

void CTimelineContainer::OnSize(wxSizeEvent& event)
{
    ArrangeChildren();
    // Lets other size handling still run.
    event.Skip();
}

void CTimelineContainer::OnZoomIn() { m_timeline->Controller().ZoomIn(); }

void CTimelineContainer::OnZoomOut() { m_timeline->Controller().ZoomOut(); }

void CTimelineContainer::OnAudioLayer() { m_timeline->Controller().ToggleAudioLayer(); }

bool CTimelineContainer::CommandEnabled(int command) const
{
    const auto& c = m_timeline->Controller();
    switch (command) {
    case timelinecmd::ZoomIn: return !c.Zoom().zoomInDisabled;
    case timelinecmd::ZoomOut: return !c.Zoom().zoomOutDisabled;
    case timelinecmd::AudioLayer: return c.HasAudio();
    default: return false;
    }
}

bool CTimelineContainer::CommandChecked(int command) const
{
    return command == timelinecmd::AudioLayer && m_timeline->Controller().AudioLayerShown();
}

void CTimelineContainer::OnTool(wxCommandEvent& event)
{
    const int command = event.GetId();
    if (command == cmd::WxId(timelinecmd::ZoomIn)) OnZoomIn();
    else if (command == cmd::WxId(timelinecmd::ZoomOut)) OnZoomOut();
    else if (command == cmd::WxId(timelinecmd::AudioLayer)) OnAudioLayer();
}

void CTimelineContainer::OnUpdateTool(wxUpdateUIEvent& event)
{
    event.Enable(CommandEnabled(event.GetId()));
    // Only the audio tool was added as a check item.
    if (event.GetId() == cmd::WxId(timelinecmd::AudioLayer)) event.Check(CommandChecked(event.GetId()));
}
