// The time source of a document played without audio: elapsed time over running intervals, on
// an IClock (the steady clock in the program, a fake clock in tests). Not synchronised: the
// owner guards it (the players hold a mutex between their clock thread and Pause/Resume/Seek).
#pragma once

#include <cstdint>

#include "platform/Clock.h"

class PlaybackStopwatch {
public:
    explicit PlaybackStopwatch(IClock& clock = SteadyClock()) : m_clock(clock) {}

    // Starts counting; nothing when running.
    void Start();
    // Stops counting and keeps what was counted; nothing when stopped.
    void Stop();
    // Elapsed time back to zero; a running stopwatch goes on counting from now.
    void Reset();
    bool IsRunning() const { return m_running; }
    // Elapsed time in 100-ns units, and in whole ms (the units divided by 10,000).
    int64_t ElapsedUnits() const;
    int64_t ElapsedMs() const { return ElapsedUnits() / 10000; }

private:
    IClock& m_clock;
    IClock::Duration m_accumulated{0};  // earlier running intervals
    IClock::TimePoint m_startedAt{};    // start of the running interval
    bool m_running = false;
};
