/*
 * Builds a dialog with one row per axis and moves angles between a CRotateToAngle effect and the
 * controls. The id tables share the axis index 0 to 2, so an event's control id leads to an axis
 * and, through the member pointers, to the effect field. Loading splits a final angle into
 * direction, whole rotations and degrees; the handlers put the parts together again and store them
 * through Edit. The remembered sign per axis matters because an angle of 0 cannot carry a
 * direction.
 */
#include "timeline/ui/RotateToConfigDlg.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/GeometricEffects.h"
#include "timeline/EffectConfigRules.h"
#include "ui/CustomControls.h"

namespace {

constexpr int kOffsetIds[3] = {1060, 1061, 1062};
constexpr int kOffsetLabelIds[3] = {1066, 1067, 1068};
constexpr int kCwIds[3] = {1069, 1072, 1075};
constexpr int kCcwIds[3] = {1070, 1073, 1076};
constexpr int kRotationIds[3] = {1071, 1074, 1077};
constexpr int kDegreeIds[3] = {1078, 1079, 1080};
constexpr int kDegreeLabelIds[3] = {1081, 1082, 1083};
constexpr int32_t CRotateToAngle::*kOffsets[3] = {&CRotateToAngle::xDegreesOffset, &CRotateToAngle::yDegreesOffset,
                                                   &CRotateToAngle::zDegreesOffset};
constexpr int32_t CRotateToAngle::*kFinals[3] = {&CRotateToAngle::xDegreesFinal, &CRotateToAngle::yDegreesFinal,
                                                  &CRotateToAngle::zDegreesFinal};

// Returns the index of the id in the table, or -1 when it is not there. For example 1073 in
// kCcwIds gives 1, the Y axis.
int AxisOf(const int (&ids)[3], int id)
{
    for (int axis = 0; axis < 3; ++axis)
        if (ids[axis] == id) return axis;
    return -1;
}

}  // namespace

