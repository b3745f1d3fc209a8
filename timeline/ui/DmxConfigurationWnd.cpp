/*
 * Builds the columns for a bound DMX element and turns the user's input into undoable actions.
 * SetElement hands the element to the strip, which makes one column per channel, and each column
 * makes the editor for its behaviour's kind. Changes travel the other way: an editor sends
 * EVT_DMX_VALUES_CHANGED up to its column, which reads a new behaviour from the editor and pushes
 * an action to the project. A kind change replaces the columns, so it is queued until the event
 * has returned; handlerDepth and m_rebuildPending control that. The outer window scrolls by moving
 * the strip to a negative x.
 */
#include "timeline/ui/DmxConfigurationWnd.h"

#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "core/DmxDeviceDef.h"
#include "model/ControlActions.h"
#include "model/DmxChannel.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "resources/StringTable.h"
#include "timeline/TimelineController.h"
#include "ui/PointerThrough.h"

wxDEFINE_EVENT(EVT_DMX_VALUES_CHANGED, wxCommandEvent);

using dmxstrip::EditorKind;

namespace {

// The system's face at the 8 points the columns' fixed pixel layout is made for.
wxFont MenuFont()
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(8);
    return font;
}

wxStaticText* Label(wxWindow* parent, const wxString& text, const wxRect& r, long style = wxALIGN_CENTRE_HORIZONTAL,
                    wxWindowID id = wxID_ANY)
{
    // Without wxST_NO_AUTORESIZE a later SetLabel would resize the control to its text and break
    // the fixed layout.
    auto* label = new wxStaticText(parent, id, text, r.GetPosition(), r.GetSize(), style | wxST_NO_AUTORESIZE);
    label->SetFont(MenuFont());
    return label;
}

constexpr int kColumnRight = dmxstrip::kColumnWidth;

wxRadioButton* MakeRadio(wxWindow* parent, wxWindowID id, const wxString& text, const wxRect& r, bool first)
{
    // wxRB_GROUP starts a new group and the radios created after it join it, so the first radio of
    // a set must be created first.
    auto* radio = new wxRadioButton(parent, id, text, wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
    radio->SetFont(MenuFont());
    // Labels in this toolkit's fonts may need more than the layout's width: the radio takes
    // what it needs, growing to the left when its place ends at the column's right edge.
    const wxSize best = radio->GetBestSize();
    const int width = std::max(r.width, best.x);
    // GetRight() is the last pixel inside, hence the + 1. A radio at x 30 and 75 wide ends at 105;
    // if that reaches the column's edge and the label needs 90, x becomes 30 - 15 = 15 and the
    // right end stays at 105. The max keeps x from going negative, and a radio that ends earlier
    // grows to the right.
    const int x = r.GetRight() + 1 >= kColumnRight ? std::max(r.x - (width - r.width), 0) : r.x;
    radio->SetSize(x, r.y, width, std::max(r.height, best.y));
    return radio;
}

// Both corner points belong to the rectangle, hence the - 1 and the 124: the editor fills the
// expanded column from x 105 to its right edge and is 125 high.
wxRect EditorRect(EditorKind kind) { return wxRect(wxPoint(105, 0), wxPoint(dmxstrip::ExpandedWidth(kind) - 1, 124)); }

int ToByte(int v) { return std::clamp(v, 0, 255); }

}  // namespace

// ---- editors -------------------------------------------------------------------------------

CDmxChannelControl::CDmxChannelControl(wxWindow* parent, const wxRect& rect)
    : wxPanel(parent, wxID_ANY, rect.GetPosition(), rect.GetSize())
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

CDmxConstantConfig::CDmxConstantConfig(wxWindow* parent, const wxRect& rect, const wxString& caption, wxWindowID id)
    : CDmxChannelControl(parent, rect)
{
    SetId(id);
    const int w = rect.GetWidth();
    m_caption = Label(this, caption, wxRect(0, 0, w, 25));
    // A vertical wxSlider has its minimum at the top, so the position is stored inverted: channel
    // value 255 is position 0. SetChannelValue and ChannelValue are the two places that convert.
    m_slider = new wxSlider(this, kSliderId, 0, 0, 255, wxPoint(0, 25), wxSize(w, 75), wxSL_VERTICAL);
    m_value = Label(this, L"0", wxRect(0, 100, w, 25));
    const auto moved = [this](wxScrollEvent&) { SliderMoved(false); };
    // These arrive while the slider is moving and just refresh the number, so dragging does not
    // fill the undo stack.
    for (const auto& type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
                                   wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_THUMBRELEASE})
        m_slider->Bind(type, moved);
    // One gesture, one change: only its end is told.
    m_slider->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent&) { SliderMoved(true); });
}

