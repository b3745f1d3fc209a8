/*
 * Sums finished intervals in m_accumulated and adds the open one only on reading, so a read
 * changes no state.
 */
#include "playback/PlaybackStopwatch.h"

#include <chrono>

void PlaybackStopwatch::Start()
{
    if (m_running) return;
    m_startedAt = m_clock.Now();
    m_running = true;
}

void PlaybackStopwatch::Stop()
{
    if (!m_running) return;
    m_running = false;
    m_accumulated += m_clock.Now() - m_startedAt;
    // A clock that stepped back cannot leave a negative total.
    if (m_accumulated.count() < 0) m_accumulated = IClock::Duration{0};
}

void PlaybackStopwatch::Reset()
{
    m_accumulated = IClock::Duration{0};
    if (m_running) m_startedAt = m_clock.Now();
}

int64_t PlaybackStopwatch::ElapsedUnits() const
{
    IClock::Duration elapsed = m_accumulated;
    if (m_running) elapsed += m_clock.Now() - m_startedAt;
    using Units = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // The cast truncates: 250 ns gives 2 units.
    return std::chrono::duration_cast<Units>(elapsed).count();
}
