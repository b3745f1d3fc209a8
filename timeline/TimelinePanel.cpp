/*
 * Each panel edits and draws one layer of the timeline: it paints the layer's elements into a
 * cached strip and turns mouse, key, drop and menu input into changes of the layer. Pixels become
 * times through the panel's scroll and the shared zoom, and times at which an element is placed or
 * resized are snapped to the frame grid. The selection lives in the project, so a panel asks
 * whether the selected element is on its own layer before acting on it. Moves, resizes, additions
 * and removals go through the controller as undo actions, after which the strip is dropped and a
 * repaint requested. A resize lasts from press to release, with its drag mode and provisional
 * times kept in the panel.
 */
#include "timeline/TimelinePanel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "model/CurrentProject.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TextSource.h"
#include "model/IldaSource.h"
#include "model/TimedElement.h"
#include "platform/Folders.h"
#include "resources/StringTable.h"
#include "timeline/DeviceTimelinePanels.h"
#include "timeline/PanelRules.h"
#include "timeline/TimeScale.h"
#include "timeline/TimelineActions.h"
#include "timeline/TimelineController.h"

namespace {

// Ids start at 1 because 0 in a layer's panelId means that no panel shows it.
std::atomic<uint64_t> g_nextPanelId{1};

// The floor of 1 keeps a zero or negative zoom out of the conversions. A zoom of 100 is 1 ms per
// pixel.
int32_t Zoom() { return std::max<int32_t>(g_timelineZoom.load(std::memory_order_relaxed), 1); }

// The outline of [x0, x1) x [y0, y1), clipped to the raster.
void FrameRect(RgbaRaster& r, int x0, int y0, int x1, int y1, uint32_t rgba)
{
    // The right and bottom bounds are exclusive, so an empty or inverted rectangle has no outline
    // to draw.
    if (x1 <= x0 || y1 <= y0) return;
    for (int x = x0; x < x1; ++x) {
        r.SetPixel(x, y0, rgba);
        r.SetPixel(x, y1 - 1, rgba);
    }
    for (int y = y0; y < y1; ++y) {
        r.SetPixel(x0, y, rgba);
        r.SetPixel(x1 - 1, y, rgba);
    }
}

// Copies the source raster from column srcX to (dstX, dstY), up to the destination's edges.
void CopyPixels(const RgbaRaster& src, int srcX, RgbaRaster& dst, int dstX, int dstY)
{
    // A negative offset would index before the start of a row, so callers clip the left side
    // themselves and pass the cut as srcX.
    if (srcX < 0 || dstX < 0 || dstY < 0) return;
    // The narrower side wins: a source 100 wide read from column 30 has 70 columns left, but at
    // dstX 750 of an 800 wide strip only 50 are copied.
    const int w = std::min(src.Width() - srcX, dst.Width() - dstX);
    const int h = std::min(src.Height(), dst.Height() - dstY);
    if (w <= 0 || h <= 0) return;
    auto& out = const_cast<std::vector<uint32_t>&>(dst.Pixels());
    const auto& in = src.Pixels();
    // Pixels lie row after row without padding, so each row starts at its index times the raster's
    // own width.
    for (int y = 0; y < h; ++y)
        std::copy_n(in.begin() + static_cast<ptrdiff_t>(y) * src.Width() + srcX, w,
                    out.begin() + static_cast<ptrdiff_t>(y + dstY) * dst.Width() + dstX);
}

// An empty optional tells the panel rules that there is no neighbour on that side.
std::optional<int32_t> StartOf(const std::shared_ptr<CTimedElement>& e)
{
    return e ? std::optional<int32_t>(e->startTime) : std::nullopt;
}

}  // namespace

CTimelinePanel::CTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer, int height)
    : m_timeline(timeline), m_id(g_nextPanelId.fetch_add(1)), m_layer(std::move(layer)), m_height(height)
{
    // The layer carries the id of its panel, so that a late notification can name a panel by id
    // instead of by pointer.
    if (m_layer) m_layer->panelId = m_id;
}

