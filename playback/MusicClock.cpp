#include "playback/MusicClock.h"

#include <algorithm>
#include <limits>

namespace {

IClock::Duration FromMs(int32_t ms) { return std::chrono::milliseconds(ms); }

IClock::Duration Abs(IClock::Duration d) { return d < IClock::Duration::zero() ? -d : d; }

}  // namespace

void MusicClock::Jump(int32_t position, IClock::TimePoint now)
{
    m_started = true;
    m_moved = false;
    m_catchingUp = false;
    m_time = FromMs(position);
    m_tickAt = now;
    m_report = position;
    m_reportAt = now;
}

int32_t MusicClock::Tick(IClock::TimePoint now, int32_t reported, bool playing)
{
    if (!m_started) {
        Jump(reported, now);
        return TimeMs();
    }
    const Duration elapsed = std::max(now - m_tickAt, Duration::zero());
    m_tickAt = now;
    // A report is a position that changed; while paused the time since it does not count.
    const bool changed = reported != m_report;
    if (changed || !playing) {
        m_report = reported;
        m_reportAt = now;
    }
    const Duration report = FromMs(reported);
    // A media that stands reports where it is: the time takes it, backwards only as a jump.
    if (!playing) {
        if (report > m_time || Abs(report - m_time) > kResyncLimit) m_time = report;
        return TimeMs();
    }
    // The first report that moves after a jump (a media takes a while to get going): the music
    // runs from here. A step ahead is run through and caught up, a leap is taken.
    if (!m_moved) {
        if (changed) {
            m_moved = true;
            if (Abs(report - m_time) > kResyncLimit)
                m_time = report;
            else
                m_catchingUp = report - m_time > elapsed;  // more than the tick that saw it
        }
        return TimeMs();
    }
    const Duration ceiling = report + kLeadLimit;
    const Duration predicted = report + std::min(now - m_reportAt, Duration(kLeadLimit));
    const Duration advanced = m_time + elapsed;
    const Duration error = predicted - advanced;
    if (Abs(error) > kResyncLimit) {
        m_time = predicted;
        return TimeMs();
    }
    if (error <= Duration::zero()) m_catchingUp = false;
    const Duration faster = m_catchingUp ? elapsed / kCatchUpDivisor : elapsed / kFastDivisor;
    const Duration next = std::min(advanced + std::clamp(error, -elapsed / kSlowDivisor, faster), ceiling);
    m_time = std::max(next, m_time);
    return TimeMs();
}

int32_t MusicClock::TimeMs() const
{
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(m_time).count();
    return static_cast<int32_t>(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
