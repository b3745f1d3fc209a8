// The Fade effect's dialog: fade in and fade out, each by time (seconds) or by percentage of the
// element. UI thread only.
#pragma once

#include "timeline/ui/EffectConfiguration.h"

class CNumUpDown;
class wxCommandEvent;
class wxRadioButton;
class wxStaticText;

class CFadeConfigDlg final : public IEffectConfiguration {
public:
    explicit CFadeConfigDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;

private:
    struct Group {
        wxRadioButton* time = nullptr;
        wxRadioButton* percent = nullptr;
        CNumUpDown* seconds = nullptr;
        CNumUpDown* percentBox = nullptr;
        wxStaticText* secondsLabel = nullptr;
        wxStaticText* percentLabel = nullptr;
    };
    Group MakeGroup(wxSizer* sizer, const wxString& title, int timeId, int percentId, int secondsId, int percentBoxId,
                    int secondsLabelId, int percentLabelId);
    static void EnableMode(Group& group, bool byTime);
    void OnRadio(wxCommandEvent& event);
    void OnBox(wxCommandEvent& event);
    // The value of the box now enabled, then the mode, as two changes.
    void ApplyMode(bool fadeInGroup, bool byTime);

    Group m_in;
    Group m_out;
};
