/*
 * Runs the timeline window: it keeps one panel per shown layer, turns mouse, key, menu and drag
 * input into panel calls or project edits, and tells the window when to repaint. Pixels become
 * time through timescale with the shared scroll and zoom, and cue times are then snapped to the
 * frame grid. Edits run as undo actions, mostly through ApplyAndPush, while LayerInserted and
 * LayerRemoved bring the panels into line with the project's layers. Panels are owned by m_panels;
 * the current panel, the last preview source and the menu items are plain pointers, so removal
 * must clear them or IsLive must check them.
 */
#include "timeline/TimelineController.h"

#include <algorithm>
#include <cmath>

#include "core/AppConfiguration.h"
#include "core/FormatTime.h"
#include "core/IldaFile.h"
#include "model/CurrentProject.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "timeline/TimelineActions.h"
#include "timeline/TimelinePanel.h"

using timescale::kAudioLayerHeight;
using timescale::kRulerHeight;

namespace {

// ILDA frame numbers are 16-bit: an export stops there.
constexpr int64_t kMaxExportFrames = 65535;

}  // namespace

// The zoom comes from g_timelineZoom, where ZoomIn and ZoomOut store it, so a new timeline opens
// at the last zoom used. The zoom-in flag has to be derived from it, because its default fits only
// the finest step.
TimelineController::TimelineController(ITimelineWindow& window, std::shared_ptr<IWaveformListener> waveformListener)
    : m_window(window), m_waveform(std::make_unique<AudioWaveform>(std::move(waveformListener)))
{
    m_zoom.zoom = g_timelineZoom.load();
    m_zoom.zoomInDisabled = m_zoom.zoom <= timescale::kInitialZoom;
}

TimelineController::~TimelineController()
{
    // The waveform worker goes first: it must not report into a timeline being destroyed.
    m_waveform.reset();
    // The back pointer is cleared only while it still names this timeline; another one may have
    // taken over the project since.
    if (m_project && m_project->timeline == this) m_project->timeline = nullptr;
    m_current = nullptr;
    m_panels.clear();
}

void TimelineController::SetClientSize(int width, int height, int scrollBarWidth)
{
    // Negative sizes count as 0. UpdateLayout computes no new layout while the width or height is
    // 0.
    m_clientWidth = std::max(width, 0);
    m_clientHeight = std::max(height, 0);
    m_scrollBarWidth = std::max(scrollBarWidth, 0);
    UpdateLayout();
}

// ---- binding -------------------------------------------------------------------------------

void TimelineController::SetProject(CProject* project)
{
    m_project = project;
    // m_current points into m_panels, so it is reset before the panels go. The height total
    // restarts at 0 because AttachPanel adds each new panel to it. A null project stops after this
    // and leaves an empty timeline.
    m_current = nullptr;
    m_panels.clear();
    m_totalPanelHeight = 0;
    if (!project) return;
    project->timeline = this;
    m_hPosition = 0;
    m_scroll = 0;
    m_window.Repaint(false);
    if (!project->audioFile.empty()) {
        // Shown as the configuration says; without a configuration this throws.
        m_audioShown = CAppConfiguration::Instance()->ShowAudioPanel;
        m_audioHeight = kAudioLayerHeight;
        // The waveform counts in units of 10 ms, so the duration is divided by 10 here and the
        // scroll is multiplied by 0.1 for SetOffset.
        m_waveform->Start(PathFromWide(project->folder) / PathFromWide(project->audioFile), project->duration / 10);
        if (m_audioShown) {
            m_waveform->SetOffset(static_cast<int32_t>(std::trunc(m_scroll * 0.1)));
            m_waveform->InvalidateView();
        }
        UpdateLayout();
    }
    // These layers already belong to the project, so their panels are made without an undo action.
    for (const auto& layer : project->layers) AddLayer(layer, false);
    m_playStart = 0;
    m_playEnd = project->duration;
    const auto names = project->GetProjectorNames();
    // The first projector is previewed by default. With no projector the name stays empty and the
    // ruler menu leaves out the ILDA export.
    m_previewProjector = names.empty() ? std::wstring() : names.front();
}