CTimelinePanel::~CTimelinePanel()
{
    // The id is cleared only while it is still this panel's own; if a newer panel has taken the
    // layer, its id must survive.
    if (m_layer && m_layer->panelId == m_id) m_layer->panelId = 0;
}

CProject* CTimelinePanel::Project() const { return m_timeline.Project(); }

// Decides whether the context menu offers the projector list and the ILDA export.
bool CTimelinePanel::ShowsFrames() const
{
    return m_layer && (m_layer->layerType == LayerType::Animation || m_layer->layerType == LayerType::Effect);
}

// Only marks the strip as stale: the raster stays allocated, and the next Paint fills it again.
// Call it after any change that the strip shows, or Paint keeps returning the old picture.
void CTimelinePanel::DropStrip()
{
    m_stripValid = false;
    ++m_stripVersion;
}

// The result is not snapped; code that places or resizes an element passes it through SnapToFrame
// first.
int32_t CTimelinePanel::TimeAt(int x) const { return timescale::PanelTimeAtX(m_scroll, x, Zoom()); }

// Negative for a time left of the scroll position, which PaintElements relies on to clip
// thumbnails.
int CTimelinePanel::XOf(int32_t t) const { return timescale::XAtTime(t, m_scroll, Zoom()); }

// Null unless the project's selection is on this layer. The element's own layer is checked too, so
// one that has moved elsewhere no longer counts as selected here.
std::shared_ptr<CTimedElement> CTimelinePanel::SelectedElement() const
{
    CProject* project = Project();
    if (!project || !m_layer || project->selectedLayer != m_layer.get()) return nullptr;
    const auto& e = project->selectedElement;
    return e && e->layer == m_layer.get() ? e : nullptr;
}

// The action is applied before the strip is dropped, so the next paint shows the layer as the
// action left it.
void CTimelinePanel::Push(std::unique_ptr<CAction> action)
{
    m_timeline.ApplyAndPush(std::move(action));
    DropStrip();
    m_timeline.Repaint(false);
}

// ---- painting ------------------------------------------------------------------------------

const RgbaRaster& CTimelinePanel::Paint(int width)
{
    width = std::max(width, 0);
    // The cached strip is returned only if nothing was dropped and both dimensions still match; a
    // new width alone forces a repaint.
    if (m_stripValid && m_strip.Width() == width && m_strip.Height() == m_height) return m_strip;
    if (m_strip.Width() != width || m_strip.Height() != m_height) m_strip = RgbaRaster(width, m_height);
    PaintElements(m_strip, width);
    m_stripValid = true;
    return m_strip;
}

void CTimelinePanel::PaintElements(RgbaRaster& strip, int width)
{
    CProject* project = Project();
    const bool selectedLayer = project && m_layer && project->selectedLayer == m_layer.get();
    strip.Fill(selectedLayer ? kSelectedLayerBackground : kLayerBackground);
    if (OutlinesBackground()) FrameRect(strip, 0, 0, width, strip.Height(), 0xFF000000u);
    if (!m_layer) return;
    const int32_t zoom = Zoom();
    // The visible time in 64 bits, as width times zoom can exceed 32: 800 pixels at zoom 250 show
    // 2000 ms. It is capped to INT32_MAX for the range query below.
    const int64_t span = int64_t(width) * zoom / 100;
    const auto selected = SelectedElement();
    int selectedRight = 0;
    for (CTimedElement* e : m_layer->GetElementsInRange(m_scroll, static_cast<int32_t>(std::min<int64_t>(span, INT32_MAX)))) {
        const int x = XOf(e->startTime);
        const int w = timescale::WidthOfSpan(int64_t(e->endTime) - e->startTime, zoom);
        int thumbHeight = 0;
        {
            // The lock covers both the height and the copy, so the selection frame below fits the
            // very thumbnail that was copied.
            std::lock_guard lock(e->bitmapMutex);
            thumbHeight = e->thumbnail.Height();
            // An element starting left of the strip has a negative x: at -40 the first 40
            // thumbnail columns are skipped and the rest lands at column 0. Row 0 stays free above
            // the thumbnail.
            CopyPixels(e->thumbnail, std::max(-x, 0), strip, std::max(x, 0), 1);
        }
        if (selected.get() == e) {
            FrameRect(strip, x, 1, x + w, thumbHeight + 1, kSelectionFrame);
            selectedRight = x + w;
        }
    }
    // During a resize the element itself is unchanged, so the provisional span is drawn as an
    // extra outline. Dragging the end computes the right side from m_newEnd; dragging the start
    // keeps the right side of the selected element.
    if (m_dragMode != 0 && selected) {
        const int left = XOf(m_newStart);
        const int right = m_dragMode == 2 ? left + timescale::WidthOfSpan(int64_t(m_newEnd) - m_newStart, zoom)
                                          : selectedRight;
        FrameRect(strip, left, 1, right, m_height - 3, kResizeOutline);
    }
}

