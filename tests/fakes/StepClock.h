// A clock for driver tests whose time moves by a fixed step at every reading, so a
// driver that asks a busy device again until a time limit ends without real waiting; sleeps
// return at once.
#pragma once

#include <atomic>

#include "platform/Clock.h"
#include "tests/fakes/TimelessWaits.h"

class StepClock : public IClock {
public:
    explicit StepClock(Duration step) : m_step(step) {}
    TimePoint Now() const override { return TimePoint(Duration(m_now.fetch_add(m_step.count()) + m_step.count())); }
    WaitResult WaitReadable(const Socket& socket, TimePoint deadline) override { return WaitReadableWithoutTime(*this, socket, deadline); }
    void SleepUntil(TimePoint deadline) override
    {
        Duration::rep now = m_now.load();
        while (now < deadline.time_since_epoch().count() && !m_now.compare_exchange_weak(now, deadline.time_since_epoch().count())) {
        }
    }

protected:
    bool WaitForEvent(const ClockEvent&, TimePoint) override { return true; }
    void WakeEventWaiters(const ClockEvent&) override {}

private:
    Duration m_step;
    mutable std::atomic<Duration::rep> m_now{0};
};
