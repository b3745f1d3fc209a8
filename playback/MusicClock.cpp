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
    m_phase = Phase::Holding;
    m_catchingUp = false;
    m_time = FromMs(position);
    m_tickAt = now;
    m_report = position;
    m_reportAt = now;
    m_intake = kNoIntake;
    m_intakeAt = now;
    m_paced = false;
}

void MusicClock::Follow(IClock::TimePoint now, bool catchUp)
{
    m_phase = Phase::Following;
    m_catchingUp = catchUp;
    // The report is taken as fresh: the time leads past it only from here on.
    m_reportAt = now;
}

void MusicClock::Hold(IClock::TimePoint now, int32_t previous, int32_t reported, int32_t taken, Duration elapsed)
{
    const bool changed = reported != previous;
    const Duration report = FromMs(reported);
    // A leap of the media (a seek the player did not make) is taken at once.
    if (Abs(report - FromMs(previous)) > kResyncLimit) {
        m_time = report;
        Follow(now, false);
        return;
    }
    if (taken == kNoIntake && m_intake == kNoIntake) {
        // Nothing tells when the sound plays: the music runs from the report's first move, a
        // step of it run through and caught up.
        if (changed) Follow(now, report - m_time > elapsed);
        return;
    }
    if (taken != kNoIntake && taken != m_intake) {
        const bool settled = m_intake != kNoIntake && taken > m_intake && now - m_intakeAt >= kIntakeSettle;
        m_intake = taken;
        m_intakeAt = now;
        if (settled) {
            // The output takes music as it plays it: the music started about now, where the
            // time holds. The reports may still run ahead by what the output took at first.
            m_phase = Phase::OwnRun;
            m_own = m_time;
            m_ownFor = Duration::zero();
            return;
        }
    }
    // Reports that keep pace with the clock show the music playing, whatever the intake.
    if (m_paced) {
        m_paceFor += elapsed;
        if (report < FromMs(m_paceFrom) + m_paceFor - kPaceSlack) m_paced = false;
    }
    if (!m_paced && changed) {
        m_paced = true;
        m_paceFrom = reported;
        m_paceFor = Duration::zero();
    }
    if (m_paced && m_paceFor >= kSteadyFor) Follow(now, true);
}

int32_t MusicClock::Tick(IClock::TimePoint now, int32_t reported, bool playing, int32_t taken)
{
    if (!m_started) {
        Jump(reported, now);
        return TimeMs();
    }
    const Duration elapsed = std::max(now - m_tickAt, Duration::zero());
    m_tickAt = now;
    // A report is a position that changed; while paused the time since it does not count.
    const int32_t previous = m_report;
    const bool changed = reported != previous;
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
    if (m_phase == Phase::Holding) {
        Hold(now, previous, reported, taken, elapsed);
        return TimeMs();
    }
    if (m_phase == Phase::OwnRun) {
        m_own += elapsed;
        m_ownFor += elapsed;
        // A report that moves close to the music's time is its position again.
        if ((changed && report <= m_own + kAgreeLimit) || m_ownFor > kOwnRunLimit) {
            Follow(now, true);
        } else {
            m_time = std::max(m_time, std::min(m_own, report));
            return TimeMs();
        }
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
