// The Strobe effect's dialog: flashes by count or by rate per minute, and the time each flash
// stays on. UI thread only.
#pragma once

#include "timeline/ui/EffectConfiguration.h"

class CNumUpDown;
class wxCommandEvent;
class wxRadioButton;

class CStrobeConfigDlg final : public IEffectConfiguration {
public:
    explicit CStrobeConfigDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;

private:
    void OnRadio(wxCommandEvent& event);
    void OnBox(wxCommandEvent& event);

    wxRadioButton* m_count = nullptr;
    wxRadioButton* m_rate = nullptr;
    CNumUpDown* m_countBox = nullptr;
    CNumUpDown* m_rateBox = nullptr;
    CNumUpDown* m_onTimeBox = nullptr;
};
