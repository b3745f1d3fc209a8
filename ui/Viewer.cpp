/*
 * Plays sequences of laser frames in a preview with a slider, a toolbar and a choice of projector.
 * The model holds the frames and the position; timer ticks, slider moves and toolbar commands
 * change it, and each change then shows the current frame and announces it to listeners. Frames
 * queued by other threads wait under m_pendingMutex until AppendQueuedFrames() moves them into the
 * model on the UI thread. m_hasFrames mirrors the model's state so that SetFrame() can test it
 * without touching the model. The panes at the end keep a viewer or a hosted video window at their
 * own size.
 */
#include "ui/Viewer.h"

#include <wx/artprov.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "core/AppConfiguration.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/Menus.h"

wxDEFINE_EVENT(EVT_VIEWER_PROJECTOR_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_VIEWER_FRAME_SHOWN, wxCommandEvent);

namespace {

constexpr int kToolbarId = 0xE800;  // the class library's first toolbar id

wxBitmap ToolBitmap(int command)
{
    switch (command) {
    case viewer::Rewind: return wxArtProvider::GetBitmap(wxART_GOTO_FIRST, wxART_TOOLBAR, wxSize(16, 16));
    case viewer::Back: return wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR, wxSize(16, 16));
    case viewer::Pause: return CommandBitmap(cmd::Pause);
    case viewer::Play: return CommandBitmap(cmd::Play);
    default: return wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR, wxSize(16, 16));
    }
}

}  // namespace

CViewer::CViewer(wxWindow* parent, wxWindowID id, long style)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, style, "Viewer"), m_timer(this, viewer::Timer)
{
    m_dxViewer = new CDxViewer(this, wxID_ANY);
    // Positions count from 1. The range of 1 to 2 only stands in until SetFrames() or
    // AppendQueuedFrames() sets it from the frame count.
    m_slider = new wxSlider(this, viewer::Slider, 1, 1, 2);
    m_slider->Hide();
    m_toolbar = new CDialogToolbar(this, cmd::WxId(kToolbarId));
    m_toolbar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
    for (int command : {viewer::Rewind, viewer::Back, viewer::Pause, viewer::Play, viewer::Forward}) {
        m_toolbar->AddTool(cmd::WxId(command), wxString(CommandToolTip(command)), ToolBitmap(command),
                           wxString(CommandToolTip(command)));
        m_toolbar->SetToolLongHelp(cmd::WxId(command), wxString(CommandPrompt(command)));
    }
    m_toolbar->Realize();
    m_toolbar->Hide();
    m_combo = new wxChoice(this, cmd::WxId(viewer::ProjectorCombo));
    m_combo->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));

    Bind(wxEVT_SIZE, &CViewer::OnSize, this);
    Bind(wxEVT_TIMER, &CViewer::OnTimer, this, viewer::Timer);
    // This and the next binding cover every id from Rewind to Forward, so the commands in between
    // work only while their ids lie between those two.
    Bind(wxEVT_TOOL, &CViewer::OnToolCommand, this, cmd::WxId(viewer::Rewind), cmd::WxId(viewer::Forward));
    Bind(wxEVT_UPDATE_UI, &CViewer::OnUpdateTool, this, cmd::WxId(viewer::Rewind), cmd::WxId(viewer::Forward));
    m_slider->Bind(wxEVT_SLIDER, &CViewer::OnSlider, this);
    m_combo->Bind(wxEVT_CHOICE, &CViewer::OnProjectorSelChange, this);
    RecalcLayout();
}

CViewer::~CViewer() { m_timer.Stop(); }

void CViewer::SetFrames(std::vector<LaserFrame> frames)
{
    {
        // Frames still queued belong to the old sequence and must not be appended to the new one.
        // An AppendQueuedFrames() call already posted for them finds the queue empty and returns.
        std::lock_guard lock(m_pendingMutex);
        m_pendingFrames.clear();
    }
    StopTimer();
    m_model.SetFrames(std::move(frames));
    m_hasFrames = m_model.HasFrames();
    if (m_model.HasFrames()) {
        m_slider->SetRange(1, m_model.FrameCount());
        m_slider->SetValue(1);
        ShowCurrent(false);
    } else {
        m_dxViewer->SetFrame({}, false);
    }
    // Has to follow the change of the model, because whether the slider and toolbar are shown
    // depends on its having frames.
    RecalcLayout();
    if (m_model.HasFrames()) StartTimer();
}