// Compares addresses without reading through the pointer, so it can be asked about a panel that
// may already be gone.
bool TimelineController::IsLive(const CTimelinePanel* panel) const
{
    return panel && std::any_of(m_panels.begin(), m_panels.end(), [&](const auto& p) { return p.get() == panel; });
}

// Callers that may outlast a panel keep its id instead of a pointer and get null once the panel is
// removed.
CTimelinePanel* TimelineController::PanelById(uint64_t id) const
{
    for (const auto& p : m_panels)
        if (p->Id() == id) return p.get();
    return nullptr;
}

void TimelineController::AttachPanel(const std::shared_ptr<CTimelinePanel>& panel)
{
    // ScrollTo reaches only panels already in the list, so a new one must be given the current
    // scroll here. The callers run UpdateLayout afterwards, since the height total has changed.
    panel->SetScroll(m_scroll);
    panel->DropStrip();
    m_totalPanelHeight += panel->Height();
}

void TimelineController::AddLayer(const std::shared_ptr<CLayer>& layer, bool recordUndo)
{
    auto panel = MakeTimelinePanel(*this, layer);
    // If no panel is made for the layer, neither the row nor the undo action is added.
    if (!panel) return;
    m_panels.push_back(panel);
    AttachPanel(panel);
    UpdateLayout();
    // The layer is already in the project, so the action is recorded without a call to Do, unlike
    // in ApplyAndPush.
    if (recordUndo && m_project) m_project->PushAction(std::make_unique<CAddLayerAction>(layer, this));
}

void TimelineController::InsertLayerAt(size_t index, const std::shared_ptr<CLayer>& layer)
{
    auto panel = MakeTimelinePanel(*this, layer);
    if (!panel) return;
    // An index past the end is cut to the panel count, which appends; an iterator beyond end()
    // would be undefined behaviour.
    m_panels.insert(m_panels.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_panels.size())), panel);
    AttachPanel(panel);
    UpdateLayout();
    if (m_project) m_project->PushAction(std::make_unique<CAddLayerAction>(layer, this));
}

void TimelineController::LayerRemoved(const std::shared_ptr<CLayer>& layer)
{
    const auto it = std::find_if(m_panels.begin(), m_panels.end(), [&](const auto& p) { return p->Layer() == layer; });
    if (it == m_panels.end()) return;
    if (m_current == it->get()) m_current = nullptr;
    // The preview source is only compared by address. Left set, a later panel allocated at the
    // same address could be taken for one whose frame is already on show.
    if (m_lastPreviewSource == it->get()) m_lastPreviewSource = nullptr;
    // The height must be read before the erase, which may destroy the panel.
    m_totalPanelHeight -= (*it)->Height();
    m_panels.erase(it);
    if (m_project) m_project->modified = true;
    UpdateLayout();
    RefreshDeviceAssignments();
}

void TimelineController::LayerInserted(const std::shared_ptr<CLayer>& layer)
{
    // A null layer or one that already has a panel is ignored, so a repeated call adds no second
    // row.
    if (!layer || std::any_of(m_panels.begin(), m_panels.end(), [&](const auto& p) { return p->Layer() == layer; }))
        return;
    auto panel = MakeTimelinePanel(*this, layer);
    if (!panel) return;
    // The panel goes before the first one with a higher flatIndex, or at the end. With 0, 1 and 3
    // present, a layer at 2 lands before 3. This relies on m_panels being in flatIndex order.
    const auto at = std::find_if(m_panels.begin(), m_panels.end(),
                                 [&](const auto& p) { return p->Layer()->flatIndex > layer->flatIndex; });
    m_panels.insert(at, panel);
    AttachPanel(panel);
    if (m_project) m_project->modified = true;
    UpdateLayout();
    RefreshDeviceAssignments();
}

void TimelineController::DeleteLayer(CTimelinePanel* panel)
{
    if (!m_project || !IsLive(panel)) return;
    // The selection is cleared first, so the configuration pane is not left on an element of the
    // layer being deleted.
    SelectElement(0, nullptr, false, nullptr);
    // The local copy of the layer pointer means nothing below has to read the panel, which can
    // disappear while the action runs.
    const auto layer = panel->Layer();
    ApplyAndPush(std::make_unique<CDeleteLayerAction>(layer, this));
}

