// The project frame's "Configuration" pane: the configuration window of the element selected on
// the timeline (effects, TTL or DMX) or the cues window in which cues are tapped along with the
// project's music, chosen with the Effects and Cues buttons of its toolbar (resource 396). Which
// window shows and the buttons' states follow ConfigurationPaneModel. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/ConfigurationPaneModel.h"
#include "timeline/TimelineOwner.h"
#include "ui/PaneAdapters.h"

class CCuesConfigWnd;
class CDmxConfigurationWnd;
class CEffectsConfigurationWnd;
class CTtlElementConfigurationWnd;
class ICueTappingHost;
class IShellPrompts;
class TimelineController;
struct TtlDeviceType;

class CConfigurationPane final : public CNoContextMenuDockablePane, public IConfigurationPane {
public:
    static constexpr int kToolbarResource = 396;

    CConfigurationPane(wxWindow* parent, IShellPrompts& prompts, ICueTappingHost& host);
    ~CConfigurationPane() override;

    void SetTimeline(TimelineController* timeline) { m_timeline = timeline; }
    // Cues can be chosen only for a project with audio.
    void SetHasAudio(bool hasAudio) { m_model.SetHasAudio(hasAudio); }
    // The host ended the tapping: the cues window shows Start again.
    void TappingStopped();

    void SetElement(uint64_t panelId, CEffect* effect, bool resetRow, const std::shared_ptr<CTimedElement>& element) override;
    uint32_t CueColour() const override;

    // The Effects and Cues buttons.
    void ShowEffects();
    void ShowCues();
    const ConfigurationPaneModel& Model() const { return m_model; }

    CDialogToolbar* Toolbar() const { return m_toolbar; }
    CEffectsConfigurationWnd* EffectsWindow() const { return m_effectsWnd; }
    CTtlElementConfigurationWnd* TtlWindow() const { return m_ttlWnd; }
    CDmxConfigurationWnd* DmxWindow() const { return m_dmxWnd; }
    CCuesConfigWnd* CuesWindow() const { return m_cuesWnd; }

private:
    void ShowWindows();
    void PlaceWindows();
    const std::vector<TtlDeviceType>& TtlTypes();

    IShellPrompts& m_prompts;
    TimelineController* m_timeline = nullptr;
    ConfigurationPaneModel m_model;
    CCuesConfigWnd* m_cuesWnd = nullptr;
    CDialogToolbar* m_toolbar = nullptr;
    CEffectsConfigurationWnd* m_effectsWnd = nullptr;
    CDmxConfigurationWnd* m_dmxWnd = nullptr;
    CTtlElementConfigurationWnd* m_ttlWnd = nullptr;
    std::shared_ptr<CTimedElement> m_element;
    std::unique_ptr<std::vector<TtlDeviceType>> m_ttlTypes;  // built on the first TTL or DMX element
};
