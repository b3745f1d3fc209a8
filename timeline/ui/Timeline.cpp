/*
 * The window side of the timeline: it forwards mouse, key, scroll, menu and drop events to
 * TimelineController and paints from the state it reads back. The controller calls the window in
 * turn for repaints, drags, dialogs and messages. Strip and waveform notices come through a relay,
 * which queues them as events so that they are handled in the window's own event loop. Painting
 * caches a bitmap per panel and one composed picture of the strips, both checked against the
 * panels' strip versions. The relay is detached before the controller is destroyed, so no notice
 * is queued to a window that is going away.
 */
#include "timeline/ui/Timeline.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/rawbmp.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

#include "core/FormatTime.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "resources/StringTable.h"
#include "timeline/TimelinePanel.h"
#include "timeline/WaveformLevels.h"
#include "ui/DeviceDialogs.h"
#include "ui/DxViewer.h"
#include "ui/ShellPrompts.h"
#include "ui/WndDropTarget.h"
#include "ui/rules/CurrentDrag.h"

using timescale::kAudioLayerHeight;
using timescale::kRulerHeight;

namespace {

// Both events carry an id instead of a pointer, so nothing in the queue refers directly to a panel
// or waveform that may be gone on arrival.
wxDEFINE_EVENT(EVT_TIMELINE_STRIP, wxThreadEvent);
wxDEFINE_EVENT(EVT_TIMELINE_WAVEFORM, wxThreadEvent);

// Menu ids are this base plus an index into m_menuChoices, so the third item added gets 21002.
constexpr int kMenuIdBase = 21000;
const wxColour kStripLine(160, 99, 72);

// Red is the low byte: 0x000000FF gives pure red.
wxColour ColourOf(uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The raster's pixels written straight into a native 24-bit bitmap (no image in between).
wxBitmap BitmapOf(const RgbaRaster& raster)
{
    // An empty raster still gives a bitmap of 1 by 1, since a bitmap needs a positive size. The
    // loops below then write nothing.
    wxBitmap bitmap(std::max(raster.Width(), 1), std::max(raster.Height(), 1), 24);
    wxNativePixelData data(bitmap);
    // Without access to the native pixels the bitmap is returned unfilled.
    if (!data) return bitmap;
    const auto& pixels = raster.Pixels();
    wxNativePixelData::Iterator row(data);
    for (int y = 0; y < raster.Height(); ++y) {
        wxNativePixelData::Iterator p = row;
        // The raster's rows follow one another without gaps. The cast makes the product size_t, so
        // it is not computed in int.
        const uint32_t* in = pixels.data() + static_cast<size_t>(y) * raster.Width();
        for (int x = 0; x < raster.Width(); ++x, ++p) {
            p.Red() = in[x] & 0xFF;
            p.Green() = (in[x] >> 8) & 0xFF;
            p.Blue() = (in[x] >> 16) & 0xFF;
        }
        // Moves the row iterator down by one bitmap line whatever padding the native format has; p
        // was only a copy that ran along the row.
        row.OffsetY(data, 1);
    }
    return bitmap;
}

// What the toolkit is told. wx drag sources offer copy, and move when allowed, never link: a
// link answer would make GTK refuse the drop, so a link is answered as a copy there and kept as
// a link for the panels.
wxDragResult ResultOf(DropEffect effect)
{
    switch (effect) {
    case DropEffect::Copy: return wxDragCopy;
    case DropEffect::Move: return wxDragMove;
    case DropEffect::Link: return wxDragCopy;
    case DropEffect::None: break;
    }
    return wxDragNone;
}

// The modifier keys and buttons of the mouse state, as the drop target gets them.
int32_t MouseKeys()
{
    // Polled here because wx passes its drop callbacks a position and a suggested result, but no
    // key state.
    const wxMouseState state = wxGetMouseState();
    int32_t keys = 0;
    if (state.LeftIsDown()) keys |= keys::LeftButton;
    if (state.RightIsDown()) keys |= keys::RightButton;
    if (state.ShiftDown()) keys |= keys::Shift;
    if (state.ControlDown()) keys |= keys::Control;
    if (state.AltDown()) keys |= keys::Alt;
    return keys;
}

}  // namespace

// ---- relay ---------------------------------------------------------------------------------

void TimelineRelay::StripChanged(uint64_t panelId, uint64_t)
{
    // The lock is held across both the test and the queueing. Detach needs the same lock, so the
    // window cannot be detached between them. wxQueueEvent may be called from another thread and
    // takes ownership of the event.
    std::lock_guard lock(m_mutex);
    if (!m_timeline) return;
    auto* event = new wxThreadEvent(EVT_TIMELINE_STRIP);
    event->SetPayload<uint64_t>(panelId);
    wxQueueEvent(m_timeline, event);
}

void TimelineRelay::WaveformReady(uint64_t waveformId)
{
    // The same locking as in StripChanged, with the waveform's id as payload.
    std::lock_guard lock(m_mutex);
    if (!m_timeline) return;
    auto* event = new wxThreadEvent(EVT_TIMELINE_WAVEFORM);
    event->SetPayload<uint64_t>(waveformId);
    wxQueueEvent(m_timeline, event);
}

void TimelineRelay::Detach()
{
    // Waits for a notice that is just being queued; once this returns, later notices are dropped.
    // The relay object itself may live on, as it is shared.
    std::lock_guard lock(m_mutex);
    m_timeline = nullptr;
}

// ---- drop target ---------------------------------------------------------------------------

CTimelimeDropTarget::CTimelimeDropTarget(CTimeline* timeline) : m_timeline(timeline), m_data(new wxDataObjectComposite)
{
    // One data object per drag kind, each with its own format, lets the format alone tell which
    // kind is offered.
    for (const DragKind kind : kAllDragKinds) m_data->Add(new wxCustomDataObject(DragFormat(kind)));
    // The drop target owns the composite from here on; m_data is a plain pointer to it, kept for
    // reading the received format.
    SetDataObject(m_data);
}

wxDragResult CTimelimeDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def) { return OnDragOver(x, y, def); }

