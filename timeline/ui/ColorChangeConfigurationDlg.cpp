/*
 * Edits the colours and the display count or time of a CColorChange effect through wx controls.
 * SetElement derives the time box's range from the element, LoadFromEffect fills the controls from
 * the effect, and the event handlers write changes back through Edit, whose callbacks report
 * whether a field changed. While endIsSameAsStart is set, the start handlers also copy colour and
 * type to the end fields and controls. Box values are filled under an UpdatingScope, and OnBox
 * ignores events while m_updating is set.
 */
#include "timeline/ui/ColorChangeConfigurationDlg.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "model/ColorChange.h"
#include "model/CurrentProject.h"
#include "model/TimedElement.h"
#include "ui/CustomControls.h"

namespace {

// The array position is the type's number: handlers cast it to ColorSourceType and LoadFromEffect
// indexes the buttons with it, so the order here and in typeNames must follow the enum's values.
// Position 1 goes with the spectrum box, position 2 with the colour picker.
constexpr int kStartTypeIds[3] = {1020, 1021, 1022};
constexpr int kEndTypeIds[3] = {1024, 1025, 1026};

// wxColour's RGB value is 0x00BBGGRR, the effect's convention.
wxColour ToColour(uint32_t bgr) { return wxColour(static_cast<unsigned long>(bgr & 0xFFFFFFu)); }
uint32_t FromColour(const wxColour& c) { return c.GetRGB() & 0xFFFFFFu; }

}  // namespace