void TimelineController::ConfirmDeleteLayer(CTimelinePanel* panel)
{
    // DeleteLayer checks the panel again after the answer, as it may have gone while the question
    // was open.
    if (m_window.AskQuestion(LoadStringResource(10411), LoadStringResource(10432))) DeleteLayer(panel);
}

void TimelineController::OnAddLayer(CTimelinePanel* panel, int kind)
{
    if (!m_project) return;
    std::shared_ptr<CLayer> layer;
    switch (kind) {
    case 1: {
        const auto& animations = m_project->layersByType[LayerType::Animation];
        // A new animation layer takes the instance name of the project's first animation layer, or
        // an empty name when there is none.
        layer = m_project->AddLayer(LayerType::Animation, kProjectorDeviceId,
                                    animations.empty() ? std::wstring() : animations.front()->instanceName);
        AddLayer(layer, true);
        break;
    }
    case 2:
    case 3: {
        // TTL and DMX layers differ only in layer type and device list. Cancelling the choice
        // returns before the project is touched.
        const bool ttl = kind == 2;
        const auto choice = m_window.ChooseDevice(ttl, ttl ? m_project->GetTtlDeviceNames() : m_project->GetDmxDeviceNames());
        if (!choice) return;
        layer = m_project->AddLayer(ttl ? LayerType::Ttl : LayerType::Dmx, choice->id, choice->instanceName);
        AddLayer(layer, true);
        break;
    }
    case 4: {
        if (!IsLive(panel)) return;
        const auto& clicked = panel->Layer();
        // The new layer goes directly below the clicked one: clicked at 2, it becomes layer 3 and
        // its panel is inserted at index 3. The panel index and flatIndex must therefore agree.
        const int32_t at = clicked->flatIndex + 1;
        layer = m_project->InsertLayer(at, L"", clicked->instanceName);
        InsertLayerAt(static_cast<size_t>(std::max(at, 0)), layer);
        break;
    }
    default: return;
    }
    m_project->modified = true;
    RefreshDeviceAssignments();
}

void TimelineController::RefreshDeviceAssignments()
{
    if (m_owner) m_owner->RefreshDeviceAssignments();
}

// ---- selection and repainting --------------------------------------------------------------

void TimelineController::SelectElement(uint64_t panelId, CEffect* effect, bool resetRow,
                                       const std::shared_ptr<CTimedElement>& element)
{
    // An id that matches no panel leaves m_current null, which is how DeleteLayer clears the
    // selection.
    CTimelinePanel* panel = PanelById(panelId);
    if (panel != m_current) {
        m_current = panel;
        // The selected layer is drawn on another background.
        for (const auto& p : m_panels) p->DropStrip();
    }
    RedrawAll();
    if (m_configurationPane) m_configurationPane->SetElement(panelId, effect, resetRow, element);
}

// Keeps the strips already drawn; RedrawAll also drops them, for changes that alter what they
// show.
void TimelineController::RepaintAll() { m_window.Repaint(false); }

void TimelineController::RedrawAll()
{
    for (const auto& p : m_panels) p->DropStrip();
    if (m_audioShown) m_waveform->InvalidateView();
    m_window.Repaint(true);
}

void TimelineController::UpdateLayout()
{
    timescale::LayoutInput in;
    in.clientHeight = m_clientHeight;
    in.totalPanelHeight = m_totalPanelHeight;
    // The present offset is passed in, so the vertical position survives a layout change unless
    // ComputeLayout has to pull it back.
    in.verticalOffset = m_layout.verticalOffset;
    in.audioShown = m_audioShown;
    // Without a size the last layout stays. Computing one for height 0 would switch the scroll bar
    // off.
    if (m_clientWidth > 0 && m_clientHeight > 0) m_layout = timescale::ComputeLayout(in);
    RedrawAll();
}

int TimelineController::StripWidth() const
{
    return timescale::StripWidth(m_clientWidth, m_clientHeight, m_totalPanelHeight, m_audioShown, m_scrollBarWidth);
}

int TimelineController::HorizontalMaximum() const
{
    return timescale::HorizontalScrollMaximum(m_project ? m_project->duration : 0);
}

void TimelineController::SetCursorMode(int mode)
{
    // PreviewAtRulerPoint calls this on each move over the ruler, so an unchanged mode is not
    // passed on to the window.
    if (mode == m_cursorMode) return;
    m_cursorMode = mode;
    m_window.SetCursorMode(mode);
}