wxDragResult CTimelimeDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult)
{
    // No common format means that the drag holds none of the kinds the timeline knows.
    const wxDataFormat format = GetMatchingPair();
    if (format == wxDF_INVALID) return wxDragNone;
    return DragOverFormat(format, x, y, MouseKeys());
}

wxDragResult CTimelimeDropTarget::DragOverFormat(const wxDataFormat& format, int x, int y, int32_t keyState)
{
    // While hovering, the drag is looked up in the program's own record and not read from the
    // toolkit's data. The offered format must also match the kind of that drag, or the drop is
    // refused.
    const auto current = CurrentDrag().Current();
    // Reset first, so a refused hover does not leave the effect of an earlier one for DropToken.
    m_lastEffect = DropEffect::None;
    if (!current || DragFormat(current->kind) != format) return wxDragNone;
    m_lastEffect = m_timeline->Controller().DragOver(*current, keyState, x, y);
    return ResultOf(m_lastEffect);
}

wxDragResult CTimelimeDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult)
{
    // GetData fetches the dropped data into the composite; the received format is known only after
    // that.
    if (!GetData()) return wxDragNone;
    const wxDataFormat format = m_data->GetReceivedFormat();
    auto* object = dynamic_cast<wxCustomDataObject*>(m_data->GetObject(format));
    if (!object) return wxDragNone;
    return DropToken(format, DragToken(*object), x, y);
}

wxDragResult CTimelimeDropTarget::DropToken(const wxDataFormat& format, const std::string& token, int x, int y)
{
    // The dropped data is just a token. The drag it names must still be found and must have the
    // kind the format states, or nothing is dropped.
    const auto data = CurrentDrag().Find(token);
    if (!data || DragFormat(data->kind) != format) return wxDragNone;
    // Takes the effect the controller gave at the last hover instead of the toolkit's result,
    // because ResultOf turns a link into a copy. If no hover was accepted, Move is used.
    const DropEffect effect = m_lastEffect == DropEffect::None ? DropEffect::Move : m_lastEffect;
    return m_timeline->Controller().Drop(*data, effect, x, y) ? ResultOf(effect) : wxDragNone;
}

// ---- window --------------------------------------------------------------------------------

