/*
 * Keeps the play state and turns each input into calls on the player and the view, in an order
 * that leaves both consistent when the player throws. Pause, Stop and late reports do nothing in
 * states where they have no meaning, so callers need not check first.
 */
#include "app/ShowPlayControl.h"

#include <exception>

#include "platform/Text.h"

void ShowPlayControl::Play(bool screenBlackOut)
{
    if (m_state == State::Playing) return;
    if (screenBlackOut) m_view.ShowBlackout();
    // Decides between Start and Resume, and is the state to return to if that call throws.
    const State previous = m_state;
    m_state = State::Playing;
    try {
        if (previous == State::Stopped)
            m_player.Start();
        else
            m_player.Resume();
    } catch (const std::exception& e) {
        m_state = previous;
        // The message must be seen: the black-out window goes first.
        if (screenBlackOut) m_view.HideBlackout();
        m_view.ShowPlayError(L"Unable to load show.\r\n\r\n" + Utf8ToWide(e.what()));
        return;
    }
    m_view.EnableSlider();
}

void ShowPlayControl::Pause()
{
    if (m_state != State::Playing) return;
    m_player.Pause();
    m_state = State::Paused;
}

void ShowPlayControl::Stop(bool atEnd, bool repeatShows)
{
    if (m_state == State::Stopped) return;
    m_player.Stop();
    if (atEnd && repeatShows) {
        // Needed before Start, or the repeat would begin at an old start position. The state stays
        // Playing throughout and the black-out stays up.
        m_player.ResetStart();
        try {
            m_player.Start();
            return;
        } catch (const std::exception& e) {
            m_view.ShowPlayError(L"Unable to load show.\r\n\r\n" + Utf8ToWide(e.what()));
        }
    }
    m_view.HideBlackout();
    m_state = State::Stopped;
    if (!m_tracking) m_view.SetSliderSeconds(0);
    m_view.ReportTime(0);
    m_player.ResetStart();
}

void ShowPlayControl::PlayFailed(const std::wstring& text)
{
    if (m_state == State::Stopped) return;
    Stop(false, false);
    m_view.ShowPlayError(text);
}

void ShowPlayControl::Space(bool screenBlackOut)
{
    if (m_state == State::Playing)
        Stop(false, false);
    else
        Play(screenBlackOut);
}

void ShowPlayControl::Time(int32_t ms)
{
    // A time the player sent before it was stopped arrives late: stopped, the show stands at 0.
    if (m_tracking || m_state == State::Stopped) return;
    // 95500 ms puts the slider at 95, while the time display gets the full milliseconds.
    m_view.SetSliderSeconds(ms / 1000);
    m_view.ReportTime(ms);
}

void ShowPlayControl::SliderScrolled(bool released, int32_t seconds)
{
    m_tracking = !released;
    // A seek while paused or stopped moves the position without starting play.
    if (released) m_player.Seek(seconds * 1000, m_state == State::Playing);
}

bool ShowPlayControl::WantsPreview(int32_t projector, int32_t timeMs)
{
    if (m_state == State::Stopped || projector != m_previewProjector || timeMs == m_lastPreviewTime) return false;
    m_lastPreviewTime = timeMs;
    return true;
}

void ShowPlayControl::PreviewProjectorChanged(int32_t projector)
{
    m_previewProjector = projector;
    // Differs from any real frame time, so the next frame is not taken for a repeat.
    m_lastPreviewTime = -1;
}