void TimelineController::ApplyAndPush(std::unique_ptr<CAction> action)
{
    if (!action) return;
    // Do must come before the move, which empties the pointer. Without a project the edit still
    // runs but is not recorded, and the action is destroyed on return.
    action->Do(false);
    if (m_project) m_project->PushAction(std::move(action));
}

void TimelineController::OnStripChanged(uint64_t panelId)
{
    // The panel may have been removed before its strip was ready; the id then finds nothing and
    // the report is dropped.
    if (CTimelinePanel* panel = PanelById(panelId)) {
        panel->DropStrip();
        m_window.Repaint(false);
    }
}

void TimelineController::OnWaveformReady(uint64_t waveformId)
{
    // A report with another waveform's id is ignored.
    if (waveformId != m_waveform->Id()) return;
    m_waveform->InvalidateView();
    m_window.Repaint(false);
}

// ---- time ----------------------------------------------------------------------------------

void TimelineController::ScrollTo(int32_t scroll)
{
    m_scroll = scroll;
    // A strip is drawn for its scroll: one that stays keeps its picture, so that a play position
    // that moves within the view costs a line, not every layer drawn again.
    for (const auto& p : m_panels) {
        if (p->Scroll() == scroll) continue;
        p->SetScroll(scroll);
        p->DropStrip();
    }
    // The waveform draws its view again only when the offset changes.
    if (m_audioShown) m_waveform->SetOffset(static_cast<int32_t>(std::trunc(scroll * 0.1)));
}

void TimelineController::SetPlayPosition(int32_t t)
{
    if (!m_project) return;
    const auto view = timescale::PlayPosition(t, m_scroll, m_clientWidth, m_zoom.zoom, m_project->duration);
    // m_pointerX also holds the mouse position, so PointerLabel shows the time of whichever set it
    // last.
    m_pointerX = view.pointerX;
    ScrollTo(view.scroll);
    m_window.Repaint(true);
}

void TimelineController::HorizontalScroll(timescale::ScrollCode code, int thumbPosition)
{
    // Positions are in units of 10 ms: a line of 100 moves 1 s and a page of 1000 moves 10 s.
    m_hPosition = timescale::NewScrollPosition(code, m_hPosition, timescale::kHorizontalLine, timescale::kHorizontalPage,
                                               HorizontalMaximum(), thumbPosition);
    // The maximum includes a page beyond the project's end, so for a project near the 32-bit limit
    // the product can exceed INT32_MAX. It is formed in 64 bits and capped.
    ScrollTo(static_cast<int32_t>(std::min<int64_t>(int64_t(m_hPosition) * timescale::kMsPerScrollUnit, INT32_MAX)));
    m_window.Repaint(true);
}

void TimelineController::VerticalScroll(timescale::ScrollCode code, int thumbPosition)
{
    // The last panel's bottom can come up to the end of the page but no further: 500 pixels of
    // panels with a page of 247 scroll to 253 at most.
    const int maximum = std::max(0, m_totalPanelHeight - m_layout.page);
    m_layout.verticalOffset = timescale::NewScrollPosition(code, m_layout.verticalOffset, timescale::kVerticalLine,
                                                           m_layout.page, maximum, thumbPosition);
    m_window.Repaint(false);
}

void TimelineController::ZoomIn()
{
    const int32_t before = m_zoom.zoom;
    timescale::ZoomIn(m_zoom);
    // An unchanged zoom means the command was disabled; returning here avoids rendering the
    // thumbnails of the whole project again.
    if (m_zoom.zoom == before) return;
    g_timelineZoom.store(m_zoom.zoom);
    RerenderElementStrips();
}

void TimelineController::ZoomOut()
{
    const int32_t before = m_zoom.zoom;
    // Without a project the duration is 0, so a single step out already disables the command.
    timescale::ZoomOut(m_zoom, m_project ? m_project->duration : 0);
    if (m_zoom.zoom == before) return;
    g_timelineZoom.store(m_zoom.zoom);
    RerenderElementStrips();
}

