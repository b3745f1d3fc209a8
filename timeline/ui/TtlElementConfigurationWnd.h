// The configuration window of a TTL element: the named values of its layer's TTL device type.
// Created once by the configuration pane and bound on every selection. UI thread only.
#pragma once

#include <memory>

#include <wx/window.h>

class CTimedElement;
class IShellPrompts;
class TimelineController;
struct TtlDeviceType;

class CTtlElementConfigurationWnd final : public wxWindow {
public:
    CTtlElementConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    // type is the layer's TTL device type (null when none is known).
    void SetElement(TimelineController* timeline, const TtlDeviceType* type, const std::shared_ptr<CTimedElement>& element);

private:
    IShellPrompts& m_prompts;
};
