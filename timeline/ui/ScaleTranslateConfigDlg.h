// The Scale/Translate effect's dialog: the start and end size and position as two display
// regions, optionally locked together. A drag is recorded once, when it ends, and only when the
// region really moved or changed size. UI thread only.
#pragma once

#include "timeline/ui/EffectConfiguration.h"

class CDisplayRegion;
class wxCheckBox;
class wxCommandEvent;

class CScaleTranslateConfigDlg final : public IEffectConfiguration {
public:
    explicit CScaleTranslateConfigDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;

    CDisplayRegion* StartRegion() const { return m_start; }
    CDisplayRegion* EndRegion() const { return m_end; }

private:
    void OnChanging(wxCommandEvent& event);
    void OnReleased(wxCommandEvent& event);
    void OnLock(wxCommandEvent& event);

    CDisplayRegion* m_start = nullptr;
    CDisplayRegion* m_end = nullptr;
    wxCheckBox* m_lock = nullptr;
};