void TimelineController::ToggleAudioLayer()
{
    m_audioShown = !m_audioShown;
    if (m_audioShown) {
        // ScrollTo skips the waveform while it is hidden, so its offset may be out of date and is
        // set again when it is shown.
        m_waveform->SetOffset(static_cast<int32_t>(std::trunc(m_scroll * 0.1)));
        m_waveform->InvalidateView();
    }
    // The audio band takes height from the panels, so the scroll bar and its page may change.
    UpdateLayout();
}

void TimelineController::RerenderElementStrips()
{
    if (m_project) {
        // Each strip shows "Rendering" at once and is drawn again by the thumbnail workers.
        const auto layers = m_project->layers;
        // The loop runs over a copy of the layer list, so adding or removing a layer meanwhile
        // does not disturb it.
        for (const auto& layer : layers)
            for (const auto& [start, element] : layer->elements) {
                if (!element) continue;
                // The placeholder is drawn before the render starts; the other way round it could
                // cover a picture that is already finished.
                element->DrawPlaceholderThumbnail(true);
                element->StartThumbnailRender(true);
            }
    }
    for (const auto& p : m_panels) p->DropStrip();
    if (m_audioShown) m_waveform->InvalidateView();
    m_window.Repaint(true);
}

// ---- cues ----------------------------------------------------------------------------------

void TimelineController::InsertCue(int32_t t, uint32_t colour)
{
    ApplyAndPush(std::make_unique<CInsertCueAction>(t, colour, this));
}

void TimelineController::DeleteAllCues()
{
    if (!m_project) return;
    if (!m_window.AskQuestion(LoadStringResource(10429), LoadStringResource(10431))) return;
    ApplyAndPush(std::make_unique<CDeleteAllCuesAction>(this));
}

std::vector<CueMark> TimelineController::VisibleCues() const
{
    std::vector<CueMark> marks;
    if (!m_project) return marks;
    const int32_t right = timescale::TimeAtX(m_scroll, m_clientWidth, m_zoom.zoom);
    // cueTimes is ordered by time, so the walk starts at the first cue at or after the left edge
    // and stops once past the right one. A cue exactly on either edge is included.
    for (auto it = m_project->cueTimes.lower_bound(m_scroll); it != m_project->cueTimes.end() && it->first <= right; ++it)
        marks.push_back({it->first, timescale::XAtTime(it->first, m_scroll, m_zoom.zoom), it->second,
                         it->first == m_hoveredCue});
    return marks;
}

std::wstring TimelineController::PointerLabel() const
{
    // The label shows the time under the pointer unsnapped, so it can differ from the grid time a
    // cue would get there.
    return FormatTime(timescale::TimeAtX(m_scroll, m_pointerX, m_zoom.zoom), 0);
}

// ---- pointer and buttons -------------------------------------------------------------------

CTimelinePanel* TimelineController::PanelAt(int y) const
{
    std::vector<int> heights;
    heights.reserve(m_panels.size());
    // Heights are gathered in panel order, so the index found is also the index into m_panels. The
    // ruler, the shown audio band and the space below the last panel give null.
    for (const auto& p : m_panels) heights.push_back(p->Height());
    const auto index = timescale::PanelIndexAt(y, heights, m_layout.verticalOffset, m_clientHeight, m_audioShown);
    return index ? m_panels[*index].get() : nullptr;
}

void TimelineController::SendPreview(const LaserFrame& frame)
{
    m_window.ShowPreview(frame);
    if (m_owner) m_owner->PreviewFrame(m_previewProjector, frame);
}

void TimelineController::PreviewAtRulerPoint(int x)
{
    SetCursorMode(0);
    if (!m_project) return;
    const int32_t t = timescale::TimeAtX(m_scroll, x, m_zoom.zoom);
    const int32_t snapped = SnapToFrame(t);
    // Cues are looked up at the snapped time, while the previewed frame uses the exact one. -1
    // stands for no hovered cue.
    m_hoveredCue = m_project->cueTimes.count(snapped) ? snapped : -1;
    // Source and time together identify the frame on show, with this standing for the ruler. While
    // both stay the same, no frame is computed or sent.
    if (m_lastPreviewSource != this || t != m_lastPreviewTime) {
        SendPreview(m_project->GetFrameAt(m_previewProjector, t));
        m_lastPreviewSource = this;
        m_lastPreviewTime = t;
    }
}

