/*
 * Exercises waiting on a clock, first on FakeClock, where time moves only by Advance, then on the
 * real steady clock. The fake tests start waiters on other threads, let WaitForWaiters confirm
 * that they are blocked, and only then advance the time or set the event. Without that step the
 * checks would race with the threads' start.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(FakeClock, SleepersWakeOnlyWhenTheTimePassesTheirDeadline)
{
    FakeClock clock;
    const auto start = clock.Now();
    EXPECT_EQ(clock.Waiters(), 0u);
    EXPECT_FALSE(clock.EarliestDeadline());
    auto sleeper = std::async(std::launch::async, [&] {
        clock.SleepUntil(start + 10ms);
        return clock.Now();
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(clock.EarliestDeadline(), start + 10ms);
    clock.Advance(9ms);
    EXPECT_EQ(sleeper.wait_for(20ms), std::future_status::timeout) << "one millisecond short";
    clock.Advance(1ms);
    EXPECT_EQ(sleeper.get(), start + 10ms);
    EXPECT_EQ(clock.Waiters(), 0u);

    clock.SleepUntil(start);  // a deadline already passed returns at once
}

TEST(FakeClock, EventWaitsEndBySetOrByDeadline)
{
    FakeClock clock;
    ClockEvent event(clock);
    const auto start = clock.Now();

    auto timed = std::async(std::launch::async, [&] { return event.WaitUntil(start + 33ms); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(33ms);
    EXPECT_FALSE(timed.get()) << "the deadline came first";

    // The fake time stands at start + 33ms until the end of the test, so this deadline is start +
    // 33ms + 1h whenever the thread gets to run.
    auto set = std::async(std::launch::async, [&] { return event.WaitUntil(clock.Now() + 1h); });
    auto forever = std::async(std::launch::async, [&] {
        event.Wait();
        return true;
    });
    ASSERT_TRUE(clock.WaitForWaiters(2));
    EXPECT_EQ(clock.EarliestDeadline(), start + 33ms + 1h) << "a wait without deadline has none";
    // One Set releases both waiters, the timed and the untimed.
    event.Set();
    EXPECT_TRUE(set.get());
    EXPECT_TRUE(forever.get());
    EXPECT_TRUE(event.WaitUntil(start)) << "the event stays set until Reset";
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitUntil(clock.Now())) << "a passed deadline with the event reset";
}

TEST(SteadyClock, EventsAndSleepsFollowTheRealClock)
{
    IClock& clock = SteadyClock();
    ClockEvent event;
    const auto before = clock.Now();
    EXPECT_FALSE(event.WaitUntil(before + 1ms));
    // Set may come before or after Wait begins; both work because the event stays set.
    std::thread setter([&] { event.Set(); });
    event.Wait();
    setter.join();
    // Even the earliest possible deadline gives true, since a set event counts before a passed
    // deadline.
    EXPECT_TRUE(event.WaitUntil(IClock::TimePoint::min()));
    clock.SleepUntil(clock.Now() + 1ms);
}

}  // namespace