void CDmxConstantConfig::SliderMoved(bool ended)
{
    m_value->SetLabel(std::to_wstring(ChannelValue()));
    if (!ended) return;
    // A command event climbs through the parent windows. From a slider inside a ramp or wave
    // editor it passes that editor's panel and reaches the handler bound in CDmxChannelConfig.
    wxCommandEvent changed(EVT_DMX_VALUES_CHANGED, GetId());
    changed.SetEventObject(this);
    ProcessWindowEvent(changed);
}

void CDmxConstantConfig::SetChannelValue(int value)
{
    // Clamped first so that label and slider agree: 300 is shown as 255 at position 0, and 200
    // goes to position 55 and reads back as 255 - 55 = 200. The label is written directly instead
    // of through SliderMoved, so loading a value announces no change.
    value = ToByte(value);
    m_slider->SetValue(255 - value);
    m_value->SetLabel(std::to_wstring(value));
}

int CDmxConstantConfig::ChannelValue() const { return ToByte(255 - m_slider->GetValue()); }

void CDmxConstantConfig::LoadFromChannel(const CDmxChannel& behaviour)
{
    // A behaviour of another kind leaves the controls as they are.
    if (const auto* c = dynamic_cast<const CDmxConstant*>(&behaviour)) SetChannelValue(c->value);
}

std::shared_ptr<CDmxChannel> CDmxConstantConfig::CreateChannel() const
{
    // The cast loses nothing, as ChannelValue is already clamped to 0..255.
    return std::make_shared<CDmxConstant>(static_cast<uint8_t>(ChannelValue()));
}

CDmxRampConfig::CDmxRampConfig(wxWindow* parent, const wxRect& rect) : CDmxChannelControl(parent, rect)
{
    // Both ends are complete constant editors. Each announces its own slider gestures, and the
    // column then asks this editor for the whole ramp.
    m_start = new CDmxConstantConfig(this, wxRect(0, 0, 45, 125), LoadStringResource(10523));
    m_end = new CDmxConstantConfig(this, wxRect(45, 0, 45, 125), LoadStringResource(10437));
}

void CDmxRampConfig::LoadFromChannel(const CDmxChannel& behaviour)
{
    if (const auto* r = dynamic_cast<const CDmxRamp*>(&behaviour)) {
        m_start->SetChannelValue(r->start);
        m_end->SetChannelValue(r->end);
    }
}

std::shared_ptr<CDmxChannel> CDmxRampConfig::CreateChannel() const
{
    // A new object on each call, so the behaviour the controls were loaded from is not written to.
    auto ramp = std::make_shared<CDmxRamp>();
    ramp->start = static_cast<uint8_t>(m_start->ChannelValue());
    ramp->end = static_cast<uint8_t>(m_end->ChannelValue());
    return ramp;
}

CDmxWaveConfig::CDmxWaveConfig(wxWindow* parent, const wxRect& rect) : CDmxChannelControl(parent, rect)
{
    m_sine = MakeRadio(this, kSineId, L"Sine", wxRect(0, 25, 75, 25), true);
    m_square = MakeRadio(this, kSquareId, L"Square", wxRect(0, 50, 75, 25), false);
    m_sawtooth = MakeRadio(this, kSawtoothId, L"Sawtooth", wxRect(0, 75, 75, 25), false);
    m_min = new CDmxConstantConfig(this, wxRect(75, 0, 25, 125), L"Min", kMinId);
    m_max = new CDmxConstantConfig(this, wxRect(100, 0, 25, 125), L"Max", kMaxId);
    m_rate = new CDmxConstantConfig(this, wxRect(125, 0, 25, 125), L"Rate", kRateId);
    // A wave form click sends the same event as a finished slider gesture, so the column needs one
    // handler for both.
    const auto clicked = [this](wxCommandEvent&) {
        wxCommandEvent changed(EVT_DMX_VALUES_CHANGED, GetId());
        changed.SetEventObject(this);
        ProcessWindowEvent(changed);
    };
    for (wxRadioButton* r : {m_sine, m_square, m_sawtooth}) r->Bind(wxEVT_RADIOBUTTON, clicked);
}

