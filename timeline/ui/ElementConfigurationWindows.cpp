/*
 * Builds three plain child windows that keep the shell prompts by reference, so the object passed
 * as prompts must outlive each of them. Binding stores nothing: the timeline, panel, element and
 * device definition passed to SetElement are neither kept nor referenced after the call.
 */
#include "timeline/ui/ElementConfigurationWindows.h"

// Placeholders until the configuration windows are built: each is an empty window that accepts
// its bindings.

CEffectsConfigurationWnd::CEffectsConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id), m_prompts(prompts)
{
}

void CEffectsConfigurationWnd::SetElement(TimelineController*, CTimelinePanel*, CEffect*, bool, const std::shared_ptr<CTimedElement>&)
{
}

CTtlElementConfigurationWnd::CTtlElementConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxWindow(parent, id), m_prompts(prompts)
{
}

void CTtlElementConfigurationWnd::SetElement(TimelineController*, const TtlDeviceType*, const std::shared_ptr<CTimedElement>&)
{
}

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