// ---- mouse ---------------------------------------------------------------------------------

void CTimelinePanel::OnLButtonDown(int32_t flags, int x, int y)
{
    CProject* project = Project();
    if (!project || !m_layer) return;
    const int32_t t = TimeAt(x);
    // Null over empty space; the layer is then selected without an element.
    auto element = m_layer->GetElementAt(t);
    if (project->selectedLayer != m_layer.get() || project->selectedElement != element) {
        project->SelectElement(m_layer.get(), element, false);
        // If a resize is still under way, its provisional times must belong to the newly selected
        // element, or the outline would show the previous one's span.
        if (m_dragMode != 0 && element) {
            m_newStart = element->startTime;
            m_newEnd = element->endTime;
        }
    }
    if (!element) return;
    m_moved = false;
    const int sx = XOf(element->startTime);
    const int ex = XOf(element->endTime);
    const panelrules::Edge edge = panelrules::EdgeAtPress(x, sx, ex);
    if (edge != panelrules::Edge::None) {
        // Mode 1 drags the start, mode 2 the end, and 0 means no resize.
        m_dragMode = edge == panelrules::Edge::Start ? 1 : 2;
        m_newStart = element->startTime;
        m_newEnd = element->endTime;
        // The press is handled as the first move, so the outline starts at the snapped pointer
        // time. The mode and both times must be set before this call.
        OnMouseMove(flags, x, y);
        m_timeline.Repaint(false);
        return;
    }
    DropStrip();
    // Painted at once because RunElementDrag does not return until the drag ends, and the new
    // selection should be visible during it.
    m_timeline.Repaint(true);
    // Cleared before the drag starts, since a drop reaches OnDrop while RunElementDrag is still
    // running.
    m_dragMode = 0;
    m_timeline.Window().RunElementDrag(element, static_cast<uint32_t>(GetClipboardFormat()));
}

void CTimelinePanel::OnRButtonDown(int32_t, int x, int)
{
    CProject* project = Project();
    if (!project || !m_layer) return;
    auto element = m_layer->GetElementAt(TimeAt(x));
    // Selects as the left button does, but starts neither a resize nor a drag.
    if (project->selectedLayer != m_layer.get() || project->selectedElement != element) {
        project->SelectElement(m_layer.get(), element, false);
        if (m_dragMode != 0 && element) {
            m_newStart = element->startTime;
            m_newEnd = element->endTime;
        }
    }
    DropStrip();
    m_timeline.Repaint(false);
}

void CTimelinePanel::OnLButtonUp(int32_t, int, int) { EndResize(); }

void CTimelinePanel::EndResize()
{
    // A release after a plain click or an element drag has no resize to finish.
    if (m_dragMode == 0) return;
    const auto element = SelectedElement();
    // The whole resize becomes one undo step, because the moves only changed the provisional
    // times. An edge back at its old time pushes nothing.
    if (m_moved && element) {
        if (m_dragMode == 1 && m_newStart != element->startTime)
            m_timeline.ApplyAndPush(std::make_unique<CChangeStartEndTimeAction>(element, m_newStart, true));
        else if (m_dragMode == 2 && m_newEnd != element->endTime)
            m_timeline.ApplyAndPush(std::make_unique<CChangeStartEndTimeAction>(element, m_newEnd, false));
    }
    // Reset before the repaint, as PaintElements draws the resize outline while the mode is not 0.
    m_dragMode = 0;
    m_moved = false;
    DropStrip();
    m_timeline.Repaint(false);
}