CTimeline::CTimeline(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(10, 10), wxHSCROLL | wxCLIP_CHILDREN | wxWANTS_CHARS),
      m_prompts(prompts),
      m_relay(std::make_shared<TimelineRelay>(this))
{
    m_controller = std::make_unique<TimelineController>(*this, m_relay);
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the background from
    // being erased before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A separate child control, since the window has only wxHSCROLL and this bar must start below
    // the ruler. It stays hidden until the layout asks for it.
    m_verticalBar = new wxScrollBar(this, kVerticalScrollBarId, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_verticalBar->Hide();
    m_dropTarget = new CTimelimeDropTarget(this);
    // The window owns the drop target from here on; m_dropTarget is just a pointer for access.
    SetDropTarget(m_dropTarget);
    m_dragRunner = [this](wxDataObject& data) {
        wxDropSource source(this);
        source.SetData(data);
        // DoDragDrop returns when the drag has ended, so whatever called RunDrag waits for the
        // whole drag.
        source.DoDragDrop(wxDrag_AllowMove);
    };

    Bind(wxEVT_PAINT, &CTimeline::OnPaint, this);
    Bind(wxEVT_SIZE, &CTimeline::OnSize, this);
    Bind(wxEVT_MOTION, &CTimeline::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CTimeline::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CTimeline::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTimeline::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CTimeline::OnLeftDouble, this);
    Bind(wxEVT_RIGHT_DOWN, &CTimeline::OnRightDown, this);
    Bind(wxEVT_KEY_DOWN, &CTimeline::OnKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CTimeline::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTimeline::OnCaptureLost, this);
    for (const auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                            wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                            wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CTimeline::OnScrollWin, this);
    m_verticalBar->Bind(wxEVT_SCROLL_TOP, &CTimeline::OnVerticalScroll, this);
    m_verticalBar->Bind(wxEVT_SCROLL_BOTTOM, &CTimeline::OnVerticalScroll, this);
    m_verticalBar->Bind(wxEVT_SCROLL_LINEUP, &CTimeline::OnVerticalScroll, this);
    m_verticalBar->Bind(wxEVT_SCROLL_LINEDOWN, &CTimeline::OnVerticalScroll, this);
    m_verticalBar->Bind(wxEVT_SCROLL_PAGEUP, &CTimeline::OnVerticalScroll, this);
    m_verticalBar->Bind(wxEVT_SCROLL_PAGEDOWN, &CTimeline::OnVerticalScroll, this);
    m_verticalBar->Bind(wxEVT_SCROLL_THUMBTRACK, &CTimeline::OnVerticalScroll, this);
    Bind(EVT_TIMELINE_STRIP, [this](wxThreadEvent& e) { OnStripNotice(e.GetPayload<uint64_t>()); });
    Bind(EVT_TIMELINE_WAVEFORM, [this](wxThreadEvent& e) { OnWaveformNotice(e.GetPayload<uint64_t>()); });
}

CTimeline::~CTimeline()
{
    // Comes first, so that no notice is queued to this window while the rest is taken down.
    m_relay->Detach();
    // The listener is removed only if it is still this window's relay; one installed since by
    // another window stays.
    if (CProject* project = m_controller->Project(); project && project->stripListener == m_relay)
        project->stripListener.reset();
    // wx does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
    // The waveform worker is cancelled and joined with the controller.
    m_controller.reset();
}

void CTimeline::SetProject(CProject* project)
{
    // Installed before the controller takes the project, so a strip change reported meanwhile is
    // not missed.
    if (project) project->stripListener = m_relay;
    m_controller->SetProject(project);
    SyncScrollBars();
}

void CTimeline::OnStripNotice(uint64_t panelId) { m_controller->OnStripChanged(panelId); }

void CTimeline::OnWaveformNotice(uint64_t waveformId) { m_controller->OnWaveformReady(waveformId); }

// ---- ITimelineWindow -----------------------------------------------------------------------

void CTimeline::Repaint(bool now)
{
    // The scrollbars are brought up to date before painting. Refresh only marks the window for
    // repainting; with now set, Update paints it before returning.
    SyncScrollBars();
    Refresh(false);
    if (now) Update();
}

// Mode 5 shows the horizontal resize cursor, and other modes the arrow.
void CTimeline::SetCursorMode(int mode) { SetCursor(wxCursor(mode == 5 ? wxCURSOR_SIZEWE : wxCURSOR_ARROW)); }

void CTimeline::RunDrag(const DropData& data)
{
    // The system's drag loop needs the pointer, which OnLeftDown has captured for this window.
    if (HasCapture()) ReleaseMouse();
    // Lives until the function returns, so the token placed in the data object can be resolved
    // during the whole drag.
    const DragScope drag(data);
    // Owned here because wxDropSource does not take the data over; it must outlive the call to the
    // runner.
    std::unique_ptr<wxCustomDataObject> object(MakeDragData(data.kind, drag.Token()));
    if (m_dragRunner) m_dragRunner(*object);
}

void CTimeline::RunElementDrag(const std::shared_ptr<CTimedElement>& element, uint32_t kind)
{
    DropData data;
    data.kind = static_cast<DragKind>(kind);
    data.element = element;
    RunDrag(data);
}

void CTimeline::RunCueDrag(int32_t time)
{
    DropData data;
    data.kind = DragKind::CueTime;
    data.cueTime = time;
    RunDrag(data);
}

void CTimeline::ShowPreview(const LaserFrame& frame)
{
    if (m_preview) m_preview->SetFrame(frame.points, true);
}

bool CTimeline::AskQuestion(const std::wstring& text, const std::wstring& caption)
{
    return m_prompts.AskQuestion(this, text, caption);
}

std::optional<DeviceChoice> CTimeline::ChooseDevice(bool ttl, const std::vector<std::wstring>& taken)
{
    CDeviceSelectionDlg dialog(this, m_prompts, ttl, taken);
    // Cancelling and confirming without a device both come back as no choice.
    if (m_prompts.RunModal(dialog) != wxID_OK || dialog.Id().empty()) return std::nullopt;
    return DeviceChoice{dialog.Id(), dialog.InstanceName()};
}

std::optional<std::wstring> CTimeline::AskProjectorName(const std::vector<std::wstring>& taken)
{
    CProjectorNameDlg dialog(this, m_prompts, taken, false);
    if (m_prompts.RunModal(dialog) != wxID_OK || dialog.Name().empty()) return std::nullopt;
    return dialog.Name();
}

std::optional<std::wstring> CTimeline::ChooseIldaFileToSave()
{
    return m_prompts.ChooseFileToSave(this, LoadStringResource(10442), L"ILDA Files (*.ild)|*.ild", L"ild");
}

void CTimeline::ShowError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(40117), MessageIcon::Error);
}