void CDmxWaveConfig::LoadFromChannel(const CDmxChannel& behaviour)
{
    // Type 0 selects Sine, 2 Sawtooth and any other value Square. CreateChannel writes just 0, 1
    // or 2, so a type of 5 would load as Square and be written back as 1.
    const auto* w = dynamic_cast<const CDmxWave*>(&behaviour);
    if (!w) return;
    (w->waveType == 2 ? m_sawtooth : w->waveType != 0 ? m_square : m_sine)->SetValue(true);
    m_min->SetChannelValue(w->minimum);
    m_max->SetChannelValue(w->maximum);
    m_rate->SetChannelValue(w->rate);
}

std::shared_ptr<CDmxChannel> CDmxWaveConfig::CreateChannel() const
{
    auto wave = std::make_shared<CDmxWave>();
    wave->waveType = m_sine->GetValue() ? 0 : m_square->GetValue() ? 1 : 2;
    wave->minimum = static_cast<uint8_t>(m_min->ChannelValue());
    wave->maximum = static_cast<uint8_t>(m_max->ChannelValue());
    wave->rate = static_cast<uint8_t>(m_rate->ChannelValue());
    return wave;
}

// ---- a column ------------------------------------------------------------------------------

CDmxChannelConfig::CDmxChannelConfig(CDmxConfigurationInnerWnd* strip, int index, const std::shared_ptr<CDmxElement>& element,
                                     const wxString& caption, const wxRect& rect)
    : wxPanel(strip, index, rect.GetPosition(), rect.GetSize(), wxCLIP_CHILDREN | wxTAB_TRAVERSAL), m_strip(strip), m_index(index),
      m_element(element)
{
    // The channel index also serves as this panel's window id. The element is held by shared_ptr,
    // so it stays alive as long as the column does.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetLabel(caption);
    m_caption = Label(this, caption, wxRect(10, 0, 90, 25), wxALIGN_CENTRE_HORIZONTAL | wxST_ELLIPSIZE_END);
    m_radios[0] = MakeRadio(this, kConstantId, L"Constant", wxRect(30, 25, 75, 25), true);
    m_radios[1] = MakeRadio(this, kRampId, L"Ramp", wxRect(30, 50, 75, 25), false);
    m_radios[2] = MakeRadio(this, kWaveId, L"Wave", wxRect(30, 75, 75, 25), false);
    // Wave cannot be chosen here, but SetChannel still checks this radio for a channel that
    // already is a wave.
    m_radios[2]->Disable();
    m_summary = Label(this, L"", wxRect(30, 100, 75, std::max(rect.GetHeight() - 100, 25)), wxALIGN_LEFT, kSummaryId);
    m_radios[0]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { KindChosen(EditorKind::Constant); });
    m_radios[1]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { KindChosen(EditorKind::Ramp); });
    // Bound on the column and not on the editor, so it keeps working when SetChannel replaces the
    // editor.
    Bind(EVT_DMX_VALUES_CHANGED, &CDmxChannelConfig::OnValuesChanged, this);
    // A press anywhere on the column chooses its channel: its blank, its name, its value and the
    // Wave it cannot take, whose presses the toolkit would drop. Each control gets its press
    // itself.
    Bind(wxEVT_LEFT_DOWN, &CDmxChannelConfig::OnLeftDown, this);
    LetPointerThrough(*m_radios[2]);
    for (wxWindow* control : {static_cast<wxWindow*>(m_caption), static_cast<wxWindow*>(m_summary),
                              static_cast<wxWindow*>(m_radios[2])})
        control->Bind(wxEVT_LEFT_DOWN, &CDmxChannelConfig::OnLeftDown, this);
    for (const EditorKind kind : {EditorKind::Constant, EditorKind::Ramp}) {
        wxRadioButton* radio = m_radios[static_cast<int>(kind)];
        radio->Bind(wxEVT_LEFT_DOWN, [this, kind](wxMouseEvent& event) { OnKindPressed(kind, event); });
        radio->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
            // Cleared on release, so that a later focus change from the keyboard opens the column
            // again.
            m_kindPressed = false;
            event.Skip();
        });
    }
    // So does the keyboard focus entering the column (Tab); a press gives the focus before it
    // is a click, and waits as the press does.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        if (!m_kindPressed) m_strip->ColumnClicked(this);
        event.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // The summary takes the height below the radios: 80 for a column 180 high, and never less
        // than 25.
        m_summary->SetSize(30, 100, 75, std::max(e.GetSize().y - 100, 25));
        e.Skip();
    });
}

wxRadioButton* CDmxChannelConfig::Radio(EditorKind kind) const { return m_radios[static_cast<int>(kind)]; }