void CTimelinePanel::OnMouseMove(int32_t, int x, int)
{
    CProject* project = Project();
    if (!project || !m_layer) return;
    if (m_dragMode != 0) {
        m_moved = true;
        const auto element = SelectedElement();
        // The selection can vanish during a resize; the provisional times then stay as they are.
        if (!element) return;
        const int32_t e = SnapToFrame(TimeAt(x));
        if (m_dragMode == 2) {
            // The edge that is not dragged is read from the element again on each move, so only
            // one side can change.
            m_newStart = element->startTime;
            m_newEnd = panelrules::DraggedEnd(e, element->startTime, element->endTime,
                                              StartOf(m_layer->GetElementAfter(element->startTime)), project->duration);
        } else {
            std::optional<int32_t> previousEnd;
            // Elements are keyed by start time in ascending order, so the entry before this one is
            // the left neighbour. With keys 0, 1000 and 3000, dragging the start of 3000 is
            // limited by the end of the element at 1000. The first element has no such limit.
            auto it = m_layer->elements.find(element->startTime);
            if (it != m_layer->elements.end() && it != m_layer->elements.begin() && std::prev(it)->second)
                previousEnd = std::prev(it)->second->endTime;
            m_newStart = panelrules::DraggedStart(e, element->startTime, element->endTime, previousEnd);
            m_newEnd = element->endTime;
        }
        DropStrip();
        m_timeline.Repaint(false);
        return;
    }
    // Without a resize a move only picks the cursor; over empty space the arrow returns.
    const auto element = m_layer->GetElementAt(TimeAt(x));
    const bool onEdge = element && panelrules::OnEdgeForCursor(x, XOf(element->startTime), XOf(element->endTime) - 1);
    m_timeline.SetCursorMode(onEdge ? 5 : 0);
}

void CTimelinePanel::OnKeyDown(PanelKey key)
{
    CProject* project = Project();
    const auto element = SelectedElement();
    if (!project || !element) return;
    switch (key) {
    case PanelKey::Escape:
        // Escape gives up the resize without an action; the element was never touched, so there is
        // nothing to restore.
        if (m_dragMode != 0) {
            m_dragMode = 0;
            m_moved = false;
            DropStrip();
            m_timeline.Repaint(false);
        }
        break;
    case PanelKey::Left: {
        // The element's first frame moves one grid frame.
        const int64_t newStart = GridTimeAfter(element->startTime, -1);
        // Moving left frees time on the right, so only the new start is tested. It lies before the
        // element, so a hit is a neighbour and the move is refused.
        if (newStart < 0 || m_layer->GetElementAt(static_cast<int32_t>(newStart))) return;
        Push(std::make_unique<CMoveElementAction>(static_cast<int32_t>(newStart), 0, element, m_layer));
        break;
    }
    case PanelKey::Right: {
        const int64_t newStart = GridTimeAfter(element->startTime, 1);
        // The length is kept: 1000 to 3000 moved to 1040 ends at 3040. A next element at 3040 may
        // touch it, one at 3020 blocks the move.
        const int64_t newEnd = newStart + (int64_t(element->endTime) - element->startTime);
        if (newStart > INT32_MAX) return;
        // The next element's start is the limit where there is one; only the layer's last element
        // is held against the project's duration.
        if (const auto next = m_layer->GetElementAfter(element->startTime)) {
            if (next->startTime < newEnd) return;
        } else if (newEnd > project->duration) {
            return;
        }
        Push(std::make_unique<CMoveElementAction>(static_cast<int32_t>(newStart), 0, element, m_layer));
        break;
    }
    case PanelKey::Delete: Push(CRemoveElementAction::Create(element, m_layer)); break;
    case PanelKey::Other: break;
    }
}

// ---- drag and drop -------------------------------------------------------------------------

