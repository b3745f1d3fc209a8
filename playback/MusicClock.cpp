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
    m_from = m_time;
    m_jumpAt = now;
    m_intakeTold = false;
    m_soundAwaited = false;
    m_clockRan = false;
    ForgetIntake();
}

void MusicClock::ForgetIntake()
{
    m_seenTaken = -1;
    m_seenAt = {};
    m_fullTaken = -1;
    m_pacedTaken = -1;
    m_pacedAt = {};
    m_holdsMs = 0;
}

void MusicClock::WatchIntake(const MediaIntake& intake, IClock::TimePoint now)
{
    if (intake.takenMs < 0 || intake.heldMs <= 0 || intake.pieceMs <= 0 || intake.at > now || m_holdsMs > 0) return;
    if (intake.takenMs == m_seenTaken && intake.at == m_seenAt) {
        // Took nothing for longer than a piece takes to come: full, unless it takes again faster
        // or slower than it plays.
        if (FromMs(intake.takenMs) > m_from && now - std::max(intake.at, m_jumpAt) >= kFullWait) {
            m_fullTaken = intake.takenMs;
            m_pacedTaken = -1;
        }
        return;
    }
    if (m_fullTaken >= 0) {
        if (m_pacedTaken < 0) {
            m_pacedTaken = intake.takenMs;
            m_pacedAt = intake.at;
        } else if (Abs(FromMs(intake.takenMs - m_pacedTaken) - (intake.at - m_pacedAt)) <= FromMs(intake.pieceMs) / 2) {
            // A piece each time one played: it waited full, so it holds less than it took by then,
            // whatever it tells.
            m_holdsMs = static_cast<int32_t>(std::clamp<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(FromMs(m_fullTaken) - m_from).count(), 1,
                std::numeric_limits<int32_t>::max()));
        } else {
            // Faster or slower than it plays (the rest of a fill held up, a slow decoder): it was
            // not full.
            m_fullTaken = -1;
            m_pacedTaken = -1;
        }
    }
    m_seenTaken = intake.takenMs;
    m_seenAt = intake.at;
}

void MusicClock::Follow(IClock::TimePoint now, bool catchUp)
{
    m_phase = Phase::Following;
    m_catchingUp = catchUp;
    // The report is taken as fresh: the time leads past it only from here on.
    m_reportAt = now;
}

bool MusicClock::StartByIntake(const MediaIntake& intake, IClock::TimePoint now, IClock::TimePoint& start) const
{
    if (intake.takenMs < 0 || intake.heldMs <= 0 || intake.pieceMs <= 0 || intake.at > now) return false;
    // A piece of the output's fill (or of before P) came without its sound playing.
    const int32_t held = m_holdsMs > 0 ? std::min(m_holdsMs, intake.heldMs) : intake.heldMs;
    const Duration played = FromMs(intake.takenMs - intake.pieceMs) - m_from - FromMs(held);
    if (played < Duration::zero()) return false;
    // Possibly before the jump: the player may tell it a tick after it started the media.
    start = intake.at - played;
    return true;
}

void MusicClock::Hold(IClock::TimePoint now, bool changed, Duration elapsed, const MediaIntake& intake)
{
    if (intake.takenMs >= 0 && intake.heldMs > 0) m_intakeTold = true;
    IClock::TimePoint start;
    if (StartByIntake(intake, now, start)) {
        m_soundAt = start;
        m_ownSince = now;
        m_phase = Phase::OwnRun;
        return;
    }
    const Duration report = FromMs(m_report);
    if (!m_intakeTold) {
        // Nothing tells when the sound plays: the music runs from the report's first move, a
        // step of it run through and caught up.
        if (changed) Follow(now, report - m_time > elapsed);
        return;
    }
    // Bounded: the reports that moved tell where the music is, what was held back is caught up,
    // and the sound that comes later still tells where the music is when it is heard.
    if (now - m_jumpAt >= kHoldLimit && report != m_from) {
        Follow(now, true);
        m_soundAwaited = true;
    }
}

bool MusicClock::SoundHeardLate(IClock::TimePoint now, const MediaIntake& intake)
{
    IClock::TimePoint start;
    if (!m_soundAwaited || !StartByIntake(intake, now, start)) return false;
    m_soundAwaited = false;
    m_soundAt = start;
    m_ownSince = now;
    m_phase = Phase::OwnRun;
    m_clockRan = false;
    return true;
}

bool MusicClock::RunOwn(IClock::TimePoint now, bool changed, Duration elapsed, const MediaIntake& intake)
{
    // A piece that came late (a busy machine) put T late: a later one may put it earlier.
    IClock::TimePoint start;
    if (StartByIntake(intake, now, start) && start < m_soundAt) m_soundAt = start;
    const Duration own = m_from + (now - m_soundAt);
    const Duration report = FromMs(m_report);
    // A report under what the output took is the output's clock running on its own, no longer
    // held back at its intake: two such moves in a row tell where the music is, even where T
    // was put late by an output that holds less than it tells.
    const bool clockRuns = changed && intake.takenMs >= 0 && m_report < intake.takenMs;
    // A report that moves close to the music is its position again. A sink's reports are right
    // again as long after its sound started as it took to start: a late one runs on its own longer.
    const Duration ownLimit = std::max<Duration>(kOwnRunLimit, 2 * (m_soundAt - m_jumpAt));
    if ((changed && report <= own + kAgreeLimit) || (clockRuns && m_clockRan) || now - m_ownSince > ownLimit) {
        Follow(now, true);
        return false;
    }
    if (changed) m_clockRan = clockRuns;
    // Ahead of the music (it came after the hold's bound): slower until it catches up, never
    // standing.
    if (own < m_time) {
        m_time += elapsed / kSlowDivisor;
        return true;
    }
    // Toward the music without a leap, never past the reports.
    const Duration reach = m_time + elapsed + elapsed / kCatchUpDivisor;
    m_time = std::max(m_time, std::min({own, reach, report}));
    return true;
}

int32_t MusicClock::Tick(IClock::TimePoint now, int32_t reported, bool playing, const MediaIntake& intake)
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
        // Paused before the reports lead: what the output took before no longer tells when the
        // music sounds, which is held for again from here when it plays.
        if (m_phase != Phase::Following || m_soundAwaited) {
            m_phase = Phase::Holding;
            m_from = m_time;
            m_jumpAt = now;
            m_intakeTold = false;
            m_soundAwaited = false;
            ForgetIntake();
        }
        return TimeMs();
    }
    if (m_phase != Phase::Following || m_soundAwaited) WatchIntake(intake, now);
    // A leap of the media (a seek the player did not make) is taken at once.
    if (changed && Abs(report - FromMs(previous)) > kResyncLimit) {
        m_time = report;
        Follow(now, false);
        m_soundAwaited = false;
        return TimeMs();
    }
    if (m_phase == Phase::Holding) {
        Hold(now, changed, elapsed, intake);
        return TimeMs();
    }
    if (m_phase == Phase::Following) SoundHeardLate(now, intake);
    if (m_phase == Phase::OwnRun && RunOwn(now, changed, elapsed, intake)) return TimeMs();
    const Duration ceiling = report + kLeadLimit;
    const Duration predicted = report + std::min(now - m_reportAt, Duration(kLeadLimit));
    const Duration advanced = m_time + elapsed;
    const Duration error = predicted - advanced;
    // Drifted that far apart, the media jumped; while it makes up a hold the time only bends.
    if (!m_catchingUp && Abs(error) > kResyncLimit) {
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
