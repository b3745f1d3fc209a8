// The Color Change effect's dialog: the start and end colour settings (the element's own
// colours, a spectrum or one colour), the end optionally the same as the start, and the changes
// spread by count over the element or one every so many seconds. UI thread only.
#pragma once

#include "timeline/EffectConfigRules.h"
#include "timeline/ui/EffectConfiguration.h"

class CNumUpDown;
class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxCommandEvent;
class wxRadioButton;
class wxStaticBox;

class CColorChangeConfigurationDlg final : public IEffectConfiguration {
public:
    explicit CColorChangeConfigurationDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;
    // Also sets the Time box's range: one frame period to the element's length.
    void SetElement(TimelineController* timeline, CTimelinePanel* panel, const std::shared_ptr<CTimedElement>& element) override;

private:
    void EnableEndGroup(bool enabled);
    void OnStartColour(wxColourPickerEvent& event);
    void OnEndColour(wxColourPickerEvent& event);
    void OnStartType(wxCommandEvent& event);
    void OnEndType(wxCommandEvent& event);
    void OnSameAsStart(wxCommandEvent& event);
    void OnDisplayBy(wxCommandEvent& event);
    void OnBox(wxCommandEvent& event);
    int StartTypeChecked() const;
    double ElementSeconds() const;

    wxRadioButton* m_startTypes[3] = {};
    CNumUpDown* m_startSpectrum = nullptr;
    wxColourPickerCtrl* m_startColour = nullptr;
    wxStaticBox* m_endGroup = nullptr;
    wxRadioButton* m_endTypes[3] = {};
    CNumUpDown* m_endSpectrum = nullptr;
    wxColourPickerCtrl* m_endColour = nullptr;
    wxRadioButton* m_count = nullptr;
    wxRadioButton* m_time = nullptr;
    CNumUpDown* m_countBox = nullptr;
    CNumUpDown* m_timeBox = nullptr;
    wxCheckBox* m_sameAsStart = nullptr;
    effectconfig::BoxRange m_timeRange;
};