void CDmxChannelConfig::SetChannel(const CDmxChannel& behaviour)
{
    const EditorKind kind = dmxstrip::KindOf(behaviour);
    // Destroy deletes a child window at once, so this must not run from within an event of the old
    // editor. m_editor dangles until the switch assigns the new one.
    if (m_editor) m_editor->Destroy();
    switch (kind) {
    case EditorKind::Constant: m_editor = new CDmxConstantConfig(this, EditorRect(kind), L""); break;
    case EditorKind::Ramp: m_editor = new CDmxRampConfig(this, EditorRect(kind)); break;
    case EditorKind::Wave: m_editor = new CDmxWaveConfig(this, EditorRect(kind)); break;
    }
    // Setting a radio from code sends no wxEVT_RADIOBUTTON, so showing the channel does not come
    // back as KindChosen.
    m_radios[static_cast<int>(kind)]->SetValue(true);
    m_summary->SetLabel(dmxstrip::Summary(behaviour));
    m_editor->LoadFromChannel(behaviour);
}

void CDmxChannelConfig::KindChosen(EditorKind kind)
{
    // Clicking the kind the channel already has records nothing.
    if (!m_editor || m_editor->Kind() == kind || !m_element) return;
    TimelineController* timeline = m_strip->Timeline();
    CProject* project = timeline ? timeline->Project() : nullptr;
    if (!project) return;
    // The action selects the element again, which rebinds this strip; the columns are rebuilt
    // once this handler has returned, as this column is one of them.
    ++m_strip->handlerDepth;
    // While the depth is above zero, a SetElement that reaches the strip from inside this
    // construction queues its rebuild instead of destroying the columns, this one included.
    auto action = std::make_unique<CChangeDmxChannelModeAction>(m_element, m_index, static_cast<int32_t>(kind));
    --m_strip->handlerDepth;
    project->PushAction(std::move(action));
    // Joins a rebuild that is already queued, if the action's own selection asked for one, so the
    // columns are built once.
    m_strip->RebuildLater();
}

void CDmxChannelConfig::OnValuesChanged(wxCommandEvent&)
{
    if (!m_editor || !m_element) return;
    TimelineController* timeline = m_strip->Timeline();
    CProject* project = timeline ? timeline->Project() : nullptr;
    if (!project) return;
    // The behaviour is read from all of the editor's controls. Moving just the end of a ramp from
    // 200 to 150 with its start at 10 records the pair 10 and 150.
    const std::shared_ptr<CDmxChannel> behaviour = m_editor->CreateChannel();
    auto action = std::make_unique<CChangeDmxValueAction>(m_element, m_index, behaviour);
    // The change is applied here, before the action goes on the stack. The summary label is used
    // after both calls, so this column has to outlive them.
    action->Do(true);
    project->PushAction(std::move(action));
    m_summary->SetLabel(dmxstrip::Summary(*behaviour));
}

void CDmxChannelConfig::OnLeftDown(wxMouseEvent& event)
{
    m_strip->ColumnClicked(this);
    // Skipping lets the control do its own handling of the press as well.
    event.Skip();
}

// The kind the channel has opens it at once. The other kind is a change, which opens the
// column once the click has made it: opened now, the column could move from under the pointer
// (another one on its left collapsing) and the radio would lose its click.
void CDmxChannelConfig::OnKindPressed(EditorKind kind, wxMouseEvent& event)
{
    // Set before the event is skipped: the toolkit's handling of the press gives the radio the
    // focus, and the child focus handler must find the flag up by then.
    m_kindPressed = true;
    if (m_editor && m_editor->Kind() == kind) m_strip->ColumnClicked(this);
    event.Skip();
}

// ---- the strip -----------------------------------------------------------------------------

CDmxConfigurationInnerWnd::CDmxConfigurationInnerWnd(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxTAB_TRAVERSAL)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_SIZE, &CDmxConfigurationInnerWnd::OnSize, this);
}

void CDmxConfigurationInnerWnd::SetElement(TimelineController* timeline, const DmxDeviceDef& definition,
                                           const std::shared_ptr<CTimedElement>& element)
{
    m_timeline = timeline;
    // Null when the element is not a DMX element; Rebuild then leaves the strip without columns.
    m_element = std::dynamic_pointer_cast<CDmxElement>(element);
    m_channelNames.clear();
    // The names are copied, so the definition need not outlive this call.
    for (const DmxChannelDef& c : definition.channels) m_channelNames.push_back(c.name);
    // Above zero, one of the columns is still running its handler, and rebuilding now would delete
    // it under its own feet.
    if (handlerDepth > 0)
        RebuildLater();
    else
        Rebuild();
}