void CViewer::SetFrame(std::span<const LaserPoint> points)
{
    // Only a viewer that holds a sequence has anything to drop, and it is only given single
    // frames on the UI thread.
    if (m_hasFrames.load() && wxThread::IsMain()) SetFrames({});
    m_dxViewer->SetFrame(points, false);
}

// May be called from any thread: the frames are stored under the lock, and CallAfter() posts the
// rest of the work to the UI thread.
void CViewer::QueueFrames(std::vector<LaserFrame> frames)
{
    {
        std::lock_guard lock(m_pendingMutex);
        for (LaserFrame& f : frames) m_pendingFrames.push_back(std::move(f));
    }
    CallAfter(&CViewer::AppendQueuedFrames);
}

void CViewer::AppendQueuedFrames()
{
    std::vector<LaserFrame> batch;
    {
        std::lock_guard lock(m_pendingMutex);
        // Swapping empties the queue at once, so a queuing thread never waits for the model. One
        // run takes everything: after two calls that queued 3 and 2 frames, the first run appends
        // 5 and the second finds nothing.
        batch.swap(m_pendingFrames);
    }
    if (batch.empty()) return;
    m_model.AppendFrames(std::move(batch));
    m_hasFrames = m_model.HasFrames();
    m_slider->SetRange(1, std::max(m_model.FrameCount(), 1));
    m_slider->SetValue(m_model.SliderPosition());
}

// Refills the choice from the configuration and keeps the earlier projector if its name is still
// there, else takes the first. With A, B and C configured and B chosen before, index 1 is selected
// again. Without projectors the remembered name stays. No change event is sent.
int32_t CViewer::LoadProjectorNames()
{
    m_combo->Clear();
    const auto snapshot = CAppConfiguration::Instance();
    const CAppConfiguration& configuration = *snapshot;
    for (const CProjectorConfiguration& projector : configuration.ProjectorConfigs)
        m_combo->Append(wxString(projector.Name));
    const auto count = static_cast<int32_t>(configuration.ProjectorConfigs.size());
    if (count > 0) {
        int chosen = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (configuration.ProjectorConfigs[static_cast<size_t>(i)].Name == m_projectorName) {
                chosen = i;
                break;
            }
        }
        m_combo->SetSelection(chosen);
        m_projectorName = configuration.ProjectorConfigs[static_cast<size_t>(chosen)].Name;
    }
    return count;
}

void CViewer::SetProjectorNames(const std::vector<std::wstring>& names)
{
    m_combo->Clear();
    for (const std::wstring& name : names) m_combo->Append(wxString(name));
    if (!names.empty()) {
        m_combo->SetSelection(0);
        m_projectorName = names.front();
    }
    // Selecting from code raises no wxEVT_CHOICE, so listeners are told here. That includes an
    // empty list, reported as index -1 with the name remembered from before.
    SendProjectorChanged();
}

void CViewer::SendProjectorChanged()
{
    wxCommandEvent event(EVT_VIEWER_PROJECTOR_CHANGED, GetId());
    event.SetEventObject(this);
    event.SetInt(m_combo->GetSelection() == wxNOT_FOUND ? -1 : m_combo->GetSelection());
    event.SetString(wxString(m_projectorName));
    HandleWindowEvent(event);
}

void CViewer::OnProjectorSelChange(wxCommandEvent&)
{
    const int selection = m_combo->GetSelection();
    if (selection != wxNOT_FOUND) m_projectorName = m_combo->GetString(static_cast<unsigned>(selection)).ToStdWstring();
    SendProjectorChanged();
}

void CViewer::RecalcLayout()
{
    const wxSize client = GetClientSize();
    const int comboHeight = m_combo->GetBestSize().y;
    const int toolbarHeight = m_toolbar->GetBestSize().y;
    const ViewerLayout l = ComputeViewerLayout(client.x, client.y, comboHeight, toolbarHeight, m_model.HasFrames());
    auto place = [](wxWindow* w, const ViewerRect& r) { w->SetSize(r.x, r.y, r.width, r.height); };
    place(m_dxViewer, l.preview);
    place(m_combo, l.combo);
    // Hidden bars keep their old place, as their rectangles are used only when they are shown.
    if (l.barsShown) {
        place(m_toolbar, l.toolbar);
        place(m_slider, l.slider);
    }
    m_toolbar->Show(l.barsShown);
    m_slider->Show(l.barsShown);
}

void CViewer::OnSize(wxSizeEvent& event)
{
    event.Skip();
    RecalcLayout();
}

void CViewer::ShowCurrent(bool updateNow)
{
    const LaserFrame* frame = m_model.Current();
    if (!frame) return;
    m_dxViewer->SetFrame(frame->points, updateNow);
}

