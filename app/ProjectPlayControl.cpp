/*
 * Turns play requests into ordered calls on the player and the view, with one state value deciding
 * which requests apply. Space and PlayFailed act through Play and Stop, so editing is locked and
 * unlocked in those two alone. The lock comes before the player starts and goes only after it has
 * stopped or failed to start.
 */
#include "app/ProjectPlayControl.h"

#include <exception>
#include <string>

#include "platform/Text.h"

void ProjectPlayControl::Play(bool screenBlackOut)
{
    if (!CanPlay()) return;
    m_view.StopPreview();
    if (screenBlackOut) m_view.ShowBlackout();
    // Kept because m_state changes before the player is called, and the choice between Start and
    // Resume needs the old value.
    const State previous = m_state;
    m_state = State::Playing;
    m_view.EnableEditing(false);
    try {
        if (previous == State::Stopped)
            m_player.Start();
        else
            m_player.Resume();
    } catch (const std::exception& e) {
        // A failed Start has released what it opened: nothing plays.
        m_state = State::Stopped;
        // The message must be seen: the black-out window goes first.
        m_view.HideBlackout();
        m_view.EnableEditing(true);
        m_view.MoveToTime(0);
        m_view.ShowStartError(Utf8ToWide(e.what()));
        m_view.RestartPreview();
    }
}

void ProjectPlayControl::Pause()
{
    if (m_state != State::Playing) return;
    m_state = State::Paused;
    m_player.Pause();
}

void ProjectPlayControl::Stop(bool atEnd, bool repeatShows)
{
    if (m_state == State::Stopped) return;
    m_view.MoveToTime(0);
    m_player.Stop();
    std::wstring error;
    if (atEnd && repeatShows) {
        try {
            m_player.Start();
            // Returning here leaves the state, the black-out and the editing lock untouched
            // between two rounds.
            return;
        } catch (const std::exception& e) {
            error = Utf8ToWide(e.what());
        }
    }
    m_view.HideBlackout();
    m_state = State::Stopped;
    m_view.EnableEditing(true);
    if (!error.empty()) m_view.ShowStartError(error);
    m_view.RestartPreview();
}

void ProjectPlayControl::PlayFailed(const std::wstring& text)
{
    // Stop below sets Stopped, so a second failure report ends here without another message.
    if (m_state == State::Stopped) return;
    Stop(false, false);
    m_view.ShowPlayError(text);
}

bool ProjectPlayControl::Space(bool screenBlackOut)
{
    if (m_cueTapping) return false;
    if (m_state == State::Playing)
        Stop(false, false);
    else
        Play(screenBlackOut);
    return true;
}
