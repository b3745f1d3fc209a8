// The play rules of the project frame, without windows: the play state (stopped, paused,
// playing), Play/Pause/Stop and the space bar, the end of the project with and without Repeat
// Shows, cue tapping (which keeps Play and the space bar away) and the enable rules of the
// frame's commands that depend on them. The frame forwards input here and implements the view;
// tests pass fakes. UI thread only.
#pragma once

#include <cstdint>
#include <string>

// What the rules drive of the project player.
class IProjectPlayerControl {
public:
    virtual ~IProjectPlayerControl() = default;
    virtual void Start() = 0;  // from the play range's start; throws when it cannot play
    virtual void Resume() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;   // stops the media too
};

// What the rules change of the frame's windows.
class IProjectFrameView {
public:
    virtual ~IProjectFrameView() = default;
    // Playing starts: the viewer goes blank and the preview output stops.
    virtual void StopPreview() = 0;
    // Stopped again: the preview output starts when laser output is on and a projector is chosen.
    virtual void RestartPreview() = 0;
    virtual void ShowBlackout() = 0;  // the black-out window, cursor hidden
    virtual void HideBlackout() = 0;
    // The timeline and the configuration pane: disabled while the players' threads read the project.
    virtual void EnableEditing(bool enable) = 0;
    // The timeline cursor and the main window's play time.
    virtual void MoveToTime(int32_t ms) = 0;
    virtual void ShowStartError(const std::wstring& text) = 0;
    // A play that failed while it ran (its music stopped playing): a warning.
    virtual void ShowPlayError(const std::wstring& text) = 0;
};

class ProjectPlayControl {
public:
    enum class State : int32_t { Stopped = 0, Paused = 1, Playing = 2 };

    ProjectPlayControl(IProjectPlayerControl& player, IProjectFrameView& view) : m_player(player), m_view(view) {}

    // Play: starts from stopped (black-out first when screenBlackOut is set) or resumes a pause.
    // Nothing while playing or while cues are tapped. A start that throws hides the black-out
    // before its message and returns to stopped with the windows enabled.
    void Play(bool screenBlackOut);
    void Pause();
    // Stop (atEnd false) or the end of the project (true). At the end with repeatShows the
    // project starts again from its beginning and stays playing.
    void Stop(bool atEnd, bool repeatShows);
    // The space bar: play when stopped or paused, stop when playing. False (not consumed)
    // while cues are tapped.
    bool Space(bool screenBlackOut);
    // The player reported that the play failed: stopped first (the message must not open behind
    // the black-out), then the message. Nothing once stopped.
    void PlayFailed(const std::wstring& text);

    void SetCueTapping(bool tapping) { m_cueTapping = tapping; }
    bool CueTapping() const { return m_cueTapping; }
    State PlayState() const { return m_state; }

    bool CanPlay() const { return !m_cueTapping && m_state != State::Playing; }
    bool CanPause() const { return m_state == State::Playing; }
    bool CanStop() const { return m_state != State::Stopped; }
    bool CanBlackOut() const { return m_state == State::Playing; }
    // Commands that change the project or its files (Undo, Device Assignments, Add to and Remove
    // from Project, the chart import, Save): only while nothing reads the project.
    bool CanEdit() const { return m_state == State::Stopped && !m_cueTapping; }
    // Browser and chooser selections are previewed only while stopped.
    bool CanPreview() const { return m_state == State::Stopped; }

private:
    IProjectPlayerControl& m_player;
    IProjectFrameView& m_view;
    State m_state = State::Stopped;
    bool m_cueTapping = false;
};
