/*
 * Supplies what the effect dialogs share: binding to an element, turning an edited copy into an
 * undoable action, and slider rows with a live value label. Binding takes two steps, SetElement
 * for the element and then the derived LoadFromEffect for m_effect. Before an edit, BoundEffect
 * looks that pointer up in the element's chain, so an edit of an effect no longer there comes to
 * nothing.
 */
#include "timeline/ui/EffectConfiguration.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "model/CurrentProject.h"
#include "model/EffectActions.h"
#include "model/Project.h"
#include "model/TimedElement.h"
#include "timeline/TimelineController.h"
#include "ui/CustomControls.h"

IEffectConfiguration::IEffectConfiguration(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)
{
    // A child dialog of its own colour over the window's dark background.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // Starts hidden, so the hosting window decides when the dialog appears.
    Hide();
}

namespace {

// Text typed for the effect shown before belongs to no effect now: a box that keeps its text
// over the next load (Strobe's other one) must not hand it to the next effect.
void DropEntries(wxWindow& window)
{
    // Recursion is needed because boxes may sit inside group boxes, as in the Draw dialog.
    for (wxWindow* child : window.GetChildren()) {
        if (auto* box = dynamic_cast<CNumUpDown*>(child))
            box->DropEntry();
        else
            DropEntries(*child);
    }
}

}  // namespace

// m_effect still names the previous effect until LoadFromEffect runs; in between, BoundEffect
// finds it only if it is in the new element's chain.
void IEffectConfiguration::SetElement(TimelineController* timeline, CTimelinePanel*, const std::shared_ptr<CTimedElement>& element)
{
    m_timeline = timeline;
    m_element = element;
    DropEntries(*this);
}

CEffect* IEffectConfiguration::BoundEffect() const
{
    // m_effect is only compared by address here, not dereferenced, since the object behind it may
    // already be destroyed.
    const auto* element = dynamic_cast<const CEffectsElementBase*>(m_element.get());
    if (!element || !m_effect) return nullptr;
    for (const auto& effect : element->effects)
        if (effect.get() == m_effect) return m_effect;
    return nullptr;
}

// Takes over the edited copy; the action gets m_effect to know which effect of the chain to
// change. Without an element that has a chain, a loaded effect or a copy, nothing is recorded.
void IEffectConfiguration::ApplyEffectChange(std::unique_ptr<CEffect> edited)
{
    auto element = std::dynamic_pointer_cast<CEffectsElementBase>(m_element);
    if (!element || !m_effect || !edited) return;
    auto action = std::make_unique<CChangeEffectAction>(element, m_effect, std::move(edited));
    CProject* project = m_timeline ? m_timeline->Project() : nullptr;
    // The current project stands in when the controller is absent or has no project; with neither,
    // the action is discarded.
    if (!project) project = g_currentProject.load();
    if (project) project->PushAction(std::move(action));
}

wxSlider* IEffectConfiguration::AddSlider(wxSizer* sizer, int id, int labelId, int minimum, int maximum)
{
    auto* slider = new wxSlider(this, id, 0, minimum, maximum, wxDefaultPosition, wxSize(FromDIP(150), -1));
    // Must be created right after its slider: ShowSliderPosition and OnScroll reach the label
    // through GetNextSibling.
    auto* label = new wxStaticText(this, labelId, "0", wxDefaultPosition, wxSize(FromDIP(32), -1));
    sizer->Add(slider, 1, wxEXPAND);
    sizer->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    slider->Bind(wxEVT_SCROLL_TOP, &IEffectConfiguration::OnScroll, this);
    slider->Bind(wxEVT_SCROLL_BOTTOM, &IEffectConfiguration::OnScroll, this);
    slider->Bind(wxEVT_SCROLL_LINEUP, &IEffectConfiguration::OnScroll, this);
    slider->Bind(wxEVT_SCROLL_LINEDOWN, &IEffectConfiguration::OnScroll, this);
    slider->Bind(wxEVT_SCROLL_PAGEUP, &IEffectConfiguration::OnScroll, this);
    slider->Bind(wxEVT_SCROLL_PAGEDOWN, &IEffectConfiguration::OnScroll, this);
    // Thumb tracking keeps the label moving during a drag; the value is handed on only at
    // SCROLL_CHANGED.
    slider->Bind(wxEVT_SCROLL_THUMBTRACK, &IEffectConfiguration::OnScroll, this);
    slider->Bind(wxEVT_SCROLL_THUMBRELEASE, &IEffectConfiguration::OnScroll, this);
    slider->Bind(wxEVT_SCROLL_CHANGED, &IEffectConfiguration::OnScroll, this);
    return slider;
}

void IEffectConfiguration::ShowSliderPosition(int id, int position)
{
    // SetValue sends no scroll event, so the label has to be written separately below.
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(id))) slider->SetValue(position);
    // The label is the window after the slider in creation order.
    if (auto* slider = FindWindow(id)) {
        if (auto* label = dynamic_cast<wxStaticText*>(slider->GetNextSibling())) label->SetLabel(wxString::Format("%d", position));
    }
}

void IEffectConfiguration::OnScroll(wxScrollEvent& event)
{
    auto* slider = dynamic_cast<wxSlider*>(event.GetEventObject());
    if (!slider) return;
    const int position = slider->GetValue();
    if (auto* label = dynamic_cast<wxStaticText*>(slider->GetNextSibling())) label->SetLabel(wxString::Format("%d", position));
    // wx reports the end of a gesture (mouse release or a key step) as SCROLL_CHANGED.
    if (event.GetEventType() == wxEVT_SCROLL_CHANGED && !m_updating) SliderReleased(slider->GetId(), position);
}

// Does nothing by default, so a dialog without sliders need not override it.
void IEffectConfiguration::SliderReleased(int, int) {}