// ---- layout and scrolling ------------------------------------------------------------------

void CTimeline::SyncScrollBars()
{
    const int maximum = m_controller->HorizontalMaximum();
    // The range includes the page because the largest position wx allows is range minus page. With
    // a maximum of 100 and a page of 10, the range is 110 and the bar stops at 100. Setting it
    // only when something differs avoids needless updates on every repaint.
    if (GetScrollPos(wxHORIZONTAL) != m_controller->HorizontalPosition() || GetScrollRange(wxHORIZONTAL) != maximum + timescale::kHorizontalPage)
        SetScrollbar(wxHORIZONTAL, m_controller->HorizontalPosition(), timescale::kHorizontalPage,
                     maximum + timescale::kHorizontalPage, false);
    const auto& layout = m_controller->VerticalLayout();
    if (layout.scrollBarShown) {
        const wxSize client = GetClientSize();
        const int width = m_verticalBar->GetBestSize().x;
        m_verticalBar->SetSize(client.x - width, kRulerHeight, width, layout.page);
        // Here the range is the full height of the panels. With 500 pixels of panels and a page of
        // 300, the offset can reach 200.
        m_verticalBar->SetScrollbar(layout.verticalOffset, layout.page, m_controller->TotalPanelHeight(), layout.page, false);
        if (!m_verticalBar->IsShown()) m_verticalBar->Show();
    } else if (m_verticalBar->IsShown()) {
        m_verticalBar->Hide();
    }
}

