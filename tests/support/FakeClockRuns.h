// Driving a FakeClock for threads that wait on it. Header-only.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/Clock.h"
#include "tests/support/Waits.h"

// Moves the clock on whenever the threads that use it (threads of them) all wait, each time to
// the earliest time one of them waits for, until done() holds. Once all of them wait none moves
// until the clock does, so the time that passes on it is the time they wait for, however slow
// the machine is. False when done() does not come within kEventLimit of real time. With quiet,
// the clock moves only once quiet(blocked) holds: a peer on the clock (a fake device) has done all
// it can while blocked(), the threads all waiting, held.
template <typename Done, typename Quiet>
bool RunClockUntil(FakeClock& clock, size_t threads, Done done, Quiet quiet)
{
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // done() may come from elsewhere than the clock: it is looked at every millisecond.
        if (!clock.WaitForBlocked(threads, std::chrono::milliseconds(1)) || !quiet([&] { return clock.Blocked(threads); })) continue;
        // done() was looked at before all came to rest: what they did meanwhile may have made it
        // hold, and the clock must not move past that.
        if (done()) break;
        if (const auto next = clock.EarliestDeadline()) clock.Advance(*next - clock.Now());
    }
    return true;
}

template <typename Done>
bool RunClockUntil(FakeClock& clock, size_t threads, Done done)
{
    return RunClockUntil(clock, threads, done, [](auto&&) { return true; });
}
