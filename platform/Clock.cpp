/*
 * Implements waiting on real time and on a test's simulated time. ClockEvent::Set stores its flag
 * and then has its clock wake the waiters, which check the flag again. The fake clock registers
 * each wait in m_waiters and announces every change through m_changed, so a test can wait until
 * its threads are blocked, then advance the time.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <thread>

#include "platform/Socket.h"

class SteadyClockImpl final : public IClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint deadline) override { std::this_thread::sleep_until(deadline); }
    WaitResult WaitReadable(const Socket& socket, TimePoint deadline) override
    {
        // Rounded up, as half a microsecond cut to zero would end the wait early. A deadline in
        // the past becomes zero, which still looks at the socket once.
        return socket.WaitReadable(std::chrono::ceil<std::chrono::microseconds>(std::max(deadline - Now(), Duration::zero())));
    }

protected:
    bool WaitForEvent(const ClockEvent& event, TimePoint deadline) override
    {
        std::unique_lock lock(event.m_mutex);
        auto isSet = [&] { return event.m_set.load(); };
        if (deadline == TimePoint::max()) {
            event.m_signal.wait(lock, isSet);
            return true;
        }
        // Returns the flag's state even after a time-out, so an event set at the last moment
        // counts.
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
    // The flag must be stored before the wake: a waiter woken first would find it clear and sleep
    // on.
    m_set.store(true);
    m_clock.WakeEventWaiters(*this);
}

void FakeClock::SleepUntil(TimePoint deadline) { Wait(nullptr, deadline); }

bool FakeClock::WaitForEvent(const ClockEvent& event, TimePoint deadline) { return Wait(&event, deadline); }

WaitResult FakeClock::WaitReadable(const Socket& socket, TimePoint deadline)
{
    std::unique_lock lock(m_mutex);
    m_waiters.push_back({nullptr, deadline, &socket});
    m_changed.notify_all();
    WaitResult r;
    for (;;) {
        // A socket cannot wake a condition variable: it is looked at every millisecond of real
        // time, and once more when the time has come.
        const bool due = Now() >= deadline;
        // Released while the socket is polled, so that Advance and the other waiters are not held
        // up.
        lock.unlock();
        r = socket.WaitReadable(due ? std::chrono::microseconds(0) : std::chrono::microseconds(1000));
        lock.lock();
        // due was read before the poll, so a time-out that began before the deadline leads to one
        // more look.
        if (r != WaitResult::TimedOut || due) break;
    }
    m_waiters.erase(std::find_if(m_waiters.begin(), m_waiters.end(),
                                 [&](const Waiter& w) { return w.socket == &socket && w.deadline == deadline; }));
    m_changed.notify_all();
    return r;
}

void FakeClock::WakeEventWaiters(const ClockEvent&)
{
    { std::lock_guard lock(m_mutex); }
    // All waits share one condition variable: those this event does not concern check their
    // condition and sleep again.
    m_changed.notify_all();
}

bool FakeClock::Wait(const ClockEvent* event, TimePoint deadline)
{
    std::unique_lock lock(m_mutex);
    m_waiters.push_back({event, deadline});
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return (event && event->IsSet()) || Now() >= deadline; });
    // Equal entries are interchangeable, so removing any one of them is right. The socket test
    // keeps a sleep from removing a WaitReadable entry with the same deadline, whose event is null
    // too.
    m_waiters.erase(std::find_if(m_waiters.begin(), m_waiters.end(),
                                 [&](const Waiter& w) { return !w.socket && w.event == event && w.deadline == deadline; }));
    m_changed.notify_all();
    return event && event->IsSet();
}

void FakeClock::Advance(Duration step)
{
    {
        std::lock_guard lock(m_mutex);
        // Changed under the lock although atomic: otherwise a waiter that had just checked the
        // time, but was not yet asleep, would miss the notification.
        m_now.fetch_add(step.count());
    }
    m_changed.notify_all();
}

size_t FakeClock::Waiters() const
{
    std::lock_guard lock(m_mutex);
    return m_waiters.size();
}

bool FakeClock::Blocked(size_t count) const
{
    std::lock_guard lock(m_mutex);
    return BlockedLocked(count);
}

bool FakeClock::WaitForBlocked(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return BlockedLocked(count); });
}

bool FakeClock::BlockedLocked(size_t count) const
{
    // Fewer waiters mean a thread is still at work, more mean one that the caller did not count.
    if (m_waiters.size() != count) return false;
    const TimePoint now = Now();
    return std::all_of(m_waiters.begin(), m_waiters.end(), [&](const Waiter& w) {
        // A deadline equal to now counts as due: with the time at 5 ms, waits until 5 and 9 ms are
        // not both blocked.
        return !(w.event && w.event->IsSet()) && w.deadline > now &&
               (!w.socket || w.socket->WaitReadable(std::chrono::microseconds(0)) == WaitResult::TimedOut);
    });
}

std::optional<IClock::TimePoint> FakeClock::EarliestDeadline() const
{
    std::lock_guard lock(m_mutex);
    std::optional<TimePoint> earliest;
    for (const Waiter& w : m_waiters)
        if (w.deadline != TimePoint::max() && (!earliest || w.deadline < *earliest)) earliest = w.deadline;
    return earliest;
}

bool FakeClock::WaitForWaiters(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // Only the limit runs on real time; each wait that registers wakes this check.
    return m_changed.wait_for(lock, limit, [&] { return m_waiters.size() >= count; });
}
