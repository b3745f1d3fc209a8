// The Waves effect's dialog: amplitude, frequency and phase-speed sliders per axis, each change
// recorded when a slider gesture ends. UI thread only.
#pragma once

#include "timeline/ui/EffectConfiguration.h"

class CWavesConfigDlg final : public IEffectConfiguration {
public:
    explicit CWavesConfigDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;

private:
    void SliderReleased(int id, int position) override;
};
