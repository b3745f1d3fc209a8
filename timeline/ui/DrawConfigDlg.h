// The Draw effect's dialog: draw or erase mode and the start and end holds, each by time
// (seconds) or by percentage of the element. UI thread only.
#pragma once

#include "timeline/ui/EffectConfiguration.h"

class CNumUpDown;
class wxCommandEvent;
class wxRadioButton;
class wxStaticText;

class CDrawConfigDlg final : public IEffectConfiguration {
public:
    explicit CDrawConfigDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;

private:
    struct Hold {
        wxRadioButton* time = nullptr;
        wxRadioButton* percent = nullptr;
        CNumUpDown* seconds = nullptr;
        CNumUpDown* percentBox = nullptr;
        wxStaticText* secondsLabel = nullptr;
        wxStaticText* percentLabel = nullptr;
    };
    Hold MakeHold(wxSizer* sizer, const wxString& title, int timeId, int percentId, int secondsId, int percentBoxId,
                  int secondsLabelId, int percentLabelId);
    static void EnableMode(Hold& hold, bool byTime);
    void OnModeRadio(wxCommandEvent& event);
    void OnHoldRadio(wxCommandEvent& event);
    void OnBox(wxCommandEvent& event);

    wxRadioButton* m_modes[4] = {};
    Hold m_end;
    Hold m_start;
};
