// A clock for tests of code that sleeps: every sleep returns at once and moves the time to its
// deadline, and the sleeps are recorded, so a test sees how long the code would have waited
// without waiting. Event waits likewise jump to their deadline. Any thread.
#pragma once

#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "tests/fakes/TimelessWaits.h"

class InstantClock : public IClock {
public:
    TimePoint Now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    WaitResult WaitReadable(const Socket& socket, TimePoint deadline) override { return WaitReadableWithoutTime(*this, socket, deadline); }
    void SleepUntil(TimePoint deadline) override
    {
        std::lock_guard lock(m_mutex);
        m_sleeps.push_back(deadline - m_now);
        if (deadline > m_now) m_now = deadline;
    }
    // Moves the time on by step (work that takes time).
    void Advance(Duration step)
    {
        std::lock_guard lock(m_mutex);
        m_now += step;
    }
    std::vector<Duration> Sleeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }
    Duration Slept() const
    {
        std::lock_guard lock(m_mutex);
        Duration total{};
        for (Duration d : m_sleeps) total += d;
        return total;
    }

protected:
    bool WaitForEvent(const ClockEvent& event, TimePoint deadline) override
    {
        if (event.IsSet()) return true;
        if (deadline != TimePoint::max()) SleepUntil(deadline);
        return event.IsSet();
    }
    void WakeEventWaiters(const ClockEvent&) override {}

private:
    mutable std::mutex m_mutex;
    TimePoint m_now{std::chrono::seconds(1000)};
    std::vector<Duration> m_sleeps;
};