void CDmxConfigurationInnerWnd::RebuildLater()
{
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    // Runs from the event loop once the current handlers have returned. The flag is cleared first,
    // so a request made during the rebuild is queued again and not lost.
    CallAfter([this] {
        m_rebuildPending = false;
        Rebuild();
        // The new columns may give the strip another width, which the outer window needs for its
        // scroll bar and for the strip's size.
        if (auto* outer = dynamic_cast<CDmxConfigurationWnd*>(GetParent())) outer->RecalcLayout();
    });
}

void CDmxConfigurationInnerWnd::Rebuild()
{
    // The columns are deleted at once, so no handler of theirs may be on the call stack; callers
    // that might be inside one use RebuildLater.
    for (CDmxChannelConfig* c : m_columns) c->Destroy();
    m_columns.clear();
    m_expanded = -1;
    // The count has to fit both lists, as the loop indexes the names and the element's channels
    // with the same i.
    const size_t count = m_element ? dmxstrip::BoundColumns(m_channelNames.size(), m_element->channels.size()) : 0;
    // Before the first layout the strip has no height yet; the columns follow its later sizes.
    const int height = std::max(GetClientSize().y, 125);
    int x = 0;
    for (size_t i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        auto* column = new CDmxChannelConfig(this, index, m_element, m_channelNames[i], wxRect(x, 0, dmxstrip::kColumnWidth, height));
        const CDmxChannel* behaviour = m_element->channels[i].get();
        // Stands in for a channel that has no behaviour, so its column still gets an editor.
        const CDmxConstant zero;
        column->SetChannel(behaviour ? *behaviour : zero);
        // The element remembers the chosen channel, so a rebuild opens the same column again. The
        // width depends on the editor's kind, so this has to follow SetChannel.
        if (index == m_element->selectedIndex) {
            column->SetSize(dmxstrip::ExpandedWidth(column->Editor()->Kind()), height);
            m_expanded = index;
        }
        // Adds the actual width, so the columns to the right of the expanded one start after its
        // editor. An index outside the range leaves them all collapsed and m_expanded at -1.
        x += column->GetSize().x;
        m_columns.push_back(column);
    }
    // Depends on the number of columns alone, so expanding another column does not change the
    // scroll range.
    m_totalWidth = dmxstrip::StripWidth(count);
}

void CDmxConfigurationInnerWnd::ColumnClicked(CDmxChannelConfig* column)
{
    const auto it = std::find(m_columns.begin(), m_columns.end(), column);
    // A column that is no longer in the list is ignored.
    if (it == m_columns.end()) return;
    const int c = static_cast<int>(it - m_columns.begin());
    // Stored in the element and not recorded for undo. It comes before the early return, so the
    // element's choice is brought into line even when the column is open already.
    if (m_element) m_element->selectedIndex = c;
    if (c == m_expanded) return;
    PlaceColumns(c);
    m_expanded = c;
}

void CDmxConfigurationInnerWnd::PlaceColumns(int expanded)
{
    std::vector<EditorKind> kinds;
    // A column without an editor is measured as a constant; the list must hold one kind per
    // column, as the places are read by the same index.
    for (CDmxChannelConfig* c : m_columns) kinds.push_back(c->Editor() ? c->Editor()->Kind() : EditorKind::Constant);
    const auto places = dmxstrip::ColumnPlaces(kinds, expanded);
    const int height = GetClientSize().y;
    for (size_t i = 0; i < m_columns.size(); ++i) m_columns[i]->SetSize(places[i].x, 0, places[i].width, height);
}

void CDmxConfigurationInnerWnd::OnSize(wxSizeEvent& event)
{
    const int height = event.GetSize().y;
    // Only a new height concerns the columns; their widths come from Rebuild and PlaceColumns.
    // Each column then stretches its summary in its own size handler.
    if (height != m_lastHeight) {
        m_lastHeight = height;
        for (CDmxChannelConfig* c : m_columns) c->SetSize(c->GetSize().x, height);
    }
    event.Skip();
}

// ---- the window ----------------------------------------------------------------------------