void TimelineController::MouseMove(int x, int y, bool insideOrButton)
{
    m_mouseOver = insideOrButton;
    if (!insideOrButton) {
        // -1 marks the pointer as outside. The empty frame below replaces the last preview at the
        // owner.
        m_pointerX = m_previousPointerX = -1;
        m_window.Repaint(false);
        if (m_owner) m_owner->PreviewFrame(m_previewProjector, LaserFrame());
        return;
    }
    m_previousPointerX = m_pointerX;
    m_pointerX = x;
    // A drag that has begun to move takes the mouse first, even over the ruler or another panel.
    if (m_current && m_current->DragMode() != 0 && m_current->Moved() && IsLive(m_current)) {
        m_current->OnMouseMove(0, x, y);
    } else if (y < kRulerHeight) {
        PreviewAtRulerPoint(x);
    } else if (CTimelinePanel* panel = PanelAt(y)) {
        if (m_hoveredCue != -1) m_hoveredCue = -1;
        if (panel->ShowsFrames() && m_project) {
            // The time is snapped before the comparison, so moves within one grid frame do not
            // send the same frame again.
            const int32_t t = SnapToFrame(timescale::TimeAtX(m_scroll, x, m_zoom.zoom));
            if (m_lastPreviewSource != panel || t != m_lastPreviewTime) {
                SendPreview(panel->Layer()->GetFrameAt(t));
                m_lastPreviewSource = panel;
                m_lastPreviewTime = t;
            }
        }
        panel->OnMouseMove(0, x, y);
    }
    m_lastPointerX = x;
    m_lastPointerY = y;
    m_window.Repaint(true);
}

void TimelineController::LeftButtonDown(int x, int y)
{
    if (!m_project) return;
    if (y < kRulerHeight) {
        // The pointer need not be on the exact ms of a cue: a drag starts when its time snaps to
        // one.
        const int32_t t = SnapToFrame(timescale::TimeAtX(m_scroll, x, m_zoom.zoom));
        if (m_project->cueTimes.count(t)) m_window.RunCueDrag(t);
        return;
    }
    if (CTimelinePanel* panel = PanelAt(y)) {
        // The panel becomes current before it sees the button, because MouseMove and LeftButtonUp
        // send a drag to m_current.
        m_current = panel;
        // The panel may start a drag that ends with this panel replaced: keep it alive.
        const auto keep = std::find_if(m_panels.begin(), m_panels.end(), [&](const auto& p) { return p.get() == panel; });
        const std::shared_ptr<CTimelinePanel> hold = keep != m_panels.end() ? *keep : nullptr;
        panel->OnLButtonDown(keys::LeftButton, x, y);
    }
}

void TimelineController::LeftButtonDoubleClick(int x, int y)
{
    if (!m_project || y >= kRulerHeight) return;
    // Sets the start of the play range and takes the end along when needed: in 0 to 5000, a double
    // click at 8000 gives 8000 to 8000.
    m_playStart = timescale::TimeAtX(m_scroll, x, m_zoom.zoom);
    m_playEnd = std::max(m_playEnd, m_playStart);
    RedrawAll();
}

void TimelineController::LeftButtonUp(int x, int y)
{
    // A moved drag ends in the panel that owns it, wherever the button is released. Without one,
    // the release counts only over the current panel.
    if (m_current && IsLive(m_current) && m_current->DragMode() != 0 && m_current->Moved()) {
        m_current->OnLButtonUp(0, x, y);
        return;
    }
    CTimelinePanel* panel = PanelAt(y);
    if (panel && panel == m_current) panel->OnLButtonUp(0, x, y);
}

void TimelineController::RightButtonDown(int x, int y)
{
    // A drag in progress is sent Escape before the panel under the pointer gets the click, so the
    // two do not overlap.
    if (m_current && IsLive(m_current) && m_current->DragMode() != 0) {
        SetCursorMode(0);
        m_current->OnKeyDown(PanelKey::Escape);
    }
    if (CTimelinePanel* panel = PanelAt(y)) {
        m_current = panel;
        panel->OnRButtonDown(keys::RightButton, x, y);
    }
}

void TimelineController::KeyDown(int key)
{
    if (m_current && IsLive(m_current)) m_current->OnKeyDown(static_cast<PanelKey>(key));
}