DropEffect CTimelinePanel::OnDragEnter(const DropData& data, int32_t keyState, int x, int y)
{
    return OnDragOver(data, keyState, x, y);
}

// The base accepts nothing; a panel kind that takes drops supplies its own answer.
DropEffect CTimelinePanel::OnDragOver(const DropData&, int32_t, int, int) { return DropEffect::None; }

DropEffect CTimelinePanel::AcceptElement(const DropData& data, int32_t keyState, int x)
{
    CProject* project = Project();
    // The kind must equal the panel's clipboard format, so an element can only land on a layer of
    // its own kind.
    if (!project || !m_layer || !data.element || data.kind != GetClipboardFormat()) return DropEffect::None;
    const int32_t t = SnapToFrame(TimeAt(x));
    auto at = m_layer->GetElementAt(t);
    auto next = m_layer->GetElementAfter(t);
    // An element dragged within its own span does not collide with itself.
    if (at == data.element) at = nullptr;
    // Dragging 1000 to 3000 back to 500 finds the element itself as the next one; the neighbour
    // that counts is the one after it.
    if (next == data.element) next = m_layer->GetElementAfter(data.element->startTime);
    const int64_t len = int64_t(data.element->endTime) - data.element->startTime;
    if (!panelrules::AcceptDrop(keyState, !at, StartOf(next), t, len, project->duration)) return DropEffect::None;
    // The answer depends on the button held: Copy for the right one, Move otherwise.
    return keyState & keys::RightButton ? DropEffect::Copy : DropEffect::Move;
}

bool CTimelinePanel::OnDrop(const DropData& data, DropEffect, int x, int, int32_t keyState)
{
    CProject* project = Project();
    if (!project || !data.element) return false;
    project->modified = true;
    const int32_t t = SnapToFrame(TimeAt(x));
    // Collisions were judged during the drag over; the time is computed the same way here. The
    // effect is not read: the action gets the placement bits of the key state instead.
    Push(std::make_unique<CMoveElementAction>(t, keyState & keys::PlacementMask, data.element, m_layer));
    return true;
}

// ---- context menu and commands -------------------------------------------------------------

void CTimelinePanel::OnContextMenu(int x, int, MenuModel& menu, TimelineMenuItems& items)
{
    CProject* project = Project();
    if (!project || !m_layer) return;
    const int32_t t = TimeAt(x);
    // Copy records the element's address as well as its start time, so OnCommand can tell whether
    // the same element is still there. Delete records only the time.
    if (const auto element = m_layer->GetElementAt(t)) {
        const std::wstring type = element->GetTypeName();
        menu.AddItem(tlcmd::Copy, LoadStringResource(10424) + L" " + type,
                     items.Add({this, element->startTime, {}, element.get(), nullptr}));
        menu.AddItem(tlcmd::Delete, LoadStringResource(10427) + L" " + type, items.Add({this, element->startTime}));
        menu.AddSeparator();
    }
    MenuModel add;
    add.AddItem(tlcmd::AddAnimationLayer, LoadStringResource(10402), items.Add({this}));
    add.AddItem(tlcmd::AddTtlLayer, LoadStringResource(10410), items.Add({this}));
    add.AddItem(tlcmd::AddDmxLayer, LoadStringResource(10403), items.Add({this}));
    add.AddItem(tlcmd::AddEffectLayer, LoadStringResource(10404), items.Add({this}));
    menu.AddSubmenu(LoadStringResource(10405), std::move(add));
    menu.AddItem(tlcmd::DeleteLayer, LoadStringResource(10432), items.Add({this}));
    // TTL and DMX layers show no frames, so their menu ends here.
    if (!ShowsFrames()) return;
    MenuModel projectors;
    for (const std::wstring& name : project->GetProjectorNames())
        projectors.AddItem(tlcmd::AssignProjector, name, items.Add({this, 0, name}), name == m_layer->instanceName);
    // The empty text marks the entry for a new name; SetLayerProjector answers it with the name
    // dialog.
    projectors.AddItem(tlcmd::AssignProjector, LoadStringResource(10461), items.Add({this, 0, {}}));
    menu.AddSubmenu(LoadStringResource(10414), std::move(projectors));
    menu.AddItem(tlcmd::ExportToIlda, LoadStringResource(10442), items.Add({this}));
    if (m_layer->layerType != LayerType::Effect) return;
    MenuModel sources;
    for (const auto& other : project->layers) {
        if (other == m_layer) continue;
        if (other->layerType == LayerType::Effect) {
            // No cycle: a layer fed by this one, directly or through its sources, is not offered.
            const bool feedsOn = std::find(other->sources.begin(), other->sources.end(), m_layer.get()) != other->sources.end();
            bool reaches = false;
            // Looks upstream of each source: if E1 is fed by E2 and E2 by E3, the menu of E3 omits
            // E2 as a direct user and E1 because E3 is found behind E2.
            for (CLayer* s : other->sources)
                if (!IsNotSourceOf(s->sources, m_layer.get())) reaches = true;
            if (feedsOn || reaches) continue;
        } else if (other->layerType != LayerType::Animation) {
            continue;
        }
        // The label is the kind's letter and its index counted from 1, so an effect layer with
        // typeIndex 1 reads E2.
        const wchar_t letter = other->layerType == LayerType::Animation ? L'A' : L'E';
        const bool checked = std::find(m_layer->sources.begin(), m_layer->sources.end(), other.get()) != m_layer->sources.end();
        sources.AddItem(tlcmd::SourceLayer, std::wstring(1, letter) + std::to_wstring(other->typeIndex + 1),
                        items.Add({this, 0, {}, nullptr, other.get()}), checked);
    }
    menu.AddSubmenu(L"Source Layer(s)", std::move(sources));
}