void CTimeline::OnSize(wxSizeEvent& event)
{
    const wxSize client = GetClientSize();
    // The bar's best width is passed even while it is hidden, so the controller can lay the window
    // out with or without it.
    m_controller->SetClientSize(client.x, client.y, m_verticalBar->GetBestSize().x);
    event.Skip();
}

void CTimeline::OnScrollWin(wxScrollWinEvent& event)
{
    if (event.GetOrientation() != wxHORIZONTAL) return;
    using timescale::ScrollCode;
    const wxEventType type = event.GetEventType();
    // Thumb stands for both tracking and release, the two bound types not tested below. For a
    // horizontal bar, top and line up mean the left end and one step left.
    ScrollCode code = ScrollCode::Thumb;
    if (type == wxEVT_SCROLLWIN_TOP) code = ScrollCode::Top;
    else if (type == wxEVT_SCROLLWIN_BOTTOM) code = ScrollCode::Bottom;
    else if (type == wxEVT_SCROLLWIN_LINEUP) code = ScrollCode::LineUp;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN) code = ScrollCode::LineDown;
    else if (type == wxEVT_SCROLLWIN_PAGEUP) code = ScrollCode::PageUp;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN) code = ScrollCode::PageDown;
    m_controller->HorizontalScroll(code, event.GetPosition());
    SyncScrollBars();
}

void CTimeline::OnVerticalScroll(wxScrollEvent& event)
{
    using timescale::ScrollCode;
    const wxEventType type = event.GetEventType();
    // The mapping of OnScrollWin, for the event types of a separate scrollbar control; tracking
    // the thumb keeps the default.
    ScrollCode code = ScrollCode::Thumb;
    if (type == wxEVT_SCROLL_TOP) code = ScrollCode::Top;
    else if (type == wxEVT_SCROLL_BOTTOM) code = ScrollCode::Bottom;
    else if (type == wxEVT_SCROLL_LINEUP) code = ScrollCode::LineUp;
    else if (type == wxEVT_SCROLL_LINEDOWN) code = ScrollCode::LineDown;
    else if (type == wxEVT_SCROLL_PAGEUP) code = ScrollCode::PageUp;
    else if (type == wxEVT_SCROLL_PAGEDOWN) code = ScrollCode::PageDown;
    m_controller->VerticalScroll(code, event.GetPosition());
    SyncScrollBars();
}

// ---- mouse and keys ------------------------------------------------------------------------

// The timeline holds the pointer only while a press on it drags: held on hover, it would take
// the first click elsewhere after the pointer left, and its leaving would go unseen.
void CTimeline::OnMotion(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    const bool inside = wxRect(GetClientSize()).Contains(p);
    // A point outside counts as inside while a captured left drag runs, so a drag can go on beyond
    // the window's edge.
    m_controller->MouseMove(p.x, p.y, inside || (event.LeftIsDown() && HasCapture()));
}

void CTimeline::OnLeave(wxMouseEvent&)
{
    // While the capture is held a drag is under way and the pointer still belongs to the timeline.
    if (!HasCapture()) m_controller->MouseMove(-1, -1, false);
}

// wx requires a window that captures the mouse to handle this event. The capture is already gone
// here, so it must not be released again.
void CTimeline::OnCaptureLost(wxMouseCaptureLostEvent&) { m_controller->MouseMove(-1, -1, false); }

void CTimeline::ForgetPointerIfGone()
{
    // Asks for the real pointer position, because after a drag loop or a menu no leave event may
    // have been delivered.
    if (HasCapture()) return;
    if (!wxRect(GetClientSize()).Contains(ScreenToClient(wxGetMousePosition()))) m_controller->MouseMove(-1, -1, false);
}

void CTimeline::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    // Captured before the controller runs. Its handler may start a drag, which releases the
    // capture again in RunDrag.
    if (!HasCapture()) CaptureMouse();
    m_controller->LeftButtonDown(event.GetX(), event.GetY());
    // A drag of an element or a cue ran in the system's loop meanwhile and ended anywhere.
    ForgetPointerIfGone();
}

