// Driving a FakeClock for threads that wait on it. Header-only.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/Clock.h"
#include "tests/support/Waits.h"

// Whether exactly threads threads wait on the clock, none about to wake, with next the earliest
// time one of them waits for, looked at while they did.
inline bool AtRest(const FakeClock& clock, size_t threads, std::optional<IClock::TimePoint>& next)
{
    if (!clock.Blocked(threads)) return false;
    next = clock.EarliestDeadline();
    return clock.Blocked(threads) && clock.EarliestDeadline() == next;
}

// Moves the clock on whenever the threads that use it (threads of them) all wait, each time to
// the earliest time one of them waits for, until done() holds. Once all of them wait none moves
// until the clock does, so the time that passes on it is the time they wait for, however slow
// the machine is. False when done() does not come within kEventLimit of real time. With quiet,
// the clock moves only once quiet(blocked) holds: a peer on the clock (a fake device) has done all
// it can while blocked(), the threads all waiting, held. The clock moves to the earliest time
// they waited for then, never to one a thread waits for since: a thread waiting on a socket is
// woken by bytes that reach it, and on a busy machine the kernel may hand loopback bytes on after
// all looked at rest. With noFurther, the clock never moves past it; done() is then waited for.
template <typename Done, typename Quiet>
bool RunClockUntil(FakeClock& clock, size_t threads, Done done, Quiet quiet, IClock::TimePoint noFurther = IClock::TimePoint::max())
{
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // done() may come from elsewhere than the clock: it is looked at every millisecond.
        std::optional<IClock::TimePoint> next;
        const auto blocked = [&] { return AtRest(clock, threads, next); };
        if (!clock.WaitForBlocked(threads, std::chrono::milliseconds(1)) || !quiet(blocked)) continue;
        // done() was looked at before all came to rest: what they did meanwhile may have made it
        // hold, and the clock must not move past that.
        if (done()) break;
        if (next && *next > clock.Now() && *next <= noFurther) clock.Advance(*next - clock.Now());
    }
    return true;
}

template <typename Done>
bool RunClockUntil(FakeClock& clock, size_t threads, Done done)
{
    return RunClockUntil(clock, threads, done, [](const auto& blocked) { return blocked(); });
}
