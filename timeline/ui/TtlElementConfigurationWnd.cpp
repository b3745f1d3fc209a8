#include "timeline/ui/TtlElementConfigurationWnd.h"

// A placeholder until the window is built: it accepts its bindings.

CTtlElementConfigurationWnd::CTtlElementConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id), m_prompts(prompts)
{
}

void CTtlElementConfigurationWnd::SetElement(TimelineController*, const TtlDeviceType*, const std::shared_ptr<CTimedElement>&)
{
}