// ---- menus ---------------------------------------------------------------------------------

MenuModel TimelineController::ContextMenu(int x, int y)
{
    // Menu items carry an index into m_menuItems, which MenuCommand looks up. Clearing here means
    // that only the latest menu's items are kept. A null panel in an item marks a ruler command.
    m_menuItems.Clear();
    MenuModel menu;
    if (!m_project) return menu;
    if (y < kRulerHeight) {
        m_current = nullptr;
        // The cue commands carry the snapped ts, so Insert and Delete agree on the same key; the
        // start and end commands carry the exact t.
        const int32_t t = timescale::TimeAtX(m_scroll, x, m_zoom.zoom);
        const int32_t ts = SnapToFrame(t);
        const auto names = m_project->GetProjectorNames();
        for (const auto& name : names)
            menu.AddItem(tlcmd::PreviewProjector, name, m_menuItems.Add({nullptr, 0, name}), name == m_previewProjector);
        if (!names.empty()) menu.AddSeparator();
        if (m_project->cueTimes.count(ts))
            menu.AddItem(tlcmd::DeleteCue, LoadStringResource(10430), m_menuItems.Add({nullptr, ts}));
        else
            menu.AddItem(tlcmd::InsertCue, LoadStringResource(10451), m_menuItems.Add({nullptr, ts}));
        if (!m_project->cueTimes.empty())
            menu.AddItem(tlcmd::DeleteAllCues, LoadStringResource(10428), m_menuItems.Add({nullptr, ts}));
        menu.AddSeparator();
        menu.AddItem(tlcmd::SetStartTime, LoadStringResource(10513), m_menuItems.Add({nullptr, t}));
        menu.AddItem(tlcmd::SetEndTime, LoadStringResource(10514), m_menuItems.Add({nullptr, t}));
        menu.AddItem(tlcmd::ResetStartEnd, LoadStringResource(10470), m_menuItems.Add({nullptr, t}));
        // The ruler's export writes the preview projector's frames, so it is offered only when one
        // is set.
        if (!m_previewProjector.empty())
            menu.AddItem(tlcmd::ExportToIlda, LoadStringResource(10442), m_menuItems.Add({nullptr, t}));
        return menu;
    }
    if (CTimelinePanel* panel = PanelAt(y)) {
        // The panel under the pointer becomes current and adds its own entries to the same menu
        // and item list.
        m_current = panel;
        panel->OnContextMenu(x, y, menu, m_menuItems);
    }
    return menu;
}

void TimelineController::MenuCommand(int id, int data)
{
    const TimelineMenuItem* found = m_menuItems.At(data);
    if (!found || !m_project) return;
    // A copy is taken because a command may open dialogs, and a new context menu would clear the
    // list the pointer leads into.
    const TimelineMenuItem item = *found;
    if (item.panel) {
        // The panel may have been removed since the menu was built.
        if (!IsLive(item.panel)) return;
        switch (id) {
        case tlcmd::AddAnimationLayer: OnAddLayer(item.panel, 1); break;
        case tlcmd::AddTtlLayer: OnAddLayer(item.panel, 2); break;
        case tlcmd::AddDmxLayer: OnAddLayer(item.panel, 3); break;
        case tlcmd::AddEffectLayer: OnAddLayer(item.panel, 4); break;
        case tlcmd::DeleteLayer: ConfirmDeleteLayer(item.panel); break;
        case tlcmd::ExportToIlda: ExportToIlda(item.panel->Layer().get()); break;
        default: item.panel->OnCommand(id, item); break;
        }
        return;
    }
    switch (id) {
    case tlcmd::SetStartTime:
        m_playStart = item.value;
        // Start may not pass end, so the other bound moves along. Setting the start to 8000 in 0
        // to 5000 gives 8000 to 8000, and setting the end to 3000 in 4000 to 9000 gives 3000 to
        // 3000.
        m_playEnd = std::max(m_playEnd, item.value);
        RedrawAll();
        break;
    case tlcmd::SetEndTime:
        m_playEnd = item.value;
        m_playStart = std::min(m_playStart, item.value);
        RedrawAll();
        break;
    case tlcmd::ResetStartEnd:
        m_playStart = 0;
        m_playEnd = m_project->duration;
        RedrawAll();
        break;
    // Without a configuration pane the cue is white.
    case tlcmd::InsertCue: InsertCue(item.value, m_configurationPane ? m_configurationPane->CueColour() : 0xFFFFFFu); break;
    case tlcmd::DeleteCue:
        // The cue may have gone since the menu was built; without this check an action for a
        // missing cue would be recorded.
        if (m_project->cueTimes.count(item.value)) ApplyAndPush(std::make_unique<CDeleteCueAction>(item.value, this));
        break;
    case tlcmd::DeleteAllCues: DeleteAllCues(); break;
    case tlcmd::PreviewProjector:
        m_previewProjector = item.text;
        // Matches neither the ruler nor a panel, so the next move sends a frame for the new
        // projector even at the same time.
        m_lastPreviewSource = nullptr;
        RedrawAll();
        break;
    case tlcmd::ExportToIlda: ExportToIlda(nullptr); break;
    default: break;
    }
}

