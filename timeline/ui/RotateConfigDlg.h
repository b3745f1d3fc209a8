// The Rotate effect's dialog: speed and offset sliders per axis, each change recorded when a
// slider gesture ends. UI thread only.
#pragma once

#include "timeline/ui/EffectConfiguration.h"

class CRotateConfigDlg final : public IEffectConfiguration {
public:
    explicit CRotateConfigDlg(wxWindow* parent);
    void LoadFromEffect(CEffect* effect) override;

private:
    void SliderReleased(int id, int position) override;
};