CRotateToConfigDlg::CRotateToConfigDlg(wxWindow* parent) : IEffectConfiguration(parent)
{
    // The grid fills row by row in the order of the Add calls, so every row must add exactly three
    // cells: axis name, offset, final angle.
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 4)));
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(2);
    grid->Add(new wxStaticText(this, wxID_ANY, "Axis"));
    grid->Add(new wxStaticText(this, wxID_ANY, "Offset (Deg)"));
    grid->Add(new wxStaticText(this, wxID_ANY, "Final Angle (Rotations + Degrees)"));
    const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    for (int axis = 0; axis < 3; ++axis) {
        grid->Add(new wxStaticText(this, wxID_ANY, axes[axis]), 0, wxALIGN_CENTER_VERTICAL);
        auto* offset = new wxBoxSizer(wxHORIZONTAL);
        AddSlider(offset, kOffsetIds[axis], kOffsetLabelIds[axis], -180, 180);
        grid->Add(offset, 1, wxEXPAND);
        auto* final = new wxBoxSizer(wxHORIZONTAL);
        // wxRB_GROUP starts a new group at each cw button. Without it the six buttons would
        // exclude one another across the axes.
        m_cw[axis] = new wxRadioButton(this, kCwIds[axis], "cw", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        m_ccw[axis] = new wxRadioButton(this, kCcwIds[axis], "ccw");
        m_rotations[axis] = new CNumUpDown(this, kRotationIds[axis], wxDefaultPosition, FromDIP(wxSize(80, -1)));
        final->Add(m_cw[axis], 0, wxALIGN_CENTER_VERTICAL);
        final->Add(m_ccw[axis], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
        final->Add(m_rotations[axis], 0, wxRIGHT, FromDIP(4));
        // Stops at 359 because a full 360 belongs to the rotations box.
        AddSlider(final, kDegreeIds[axis], kDegreeLabelIds[axis], 0, 359);
        grid->Add(final, 1, wxEXPAND);
        m_cw[axis]->Bind(wxEVT_RADIOBUTTON, &CRotateToConfigDlg::OnDirection, this);
        m_ccw[axis]->Bind(wxEVT_RADIOBUTTON, &CRotateToConfigDlg::OnDirection, this);
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, FromDIP(6));
    SetSizer(outer);
    UpdatingScope updating(*this);
    for (auto* box : m_rotations) box->SetRange(0, 100, 1);
    Bind(EVT_NUMUPDOWN_CHANGED, &CRotateToConfigDlg::OnBox, this);
}

void CRotateToConfigDlg::LoadFromEffect(CEffect* effect)
{
    // The effect is remembered even when the cast fails; a null effect or one of another type then
    // leaves the controls as they were.
    m_effect = effect;
    const auto* rotate = dynamic_cast<CRotateToAngle*>(effect);
    if (!rotate) return;
    UpdatingScope updating(*this);
    for (int axis = 0; axis < 3; ++axis) {
        const effectconfig::FinalAngleParts parts = effectconfig::SplitFinalAngle(rotate->*kFinals[axis]);
        // Has to match the radio button set next: OnDirection compares against this sign to decide
        // whether to negate the angle.
        m_sign[axis] = parts.sign;
        (parts.sign > 0 ? m_cw[axis] : m_ccw[axis])->SetValue(true);
        m_rotations[axis]->SetValue(parts.rotations);
        ShowSliderPosition(kDegreeIds[axis], parts.degrees);
        ShowSliderPosition(kOffsetIds[axis], rotate->*kOffsets[axis]);
    }
}

// An offset slider stores its position as it is. A degrees slider supplies only one part of the
// final angle, so the direction and rotations are read from their controls: ccw, 2 rotations and
// position 90 are composed from (2, 90, -1).
void CRotateToConfigDlg::SliderReleased(int id, int position)
{
    if (const int axis = AxisOf(kOffsetIds, id); axis >= 0) {
        Edit<CRotateToAngle>([&](CRotateToAngle& e) { return Set(e.*kOffsets[axis], position); });
    } else if (const int a = AxisOf(kDegreeIds, id); a >= 0) {
        const int32_t sign = m_cw[a]->GetValue() ? 1 : -1;
        const auto rotations = static_cast<int32_t>(m_rotations[a]->Value());
        const int32_t final = effectconfig::ComposeFinalAngle(rotations, position, sign);
        Edit<CRotateToAngle>([&](CRotateToAngle& e) { return Set(e.*kFinals[a], final); });
    }
}

void CRotateToConfigDlg::OnDirection(wxCommandEvent& event)
{
    int axis = AxisOf(kCwIds, event.GetId());
    int32_t sign = 1;
    if (axis < 0) {
        axis = AxisOf(kCcwIds, event.GetId());
        sign = -1;
    }
    // A repeated event for the current direction must stop here, or it would negate the angle
    // back. From 450, the first ccw click stores -450 and a second changes nothing.
    if (axis < 0 || sign == m_sign[axis]) return;
    m_sign[axis] = sign;
    Edit<CRotateToAngle>([&](CRotateToAngle& e) { return Set(e.*kFinals[axis], -(e.*kFinals[axis])); });
}

// Replaces the rotations and lets FinalAngleWithRotations work from the current angle. The sign
// comes from m_sign, so a direction chosen while the angle was 0 still counts.
void CRotateToConfigDlg::OnBox(wxCommandEvent& event)
{
    if (m_updating) return;
    const int axis = AxisOf(kRotationIds, event.GetId());
    if (axis < 0) return;
    const auto rotations = static_cast<int32_t>(m_rotations[axis]->Value());
    Edit<CRotateToAngle>([&](CRotateToAngle& e) {
        return Set(e.*kFinals[axis], effectconfig::FinalAngleWithRotations(rotations, m_sign[axis], e.*kFinals[axis]));
    });
}