CDmxConfigurationWnd::CDmxConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxTAB_TRAVERSAL), m_prompts(prompts)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_inner = new CDmxConfigurationInnerWnd(this);
    m_scrollBarHeight = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    // GetMetric returns -1 when the platform does not know the value; the layout needs a positive
    // height.
    if (m_scrollBarHeight <= 0) m_scrollBarHeight = 15;
    m_scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_scrollBar->Hide();
    Bind(wxEVT_SIZE, &CDmxConfigurationWnd::OnSize, this);
    // One handler serves all these events and tells them apart by their type.
    m_scrollBar->Bind(wxEVT_SCROLL_LINEUP, &CDmxConfigurationWnd::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_LINEDOWN, &CDmxConfigurationWnd::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_PAGEUP, &CDmxConfigurationWnd::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_PAGEDOWN, &CDmxConfigurationWnd::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_THUMBTRACK, &CDmxConfigurationWnd::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_THUMBRELEASE, &CDmxConfigurationWnd::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_TOP, &CDmxConfigurationWnd::OnScroll, this);
    m_scrollBar->Bind(wxEVT_SCROLL_BOTTOM, &CDmxConfigurationWnd::OnScroll, this);
}

void CDmxConfigurationWnd::SetElement(TimelineController* timeline, const DmxDeviceDef& definition,
                                      const std::shared_ptr<CTimedElement>& element)
{
    // Only rebinds the strip. A direct rebuild does not lay out this window, so RecalcLayout has
    // to follow for a new strip width to take effect.
    m_inner->SetElement(timeline, definition, element);
}

void CDmxConfigurationWnd::RecalcLayout()
{
    const wxSize client = GetClientSize();
    const int strip = m_inner->TotalWidth();
    // The present offset goes in and a corrected one comes back, so the strip keeps its scroll
    // position as far as the new sizes allow. m_offset is the strip's x, the negated scroll
    // position.
    const dmxstrip::StripLayout layout = dmxstrip::Layout(client.x, client.y, strip, m_offset, m_scrollBarHeight);
    m_offset = layout.stripX;
    if (!layout.scrollBar) {
        m_scrollBar->Hide();
        m_inner->SetSize(m_offset, 0, strip, layout.stripHeight);
        return;
    }
    m_scrollBar->SetSize(0, client.y - m_scrollBarHeight, client.x, m_scrollBarHeight);
    // Position, thumb size, range and page size. With 300 pixels visible of a strip of 800 and an
    // offset of -120, the thumb stands at 120 and can go up to 800 - 300 = 500.
    m_scrollBar->SetScrollbar(-m_offset, client.x, strip, client.x);
    m_scrollBar->Show();
    m_inner->SetSize(m_offset, 0, strip, layout.stripHeight);
}

void CDmxConfigurationWnd::Scroll(dmxstrip::ScrollCode code, int thumb)
{
    // ScrollPosition works with positive positions, so the offset is negated going in and coming
    // out: a result of 120 puts the strip at x -120.
    const int p = dmxstrip::ScrollPosition(code, -m_offset, thumb, GetClientSize().x, m_inner->TotalWidth());
    m_offset = -p;
    m_inner->Move(-p, 0);
    // Line and page requests leave the thumb to the program, so it is moved to the position
    // actually taken.
    m_scrollBar->SetThumbPosition(p);
}

void CDmxConfigurationWnd::OnScroll(wxScrollEvent& event)
{
    using dmxstrip::ScrollCode;
    // The wxEVT_ values are not compile-time constants, so they cannot be switch labels. On this
    // horizontal bar up and top mean left; dragging and releasing the thumb fall through to Thumb,
    // the case that goes by the event's position.
    const wxEventType t = event.GetEventType();
    const ScrollCode code = t == wxEVT_SCROLL_LINEUP     ? ScrollCode::LineLeft
                            : t == wxEVT_SCROLL_LINEDOWN ? ScrollCode::LineRight
                            : t == wxEVT_SCROLL_PAGEUP   ? ScrollCode::PageLeft
                            : t == wxEVT_SCROLL_PAGEDOWN ? ScrollCode::PageRight
                            : t == wxEVT_SCROLL_TOP      ? ScrollCode::LeftEnd
                            : t == wxEVT_SCROLL_BOTTOM   ? ScrollCode::RightEnd
                                                         : ScrollCode::Thumb;
    Scroll(code, event.GetPosition());
}

void CDmxConfigurationWnd::OnSize(wxSizeEvent& event)
{
    // A window without area is not laid out, so the scroll offset is not recalculated against a
    // width of zero.
    if (event.GetSize().x > 0 && event.GetSize().y > 0) RecalcLayout();
    event.Skip();
}