// Searches the sources depth first and returns true if the layer is nowhere upstream; an empty
// list gives true. The recursion ends only because the layers form no cycle, which the menu's
// filter preserves.
bool CTimelinePanel::IsNotSourceOf(const std::vector<CLayer*>& sources, const CLayer* layer)
{
    for (const CLayer* s : sources) {
        if (s == layer) return false;
        if (!IsNotSourceOf(s->sources, layer)) return false;
    }
    return true;
}

void CTimelinePanel::OnCommand(int id, const TimelineMenuItem& item)
{
    CProject* project = Project();
    if (!project || !m_layer) return;
    switch (id) {
    case tlcmd::Copy: {
        // Only an element still on this layer is copied.
        const auto element = m_layer->GetElementAt(item.value);
        // The stored address is only compared, never followed. If another element or none is at
        // that time now, the clipboard is emptied.
        project->clipboardElement = element && element.get() == item.element ? element.get() : nullptr;
        break;
    }
    case tlcmd::Delete: RemoveSelectedElement(item.value); break;
    case tlcmd::AssignProjector: SetLayerProjector(item.text); break;
    case tlcmd::SourceLayer: {
        // The menu entry holds a raw layer pointer, so it must still be found among the project's
        // layers before it is used.
        const bool known = std::any_of(project->layers.begin(), project->layers.end(),
                                       [&](const auto& l) { return l.get() == item.layer; });
        if (!known || item.layer == m_layer.get()) break;
        // Keep this order: stop the thumbnail renders, change the source list, update the
        // project's flags, then give each element its layer again.
        for (const auto& [start, element] : m_layer->elements)
            if (element) element->StopThumbnailRender();
        auto& sources = m_layer->sources;
        // The entry is a toggle: a layer already in the list is removed, another is appended at
        // the end.
        const auto it = std::find(sources.begin(), sources.end(), item.layer);
        if (it != sources.end())
            sources.erase(it);
        else
            sources.push_back(item.layer);
        project->UpdateSourceLayerFlags();
        // The list is changed directly and not through an undo action, so the project is marked as
        // modified here.
        project->modified = true;
        for (const auto& [start, element] : m_layer->elements)
            if (element) element->SetLayer(m_layer.get());
        DropStrip();
        m_timeline.Repaint(false);
        break;
    }
    default: break;
    }
}

