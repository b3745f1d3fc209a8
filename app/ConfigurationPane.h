// The project frame's "Configuration" pane: the configuration window of the element selected on
// the timeline (effects, TTL or DMX) or the cues window in which cues are tapped along with the
// project's music. UI thread only.
#pragma once

#include <memory>

#include <wx/panel.h>

#include "timeline/TimelineOwner.h"

class ICueTappingHost;
class IShellPrompts;
class TimelineController;

class CConfigurationPane final : public wxPanel, public IConfigurationPane {
public:
    CConfigurationPane(wxWindow* parent, IShellPrompts& prompts, ICueTappingHost& host);

    void SetTimeline(TimelineController* timeline) { m_timeline = timeline; }
    // Cues can be chosen only for a project with audio.
    void SetHasAudio(bool hasAudio) { m_hasAudio = hasAudio; }
    // The host ended the tapping: the cues window shows Start again.
    void TappingStopped();

    void SetElement(uint64_t panelId, CEffect* effect, bool resetRow, const std::shared_ptr<CTimedElement>& element) override;
    uint32_t CueColour() const override;

private:
    IShellPrompts& m_prompts;
    ICueTappingHost& m_host;
    TimelineController* m_timeline = nullptr;
    bool m_hasAudio = false;
    std::shared_ptr<CTimedElement> m_element;
};
