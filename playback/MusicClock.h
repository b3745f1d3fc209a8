// The players' time while music plays: the media's reported position (ms), made smooth. Sound
// outputs report their position late and in steps (a PulseAudio sink waking from suspend reports
// about 130 ms, stands still for a second or more while the sound starts, then moves in steps of
// about 90 ms); a show that took those positions as they came skipped frames and held others.
// Between reports the time runs on the player's clock from the last report, at most kLeadLimit
// past it. When the time and the reports drift apart it bends toward them, never goes back and
// never leaps: it runs at least 1 - 1/kSlowDivisor and at most 1 + 1/kFastDivisor of the clock's
// speed. A difference beyond kResyncLimit (a seek the player did not make) is taken at once.
// While the media does not play (paused, stopped, at its end) the time stands still, or moves
// forward to the media's position when that is ahead. A play segment the player starts itself (a
// start, a seek, a repeat) begins with Jump; the time then stands until the report first moves,
// and runs on from there: a first move that comes as a step (an output that reports in steps
// from its start) is caught up at most 1 + 1/kCatchUpDivisor of the clock's speed, so that the
// first frames are each shown rather than skipped.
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
    // Behind a first move that came as a step, the time runs at most a quarter faster: a step of
    // 140 ms is made up within 600 ms, and a 60 fps frame (17 ms) still lasts 13 ms, more than a
    // projector's 10 ms pass.
    static constexpr int kCatchUpDivisor = 4;

    // A new play segment from position (ms): the time is there at once.
    void Jump(int32_t position, IClock::TimePoint now);
    // One tick of the player's clock with the media's reported position and whether it plays;
    // returns the time in ms. A tick before any Jump jumps to the report.
    int32_t Tick(IClock::TimePoint now, int32_t reported, bool playing);
    // The time of the last tick or jump, in ms.
    int32_t TimeMs() const;

private:
    using Duration = IClock::Duration;

    bool m_started = false;
    bool m_moved = false;          // the report moved since the last jump
    bool m_catchingUp = false;     // behind the step of the first move, not yet caught up
    Duration m_time{0};            // the smoothed position in the media
    IClock::TimePoint m_tickAt{};  // of the last tick or jump
    int32_t m_report = 0;          // the last reported position ...
    IClock::TimePoint m_reportAt{};  // ... and when it was first seen (while paused: the last tick)
};
