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

// Moves the clock on whenever the threads that use it (threads of them) all wait, until done()
// holds: to target(next), next being the earliest time one of them waited for (none when none
// waits for a time); target returns none, or a time not after now, to leave the clock where it is.
// Once all of them wait none moves until the clock does, so the time that passes on it is the time
// they wait for, however slow the machine is. False when done() does not come within kEventLimit of
// real time. The clock moves only once quiet(blocked) holds: a peer on the clock (a fake device)
// has done all it can while blocked(), the threads all waiting, held. next is the earliest time
// they waited for then, never one a thread waits for since: a thread waiting on a socket is woken
// by bytes that reach it, and on a busy machine the kernel may hand loopback bytes on after all
// looked at rest.
template <typename Done, typename Quiet, typename Target>
bool MoveClockUntil(FakeClock& clock, size_t threads, Done done, Quiet quiet, Target target)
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
        const std::optional<IClock::TimePoint> to = target(next);
        if (to && *to > clock.Now()) clock.Advance(*to - clock.Now());
    }
    return true;
}

// MoveClockUntil, each time to the earliest time a thread waited for; with noFurther, never past
// it (done() is then waited for).
template <typename Done, typename Quiet>
bool RunClockUntil(FakeClock& clock, size_t threads, Done done, Quiet quiet, IClock::TimePoint noFurther = IClock::TimePoint::max())
{
    return MoveClockUntil(clock, threads, done, quiet, [&](const std::optional<IClock::TimePoint>& next) {
        return next && *next <= noFurther ? next : std::nullopt;
    });
}

template <typename Done>
bool RunClockUntil(FakeClock& clock, size_t threads, Done done)
{
    return RunClockUntil(clock, threads, done, [](const auto& blocked) { return blocked(); });
}
