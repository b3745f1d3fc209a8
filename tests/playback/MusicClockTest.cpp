#include "playback/MusicClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/playback/WakingSink.h"

namespace {

using namespace std::chrono_literals;

struct Report {
    int32_t position;
    bool playing;
    int32_t taken = MusicClock::kNoIntake;
};

// The time in ms at tick time at, between lo and hi.
struct Expect {
    int64_t at;
    int32_t lo, hi;
};

struct Case {
    const char* what;
    std::function<Report(int64_t)> media;  // what the media reports t ms after the start
    int64_t length;                        // ms of ticks
    int64_t jumpAt = -1;                   // the player jumps there (to jumpTo) itself
    int32_t jumpTo = 0;
    int64_t leapAt = -1;                   // the one tick at which the time may leap
    std::vector<Expect> expect;
    int fastest = MusicClock::kFastDivisor;  // the time runs at most 1 + 1/fastest of the clock's speed
    std::function<int64_t(int64_t)> heard{};  // set: the music heard at t (-1: none), never to be run ahead of
};

// A sound output that reports in steps from its start: step ms, every step ms.
std::function<Report(int64_t)> Steps(int64_t step)
{
    return [step](int64_t t) { return Report{static_cast<int32_t>(t / step * step), true}; };
}

// A PulseAudio sink whose sound starts latency ms after the play, with its intake.
std::function<Report(int64_t)> Pulse(int64_t latency)
{
    return [sink = player_test::PulseSink{latency}](int64_t t) { return Report{sink.Position(t), true, sink.Taken(t)}; };
}

std::function<int64_t(int64_t)> PulseHeard(int64_t latency)
{
    return [sink = player_test::PulseSink{latency}](int64_t t) { return sink.Heard(t); };
}

// The music, where it plays evenly at rate percent of the clock's speed.
std::function<Report(int64_t)> Even(int64_t rate)
{
    return [rate](int64_t t) { return Report{static_cast<int32_t>(t * rate / 100), true}; };
}

TEST(MusicClockTest, TheTimeRunsSmoothlyWithTheReportsAndJumpsOnlyWhereTheMediaDid)
{
    const Case cases[] = {
        {"stands still, then steps",
         [](int64_t t) { return Report{player_test::WakingSinkPosition(t), true}; },
         3000,
         -1, 0, -1,
         // On the clock through the first report, then at most the lead past the one that stands;
         // in step with the music once the steps come (93 ms apart, the last 76 ms ago), within
         // the tick in which a step is first seen.
         {{100, 84, 100}, {1000, 282, 282}, {1200, 282, 282}, {3000, 1975 - 10, 1975 + 2}}},
        {"running ahead", Even(104), 3000, -1, 0, -1, {{3000, 3120 - 5, 3120 + 5}}},
        {"falling behind", Even(96), 3000, -1, 0, -1, {{3000, 2880 - 5, 2880 + 5}}},
        {"a step ahead, caught up without a jump",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 1000 ? t : t + 200), true}; },
         4000,
         -1, 0, -1,
         {{1100, 1100, 1115}, {4000, 4200 - 2, 4200 + 2}}},
        {"a step back, waited for without going back",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 1000 ? t : t - 200), true}; },
         4000,
         -1, 0, -1,
         // It stands until it is no more than the lead past the report, then runs at half speed.
         {{1050, 995, 1000}, {1100, 1020, 1030}, {1400, 1200 - 2, 1200 + 2}, {4000, 3800 - 2, 3800 + 2}}},
        {"a media that gets going late",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 80 ? 0 : t - 80), true}; },
         1000,
         -1, 0, -1,
         // The time waits for the media's first move after the jump, then runs with it (with
         // 10 ms ticks it sees that move 10 ms late and makes it up).
         {{50, 0, 0}, {80, 0, 0}, {100, 11, 20}, {200, 120, 120}, {1000, 920, 920}}},
        // The first move is a whole step: the time runs through it and catches up, a quarter
        // faster at most, and is in step with the music once the step is made up (within the
        // tick in which a step is first seen).
        {"a first move that is a step of 93 ms", Steps(93), 2000, -1, 0, -1, {{90, 0, 0}, {600, 600 - 10, 600 + 2}, {2000, 2000 - 10, 2000 + 2}},
         MusicClock::kCatchUpDivisor},
        {"a first move that is a step of 139 ms", Steps(139), 2000, -1, 0, -1, {{130, 0, 0}, {800, 800 - 10, 800 + 2}, {2000, 2000 - 10, 2000 + 2}},
         MusicClock::kCatchUpDivisor},
        {"a first move that is a step of 46 ms", Steps(46), 2000, -1, 0, -1, {{40, 0, 0}, {400, 400 - 10, 400 + 2}, {2000, 2000 - 10, 2000 + 2}},
         MusicClock::kCatchUpDivisor},
        {"a seek of the media, followed at once",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 1000 ? t : t + 9000), true}; },
         2000,
         -1, 0, 1000,
         {{1000, 10000, 10000}, {2000, 11000 - 2, 11000 + 2}}},
        {"a repeat restarts at 0",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 1500 ? t : t - 1500), true}; },
         2500,
         1500, 0, 1500,
         {{1500, 0, 0}, {1600, 99, 100}, {2500, 1000 - 2, 1000 + 2}}},
        {"a seek back by the player, a little way",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 1500 ? t : t - 100), true}; },
         2500,
         1500, 1400, 1500,
         {{1500, 1400, 1400}, {2500, 2400 - 2, 2400 + 2}}},
        {"pause and resume",
         [](int64_t t) {
             if (t <= 1000) return Report{static_cast<int32_t>(t), true};
             if (t < 2000) return Report{1000, false};
             return Report{static_cast<int32_t>(t - 1000), true};
         },
         3000,
         -1, 0, -1,
         // Playing again, the music is taken to have started at the tick before.
         {{1500, 1000, 1000}, {1990, 1000, 1000}, {2000, 1000, 1010}, {2100, 1100, 1105}, {3000, 2000 - 2, 2000 + 2}}},
        {"standing still while it plays",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 500 ? t : 500), true}; },
         3000,
         -1, 0, -1,
         {{600, 600, 600}, {700, 650, 650}, {3000, 650, 650}}},
        // A PulseAudio sink: the time holds the first frame until its intake moves as it plays,
        // then runs from there, never ahead of the sound (its reports are 120 ms ahead of it
        // until twice the latency), within a frame behind it while the sink's reports are off
        // and in step once they are right.
        {"a PulseAudio sink whose sound starts 800 ms late", Pulse(800), 3500, -1, 0, -1,
         {{100, 0, 0}, {790, 0, 0}, {1300, 500 - 33, 500}, {1900, 1100 - 33, 1100}, {2600, 1800 - 10, 1800 + 1}, {3500, 2700 - 10, 2700 + 1}},
         MusicClock::kCatchUpDivisor, PulseHeard(800)},
        {"a PulseAudio sink woken from suspend, its sound 1900 ms late", Pulse(1900), 5000, -1, 0, -1,
         {{1800, 0, 0}, {2500, 600 - 33, 600}, {3700, 1800 - 33, 1800}, {5000, 3100 - 10, 3100 + 1}},
         MusicClock::kCatchUpDivisor, PulseHeard(1900)},
        {"a PulseAudio sink already playing", Pulse(0), 2000, -1, 0, -1, {{10, 0, 0}, {200, 200 - 10, 200 + 1}, {2000, 2000 - 10, 2000 + 1}},
         MusicClock::kCatchUpDivisor, PulseHeard(0)},
        // An output that takes the music steadily from its start and reports in steps: the
        // first step is run through and caught up as without an intake.
        {"a first move that is a step of 93 ms, the intake steady",
         [](int64_t t) { return Report{static_cast<int32_t>(t / 93 * 93), true, static_cast<int32_t>(120 + t / 40 * 40)}; },
         2000,
         -1, 0, -1,
         {{90, 0, 0}, {600, 600 - 10, 600 + 2}, {2000, 2000 - 10, 2000 + 2}},
         MusicClock::kCatchUpDivisor,
         [](int64_t t) { return t; }},
        // Reports that keep pace with the clock end the hold where the intake comes in
        // second-long buffers: the time catches up from there.
        {"an intake in second-long buffers",
         [](int64_t t) { return Report{static_cast<int32_t>(t), true, static_cast<int32_t>((t / 1000 + 1) * 1000)}; },
         3000,
         -1, 0, -1,
         {{200, 0, 0}, {3000, 3000 - 10, 3000 + 1}},
         MusicClock::kCatchUpDivisor,
         [](int64_t t) { return t; }},
    };
    // One case at one tick period; a failed assertion ends that run only.
    const auto run = [](const Case& c, int64_t period) {
        const IClock::TimePoint start{};
        MusicClock clock;
        clock.Jump(c.media(0).position, start);
        int32_t last = clock.TimeMs();
        auto expect = c.expect.begin();
        for (int64_t t = period; t <= c.length; t += period) {
            const IClock::TimePoint now = start + std::chrono::milliseconds(t);
            const Report report = c.media(t);
            int32_t time = 0;
            if (t == c.jumpAt) {
                clock.Jump(c.jumpTo, now);
                time = clock.TimeMs();
            } else {
                time = clock.Tick(now, report.position, report.playing, report.taken);
            }
            ASSERT_EQ(time, clock.TimeMs());
            if (t != c.leapAt) {
                ASSERT_GE(time, last) << "back at " << t << " ms";
                // At most the clock's time and a tenth of it (a quarter while a first step is
                // made up), and the ms it rounds to.
                ASSERT_LE(time - last, period + period / c.fastest + 1) << "a leap at " << t << " ms";
            }
            if (c.heard) {
                const int64_t heard = c.heard(t);
                ASSERT_LE(time, std::max<int64_t>(heard, 0) + 1) << "ahead of the music heard at " << t << " ms";
            }
            if (expect != c.expect.end() && expect->at == t) {
                EXPECT_GE(time, expect->lo) << "at " << t << " ms";
                EXPECT_LE(time, expect->hi) << "at " << t << " ms";
                ++expect;
            }
            last = time;
        }
        EXPECT_EQ(expect, c.expect.end()) << "every check was reached";
    };
    for (const Case& c : cases) {
        for (const int64_t period : {1, 10}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", a tick every " << period << " ms");
            run(c, period);
        }
    }
}

TEST(MusicClockTest, ATickBeforeAnyJumpJumpsToTheReport)
{
    MusicClock clock;
    const IClock::TimePoint start{std::chrono::hours(1)};
    EXPECT_EQ(clock.Tick(start, 5000, true), 5000);
    EXPECT_EQ(clock.Tick(start + 10ms, 5000, true), 5000) << "waits for the media to move";
    // The music runs from its first move on; the step it made is caught up, not leapt.
    EXPECT_EQ(clock.Tick(start + 20ms, 5020, true), 5000);
    EXPECT_EQ(clock.Tick(start + 30ms, 5020, true), 5012);
    EXPECT_EQ(clock.Tick(start + 200ms, 5020 + 180, true), 5200) << "in step once caught up";
}

}  // namespace
