// Time for threads that pace or wait: now, sleeping until a time point, and an event that a
// thread waits on until a deadline. The program uses the steady clock (SteadyClock()); tests
// use a FakeClock whose time moves only when the test advances it, so timing rules are tested
// without waiting in real time. Time points are steady_clock time points in either case. Every
// member is safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

class ClockEvent;
class Socket;
enum class WaitResult;

class IClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IClock() = default;
    virtual TimePoint Now() const = 0;
    // Returns once the clock has reached deadline.
    virtual void SleepUntil(TimePoint deadline) = 0;
    // Waits until socket can be read (or has failed) or the clock reaches deadline; what is there
    // already is seen even at a deadline that has passed.
    virtual WaitResult WaitReadable(const Socket& socket, TimePoint deadline) = 0;

protected:
    friend class ClockEvent;
    // Blocks until event is set or the clock reaches deadline (TimePoint::max(): never); true
    // when it is set.
    virtual bool WaitForEvent(const ClockEvent& event, TimePoint deadline) = 0;
    // Wakes the waiters of event; called after its flag was set.
    virtual void WakeEventWaiters(const ClockEvent& event) = 0;
};

// The process-wide steady clock.
IClock& SteadyClock();

// A manual-reset event: Set wakes every waiter and stays set until Reset. Waits run on the
// event's clock.
class ClockEvent {
public:
    explicit ClockEvent(IClock& clock = SteadyClock()) : m_clock(clock) {}
    ClockEvent(const ClockEvent&) = delete;
    ClockEvent& operator=(const ClockEvent&) = delete;

    void Set();
    void Reset() { m_set.store(false); }
    bool IsSet() const { return m_set.load(); }
    // Waits until the event is set or the clock reaches deadline; true when it is set.
    bool WaitUntil(IClock::TimePoint deadline) { return m_clock.WaitForEvent(*this, deadline); }
    // Waits until the event is set.
    void Wait() { m_clock.WaitForEvent(*this, IClock::TimePoint::max()); }

private:
    friend class SteadyClockImpl;
    IClock& m_clock;
    std::atomic<bool> m_set{false};
    // Used by the steady clock only.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_signal;
};

// A clock for tests: it starts at a fixed time point and moves only by Advance. Waiters (sleeps
// and event waits) wake when the time passes their deadline or their event is set.
class FakeClock : public IClock {
public:
    FakeClock() = default;
    TimePoint Now() const override { return TimePoint(Duration(m_now.load())); }
    void SleepUntil(TimePoint deadline) override;
    WaitResult WaitReadable(const Socket& socket, TimePoint deadline) override;

    // Moves the time forward by step and wakes the waiters whose deadline has come.
    void Advance(Duration step);
    // Threads waiting now (in SleepUntil, WaitReadable or an event wait).
    size_t Waiters() const;
    // The earliest deadline of the waiting threads (events waited on without one do not count).
    std::optional<TimePoint> EarliestDeadline() const;
    // True when exactly count threads wait and none of them is about to wake: each waits for a
    // time still to come, or for an event that is not set or a socket with nothing to read. The
    // threads woken by the last Advance or Set have then done their work and wait again.
    bool Blocked(size_t count) const;
    // Blocks, at most limit of real time, until Blocked(count) holds; true when it does.
    bool WaitForBlocked(size_t count, std::chrono::milliseconds limit) const;
    // Blocks, at most limit of real time, until at least count threads wait; true when they do.
    // The limit is generous: a test on a busy machine under sanitizers still sees the waiters.
    bool WaitForWaiters(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

protected:
    bool WaitForEvent(const ClockEvent& event, TimePoint deadline) override;
    void WakeEventWaiters(const ClockEvent& event) override;

private:
    bool Wait(const ClockEvent* event, TimePoint deadline);
    bool BlockedLocked(size_t count) const;  // with m_mutex held

    // Starts well away from zero so that code subtracting periods stays positive.
    std::atomic<Duration::rep> m_now{std::chrono::duration_cast<Duration>(std::chrono::hours(1000)).count()};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;  // time moved, an event was set or a waiter came or went
    struct Waiter {
        const ClockEvent* event;  // null for a sleep
        TimePoint deadline;
        const Socket* socket = nullptr;  // for WaitReadable
    };
    std::vector<Waiter> m_waiters;  // one per waiting thread; guarded by m_mutex
};
