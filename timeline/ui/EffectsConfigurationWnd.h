// The configuration window of an element with an effect chain (animation or effect element): its
// source and effects, the add, move and delete commands and the settings of the selected row.
// Created once by the configuration pane and bound on every selection. UI thread only.
#pragma once

#include <memory>

#include <wx/window.h>

class CEffect;
class CTimedElement;
class CTimelinePanel;
class IShellPrompts;
class TimelineController;

class CEffectsConfigurationWnd final : public wxWindow {
public:
    CEffectsConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    // effect is the chain entry to select (may be null); selectSource selects the source row.
    void SetElement(TimelineController* timeline, CTimelinePanel* panel, CEffect* effect, bool selectSource,
                    const std::shared_ptr<CTimedElement>& element);

private:
    IShellPrompts& m_prompts;
};
