#include "playback/MusicClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/playback/WakingSink.h"

namespace {

using namespace std::chrono_literals;
using player_test::PulseSink;

struct Report {
    int32_t position;
    bool playing;
    // The last piece the sound output took: where it ends (-1: none told), its length, when it
    // came (ms after the start) and what the output holds when full (0: not told).
    int32_t taken = -1;
    int32_t piece = 0;
    int64_t takenAt = 0;
    int32_t held = 0;
};

// The time in ms at tick time at, between lo and hi.
struct Expect {
    int64_t at;
    int32_t lo, hi;
};

struct Case {
    std::string what;
    std::function<Report(int64_t)> media;  // what the media reports t ms after the start
    int64_t length;                        // ms of ticks
    int64_t jumpAt = -1;                   // the player jumps there (to jumpTo) itself
    int32_t jumpTo = 0;
    int64_t leapAt = -1;                   // the first tick from then may leap
    std::vector<Expect> expect;            // checked where a tick comes at that time
    int fastest = MusicClock::kFastDivisor;  // the time runs at most 1 + 1/fastest of the clock's speed
    // Set: the music heard at t (-1: none), never to be run ahead of, and within a frame of it
    // from a second after it was first heard.
    std::function<int64_t(int64_t)> heard{};
    int64_t toldAt = 0;  // the clock is told of the start this late (a late tick saw it)
    // How far the time may run ahead of the music heard (a sound that comes after the hold's
    // bound leaves it ahead until it is heard), and from how long after the music was first
    // heard it is within a frame of it.
    int64_t aheadBy = 0;
    int64_t inStepAfter = 1000;
    // An output that holds less than it tells, in pieces longer than a frame, tells when its sound
    // started only to within a piece: until lagUntil ms after the music was first heard, the time
    // may be as far behind it as lagBy.
    int64_t lagBy = 0;
    int64_t lagUntil = 0;
};

// The ticks of the player's clock: the first comes first ms after the start, the others gaps
// apart, over and over.
struct Cadence {
    const char* what;
    int64_t first;
    std::vector<int64_t> gaps;
    bool regular;  // the ticks come at every multiple of the gap: every expectation is met on one
};

// A sound output that reports in steps from its start: step ms, every step ms.
std::function<Report(int64_t)> Steps(int64_t step)
{
    return [step](int64_t t) { return Report{static_cast<int32_t>(t / step * step), true}; };
}

// A PulseAudio sink whose sound starts latency ms after the play, with its intake.
std::function<Report(int64_t)> Pulse(player_test::PulseSink sink)
{
    return [sink](int64_t t) {
        const player_test::PulseSink::Piece piece = sink.LastPiece(t);
        return Report{sink.Position(t), true, static_cast<int32_t>(piece.end), static_cast<int32_t>(sink.piece), piece.at,
                      static_cast<int32_t>(sink.Told())};
    };
}

// A PulseAudio sink whose fill stops after its first piece until `until` ms after the play (a
// pipeline slow to start playing), then comes fillGap ms apart.
std::function<Report(int64_t)> FillHeldUp(player_test::PulseSink sink, int64_t until)
{
    return [sink, until](int64_t t) {
        Report report = Pulse(sink)(t);
        // The pieces after the fill come as the sink plays, after until.
        if (report.taken > sink.Fill()) return report;
        const int64_t pieces = t < until ? 1 : std::min(sink.FillPieces(), 2 + (t - until) / std::max<int64_t>(sink.fillGap, 1));
        report.taken = static_cast<int32_t>(pieces * sink.piece);
        report.takenAt = t < until ? 0 : until + (pieces - 2) * sink.fillGap;
        report.position = std::min(report.position, report.taken);
        return report;
    };
}

std::function<int64_t(int64_t)> PulseHeard(player_test::PulseSink sink)
{
    return [sink](int64_t t) { return sink.Heard(t); };
}

// The music, where it plays evenly at rate percent of the clock's speed.
std::function<Report(int64_t)> Even(int64_t rate)
{
    return [rate](int64_t t) { return Report{static_cast<int32_t>(t * rate / 100), true}; };
}

TEST(MusicClockTest, TheTimeRunsSmoothlyWithTheReportsAndJumpsOnlyWhereTheMediaDid)
{
    std::vector<Case> cases = {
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
        // A PulseAudio sink: the time holds the first frame until a piece past the sink's fill
        // reaches it, and runs from when the sound started, never ahead of it (its reports run
        // the fill ahead of it until twice the latency) and within a frame of it from a second
        // after it was heard, whether the pieces are of 40 ms (a WAV) or 96 ms (a FLAC), and
        // whether the fill's pieces come at once or, on a busy machine, 12 ms apart.
        {"a PulseAudio sink whose sound starts 800 ms late", Pulse(PulseSink{800}), 3500, -1, 0, -1,
         {{100, 0, 0}, {790, 0, 0}, {1300, 500 - 33, 500}, {1900, 1100 - 33, 1100}, {2600, 1800 - 10, 1800 + 1}, {3500, 2700 - 10, 2700 + 1}},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{800})},
        {"a PulseAudio sink woken from suspend, its sound 1900 ms late", Pulse(PulseSink{1900}), 5000, -1, 0, -1,
         {{1800, 0, 0}, {2500, 600 - 33, 600}, {3700, 1800 - 33, 1800}, {5000, 3100 - 10, 3100 + 1}},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{1900})},
        {"a PulseAudio sink already playing", Pulse(PulseSink{0}), 2000, -1, 0, -1, {{10, 0, 0}, {200, 200 - 10, 200 + 1}, {2000, 2000 - 10, 2000 + 1}},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{0})},
        {"a PulseAudio sink woken from suspend, the fill 12 ms apart", Pulse(PulseSink{1900, 40, 12}), 5000, -1, 0, -1,
         {{1800, 0, 0}, {5000, 3100 - 10, 3100 + 1}}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{1900, 40, 12})},
        {"a PulseAudio sink already playing, pieces of 96 ms", Pulse(PulseSink{0, 96}), 3000, -1, 0, -1,
         {{10, 0, 0}, {1000, 1000 - 10, 1000 + 1}, {3000, 3000 - 10, 3000 + 1}}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{0, 96})},
        {"a PulseAudio sink whose sound starts 800 ms late, pieces of 96 ms", Pulse(PulseSink{800, 96}), 3500, -1, 0, -1,
         {{790, 0, 0}, {3500, 2700 - 10, 2700 + 1}}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{800, 96})},
        {"a PulseAudio sink woken from suspend, pieces of 96 ms", Pulse(PulseSink{1900, 96}), 5000, -1, 0, -1,
         {{1800, 0, 0}, {5000, 3100 - 10, 3100 + 1}}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{1900, 96})},
        {"a PulseAudio sink woken from suspend, pieces of 96 ms, the fill 12 ms apart", Pulse(PulseSink{1900, 96, 12}), 5000, -1, 0, -1,
         {{1800, 0, 0}, {5000, 3100 - 10, 3100 + 1}}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{1900, 96, 12})},
        // A sink that takes longer to sound than the hold waits (3.1-4 s to wake): the reports
        // lead from the bound, at most their lead past the fill they stand at, and the music
        // leads once it is heard, the time slowing to it and within a frame of it a second later.
        {"a sink whose sound starts 3100 ms late", Pulse(PulseSink{3100}), 9000, -1, 0, -1, {{2990, 0, 0}},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{3100}), 0, MusicClock::kLeadLimit.count() + PulseSink{3100}.Fill()},
        {"a sink whose sound starts 4000 ms late", Pulse(PulseSink{4000}), 10000, -1, 0, -1, {{2990, 0, 0}},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{4000}), 0, MusicClock::kLeadLimit.count() + PulseSink{4000}.Fill()},
        {"a sink whose sound starts 3500 ms late, pieces of 96 ms", Pulse(PulseSink{3500, 96}), 9000, -1, 0, -1, {{2990, 0, 0}},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{3500, 96}), 0, MusicClock::kLeadLimit.count() + PulseSink{3500, 96}.Fill()},
        // An output that holds less than it tells (110 or 140 ms of 200) puts T late: the reports
        // of its clock, once it runs on its own, pull the time to the music within a second.
        {"an output already playing that holds 110 ms and tells 200", Pulse(PulseSink{0, 40, 1, 110, 200}), 6000, -1, 0, -1, {},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{0, 40, 1, 110, 200})},
        {"an output already playing that holds 140 ms and tells 200", Pulse(PulseSink{0, 40, 1, 140, 200}), 6000, -1, 0, -1, {},
         MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{0, 40, 1, 140, 200})},
        {"an output already playing that holds 110 ms and tells 200, pieces of 96 ms", Pulse(PulseSink{0, 96, 1, 110, 200}), 6000, -1, 0, -1,
         {}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{0, 96, 1, 110, 200})},
        // Its clock runs on its own only from twice the latency; what it took before it waited
        // full tells what it holds.
        {"an output whose sound starts 800 ms late that holds 110 ms and tells 200", Pulse(PulseSink{800, 40, 1, 110, 200}), 6000, -1, 0, -1,
         {}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{800, 40, 1, 110, 200})},
        // The player saw the media's start at a late tick: the music may have sounded before
        // the clock heard of it.
        {"a PulseAudio sink already playing, the start seen 80 ms late", Pulse(PulseSink{0}), 2000, -1, 0, -1,
         {{2000, 2000 - 10, 2000 + 1}}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{0}), 80},
        {"a PulseAudio sink already playing, pieces of 96 ms, the start seen 80 ms late", Pulse(PulseSink{0, 96}), 2000, -1, 0, -1,
         {{2000, 2000 - 10, 2000 + 1}}, MusicClock::kCatchUpDivisor, PulseHeard(PulseSink{0, 96}), 80},
        // An output that takes the music steadily from its start and reports in steps: the
        // first step is run through and caught up as without an intake.
        {"a first move that is a step of 93 ms, the intake steady",
         [](int64_t t) { return Report{static_cast<int32_t>(t / 93 * 93), true, static_cast<int32_t>(120 + t / 40 * 40), 40, t / 40 * 40}; },
         2000,
         -1, 0, -1,
         {{90, 0, 0}, {600, 600 - 10, 600 + 2}, {2000, 2000 - 10, 2000 + 2}},
         MusicClock::kCatchUpDivisor,
         [](int64_t t) { return t; }},
        // An output that does not tell what it holds: the reports' first move ends the hold,
        // however its intake comes (second-long pieces, or 5 ms every 5 ms).
        {"an intake in second-long pieces",
         [](int64_t t) { return Report{static_cast<int32_t>(t), true, static_cast<int32_t>((t / 1000 + 1) * 1000), 1000, t / 1000 * 1000}; },
         3000,
         -1, 0, -1,
         {{200, 200 - 12, 200}, {3000, 3000 - 10, 3000 + 1}},
         MusicClock::kCatchUpDivisor,
         [](int64_t t) { return t; }},
        {"an intake moving every 5 ms, the reports in steps of 93 ms",
         [](int64_t t) { return Report{static_cast<int32_t>(t / 93 * 93), true, static_cast<int32_t>((t / 5 + 1) * 5), 5, t / 5 * 5}; },
         3000,
         -1, 0, -1,
         {{90, 0, 0}, {600, 600 - 10, 600 + 2}, {3000, 3000 - 10, 3000 + 2}},
         MusicClock::kCatchUpDivisor,
         [](int64_t t) { return t; }},
        // A first report that is a step of 130 ms and then runs on: the time runs through it and
        // catches up without a leap, from the report's first move where nothing else tells when
        // the music sounds, and where the intake stands still beyond what its output holds (so
        // that the output never sounded as it tells it), at most kHoldLimit after the jump.
        {"a first report that steps 130 ms, then runs on",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 200 ? 0 : t - 70), true}; },
         3000,
         -1, 0, -1,
         {{190, 0, 0}, {1500, 1430 - 10, 1430 + 2}, {3000, 2930 - 10, 2930 + 2}},
         MusicClock::kCatchUpDivisor},
        {"a first report that steps 130 ms, then runs on, the intake standing",
         [](int64_t t) { return Report{static_cast<int32_t>(t < 200 ? 0 : t - 70), true, 120, 40, 0, 110}; },
         4000,
         -1, 0, -1,
         {{2990, 0, 0}, {3100, 100, 126}},
         MusicClock::kCatchUpDivisor},
        // An output that takes nothing for a while in its fill, then the rest faster or slower
        // than it plays, was not full then: what it took before that tells nothing of what it
        // holds, and the time holds until it waits full.
        {"a PulseAudio sink woken from suspend that holds 110 ms and tells 200, the fill held up 400 ms",
         FillHeldUp(PulseSink{1900, 40, 1, 110, 200}, 400), 5000, -1, 0, -1, {{1890, 0, 0}}, MusicClock::kCatchUpDivisor,
         PulseHeard(PulseSink{1900, 40, 1, 110, 200})},
        {"a PulseAudio sink woken from suspend that holds 110 ms and tells 200, the fill held up 300 ms, then 150 ms apart",
         FillHeldUp(PulseSink{1900, 40, 150, 110, 200}, 300), 5000, -1, 0, -1, {{1890, 0, 0}}, MusicClock::kCatchUpDivisor,
         PulseHeard(PulseSink{1900, 40, 150, 110, 200})},
    };
    // Sinks at the edges: woken in 1 to 3.3 s, or later than the hold waits and longer than its
    // own run's bound (5.5 and 7 s), whose output holds what it tells (110 ms) or less (110 or
    // 140 of 200), in pieces of 40 or 96 ms. Its reports run ahead of the sound until twice the
    // latency. The time holds until the sound is heard (past the hold's bound it follows the
    // reports, ahead of it), and is within a frame of the music a second after it is heard.
    // An output that holds less than it tells shows what it holds only to within a piece (what
    // it took before it waited full): in pieces of 96 ms the time is at most a piece behind the
    // music, never ahead, until the reports are the sound's (twice the latency after the start)
    // and what it is behind is made up.
    for (const int64_t latency : {1000, 1900, 3300, 5500, 7000}) {
        for (const auto& [held, told] : {std::pair<int64_t, int64_t>{110, 0}, {110, 200}, {140, 200}}) {
            // Already in the table above.
            if (latency == 1900 && told == 0) continue;
            for (const int64_t piece : {40, 96}) {
                const PulseSink sink{latency, piece, 1, held, told};
                const bool late = latency > MusicClock::kHoldLimit.count();
                Case c{"a sink whose sound starts " + std::to_string(latency) + " ms late that holds " + std::to_string(held) +
                           " ms and tells " + std::to_string(sink.Told()) + ", pieces of " + std::to_string(piece) + " ms",
                       Pulse(sink),
                       2 * latency + 3000,
                       -1,
                       0,
                       -1,
                       {{late ? MusicClock::kHoldLimit.count() - 10 : latency - 10, 0, 0}},
                       MusicClock::kCatchUpDivisor};
                c.heard = PulseHeard(sink);
                if (late) c.aheadBy = MusicClock::kLeadLimit.count() + sink.Fill();
                if (told > 0 && piece > 33) {
                    c.lagBy = piece;
                    c.lagUntil = latency + 250;
                }
                cases.push_back(c);
            }
        }
    }
    const Cadence cadences[] = {
        {"a tick every ms", 1, {1}, true},
        {"a tick every 10 ms", 10, {10}, true},
        {"ticks 10 to 16 ms apart", 10, {10, 16, 12, 15, 11, 14, 13}, false},
        {"the first tick 10 ms late, then 10 to 16 ms apart", 20, {13, 10, 16, 12, 15, 11, 14}, false},
        {"the first tick 10 ms late, then every 10 ms", 20, {10}, false},
    };
    // One case at one cadence; a failed assertion ends that run only.
    const auto run = [](const Case& c, const Cadence& cadence) {
        const IClock::TimePoint start{};
        MusicClock clock;
        clock.Jump(c.media(0).position, start + std::chrono::milliseconds(c.toldAt));
        int32_t last = clock.TimeMs();
        int64_t lastAt = c.toldAt;
        int64_t heardFrom = -1;  // when the music was first heard
        bool jumped = false, leapt = false;
        auto expect = c.expect.begin();
        size_t gap = 0;
        int64_t tick = c.toldAt + cadence.first;
        while (tick <= c.length) {
            // The player's jump comes at its own time: in place of a tick that comes then, else
            // before the next one.
            const bool jump = c.jumpAt >= 0 && tick >= c.jumpAt && !jumped;
            const int64_t t = jump ? c.jumpAt : tick;
            const IClock::TimePoint now = start + std::chrono::milliseconds(t);
            const Report report = c.media(t);
            int32_t time = 0;
            if (jump) {
                jumped = true;
                clock.Jump(c.jumpTo, now);
                time = clock.TimeMs();
            } else {
                const MediaIntake intake{report.taken, report.piece, report.held, start + std::chrono::milliseconds(report.takenAt)};
                time = clock.Tick(now, report.position, report.playing, intake);
            }
            ASSERT_EQ(time, clock.TimeMs());
            const int64_t period = t - lastAt;
            if (c.leapAt >= 0 && t >= c.leapAt && !leapt) {
                leapt = true;
            } else {
                ASSERT_GE(time, last) << "back at " << t << " ms";
                // At most the clock's time and a tenth of it (a quarter while what the hold kept
                // back is made up), and the ms it rounds to.
                ASSERT_LE(time - last, period + period / c.fastest + 1) << "a leap at " << t << " ms";
            }
            if (c.heard) {
                const int64_t heard = c.heard(t);
                ASSERT_LE(time, std::max<int64_t>(heard, 0) + 1 + c.aheadBy) << "ahead of the music heard at " << t << " ms";
                if (heard >= 0 && heardFrom < 0) heardFrom = t;
                if (heardFrom >= 0 && t >= heardFrom + c.inStepAfter) {
                    const int64_t behind = t < heardFrom + c.lagUntil ? std::max<int64_t>(c.lagBy, 33) : 33;
                    ASSERT_LE(time - heard, 33) << "more than a frame ahead of the music heard at " << t << " ms";
                    ASSERT_LE(heard - time, behind) << "too far behind the music heard at " << t << " ms";
                }
            }
            if (expect != c.expect.end() && expect->at <= t) {
                if (expect->at == t && cadence.regular) {
                    EXPECT_GE(time, expect->lo) << "at " << t << " ms";
                    EXPECT_LE(time, expect->hi) << "at " << t << " ms";
                }
                ++expect;
            }
            last = time;
            lastAt = t;
            if (!jump || tick == t) tick += cadence.gaps[gap++ % cadence.gaps.size()];
        }
        if (cadence.regular) {
            EXPECT_EQ(expect, c.expect.end()) << "every check was reached";
        }
        // However the ticks came, the last check holds within the longest gap between them: a
        // report that steps is seen that much late.
        if (!c.expect.empty() && c.expect.back().at == c.length) {
            const int64_t slack = *std::max_element(cadence.gaps.begin(), cadence.gaps.end());
            EXPECT_GE(last, c.expect.back().lo - slack) << "at the end, " << lastAt << " ms";
            EXPECT_LE(last, c.expect.back().hi) << "at the end, " << lastAt << " ms";
        }
    };
    for (const Case& c : cases) {
        for (const Cadence& cadence : cadences) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << cadence.what);
            run(c, cadence);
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
