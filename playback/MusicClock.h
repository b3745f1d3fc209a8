// The players' time while music plays: the media's reported position (ms), made smooth. Sound
// outputs report their position late and in steps; a show that took those positions as they
// came skipped frames and held others.
// Between reports the time runs on the player's clock from the last report, at most kLeadLimit
// past it. When the time and the reports drift apart it bends toward them, never goes back and
// never leaps: it runs at least 1 - 1/kSlowDivisor and at most 1 + 1/kFastDivisor of the clock's
// speed. A difference beyond kResyncLimit (a seek the player did not make) is taken at once.
// While the media does not play (paused, stopped, at its end) the time stands still, or moves
// forward to the media's position when that is ahead.
// A play segment the player starts itself (a start, a seek, a repeat) begins with Jump, and the
// time holds there (the first frame) until the music is heard to play:
// - Where the media tells how far its sound output has taken the music (its intake), the time
//   holds until the intake moves after standing still for kIntakeSettle: the output takes music
//   as it plays it. A PulseAudio sink that woke or had its latency to drain takes a buffer's worth
//   at once, then nothing until its sound starts, up to two seconds later, while its reported
//   position runs on by that buffer (about 120 ms) and stands; until its clock is right again it
//   reports what it has taken, that buffer ahead of the sound. So the time runs from the jump on
//   the player's clock from the moment the intake moves, never past the reports, until a report
//   that moves comes within kAgreeLimit of it (or after kOwnRunLimit); the reports lead from
//   there. Reports that keep pace with the clock for kSteadyFor end the hold too (an output whose
//   intake comes in large buffers); the time then catches up as below.
// - Otherwise (no intake told: no sound output) the time holds until the report first moves and
//   runs on from there: a first move that comes as a step (an output that reports in steps from
//   its start) is caught up at most 1 + 1/kCatchUpDivisor of the clock's speed, so that the
//   first frames are each shown rather than skipped.
// One thread (the player's clock thread) uses it; a tick allocates nothing and takes no lock.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

class MusicClock {
public:
    // How far the time runs past a report that stands still: longer than a sound output's usual
    // steps between reports, short enough that a stall puts the show only this far ahead.
    static constexpr std::chrono::milliseconds kLeadLimit{150};
    // Ahead of the music the time may slow to half speed: a show seen before its sound is noticed
    // sooner than one seen after it, and a slower time skips no frame.
    static constexpr int kSlowDivisor = 2;
    // Behind it, the time runs at most a tenth faster: a 33 ms frame still gets its 10 ms passes.
    static constexpr int kFastDivisor = 10;
    // A difference from the reports beyond this is a jump of the media, taken at once.
    static constexpr std::chrono::milliseconds kResyncLimit{300};
    // Behind the music at the end of the hold, the time runs at most a quarter faster: 140 ms
    // are made up within 600 ms, and a 60 fps frame (17 ms) still lasts 13 ms, more than a
    // projector's 10 ms pass.
    static constexpr int kCatchUpDivisor = 4;
    // An output fills its buffer at a start in moves of its intake a few ms apart; a move after
    // the intake stood still this long is music taken as it is played.
    static constexpr std::chrono::milliseconds kIntakeSettle{10};
    // Reports that keep within kPaceSlack of the clock's pace this long show the music playing,
    // whatever the intake: longer than an output's first buffer runs (120 ms measured, pulsesink's
    // whole buffer is 200 ms), shorter than kResyncLimit, so that the time catches up after it.
    static constexpr std::chrono::milliseconds kSteadyFor{250};
    static constexpr std::chrono::milliseconds kPaceSlack{50};
    // Reports this close to the time run from the music's start are its position again: less
    // than the buffer a PulseAudio sink reports ahead (about 120 ms), more than the time the
    // intake takes to move once the sound started (about 30 ms).
    static constexpr std::chrono::milliseconds kAgreeLimit{60};
    // The longest the time runs from the music's start on its own: a sink's latency drains
    // within about 2 s, and its reports are right again as long after.
    static constexpr std::chrono::milliseconds kOwnRunLimit{5000};
    // The intake of a media that tells none.
    static constexpr int32_t kNoIntake = -1;

    // A new play segment from position (ms): the time is there at once.
    void Jump(int32_t position, IClock::TimePoint now);
    // One tick of the player's clock with the media's reported position, whether it plays and
    // how far its sound output has taken the music (ms; kNoIntake when it does not tell);
    // returns the time in ms. A tick before any Jump jumps to the report.
    int32_t Tick(IClock::TimePoint now, int32_t reported, bool playing, int32_t taken = kNoIntake);
    // The time of the last tick or jump, in ms.
    int32_t TimeMs() const;

private:
    using Duration = IClock::Duration;

    enum class Phase {
        Holding,  // since the jump: the time stands until the music is heard to play
        OwnRun,   // the music started at the time: run on the clock, never past the reports
        Following,
    };

    // A tick while holding (the media plays): may end the hold; the time stands.
    void Hold(IClock::TimePoint now, int32_t previous, int32_t reported, int32_t taken, Duration elapsed);
    // The reports lead from now on; catchUp: the time is behind them and makes up at most a quarter.
    void Follow(IClock::TimePoint now, bool catchUp);

    bool m_started = false;
    Phase m_phase = Phase::Following;
    bool m_catchingUp = false;     // behind the music at the end of the hold, not yet caught up
    Duration m_time{0};            // the smoothed position in the media
    IClock::TimePoint m_tickAt{};  // of the last tick or jump
    int32_t m_report = 0;          // the last reported position ...
    IClock::TimePoint m_reportAt{};  // ... and when it was first seen (while paused: the last tick)
    // Holding: the intake (kNoIntake until told) and when it last moved (or the jump).
    int32_t m_intake = kNoIntake;
    IClock::TimePoint m_intakeAt{};
    // Holding: the reports' pace, from their first move on (while m_paced).
    bool m_paced = false;
    int32_t m_paceFrom = 0;
    Duration m_paceFor{0};
    // OwnRun: the music's position run on the clock, and for how long.
    Duration m_own{0};
    Duration m_ownFor{0};
};
