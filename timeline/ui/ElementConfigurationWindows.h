// The configuration windows of the configuration pane, one per element kind: the effect chain of
// an animation or effect element, the value of a TTL element and the channel strip of a DMX
// element. The pane creates each once and binds it on every selection. UI thread only.
#pragma once

#include <memory>

#include <wx/window.h>

class CEffect;
class CTimedElement;
class CTimelinePanel;
struct DmxDeviceDef;
class IShellPrompts;
class TimelineController;
struct TtlDeviceType;

class CEffectsConfigurationWnd final : public wxWindow {
public:
    CEffectsConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    // effect is the chain entry to select (may be null); selectSource selects the source row.
    void SetElement(TimelineController* timeline, CTimelinePanel* panel, CEffect* effect, bool selectSource,
                    const std::shared_ptr<CTimedElement>& element);

private:
    IShellPrompts& m_prompts;
};

class CTtlElementConfigurationWnd final : public wxWindow {
public:
    CTtlElementConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    // type is the layer's TTL device type (null when none is known).
    void SetElement(TimelineController* timeline, const TtlDeviceType* type, const std::shared_ptr<CTimedElement>& element);

private:
    IShellPrompts& m_prompts;
};

class CDmxConfigurationWnd final : public wxWindow {
public:
    CDmxConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    void SetElement(TimelineController* timeline, const DmxDeviceDef& definition, const std::shared_ptr<CTimedElement>& element);
    // Places the inner strip and the scroll bar.
    void RecalcLayout();

private:
    IShellPrompts& m_prompts;
};
