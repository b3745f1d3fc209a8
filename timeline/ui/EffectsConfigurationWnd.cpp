#include "timeline/ui/EffectsConfigurationWnd.h"

// A placeholder until the window is built: it accepts its bindings.

CEffectsConfigurationWnd::CEffectsConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id), m_prompts(prompts)
{
}

void CEffectsConfigurationWnd::SetElement(TimelineController*, CTimelinePanel*, CEffect*, bool, const std::shared_ptr<CTimedElement>&)
{
}