void CTimeline::OnLeftUp(wxMouseEvent& event)
{
    m_controller->LeftButtonUp(event.GetX(), event.GetY());
    // Released after the controller has finished the press. The pointer may be outside by now,
    // which the next call checks.
    if (HasCapture()) ReleaseMouse();
    ForgetPointerIfGone();
}

void CTimeline::OnLeftDouble(wxMouseEvent& event)
{
    SetFocus();
    m_controller->LeftButtonDoubleClick(event.GetX(), event.GetY());
}

void CTimeline::OnRightDown(wxMouseEvent& event)
{
    SetFocus();
    m_controller->RightButtonDown(event.GetX(), event.GetY());
    event.Skip();  // the context menu follows
}

void CTimeline::OnKeyDown(wxKeyEvent& event)
{
    PanelKey key = PanelKey::Other;
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE: key = PanelKey::Escape; break;
    case WXK_LEFT: key = PanelKey::Left; break;
    case WXK_RIGHT: key = PanelKey::Right; break;
    case WXK_DELETE: key = PanelKey::Delete; break;
    // Other keys are passed on, so that parent windows and shortcuts still receive them.
    default: event.Skip(); return;
    }
    m_controller->KeyDown(static_cast<int>(key));
}

// ---- menus ---------------------------------------------------------------------------------

wxMenu* CTimeline::BuildMenu(const MenuModel& model)
{
    // The caller owns the returned menu, and a submenu passes to its parent menu through
    // AppendSubMenu. Recursive calls append to the same m_menuChoices, which keeps ids unique
    // across all levels.
    auto* menu = new wxMenu;
    for (const MenuEntry& e : model.entries) {
        switch (e.kind) {
        case MenuEntry::Kind::Separator: menu->AppendSeparator(); break;
        case MenuEntry::Kind::Submenu: {
            MenuModel sub;
            sub.entries = e.items;
            menu->AppendSubMenu(BuildMenu(sub), e.text);
            break;
        }
        case MenuEntry::Kind::Item: {
            // Must be computed before the entry is appended: with three choices stored, this item
            // gets 21003 and its data lands at index 3.
            const int id = kMenuIdBase + static_cast<int>(m_menuChoices.size());
            m_menuChoices.emplace_back(e.id, e.data);
            // Only checked entries become check items; the others are added as plain ones.
            if (e.checked)
                menu->AppendCheckItem(id, e.text)->Check(true);
            else
                menu->Append(id, e.text);
            break;
        }
        }
    }
    return menu;
}

void CTimeline::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint p = event.GetPosition();
    // A menu opened from the keyboard has no position and appears at the window's top left corner.
    p = p == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(p);
    if (HasCapture()) ReleaseMouse();
    const MenuModel model = m_controller->ContextMenu(p.x, p.y);
    if (model.entries.empty()) return;
    // Emptied before building, since the ids are counted from the size of this list. It has to
    // stay unchanged until the chosen id is looked up.
    m_menuChoices.clear();
    std::unique_ptr<wxMenu> menu(BuildMenu(model));
    const int chosen = GetPopupMenuSelectionFromUser(*menu, p);
    if (chosen != wxID_NONE) RunMenuCommand(chosen);
    // The menu, and a dialog its command opened, held the pointer: it may have left meanwhile.
    ForgetPointerIfGone();
}

void CTimeline::RunMenuCommand(int wxId)
{
    const int index = wxId - kMenuIdBase;
    // Rejects ids that do not belong to the last menu built.
    if (index < 0 || static_cast<size_t>(index) >= m_menuChoices.size()) return;
    // Copied out of the list, so the values remain valid if the command leads to another menu
    // being built.
    const auto [command, data] = m_menuChoices[static_cast<size_t>(index)];
    m_controller->MenuCommand(command, data);
}

// ---- painting ------------------------------------------------------------------------------

