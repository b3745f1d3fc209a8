#include "platform/Clock.h"

#include <algorithm>
#include <thread>

class SteadyClockImpl final : public IClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint deadline) override { std::this_thread::sleep_until(deadline); }

protected:
    bool WaitForEvent(const ClockEvent& event, TimePoint deadline) override
    {
        std::unique_lock lock(event.m_mutex);
        auto isSet = [&] { return event.m_set.load(); };
        if (deadline == TimePoint::max()) {
            event.m_signal.wait(lock, isSet);
            return true;
        }
        return event.m_signal.wait_until(lock, deadline, isSet);
    }
    void WakeEventWaiters(const ClockEvent& event) override
    {
        // Taking the lock orders the flag with a waiter between its check and its wait.
        { std::lock_guard lock(event.m_mutex); }
        event.m_signal.notify_all();
    }
};

IClock& SteadyClock()
{
    static SteadyClockImpl clock;
    return clock;
}

void ClockEvent::Set()
{
    m_set.store(true);
    m_clock.WakeEventWaiters(*this);
}

void FakeClock::SleepUntil(TimePoint deadline) { Wait(nullptr, deadline); }

bool FakeClock::WaitForEvent(const ClockEvent& event, TimePoint deadline) { return Wait(&event, deadline); }

void FakeClock::WakeEventWaiters(const ClockEvent&)
{
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

bool FakeClock::Wait(const ClockEvent* event, TimePoint deadline)
{
    std::unique_lock lock(m_mutex);
    m_deadlines.push_back(deadline);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return (event && event->IsSet()) || Now() >= deadline; });
    m_deadlines.erase(std::find(m_deadlines.begin(), m_deadlines.end(), deadline));
    m_changed.notify_all();
    return event && event->IsSet();
}

void FakeClock::Advance(Duration step)
{
    {
        std::lock_guard lock(m_mutex);
        m_now.fetch_add(step.count());
    }
    m_changed.notify_all();
}

size_t FakeClock::Waiters() const
{
    std::lock_guard lock(m_mutex);
    return m_deadlines.size();
}

std::optional<IClock::TimePoint> FakeClock::EarliestDeadline() const
{
    std::lock_guard lock(m_mutex);
    std::optional<TimePoint> earliest;
    for (TimePoint d : m_deadlines)
        if (d != TimePoint::max() && (!earliest || d < *earliest)) earliest = d;
    return earliest;
}

bool FakeClock::WaitForWaiters(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_deadlines.size() >= count; });
}
