/*
 * Ties six sliders to the members of a CRotate through one table of ids, member pointers and
 * ranges. The constructor lays the sliders out from it, LoadFromEffect reads the effect through it
 * and SliderReleased writes back through it, so a changed entry takes effect in all three.
 */
#include "timeline/ui/RotateConfigDlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/GeometricEffects.h"

namespace {

struct SliderField {
    int id;
    int labelId;
    int32_t CRotate::*field;
    int minimum;
    int maximum;
};

// The order matters: three speeds, then three offsets, each as X, Y, Z. The constructor pairs
// entry axis with entry axis + 3, so row Y gets entries 1 and 4, ids 1058 and 1061.
constexpr SliderField kSliders[] = {
    {1057, 1063, &CRotate::xDegreesPerFrame, -30, 30},  {1058, 1064, &CRotate::yDegreesPerFrame, -30, 30},
    {1059, 1065, &CRotate::zDegreesPerFrame, -30, 30},  {1060, 1066, &CRotate::xDegreesOffset, -180, 180},
    {1061, 1067, &CRotate::yDegreesOffset, -180, 180},  {1062, 1068, &CRotate::zDegreesOffset, -180, 180},
};

}  // namespace

CRotateConfigDlg::CRotateConfigDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 4)));
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(2);
    grid->Add(new wxStaticText(this, wxID_ANY, "Axis"));
    grid->Add(new wxStaticText(this, wxID_ANY, "Speed (Deg/Sec)"));
    grid->Add(new wxStaticText(this, wxID_ANY, "Offset (Deg)"));
    const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    for (int axis = 0; axis < 3; ++axis) {
        grid->Add(new wxStaticText(this, wxID_ANY, axes[axis]), 0, wxALIGN_CENTER_VERTICAL);
        for (const SliderField* s : {&kSliders[axis], &kSliders[axis + 3]}) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            AddSlider(row, s->id, s->labelId, s->minimum, s->maximum);
            grid->Add(row, 1, wxEXPAND);
        }
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, FromDIP(6));
    SetSizer(outer);
}

void CRotateConfigDlg::LoadFromEffect(CEffect* effect)
{
    m_effect = effect;
    const auto* rotate = dynamic_cast<CRotate*>(effect);
    // For null or another kind of effect the sliders keep their earlier positions.
    if (!rotate) return;
    UpdatingScope updating(*this);
    for (const auto& s : kSliders) ShowSliderPosition(s.id, rotate->*s.field);
}

// An id missing from the table changes nothing.
void CRotateConfigDlg::SliderReleased(int id, int position)
{
    for (const auto& s : kSliders)
        if (s.id == id) Edit<CRotate>([&](CRotate& e) { return Set(e.*s.field, position); });
}