const wxBitmap& CTimeline::StripBitmap(CTimelinePanel& panel, int width)
{
    CachedStrip& cached = m_strips[panel.Id()];
    // The bitmap is reused only if version and width both match and the panel still has its strip;
    // otherwise the panel paints itself again.
    if (cached.bitmap.IsOk() && cached.version == panel.StripVersion() && cached.width == width && panel.HasStrip())
        return cached.bitmap;
    const RgbaRaster& raster = panel.Paint(width);
    cached.bitmap = BitmapOf(raster);
    const std::wstring label = panel.LabelText();
    if (!label.empty() && cached.bitmap.IsOk()) {
        // This DC lives in the inner block, so the bitmap is released from it before being
        // returned and drawn.
        wxMemoryDC dc(cached.bitmap);
        dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
        dc.SetTextForeground(*wxRED);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(label, 0, 0);
    }
    // Taken after Paint, so the cache records the version the panel reports once its strip is
    // drawn.
    cached.version = panel.StripVersion();
    cached.width = width;
    return cached.bitmap;
}

void CTimeline::PaintTo(wxDC& dc)
{
    const wxSize client = GetClientSize();
    // Nothing is drawn without an area. The parts below go from back to front: ruler, strips,
    // audio band, pointer, cues, play range.
    if (client.x <= 0 || client.y <= 0) return;
    TimelineController& c = *m_controller;
    const int32_t zoom = c.Zoom().zoom;
    dc.SetFont(m_font);

    // Ruler.
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, client.x, kRulerHeight);
    dc.SetTextForeground(*wxBLACK);
    for (const auto& mark : timescale::RulerMarks(c.ScrollTime(), zoom, client.x)) {
        dc.DrawLine(mark.x, 0, mark.x, 2);
        if (!mark.label) continue;
        const wxString text = FormatTime(mark.time, 0);
        const wxSize size = dc.GetTextExtent(text);
        // Centres the label on its mark: text 30 wide at x = 100 starts at 85.
        dc.DrawText(text, mark.x - size.x / 2, 3);
    }

    // Strips, composed once into one picture while nothing in them changes.
    const int stripWidth = c.StripWidth();
    const int offset = c.VerticalLayout().verticalOffset;
    const int areaHeight = std::max(client.y - kRulerHeight, 1);
    // Lists everything the composed picture is compared by: the geometry, then an id and version
    // for each panel in order. Adding, removing, reordering or repainting a panel gives a
    // different key.
    std::vector<uint64_t> key = {uint64_t(stripWidth), uint64_t(offset), uint64_t(areaHeight)};
    bool current = m_stripArea.IsOk();
    for (const auto& panel : c.Panels()) {
        key.push_back(panel->Id());
        key.push_back(panel->StripVersion());
        // A panel without a strip forces recomposition even if the key is the same.
        current = current && panel->HasStrip();
    }
    if (!current || key != m_stripAreaKey) {
        m_stripArea = wxBitmap(std::max(client.x, 1), areaHeight);
        wxMemoryDC area(m_stripArea);
        area.SetBackground(*wxBLACK_BRUSH);
        area.Clear();
        area.SetPen(wxPen(kStripLine, 1));
        int top = 0;
        for (const auto& panel : c.Panels()) {
            const wxBitmap& bitmap = StripBitmap(*panel, stripWidth);
            if (bitmap.IsOk()) area.DrawBitmap(bitmap, 0, top - offset);
            top += panel->Height();
            // Draws the separator on the last row of the panel just placed. With a height of 60
            // and an offset of 20, the line is at 60 - 20 - 1 = 39 and the next strip starts at
            // 40.
            area.DrawLine(0, top - offset - 1, stripWidth, top - offset - 1);
        }
        // The picture must leave the memory DC before it can be drawn onto the window below.
        area.SelectObject(wxNullBitmap);
        m_stripAreaKey = key;
    }
    dc.DrawBitmap(m_stripArea, 0, kRulerHeight);
    int y = kRulerHeight;
    for (const auto& panel : c.Panels()) y += panel->Height();
    // The lower edge of the last strip in window coordinates. It can lie above the window's
    // bottom, leaving a gap to fill, or below it when the panels are scrolled.
    const int stripsBottom = y - offset;
    // Keeps the band, the fill and the separator lines below the ruler.
    dc.SetClippingRegion(0, kRulerHeight, client.x, client.y - kRulerHeight);

    // Audio band, or black below the strips.
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (c.AudioLayerShown()) {
        const int bandTop = client.y - kAudioLayerHeight;
        // The gap is filled only when the strips end above the band; otherwise the band is simply
        // painted over them.
        if (bandTop > stripsBottom) dc.DrawRectangle(0, stripsBottom, client.x, bandTop - stripsBottom);
        dc.DrawRectangle(0, bandTop, client.x, kAudioLayerHeight);
        AudioWaveform& waveform = c.Waveform();
        if (waveform.Rendering()) {
            dc.SetTextForeground(*wxWHITE);
            dc.SetFont(wxFont(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS).FaceName("Arial")));
            dc.DrawText(LoadStringResource(10469), 0, bandTop);
            // Restored because the pointer label further down is measured and drawn with the
            // normal font.
            dc.SetFont(m_font);
        } else if (const RgbaRaster* view = waveform.View(client.x, zoom)) {
            dc.DrawBitmap(BitmapOf(*view), 0, bandTop);
        }
        dc.SetPen(wxPen(kStripLine, 1));
        dc.DrawLine(0, client.y - kAudioLayerHeight - 1, client.x, client.y - kAudioLayerHeight - 1);
        dc.DrawLine(0, client.y - 1, client.x, client.y - 1);
    } else if (client.y > stripsBottom) {
        dc.DrawRectangle(0, stripsBottom, client.x, client.y - stripsBottom);
    }
    // The cues and play marks below draw into the ruler, which the clipping would cut off.
    dc.DestroyClippingRegion();

    // Pointer line and its time label.
    if (c.PointerX() != -1) {
        dc.SetPen(wxPen(*wxWHITE, 1));
        dc.DrawLine(c.PointerX(), kRulerHeight, c.PointerX(), client.y);
        if (IsEnabled() && c.PointerLabelShown()) {
            const wxString text = c.PointerLabel();
            const wxSize size = dc.GetTextExtent(text);
            // The box is placed from the last pointer position, while the line above uses
            // PointerX.
            const auto r = timescale::PointerLabelRect(c.LastPointerX(), c.LastPointerY(), size.x, size.y, stripWidth, client.y);
            dc.SetBrush(*wxBLACK_BRUSH);
            dc.SetPen(*wxWHITE_PEN);
            dc.DrawRectangle(r.x, r.y, r.width, r.height);
            dc.SetTextForeground(*wxWHITE);
            dc.DrawText(text, r.x + 2, r.y);
        }
    }

    // Cues and the play range.
    if (c.Project()) {
        // Without a fill the rectangles below draw only their outlines.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        for (const CueMark& cue : c.VisibleCues()) {
            const wxColour colour = ColourOf(cue.colour);
            dc.SetPen(wxPen(colour, 2));
            dc.DrawRectangle(cue.x - 1, 0, 2, kRulerHeight - 1);
            dc.SetPen(wxPen(colour, 1));
            dc.DrawLine(cue.x, kRulerHeight, cue.x, client.y);
            // A hovered cue gets red outlines over its ruler mark, while the line below the ruler
            // keeps the cue's own colour.
            if (cue.hovered) {
                dc.SetPen(wxPen(*wxRED, 2));
                dc.DrawRectangle(cue.x - 2, 0, 4, kRulerHeight - 1);
                dc.DrawRectangle(cue.x - 1, 0, 2, kRulerHeight - 1);
            }
        }
        const int32_t right = timescale::TimeAtX(c.ScrollTime(), client.x, zoom);
        const auto mark = [&](int32_t t, const wxColour& colour) {
            // Times outside the visible span are skipped; both ends of the span still count as
            // visible.
            if (t < c.ScrollTime() || t > right) return;
            const int x = timescale::XAtTime(t, c.ScrollTime(), zoom);
            dc.SetPen(wxPen(colour, 2));
            dc.DrawRectangle(x - 1, 0, 2, kRulerHeight - 1);
        };
        // Start in green, end in red; if both fall on the same x, the red mark drawn last covers
        // the green.
        mark(c.PlayStart(), wxColour(0, 255, 0));
        mark(c.PlayEnd(), wxColour(255, 0, 0));
    }

    dc.SetPen(wxPen(*wxWHITE, 2));
    dc.DrawLine(client.x, 0, client.x, client.y);
}

void CTimeline::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}
