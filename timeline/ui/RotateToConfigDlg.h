// The Rotate to Angle effect's dialog: offset sliders per axis and, per axis, the final angle as
// a direction (cw/ccw), whole rotations and degrees. The dialog keeps one direction sign per axis
// between effects; loading an effect resets them from its angles. UI thread only.
#pragma once

#include <cstdint>

#include "timeline/ui/EffectConfiguration.h"

class CNumUpDown;
class wxCommandEvent;
class wxRadioButton;

class CRotateToConfigDlg final : public IEffectConfiguration {
public:
    explicit CRotateToConfigDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;

    int32_t Sign(int axis) const { return m_sign[axis]; }

private:
    void SliderReleased(int id, int position) override;
    void OnDirection(wxCommandEvent& event);
    void OnBox(wxCommandEvent& event);

    wxRadioButton* m_cw[3] = {};
    wxRadioButton* m_ccw[3] = {};
    CNumUpDown* m_rotations[3] = {};
    int32_t m_sign[3] = {1, 1, 1};
};
