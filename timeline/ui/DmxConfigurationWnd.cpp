#include "timeline/ui/DmxConfigurationWnd.h"

// A placeholder until the window is built: it accepts its bindings.

CDmxConfigurationWnd::CDmxConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id), m_prompts(prompts)
{
}

void CDmxConfigurationWnd::SetElement(TimelineController*, const DmxDeviceDef&, const std::shared_ptr<CTimedElement>&)
{
}

void CDmxConfigurationWnd::RecalcLayout()
{
}
