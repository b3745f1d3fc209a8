// The configuration window of a DMX element: a horizontally scrolling strip with one column per
// channel of its layer's device definition. Created once by the configuration pane and bound on
// every selection. UI thread only.
#pragma once

#include <memory>

#include <wx/window.h>

class CTimedElement;
class IShellPrompts;
class TimelineController;
struct DmxDeviceDef;

class CDmxConfigurationWnd final : public wxWindow {
public:
    CDmxConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    void SetElement(TimelineController* timeline, const DmxDeviceDef& definition, const std::shared_ptr<CTimedElement>& element);
    // Places the inner strip and the scroll bar.
    void RecalcLayout();

private:
    IShellPrompts& m_prompts;
};
