// Socket waits for the test clocks whose sleeps take no real time.
#pragma once

#include <chrono>

#include "platform/Clock.h"
#include "platform/Socket.h"

// What the socket holds now; with nothing there, the clock's time jumps to the deadline.
inline WaitResult WaitReadableWithoutTime(IClock& clock, const Socket& socket, IClock::TimePoint deadline)
{
    const WaitResult r = socket.WaitReadable(std::chrono::microseconds(0));
    if (r == WaitResult::TimedOut) clock.SleepUntil(deadline);
    return r;
}