void CTimelinePanel::RemoveSelectedElement(int32_t t)
{
    // The element is found by the time stored in the menu entry, whatever is selected now; if none
    // is there any more, nothing is pushed.
    if (const auto element = m_layer->GetElementAt(t)) Push(CRemoveElementAction::Create(element, m_layer));
}

void CTimelinePanel::SetLayerProjector(const std::wstring& name)
{
    CProject* project = Project();
    if (!name.empty()) {
        m_layer->instanceName = name;
    } else {
        const auto chosen = m_timeline.Window().AskProjectorName(project->GetProjectorNames());
        // Cancel leaves before anything has changed.
        if (!chosen) return;
        m_layer->instanceName = *chosen;
    }
    DropStrip();
    project->modified = true;
    // Called after the new name is stored, because device assignment works from the project's
    // current names.
    m_timeline.RefreshDeviceAssignments();
    m_timeline.Repaint(false);
}

// ---- animation panel -----------------------------------------------------------------------

CAnimationTimelinePanel::CAnimationTimelinePanel(TimelineController& timeline, std::shared_ptr<CLayer> layer)
    : CTimelinePanel(timeline, std::move(layer), 33)
{
}

std::wstring CAnimationTimelinePanel::LabelText() const
{
    // Without a projector there is no label; otherwise typeIndex 0 gives A1, a colon and the
    // projector's name.
    if (!Layer() || Layer()->instanceName.empty()) return {};
    return L"A" + std::to_wstring(Layer()->typeIndex + 1) + L": " + Layer()->instanceName;
}

namespace {

// The project's cache entry of a dragged ILDA file, or null for a file of no cache of this
// project.
IldaCacheEntry* CacheEntryOf(CProject& project, const IldaFile* file)
{
    if (!file) return nullptr;
    // The name only finds a candidate. Comparing addresses then rejects a file of the same name
    // that belongs to another cache.
    IldaCacheEntry* entry = project.ildaCache.Find(GetFileName(file->path));
    return entry && &entry->file == file ? entry : nullptr;
}

}  // namespace

DropEffect CAnimationTimelinePanel::OnDragOver(const DropData& data, int32_t keyState, int x, int)
{
    CProject* project = Project();
    if (!project || !Layer()) return DropEffect::None;
    if (data.kind == DragKind::AnimationElement) return AcceptElement(data, keyState, x);
    if (data.kind != DragKind::IldaControl) return DropEffect::None;
    const IldaCacheEntry* entry = CacheEntryOf(*project, data.ildaFile);
    // A file without frames would give an element without length.
    if (!entry || entry->file.frames.empty()) return DropEffect::None;
    const int32_t t = SnapToFrame(TimeAt(x));
    const auto at = Layer()->GetElementAt(t);
    const auto next = Layer()->GetElementAfter(t);
    // The length comes from the same IldaEnd rule that OnDrop uses for the end, so the span tested
    // here is the span that is created.
    const int64_t len = int64_t(panelrules::IldaEnd(t, static_cast<int64_t>(entry->file.frames.size()))) - t;
    return panelrules::AcceptDrop(keyState, !at, StartOf(next), t, len, project->duration) ? DropEffect::Link
                                                                                          : DropEffect::None;
}

bool CAnimationTimelinePanel::OnDrop(const DropData& data, DropEffect effect, int x, int y, int32_t keyState)
{
    CProject* project = Project();
    if (!project || !Layer()) return false;
    if (data.kind == DragKind::AnimationElement) return CTimelinePanel::OnDrop(data, effect, x, y, keyState);
    if (data.kind != DragKind::IldaControl) return false;
    IldaCacheEntry* entry = CacheEntryOf(*project, data.ildaFile);
    if (!entry || entry->file.frames.empty()) return false;
    project->modified = true;
    const int32_t t = SnapToFrame(TimeAt(x));
    auto animation = MakeAnimation(t, nullptr);
    auto source = std::make_unique<CIldaSource>();
    source->animationMode = AnimationMode::FrameBased;
    // The source is set up from the project's cache entry, not from the pointer that came with the
    // drag.
    source->SetIldaFile(*entry);
    animation->frameSource = std::move(source);
    animation->endTime = panelrules::IldaEnd(t, static_cast<int64_t>(entry->file.frames.size()));
    Push(CAddElementAction::Create(animation, Layer(), t, keyState & keys::PlacementMask));
    return true;
}