// The play range's frames of the preview projector (layer null) or of one layer, one per grid
// frame that shows during the range, into an ILDA file of true-colour frames.
void TimelineController::ExportToIlda(CLayer* layer)
{
    if (!m_project) return;
    const auto path = m_window.ChooseIldaFileToSave();
    if (!path) return;
    // Sampled at the grid times, as a compiled show is: a step of a period from the start may
    // fall a ms before the next frame.
    const FrameGrid grid = CurrentFrameGrid().value_or(FrameGrid(30));
    const int64_t first = grid.FrameAt(m_playStart);
    // The end of the range is exclusive, hence the - 1. If the start lies in frame 10 and the last
    // ms in frame 39, that makes 39 - 10 + 1 = 30 frames. An empty range gives 0, and a file
    // without frames is still written.
    const int64_t frames = m_playEnd > m_playStart ? grid.FrameAt(int64_t(m_playEnd) - 1) - first + 1 : 0;
    const int64_t count = std::clamp<int64_t>(frames, 0, kMaxExportFrames);
    try {
        CIldaFileWriter writer(*path, 5, static_cast<int>(count));
        for (int64_t i = 0; i < count; ++i) {
            // The first grid frame may have begun before the play start, so its time is raised to
            // the start.
            const auto t = static_cast<int32_t>(std::clamp<int64_t>(grid.TimeOf(first + i), m_playStart, INT32_MAX));
            writer.WriteFrame(layer ? layer->GetFrameAt(t) : m_project->GetFrameAt(m_previewProjector, t));
        }
        writer.Close();
    } catch (const std::exception& e) {
        // A failure while the file is opened, a frame is computed or the data is written ends the
        // export with a message.
        m_window.ShowError(Utf8ToWide(e.what()));
    }
}

// ---- drag and drop -------------------------------------------------------------------------

DropEffect TimelineController::DragOver(const DropData& data, int32_t keyState, int x, int y)
{
    // Drop receives no key state, so the keys of the latest DragOver are kept for it.
    m_dragKeys = keyState;
    // A cue may be dropped at any height, as only x decides its new time.
    if (data.kind == DragKind::CueTime) return DropEffect::Move;
    CTimelinePanel* panel = PanelAt(y);
    return panel ? panel->OnDragOver(data, keyState, x, y) : DropEffect::None;
}

bool TimelineController::Drop(const DropData& data, DropEffect effect, int x, int y)
{
    if (!m_project) return false;
    if (data.kind != DragKind::CueTime) {
        CTimelinePanel* panel = PanelAt(y);
        // The panel is asked once more at the drop point with the kept keys; if it refuses, OnDrop
        // is not called.
        if (!panel || panel->OnDragOver(data, m_dragKeys, x, y) == DropEffect::None) return false;
        return panel->OnDrop(data, effect, x, y, m_dragKeys);
    }
    // The dragged cue is identified by its old time, so the drop fails if no cue is there any
    // more.
    if (!m_project->cueTimes.count(data.cueTime)) return false;
    m_project->modified = true;
    const int32_t to = SnapToFrame(timescale::TimeAtX(m_scroll, x, m_zoom.zoom));
    ApplyAndPush(std::make_unique<CMoveCueAction>(data.cueTime, to, this));
    RedrawAll();
    return true;
}
