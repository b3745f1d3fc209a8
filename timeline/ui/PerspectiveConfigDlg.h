// The Perspective effect's dialog: the effect has nothing to edit. UI thread only.
#pragma once

#include "timeline/ui/EffectConfiguration.h"

class CPerspectiveConfigDlg final : public IEffectConfiguration {
public:
    explicit CPerspectiveConfigDlg(wxWindow* parent) : IEffectConfiguration(parent) {}
    void LoadFromEffect(CEffect* effect) override { m_effect = effect; }
};