void CAnimationTimelinePanel::OnContextMenu(int x, int y, MenuModel& menu, TimelineMenuItems& items)
{
    CProject* project = Project();
    if (project && Layer()) {
        const int32_t t = SnapToFrame(TimeAt(x));
        // The time tested is the snapped one, as it becomes the new element's start; entries for
        // new elements appear only where it is free.
        if (!Layer()->GetElementAt(t)) {
            menu.AddItem(tlcmd::AddTextElement, LoadStringResource(10406), items.Add({this, t}));
            // The cast fails for an empty clipboard and for an element of another kind, so Paste
            // is offered only for an animation.
            if (auto* copied = dynamic_cast<CAnimation*>(project->clipboardElement))
                menu.AddItem(tlcmd::Paste, LoadStringResource(10465) + L" " + copied->GetTypeName(), items.Add({this, t}));
            menu.AddSeparator();
        }
    }
    CTimelinePanel::OnContextMenu(x, y, menu, items);
}

void CAnimationTimelinePanel::OnCommand(int id, const TimelineMenuItem& item)
{
    if (id == tlcmd::Paste)
        PasteElement(item.value);
    else if (id == tlcmd::AddTextElement)
        AddTextElement(item.value);
    else
        CTimelinePanel::OnCommand(id, item);
}

void CAnimationTimelinePanel::AddTextElement(int32_t t)
{
    CProject* project = Project();
    if (!project || !Layer()) return;
    project->modified = true;
    auto animation = MakeAnimation(t, nullptr);
    animation->frameSource = std::make_unique<CTextSource>();
    // The next element's start goes into the rule, or nothing when the new element will be the
    // last.
    animation->endTime = panelrules::TextElementEnd(t, StartOf(Layer()->GetElementAfter(t)));
    Push(CAddElementAction::Create(animation, Layer(), t, 0));
}

void CAnimationTimelinePanel::PasteElement(int32_t t)
{
    CProject* project = Project();
    // The clipboard is checked again, as the command works with its content now and not when the
    // menu opened.
    auto* copied = project ? dynamic_cast<CAnimation*>(project->clipboardElement) : nullptr;
    if (!copied || !Layer()) return;
    project->modified = true;
    auto animation = MakeAnimation(t, nullptr);
    // The source and the effects are cloned, so later edits of the pasted element do not reach the
    // copied one.
    if (copied->frameSource) animation->frameSource = copied->frameSource->Clone();
    copied->CloneEffects(animation->effects, animation.get());
    {
        // Only the copied element needs its lock: the new one is not in a layer yet.
        std::lock_guard lock(copied->bitmapMutex);
        animation->thumbnail = copied->thumbnail;
    }
    // The copied length is the wish; the next element's start and the project's duration are
    // passed along as limits.
    animation->endTime = panelrules::PastedEnd(t, int64_t(copied->endTime) - copied->startTime,
                                               StartOf(Layer()->GetElementAfter(t)), project->duration);
    Push(CAddElementAction::Create(animation, Layer(), t, 0));
}

// Picks the panel class by layer type. The result is null for a missing layer or a type outside
// the four, so callers must test it.
std::shared_ptr<CTimelinePanel> MakeTimelinePanel(TimelineController& timeline, const std::shared_ptr<CLayer>& layer)
{
    if (!layer) return nullptr;
    switch (layer->layerType) {
    case LayerType::Animation: return std::make_shared<CAnimationTimelinePanel>(timeline, layer);
    case LayerType::Ttl: return std::make_shared<CTtlTimelinePanel>(timeline, layer);
    case LayerType::Dmx: return std::make_shared<CDmxTimelinePanel>(timeline, layer);
    case LayerType::Effect: return std::make_shared<CEffectTimelinePanel>(timeline, layer);
    }
    return nullptr;
}
