// The play rules of the show frame, without windows: the play state (stopped, paused, playing),
// Play/Pause/Stop/Space, the end of the show with and without Repeat Shows, a play that fails,
// the position slider (no jumps while dragged, one seek on release) and which preview frame is
// shown. The frame forwards input here and implements the view; tests pass fakes. UI thread only.
#pragma once

#include <cstdint>
#include <string>

// What the rules drive of the show player.
class IShowPlayerControl {
public:
    virtual ~IShowPlayerControl() = default;
    virtual void Start() = 0;  // from the show's start position; throws when it cannot play
    virtual void Resume() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;                        // stops the media too
    virtual void Seek(int32_t ms, bool play) = 0;
    // The next Start begins at the show's start: the stopwatch offset or the start position is 0.
    virtual void ResetStart() = 0;
};

// What the rules change of the frame's windows.
class IShowFrameView {
public:
    virtual ~IShowFrameView() = default;
    virtual void ShowBlackout() = 0;  // the black-out window, cursor hidden
    virtual void HideBlackout() = 0;
    virtual void SetSliderSeconds(int32_t seconds) = 0;
    virtual void EnableSlider() = 0;
    virtual void ReportTime(int32_t ms) = 0;  // the main window's play-time pane
    // A message about play: a start that failed, or a play that could not go on.
    virtual void ShowPlayError(const std::wstring& text) = 0;
};

class ShowPlayControl {
public:
    enum class State : int32_t { Stopped = 0, Paused = 1, Playing = 2 };

    ShowPlayControl(IShowPlayerControl& player, IShowFrameView& view) : m_player(player), m_view(view) {}

    // Play: starts from stopped (black-out first when screenBlackOut is set) or resumes. A start
    // that throws shows "Unable to load show.\r\n\r\n" + the error, hides the black-out again
    // and keeps the state it had.
    void Play(bool screenBlackOut);
    void Pause();
    // Stop (atEnd false) or the end of the show (true). At the end with repeatShows the show
    // starts again from its beginning and stays playing.
    void Stop(bool atEnd, bool repeatShows);
    // Space: play when stopped or paused, stop when playing.
    void Space(bool screenBlackOut);
    // The player cannot go on (text says why): stops as Stop does, then shows text, which the
    // black-out no longer covers. Nothing once stopped (a late report).
    void PlayFailed(const std::wstring& text);

    // The player's time: the slider follows it unless the user drags it or the show is stopped.
    void Time(int32_t ms);
    // The slider moved: dragging while not released; the release seeks once.
    void SliderScrolled(bool released, int32_t seconds);

    // A preview of a projector at a frame time waits: true when it is to be fetched and shown.
    bool WantsPreview(int32_t projector, int32_t timeMs);
    // Another projector chosen in the viewer: its next frame shows whatever its time.
    void PreviewProjectorChanged(int32_t projector);

    State PlayState() const { return m_state; }
    bool Tracking() const { return m_tracking; }
    int32_t PreviewProjector() const { return m_previewProjector; }

private:
    IShowPlayerControl& m_player;
    IShowFrameView& m_view;
    State m_state = State::Stopped;
    bool m_tracking = false;
    int32_t m_previewProjector = 0;
    int32_t m_lastPreviewTime = -1;
};