CColorChangeConfigurationDlg::CColorChangeConfigurationDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    const char* typeNames[3] = {"Source", "Spectrum", ""};

    auto* start = new wxStaticBoxSizer(wxVERTICAL, this, "Start Color");
    wxWindow* s = start->GetStaticBox();
    // wxRB_GROUP on the first button opens a new group that the next two join, so start and end
    // types are chosen independently.
    for (int i = 0; i < 3; ++i)
        m_startTypes[i] = new wxRadioButton(s, kStartTypeIds[i], typeNames[i], wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    m_startSpectrum = new CNumUpDown(s, 1053, wxDefaultPosition, FromDIP(wxSize(70, -1)));
    m_startColour = new wxColourPickerCtrl(s, 1023, *wxRED);
    start->Add(m_startTypes[0], 0, wxALL, FromDIP(2));
    auto* startSpectrumRow = new wxBoxSizer(wxHORIZONTAL);
    startSpectrumRow->Add(m_startTypes[1], 0, wxALIGN_CENTER_VERTICAL);
    startSpectrumRow->Add(m_startSpectrum, 0, wxLEFT, FromDIP(4));
    start->Add(startSpectrumRow, 0, wxALL, FromDIP(2));
    auto* startColourRow = new wxBoxSizer(wxHORIZONTAL);
    startColourRow->Add(m_startTypes[2], 0, wxALIGN_CENTER_VERTICAL);
    startColourRow->Add(m_startColour, 0, wxLEFT, FromDIP(4));
    start->Add(startColourRow, 0, wxALL, FromDIP(2));
    outer->Add(start, 0, wxALL, FromDIP(4));

    auto* end = new wxStaticBoxSizer(wxVERTICAL, this, "End Color");
    m_endGroup = end->GetStaticBox();
    m_endGroup->SetId(1031);
    for (int i = 0; i < 3; ++i)
        m_endTypes[i] = new wxRadioButton(m_endGroup, kEndTypeIds[i], typeNames[i], wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    m_endSpectrum = new CNumUpDown(m_endGroup, 1054, wxDefaultPosition, FromDIP(wxSize(70, -1)));
    m_endColour = new wxColourPickerCtrl(m_endGroup, 1027, *wxRED);
    end->Add(m_endTypes[0], 0, wxALL, FromDIP(2));
    auto* endSpectrumRow = new wxBoxSizer(wxHORIZONTAL);
    endSpectrumRow->Add(m_endTypes[1], 0, wxALIGN_CENTER_VERTICAL);
    endSpectrumRow->Add(m_endSpectrum, 0, wxLEFT, FromDIP(4));
    end->Add(endSpectrumRow, 0, wxALL, FromDIP(2));
    auto* endColourRow = new wxBoxSizer(wxHORIZONTAL);
    endColourRow->Add(m_endTypes[2], 0, wxALIGN_CENTER_VERTICAL);
    endColourRow->Add(m_endColour, 0, wxLEFT, FromDIP(4));
    end->Add(endColourRow, 0, wxALL, FromDIP(2));
    outer->Add(end, 0, wxALL, FromDIP(4));

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* display = new wxStaticBoxSizer(wxVERTICAL, this, "Display By");
    wxWindow* d = display->GetStaticBox();
    m_count = new wxRadioButton(d, 1029, "Count", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_time = new wxRadioButton(d, 1030, "Time");
    m_countBox = new CNumUpDown(d, 1055, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    m_timeBox = new CNumUpDown(d, 1056, wxDefaultPosition, FromDIP(wxSize(80, -1)));
    auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(6, 4)));
    grid->Add(m_count, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_countBox);
    grid->Add(m_time, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_timeBox);
    display->Add(grid, 0, wxALL, FromDIP(2));
    right->Add(display, 0, wxALL, FromDIP(4));
    m_sameAsStart = new wxCheckBox(this, 1028, "End is the same as Start");
    right->Add(m_sameAsStart, 0, wxALL, FromDIP(4));
    outer->Add(right);
    SetSizer(outer);

    {
        // The time box gets no range here since its limits depend on the element; SetElement sets
        // them.
        UpdatingScope updating(*this);
        m_startSpectrum->SetRange(0, 100, 1);
        m_endSpectrum->SetRange(0, 100, 1);
        m_countBox->SetRange(0, 100, 1);
    }
    for (auto* r : m_startTypes) r->Bind(wxEVT_RADIOBUTTON, &CColorChangeConfigurationDlg::OnStartType, this);
    for (auto* r : m_endTypes) r->Bind(wxEVT_RADIOBUTTON, &CColorChangeConfigurationDlg::OnEndType, this);
    m_count->Bind(wxEVT_RADIOBUTTON, &CColorChangeConfigurationDlg::OnDisplayBy, this);
    m_time->Bind(wxEVT_RADIOBUTTON, &CColorChangeConfigurationDlg::OnDisplayBy, this);
    m_sameAsStart->Bind(wxEVT_CHECKBOX, &CColorChangeConfigurationDlg::OnSameAsStart, this);
    m_startColour->Bind(wxEVT_COLOURPICKER_CHANGED, &CColorChangeConfigurationDlg::OnStartColour, this);
    m_endColour->Bind(wxEVT_COLOURPICKER_CHANGED, &CColorChangeConfigurationDlg::OnEndColour, this);
    // Bound on the dialog rather than on each box: the change events climb to it as command
    // events, and OnBox tells the boxes apart by id.
    Bind(EVT_NUMUPDOWN_CHANGED, &CColorChangeConfigurationDlg::OnBox, this);
}

void CColorChangeConfigurationDlg::SetElement(TimelineController* timeline, CTimelinePanel* panel,
                                              const std::shared_ptr<CTimedElement>& element)
{
    IEffectConfiguration::SetElement(timeline, panel, element);
    if (!element) return;
    // LoadFromEffect limits the time value by m_timeRange, so this must hold the current element's
    // range before its effect's values are shown. A null element leaves the previous range in
    // place.
    m_timeRange = effectconfig::ColorChangeTimeRange(g_framePeriodMs.load(), element->startTime, element->endTime);
    UpdatingScope updating(*this);
    m_timeBox->SetRange(m_timeRange.minimum, m_timeRange.maximum, m_timeRange.step);
}

double CColorChangeConfigurationDlg::ElementSeconds() const
{
    // The cast makes the subtraction run in double, so it cannot overflow; 1500 to 4000 ms gives
    // 2.5 s.
    return m_element ? (static_cast<double>(m_element->endTime) - m_element->startTime) / 1000.0 : 0.0;
}

// Gives the position of the checked start button, or 0 when none is checked, so the result can
// index m_endTypes without a range test.
int CColorChangeConfigurationDlg::StartTypeChecked() const
{
    for (int i = 0; i < 3; ++i)
        if (m_startTypes[i]->GetValue()) return i;
    return 0;
}

// The spectrum box and the colour picker need both the group enabled and their own type checked,
// so the end type buttons must be set before this is called with true.
void CColorChangeConfigurationDlg::EnableEndGroup(bool enabled)
{
    m_endGroup->Enable(enabled);
    for (auto* r : m_endTypes) r->Enable(enabled);
    m_endSpectrum->Enable(enabled && m_endTypes[1]->GetValue());
    m_endColour->Enable(enabled && m_endTypes[2]->GetValue());
}

void CColorChangeConfigurationDlg::LoadFromEffect(CEffect* effect)
{
    // Stored before the type check: null or another kind of effect still becomes m_effect, but the
    // controls keep their old contents.
    m_effect = effect;
    const auto* c = dynamic_cast<CColorChange*>(effect);
    if (!c) return;
    UpdatingScope updating(*this);
    const int startType = static_cast<int>(c->startType), endType = static_cast<int>(c->endType);
    if (startType >= 0 && startType < 3) m_startTypes[startType]->SetValue(true);
    if (endType >= 0 && endType < 3) m_endTypes[endType]->SetValue(true);
    m_startColour->SetColour(ToColour(c->startColor));
    m_endColour->SetColour(ToColour(c->endColor));
    m_startColour->Enable(m_startTypes[2]->GetValue());
    m_sameAsStart->SetValue(c->endIsSameAsStart);
    EnableEndGroup(!c->endIsSameAsStart);
    (c->displayByCount ? m_count : m_time)->SetValue(true);
    // displayValue holds a count or seconds depending on displayByCount, so only one box can show
    // it. The other gets a starting value for a later switch: the element's length, kept within
    // the range, for time, and 1 for count.
    if (c->displayByCount) {
        m_countBox->SetValue(c->displayValue);
        m_timeBox->SetValue(effectconfig::Limit(ElementSeconds(), m_timeRange));
    } else {
        m_countBox->SetValue(1);
        m_timeBox->SetValue(effectconfig::Limit(c->displayValue, m_timeRange));
    }
    m_countBox->Enable(c->displayByCount);
    m_timeBox->Enable(!c->displayByCount);
    m_startSpectrum->SetValue(c->startSpectrumCount);
    m_endSpectrum->SetValue(c->endSpectrumCount);
    m_startSpectrum->Enable(m_startTypes[1]->GetValue());
}

void CColorChangeConfigurationDlg::OnStartColour(wxColourPickerEvent&)
{
    const uint32_t colour = FromColour(m_startColour->GetColour());
    Edit<CColorChange>([&](CColorChange& e) {
        bool changed = Set(e.startColor, colour);
        if (e.endIsSameAsStart) {
            // Set stands left of || so that it runs even when the start colour has already
            // changed; the other way round, the end colour would be skipped.
            changed = Set(e.endColor, colour) || changed;
            m_endColour->SetColour(ToColour(colour));
        }
        return changed;
    });
}

void CColorChangeConfigurationDlg::OnEndColour(wxColourPickerEvent&)
{
    const uint32_t colour = FromColour(m_endColour->GetColour());
    Edit<CColorChange>([&](CColorChange& e) { return Set(e.endColor, colour); });
}

void CColorChangeConfigurationDlg::OnStartType(wxCommandEvent&)
{
    UpdatingScope updating(*this);
    const int type = StartTypeChecked();
    m_startColour->Enable(type == 2);
    m_startSpectrum->Enable(type == 1);
    Edit<CColorChange>([&](CColorChange& e) {
        bool changed = Set(e.startType, static_cast<ColorSourceType>(type));
        // Only the end button moves here; its spectrum box and picker stay disabled with the group
        // until OnSameAsStart releases it and EnableEndGroup reads the button.
        if (e.endIsSameAsStart) {
            m_endTypes[type]->SetValue(true);
            changed = Set(e.endType, static_cast<ColorSourceType>(type)) || changed;
        }
        return changed;
    });
}

void CColorChangeConfigurationDlg::OnEndType(wxCommandEvent&)
{
    int type = 0;
    for (int i = 0; i < 3; ++i)
        if (m_endTypes[i]->GetValue()) type = i;
    m_endColour->Enable(type == 2);
    m_endSpectrum->Enable(type == 1);
    Edit<CColorChange>([&](CColorChange& e) { return Set(e.endType, static_cast<ColorSourceType>(type)); });
}

void CColorChangeConfigurationDlg::OnSameAsStart(wxCommandEvent&)
{
    UpdatingScope updating(*this);
    const bool same = m_sameAsStart->GetValue();
    Edit<CColorChange>([&](CColorChange& e) {
        bool changed = Set(e.endIsSameAsStart, same);
        // Ticking the box overwrites the end colour and type with the start's. Unticking restores
        // nothing: the end keeps the copied values until they are edited separately.
        if (same) {
            m_endTypes[StartTypeChecked()]->SetValue(true);
            m_endColour->SetColour(ToColour(e.startColor));
            changed = Set(e.endColor, e.startColor) || changed;
            changed = Set(e.endType, e.startType) || changed;
        }
        return changed;
    });
    EnableEndGroup(!same);
}

void CColorChangeConfigurationDlg::OnDisplayBy(wxCommandEvent&)
{
    UpdatingScope updating(*this);
    const bool byCount = m_count->GetValue();
    m_countBox->Enable(byCount);
    m_timeBox->Enable(!byCount);
    // Both modes share displayValue, so a switch must replace it with the newly chosen box's
    // content in the same edit. With 5 in the count box and 2.5 in the time box, choosing Time
    // turns 5 into 2.5; otherwise the 5 would be read as seconds.
    const auto value = static_cast<float>((byCount ? m_countBox : m_timeBox)->Value());
    Edit<CColorChange>([&](CColorChange& e) {
        const bool changed = Set(e.displayByCount, byCount);
        return Set(e.displayValue, value) || changed;
    });
}

void CColorChangeConfigurationDlg::OnBox(wxCommandEvent& event)
{
    // Without this, a change event from a box that is only being filled would be stored: in count
    // mode, the time box's seconds would replace the count in displayValue.
    if (m_updating) return;
    switch (event.GetId()) {
    case 1053: {
        const auto v = static_cast<int32_t>(m_startSpectrum->Value());
        Edit<CColorChange>([&](CColorChange& e) { return Set(e.startSpectrumCount, v); });
        break;
    }
    case 1054: {
        const auto v = static_cast<int32_t>(m_endSpectrum->Value());
        Edit<CColorChange>([&](CColorChange& e) { return Set(e.endSpectrumCount, v); });
        break;
    }
    case 1055:
    case 1056: {
        // One case serves both boxes because they write the same field; the value comes from the
        // sender, which must be a CNumUpDown for the cast to hold.
        const auto v = static_cast<float>(static_cast<CNumUpDown*>(event.GetEventObject())->Value());
        Edit<CColorChange>([&](CColorChange& e) { return Set(e.displayValue, v); });
        break;
    }
    default: break;
    }
}
