/*
 * Builds a grid of nine sliders and ties each to one number of a waves effect. A single table
 * pairs the control ids with pointers to the effect's fields; the constructor, LoadFromEffect and
 * SliderReleased all go through it, so a changed row takes effect in layout, display and editing
 * alike.
 */
#include "timeline/ui/WavesConfigDlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/GeometricEffects.h"

namespace {

// The member pointer names a field without an object: waves->*s.field reads it from whichever
// effect is bound, which spares a case per slider.
struct WavesSliderField {
    int id;
    int labelId;
    int32_t CWaves::*field;
};

// Amplitudes, frequencies, phase speeds; X, Y, Z each.
constexpr WavesSliderField kWavesSliders[] = {
    {1123, 1144, &CWaves::xAmplitude}, {1124, 1145, &CWaves::yAmplitude}, {1127, 1146, &CWaves::zAmplitude},
    {1131, 1147, &CWaves::xFrequency}, {1133, 1148, &CWaves::yFrequency}, {1136, 1149, &CWaves::zFrequency},
    {1140, 1150, &CWaves::xPhaseSpeed}, {1142, 1151, &CWaves::yPhaseSpeed}, {1143, 1152, &CWaves::zPhaseSpeed},
};

}  // namespace

CWavesConfigDlg::CWavesConfigDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    auto* grid = new wxFlexGridSizer(4, FromDIP(wxSize(8, 4)));
    for (int c = 1; c < 4; ++c) grid->AddGrowableCol(c);
    for (const char* heading : {"Axis", "Amplitude", "Frequency", "Phase Speed"}) grid->Add(new wxStaticText(this, wxID_ANY, heading));
    const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    for (int axis = 0; axis < 3; ++axis) {
        grid->Add(new wxStaticText(this, wxID_ANY, axes[axis]), 0, wxALIGN_CENTER_VERTICAL);
        for (int kind = 0; kind < 3; ++kind) {
            // The table runs kind by kind while the grid fills axis by axis, hence this index.
            // Axis Y (1) with phase speed (kind 2) gives 2 * 3 + 1 = 7, the row of slider 1142.
            // Reordering the table would put sliders under the wrong headings.
            const WavesSliderField& s = kWavesSliders[kind * 3 + axis];
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            AddSlider(row, s.id, s.labelId, 0, 100);
            grid->Add(row, 1, wxEXPAND);
        }
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, FromDIP(6));
    SetSizer(outer);
}

void CWavesConfigDlg::LoadFromEffect(CEffect* effect)
{
    m_effect = effect;
    const auto* waves = dynamic_cast<CWaves*>(effect);
    if (!waves) return;
    // Lives to the end of the function, so it spans the whole loop that moves the sliders.
    UpdatingScope updating(*this);
    for (const auto& s : kWavesSliders) ShowSliderPosition(s.id, waves->*s.field);
}

void CWavesConfigDlg::SliderReleased(int id, int position)
{
    // Slider ids are unique in the table, so at most one field is edited; an id that is not listed
    // changes nothing.
    for (const auto& s : kWavesSliders)
        if (s.id == id) Edit<CWaves>([&](CWaves& e) { return Set(e.*s.field, position); });
}