void CViewer::StartTimer()
{
    // While playing, the ticks move the slider, so the user may not; StopTimer() gives it back.
    m_slider->Disable();
    m_model.Play();
    if (m_model.Playing()) m_timer.Start(viewer::TickMs);
}

void CViewer::StopTimer()
{
    if (m_timer.IsRunning()) m_timer.Stop();
    m_slider->Enable();
    m_model.Pause();
}

void CViewer::OnTimer(wxTimerEvent&)
{
    // False means that the shown frame stays, so nothing is redrawn or announced.
    if (!m_model.Tick()) return;
    m_slider->SetValue(m_model.SliderPosition());
    ShowCurrent(false);
    AnnounceShownFrame();
}

void CViewer::OnSliderScroll()
{
    if (!m_model.SliderMoved(m_slider->GetValue())) return;
    ShowCurrent(true);
    AnnounceShownFrame();
}

void CViewer::OnSlider(wxCommandEvent&) { OnSliderScroll(); }

// Listeners run before this returns. The event carries a pointer to the model's own frame, which
// they must not change or keep, since a later SetFrames() replaces the frames.
void CViewer::AnnounceShownFrame()
{
    wxCommandEvent shown(EVT_VIEWER_FRAME_SHOWN, GetId());
    shown.SetEventObject(this);
    shown.SetClientData(const_cast<LaserFrame*>(m_model.Current()));
    HandleWindowEvent(shown);
}

bool CViewer::CommandEnabled(int commandId) const
{
    switch (commandId) {
    case viewer::Rewind: return m_model.CanRewind();
    case viewer::Back: return m_model.CanBack();
    case viewer::Pause: return m_model.CanPause();
    case viewer::Play: return m_model.CanPlay();
    case viewer::Forward: return m_model.CanForward();
    default: return false;
    }
}

void CViewer::Command(int commandId)
{
    // Checked again because button states are refreshed only now and then, and a command can
    // arrive between two updates.
    if (!CommandEnabled(commandId)) return;
    bool moved = false;
    switch (commandId) {
    case viewer::Rewind: moved = m_model.Rewind(); break;
    case viewer::Back: moved = m_model.Back(); break;
    case viewer::Forward: moved = m_model.Forward(); break;
    // Pause and Play leave the position alone, so they skip the slider update and the announcement
    // below.
    case viewer::Pause: StopTimer(); return;
    case viewer::Play: StartTimer(); return;
    default: return;
    }
    if (!moved) return;
    m_slider->SetValue(m_model.SliderPosition());
    ShowCurrent(false);
    AnnounceShownFrame();
}

// The toolbar's ids are the commands moved below 0x7FFF (cmd::WxId).
void CViewer::OnToolCommand(wxCommandEvent& event) { Command(event.GetId() + cmd::kWxIdOffset); }

// Answers the question CDialogToolbar::UpdateButtons() puts to the toolbar's parent for each
// button. Adding the offset turns the toolbar id back into the command id.
void CViewer::OnUpdateTool(wxUpdateUIEvent& event)
{
    event.Enable(CommandEnabled(event.GetId() + cmd::kWxIdOffset));
}

CViewerPane::CViewerPane(wxWindow* parent, wxWindowID id) : CNoContextMenuDockablePane(parent, id)
{
    m_viewer = new CViewer(this, wxID_ANY);
    // The pane has no sizer, so without this handler the viewer would not follow its size.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        m_viewer->SetSize(GetClientSize());
        event.Skip();
    });
    m_viewer->LoadProjectorNames();
}

CVideoPane::CVideoPane(wxWindow* parent, wxWindowID id) : CNoContextMenuDockablePane(parent, id)
{
    // Tells wx that the paint handler covers the whole area, so the background is not erased
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SIZE, &CVideoPane::OnSize, this);
    Bind(wxEVT_PAINT, &CVideoPane::OnPaint, this);
}

// The pane only keeps the pointer and neither reparents nor owns the window. Pass null before the
// window is destroyed; the pane then paints itself black again.
void CVideoPane::SetHostedWindow(wxWindow* window)
{
    m_hostedWindow = window;
    if (m_hostedWindow) m_hostedWindow->SetSize(GetClientSize());
    Refresh();
}

void CVideoPane::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (m_hostedWindow) m_hostedWindow->SetSize(GetClientSize());
}

void CVideoPane::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create its wxPaintDC even when it draws nothing, as happens here
    // while a hosted window covers the pane.
    wxPaintDC dc(this);
    if (m_hostedWindow) return;
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(GetClientRect());
}
