// The view rules of the project frame's configuration pane, without windows: which of its
// windows shows (the selected element's configuration window in the Effects view, the cues
// window in the Cues view) and the state of its Effects and Cues buttons. UI thread only.
#pragma once

class CTimedElement;

// The configuration window an element kind has.
enum class ElementConfigKind {
    None,     // no element, or one without configuration window (text, plain visual)
    Effects,  // an element with an effect chain: animation or effect element
    Ttl,
    Dmx,
};

// The pane's child window on show.
enum class ConfigPaneWindow { None, Effects, Ttl, Dmx, Cues };

ElementConfigKind ConfigKindOf(const CTimedElement* element);

struct ToolButtonState {
    bool enabled = false;
    bool pressed = false;
    bool operator==(const ToolButtonState&) const = default;
};

class ConfigurationPaneModel {
public:
    void SetHasAudio(bool hasAudio) { m_hasAudio = hasAudio; }
    void SetElementKind(ElementConfigKind kind) { m_kind = kind; }
    void ShowEffects() { m_showEffects = true; }
    void ShowCues() { m_showEffects = false; }

    bool ShowingEffects() const { return m_showEffects; }
    ConfigPaneWindow Visible() const;
    // Effects can be chosen in the Cues view; Cues in the Effects view of a project with audio.
    ToolButtonState EffectsButton() const { return {!m_showEffects, m_showEffects}; }
    ToolButtonState CuesButton() const { return {m_hasAudio && m_showEffects, !m_showEffects}; }

private:
    bool m_hasAudio = false;
    bool m_showEffects = true;
    ElementConfigKind m_kind = ElementConfigKind::None;
};
