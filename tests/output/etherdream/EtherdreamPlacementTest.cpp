// Where the stream places the DAC, without sockets: the rates and play clock, the room and the
// answers on the way, and whole streams against a DAC of the test's own on a time of its own.
#include "output/etherdream/EtherdreamPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/fakes/FakeEtherdreamFirmware.h"

TEST(EtherdreamPlacement, RoomCountsPlayedBufferedAndUnackedPoints)
{
    EXPECT_EQ(kEtherdreamFill, 1780) << "all of the DAC's 1799 points but a few";
    EXPECT_EQ(EtherdreamRoom(0, 0, 0), 1780);
    EXPECT_EQ(EtherdreamRoom(0, 1000, 500), 280);
    EXPECT_EQ(EtherdreamRoom(300, 1500, 80), 300 - 1500 - 80 + 1780);
    EXPECT_EQ(EtherdreamRoom(0, 65535, 0), 1780 - 65535);
    EXPECT_GT(EtherdreamRoom(int64_t{1} << 40, 0, 0), 0) << "a stale acknowledgement does not overflow";
}

TEST(EtherdreamPlacement, PlaybackIsEstimatedAtTheRateEachPointWasQueuedWith)
{
    // 1000 points at 10000 per second, 3000 at 65535, then 100 at 20000: each step takes effect
    // where the points of the new rate begin, not for the points still held. The DAC takes a
    // point at each tick of the rate in force, and the point flagged with the new rate changes it
    // as it is taken: the tick that takes it comes at the old rate. A step down is counted at
    // the slower rate too, which a DAC that changes the rate a tick sooner plays no slower than.
    EtherdreamStreamRates rates;
    EXPECT_EQ(rates.Played(0, 1.0), 0) << "nothing sent, nothing played";
    for (int i = 0; i < 10; ++i) rates.Sent(100, 10000);
    rates.Sent(80, 65535);
    rates.Sent(2920, 65535);
    rates.Sent(100, 20000);
    EXPECT_EQ(rates.SentTotal(), 4100);
    constexpr double kSlow = 1.0 / 10000, kFast = 1.0 / 65535, kStepDown = 1.0 / 20000;
    struct Case {
        int64_t from;
        double seconds;
        int64_t played;
    } cases[] = {
        {0, 0.05, 500},                       // half way through the slow points
        {0, 0.1, 1000},                       // exactly the slow points
        {0, 0.1 + kSlow - 1e-7, 1000},        // the first fast point is taken a slow tick later
        {0, 0.1 + kSlow + 1e-9, 1001},
        {0, 0.11, 1001 + 648},                // then 9.9 ms of the fast ones
        {500, 0.05, 500},                     // from the middle of the slow run
        {1000, 0.01, 1 + 648},                // from the first fast point
        {1001, 0.01, 655},                    // from the second
        {3999, kFast + kStepDown - 1e-7, 1},  // the step down: the first slow point a slow tick later
        {3999, kFast + kStepDown + 1e-9, 2},
        {4050, 1.0, 20000},                   // past the end at the last rate
        {0, 0.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(rates.Played(c.from, c.seconds), c.played) << c.from << " + " << c.seconds << " s";
    // The time to play a number of points, the other way round (how long a stream may sleep).
    const struct {
        int64_t from, points;
        double seconds;
    } times[] = {
        {0, 500, 0.05},
        {0, 1000, 0.1},
        {0, 1001 + 654, 0.1 + kSlow + 654 * kFast},
        {990, 20, 11 * kSlow + 9 * kFast},  // across the step
        {3999, 2, kFast + kStepDown},
        {4050, 20000, 1.0},                 // past the end at the last rate
        {0, 0, 0.0},
    };
    for (const auto& t : times) EXPECT_NEAR(rates.SecondsToPlay(t.from, t.points), t.seconds, 1e-9) << t.from << " + " << t.points;
    EXPECT_EQ(rates.RateAt(999), 10000);
    EXPECT_EQ(rates.RateAt(1000), 65535);
    EXPECT_EQ(rates.RateAt(4000), 20000);
    EXPECT_EQ(rates.RateAt(99999), 20000);
    rates.Forget(1000);
    EXPECT_EQ(rates.RateAt(0), 10000) << "the run of the point before stays: the tick to the next point may take its rate";
    EXPECT_EQ(rates.Played(1000, 0.01), 1 + 648);
    rates.Forget(1001);
    EXPECT_EQ(rates.RateAt(0), 65535) << "played runs are forgotten";
    EXPECT_EQ(rates.Played(1001, 0.01), 655);
    rates.Forget(1 << 20);
    EXPECT_EQ(rates.RateAt(5000), 20000) << "the last run stays for the rate past the end";

    // Alternating rates never overflow the fixed ring; the newest runs stay exact.
    EtherdreamStreamRates many;
    for (int i = 0; i < 100; ++i) many.Sent(250, i % 2 ? 20000 : 10000);
    const double lastTwo = 250.0 / 10000 + 1.0 / 10000 + 249.0 / 20000;
    EXPECT_EQ(many.Played(98 * 250, lastTwo - 1e-7), 499);
    EXPECT_EQ(many.Played(98 * 250, lastTwo + 1e-9), 500);
}

// A DAC that began at t0 and plays on; a command goes to it every 2 ms and takes its own time
// to arrive (they arrive in order); the answer tells where the DAC was then, and is read late.
// The clock places the DAC no further ahead than the quickest command found it, and a DAC whose
// clock runs apart from the stream's falls behind by no more than about a second of that drift.
TEST(EtherdreamPlacement, PlayClockPlacesTheDacByItsQuickestAnswer)
{
    using namespace std::chrono;
    using TimePoint = EtherdreamPlayClock::TimePoint;
    constexpr double kRate = 65535;
    EtherdreamStreamRates rates;
    rates.Sent(1 << 30, static_cast<int>(kRate));
    const TimePoint t0{hours(1000)};
    const auto ms = [](double v) { return duration_cast<steady_clock::duration>(duration<double, std::milli>(v)); };
    struct Case {
        const char* name;
        double speed;                   // the DAC's points per second, as a share of its rate
        std::vector<double> forwardMs;  // each command's way to the DAC, in turn
        double ahead, behind;           // the most the clock may place the DAC ahead of or behind where it is, points
    } cases[] = {
        {"commands arrive at once", 1.0, {0}, 1, 1},
        {"one command in four held up 5 ms", 1.0, {0, 0, 0, 5}, 1, 1},
        {"every command takes 3 ms", 1.0, {3}, kRate * 0.003 + 1, 1},
        {"a DAC 1 % fast", 1.01, {0}, 1, kRate * 0.01 * 1.0 + 2},
        {"a DAC 1 % slow", 0.99, {0}, kRate * 0.01 * 0.03 + 1, 1},  // the drift of the 30 ms since its answer
    };
    for (const Case& c : cases) {
        EtherdreamPlayClock clock;
        EXPECT_FALSE(clock.Playing()) << c.name;
        clock.Began(0, t0, t0);
        ASSERT_TRUE(clock.Playing()) << c.name;
        EXPECT_EQ(clock.Position(), 0) << c.name;
        EXPECT_EQ(clock.Reached(), t0) << c.name << ": it plays from no earlier than the begin command";
        const auto where = [&](TimePoint t) { return std::floor(duration<double>(t - t0).count() * kRate * c.speed); };
        double ahead = 0, behind = 0;
        TimePoint arrived = t0;
        for (int i = 1; i <= 2500; ++i) {  // 5 s
            const TimePoint sent = t0 + ms(2.0 * i);
            arrived = std::max(arrived, sent + ms(c.forwardMs[static_cast<size_t>(i) % c.forwardMs.size()]));
            // Read, and looked at, 30 ms after the command arrived, before any later answer is read.
            const TimePoint now = arrived + ms(30);
            clock.Answered(static_cast<int64_t>(where(arrived)), sent, sent, now, rates);
            const double placed = static_cast<double>(clock.Position() + rates.Played(clock.Position(), duration<double>(now - clock.Reached()).count()));
            ahead = std::max(ahead, placed - where(now));
            behind = std::max(behind, where(now) - placed);
        }
        EXPECT_LE(ahead, c.ahead) << c.name;
        EXPECT_LE(behind, c.behind) << c.name;
    }
    EtherdreamPlayClock clock;
    clock.Began(100, t0, t0);
    clock.Clear();
    EXPECT_FALSE(clock.Playing()) << "a DAC that stopped plays nothing";
}

// As above, the commands taking up to 15 ms to reach the DAC, each its own time, and the answers
// read late or at once. Placed for a way of at most 15 ms, the DAC is never further on in its
// playing than it is, a DAC whose clock runs a little slow included: a command that comes quicker
// than those answered never finds it fuller than reckoned. So too where a command now and then
// takes longer than any may (a stall). It is placed behind by no more than the answers leave open
// once some have come: 15 ms less how much longer than the quickest command the slowest took, or
// how late the answers are read, whichever is less (and a millisecond for a slow clock).
TEST(EtherdreamPlacement, PlayClockPlacesTheDacNoFurtherOnThanItCanBe)
{
    using namespace std::chrono;
    using TimePoint = EtherdreamPlayClock::TimePoint;
    constexpr double kRate = 65535;
    constexpr auto kLongestWay = milliseconds(15);
    EtherdreamStreamRates rates;
    rates.Sent(1 << 30, static_cast<int>(kRate));
    const TimePoint t0{hours(1000)};
    const auto ms = [](double v) { return duration_cast<steady_clock::duration>(duration<double, std::milli>(v)); };
    // One command in count held once ms, the others usual ms.
    const auto oneIn = [](size_t count, double usual, double once) {
        std::vector<double> way(count - 1, usual);
        way.push_back(once);
        return way;
    };
    struct Case {
        const char* name;
        double speed;                   // the DAC's points per second, as a share of its rate
        std::vector<double> forwardMs;  // each command's way to the DAC, in turn
        double readMs;                  // how long after the DAC gave it each answer is read
        double behindMs;                // the most the DAC may be placed behind where it is
    } cases[] = {
        {"commands at once, answers read 30 ms late", 1.0, {0}, 30, 15 + 1},
        {"one command in four held 5 ms", 1.0, {0, 0, 0, 5}, 30, 10 + 1},
        {"every command held 3 ms", 1.0, {3}, 30, 12 + 1},
        {"commands held 0 to 15 ms, each its own time", 1.0, {7, 0, 13, 2, 15, 9, 4, 11, 6, 14, 1, 10}, 30, 0 + 1},
        // Longer than any may: the quickest is taken to have been held as long as the slowest
        // was beyond that, up to 15 ms.
        {"one command in a hundred held 60 ms, the others 3 ms", 1.0, oneIn(100, 3, 60), 30, 15 + 1},
        {"one command in a hundred held 20 ms", 1.0, oneIn(100, 0, 20), 30, 20 - 15 + 1},
        {"answers read at once", 1.0, {0}, 0.2, 0.2 + 1},
        {"a DAC 0.1 % slow, answers read at once", 0.999, {0}, 0.2, 0.2 + 1},
        {"a DAC 1 % fast", 1.01, {0}, 30, 15 + 10 + 1},  // and the drift of a second of play
    };
    for (const Case& c : cases) {
        EtherdreamPlayClock clock;
        clock.Began(0, t0, t0);
        EXPECT_EQ(clock.Placed(kLongestWay), t0 + kLongestWay) << c.name << ": a begin may take that long to reach the DAC";
        const auto where = [&](TimePoint t) { return std::floor(duration<double>(t - t0).count() * kRate * c.speed); };
        double ahead = 0, behind = 0;
        TimePoint arrived = t0;
        for (int i = 1; i <= 2500; ++i) {  // 5 s
            const TimePoint sent = t0 + ms(2.0 * i);
            arrived = std::max(arrived, sent + ms(c.forwardMs[static_cast<size_t>(i) % c.forwardMs.size()]));
            const TimePoint now = arrived + ms(c.readMs);
            clock.Answered(static_cast<int64_t>(where(arrived)), sent, sent, now, rates);
            const double placed =
                static_cast<double>(clock.Position() + rates.Played(clock.Position(), duration<double>(now - clock.Placed(kLongestWay)).count()));
            ahead = std::max(ahead, placed - where(now));
            if (i > 150) behind = std::max(behind, where(now) - placed);
        }
        EXPECT_LE(ahead, 1) << c.name << ": placed further on than the DAC is";
        EXPECT_LE(behind, kRate * c.behindMs / 1000 + 1) << c.name;
    }
}

TEST(EtherdreamPlacement, AckRingHoldsAllButOneOfItsPlacesInOrder)
{
    constexpr int kHeld = kEtherdreamAckRingSize - 1;
    EtherdreamAckRing ring;
    EXPECT_TRUE(ring.Empty());
    EXPECT_FALSE(ring.Pop());
    for (int i = 1; i <= kHeld; ++i) EXPECT_TRUE(ring.Push(i));
    EXPECT_TRUE(ring.Full());
    EXPECT_FALSE(ring.Push(kHeld + 1));
    for (int round = 0; round < 5 * kEtherdreamAckRingSize; ++round) {  // wraps around many times
        EXPECT_EQ(ring.Pop(), std::optional<int32_t>(round + 1));
        EXPECT_TRUE(ring.Push(round + kHeld + 1));
        EXPECT_EQ(ring.Size(), kHeld);
    }
}

namespace {

using namespace std::chrono_literals;
using TimePoint = EtherdreamPlacement::TimePoint;
using Duration = EtherdreamPlacement::Duration;

Duration Ms(double ms) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms)); }

// How the network and the machine treat a stream: each command takes its own time to reach the
// DAC and each answer its own time to come back (each way in order), and the streaming thread
// wakes up to wakeLate late from every wait.
struct Link {
    double forwardMs[2] = {0, 0.3};
    double answerMs[2] = {0, 40};
    double wakeLateMs = 0.5;
    double beginForwardMs = 0;  // added to the way of a begin, and of the commands behind it
    // How long the streaming thread is held between reading the clock and sending (a busy machine).
    double sendLateMs[2] = {0, 0};
};

// Frames for a stream: count points at rate, each lit and naming its frame in y and its place in
// x. rateOf gives the rate of frame k; sizeOf, when given, its count of points, asked first.
struct Frames {
    int count = 1000;
    std::function<int(int64_t frame, TimePoint now)> rateOf;
    std::function<int(int64_t frame, TimePoint now)> sizeOf{};
};

// The placement driven as the streaming thread drives it, against a DAC of the test's own (the
// fake firmware) on a simulated link and a simulated time: what the DAC played, ran dry on, and
// refused shows whether the placement kept it fed and never overfilled it.
class SimulatedStream {
public:
    SimulatedStream(const Link& link, uint32_t seed) : m_link(link), m_random(seed), m_dac(1799, true) { m_placement.Reset(m_now); }

    TimePoint Now() const { return m_now; }
    const FakeEtherdreamFirmware& Dac() const { return m_dac; }
    const EtherdreamPlacement& Placement() const { return m_placement; }
    int Lost() const { return m_lost; }
    // The rate of every begin sent, in turn.
    const std::vector<int>& Begins() const { return m_begins; }
    int Refused() const { return m_refused; }

    // Streams frames until the time reaches until; false when the stream failed.
    bool Stream(Frames& frames, TimePoint until)
    {
        while (m_now < until) {
            if (m_position == 0) {
                if (frames.sizeOf) frames.count = frames.sizeOf(m_frame, m_now);
                m_rate = frames.rateOf(m_frame, m_now);
            }
            const int left = frames.count - m_position;
            const EtherdreamStep step = m_placement.Next(m_now, left, m_rate, m_looks);
            if (!Do(step, [&](int n) {
                    std::vector<EtherdreamDacPoint> points;
                    for (int i = 0; i < n; ++i)
                        points.push_back({0, {int16_t(m_position + i), int16_t(m_frame % 30000), 0xFF00, 0xFF00, 0xFF00, 0xFFFF, 0, 0}});
                    m_position += n;
                    if (m_position == frames.count) {
                        m_position = 0;
                        ++m_frame;
                    }
                    return points;
                }))
                return false;
        }
        return true;
    }

    // Ends the output dark as the driver does: a blank (250 dark points at 30000 points per
    // second, repeated) cuts in and streams until an answer shows the DAC plays only dark points.
    bool EndDark()
    {
        m_position = 0;
        ++m_frame;
        const TimePoint limit = m_now + 3s;
        while (!m_placement.PlaysOnlyDark()) {
            if (m_now > limit) return false;
            const EtherdreamStep step = m_placement.Next(m_now, 250 - m_blankPosition, 30000, m_looks);
            if (!Do(step, [&](int n) {
                    m_blankPosition = (m_blankPosition + n) % 250;
                    return std::vector<EtherdreamDacPoint>(static_cast<size_t>(n));
                }))
                return false;
        }
        m_blankPosition = 0;
        return true;
    }

    // Nothing is sent for gap: the DAC plays out what it holds. Then the stream starts again.
    void Pause(Duration gap)
    {
        m_now += gap;
        Deliver(m_now);
        m_placement.Restart();
    }

private:
    double Draw(const double (&range)[2]) { return std::uniform_real_distribution<double>(range[0], range[1])(m_random); }

    void Send(char code, uint32_t rate, std::vector<EtherdreamDacPoint> points = {})
    {
        double forward = Draw(m_link.forwardMs);
        if (code == 'b') forward += m_link.beginForwardMs;
        m_lastArrival = std::max(m_lastArrival, m_now + Ms(forward));
        m_toDac.push_back({m_lastArrival, code, rate, std::move(points)});
    }

    // The DAC takes the commands that reached it by t, and plays up to t.
    void Deliver(TimePoint t)
    {
        while (!m_toDac.empty() && m_toDac.front().arrival <= t) DeliverNext();
        m_dac.PlayUntil(t);
    }

    // The DAC takes the next command on its way as it arrives, and answers it.
    void DeliverNext()
    {
        const InFlight c = std::move(m_toDac.front());
        m_toDac.pop_front();
        EtherdreamResponse r;
        r.code = static_cast<uint8_t>(m_dac.Handle(c.code, c.rate, c.points, c.arrival));
        r.command = static_cast<uint8_t>(c.code);
        r.status = m_dac.Status();
        m_lastDue = std::max(m_lastDue, c.arrival + Ms(Draw(m_link.answerMs)));
        m_answers.push_back({m_lastDue, r});
    }

    // Reads the next answer if one comes by deadline (the time moves to it), else moves the time
    // to deadline; false when none came or the answer ends the stream. The DAC takes each command
    // as it arrives and plays on meanwhile, but never past the time the stream has reached: an
    // answer tells of the DAC's state when it was given, never of a time still to come.
    bool ReadAnswer(TimePoint deadline, bool& failed)
    {
        for (;;) {
            const TimePoint due = m_answers.empty() ? TimePoint::max() : m_answers.front().due;
            const TimePoint arrival = m_toDac.empty() ? TimePoint::max() : m_toDac.front().arrival;
            if (arrival < due && arrival <= deadline) {
                DeliverNext();
                continue;
            }
            if (!m_answers.empty() && due <= deadline) break;
            if (deadline == TimePoint::max()) {
                // Nothing on the way either way: no answer can ever come.
                failed = true;
                return false;
            }
            m_now = std::max(m_now, deadline);
            m_dac.PlayUntil(m_now);
            return false;
        }
        m_now = std::max(m_now, m_answers.front().due);
        m_dac.PlayUntil(m_now);
        const EtherdreamResponse r = m_answers.front().response;
        m_answers.pop_front();
        switch (m_placement.Answered(r, m_now)) {
        case EtherdreamAnswer::Taken:
            break;
        case EtherdreamAnswer::RanDry:
        case EtherdreamAnswer::PointsLost:
            // A stop that finds the DAC idle has nothing to lose.
            m_lost += r.command == 's' ? 0 : 1;
            break;
        case EtherdreamAnswer::Refused:
        case EtherdreamAnswer::Unexpected:
            ++m_refused;
            failed = true;
            break;
        }
        return true;
    }

    // The clock as read before a send; the send goes as late as the thread is held.
    TimePoint HeldBeforeSending()
    {
        const TimePoint from = m_now;
        m_now += Ms(Draw(m_link.sendLateMs));
        return from;
    }

    void WakeUp() { m_now += Ms(std::uniform_real_distribution<double>(0, m_link.wakeLateMs)(m_random)); }

    template <typename Take>
    bool Do(const EtherdreamStep& step, Take take)
    {
        using Kind = EtherdreamStep::Kind;
        bool failed = false;
        switch (step.kind) {
        case Kind::Send: {
            const auto points = take(step.points);
            const TimePoint from = HeldBeforeSending();
            // The points as the DAC gets them: through the protocol's bytes, rate-change bit and all.
            std::vector<uint8_t> bytes(kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize * points.size());
            EncodeEtherdreamQueueAndData(static_cast<uint32_t>(m_rate), points, bytes);
            std::vector<EtherdreamDacPoint> wire;
            for (size_t i = 0; i < points.size(); ++i)
                wire.push_back(DecodeEtherdreamDacPoint(
                    std::span<const uint8_t, kEtherdreamDacPointSize>(bytes.data() + kEtherdreamQueueDataHeaderSize + i * kEtherdreamDacPointSize, kEtherdreamDacPointSize)));
            Send('q', static_cast<uint32_t>(m_rate));
            Send('d', 0, std::move(wire));
            m_placement.SentPoints(points, m_rate, from, m_now);
            m_looks = 0;
            // Answers already there are read at once.
            while (m_placement.AnswersDue() && ReadAnswer(m_now, failed) && !failed) {
            }
            break;
        }
        case Kind::Ping:
        case Kind::Prepare:
        case Kind::Stop: {
            const char code = step.kind == Kind::Ping ? '?' : step.kind == Kind::Prepare ? 'p' : 's';
            const TimePoint from = HeldBeforeSending();
            Send(code, 0);
            m_placement.SentCommand(static_cast<uint8_t>(code), from, m_now);
            const uint64_t due = m_placement.CommandsSent();
            while (m_placement.AnswersRead() < due && !failed) ReadAnswer(TimePoint::max(), failed);
            WakeUp();
            break;
        }
        case Kind::Begin: {
            m_begins.push_back(step.rate);
            const TimePoint from = HeldBeforeSending();
            Send('b', static_cast<uint32_t>(step.rate));
            m_placement.SentBegin(from, m_now);
            break;
        }
        case Kind::Await:
            ++m_looks;
            while (m_placement.AnswersDue() && ReadAnswer(step.until, failed) && !failed) {
            }
            WakeUp();
            break;
        case Kind::Nap:
            ++m_looks;
            m_now = std::max(m_now, step.until);
            WakeUp();
            break;
        }
        return !failed;
    }

    struct InFlight {
        TimePoint arrival;
        char code;
        uint32_t rate;
        std::vector<EtherdreamDacPoint> points;
    };
    struct Answer {
        TimePoint due;
        EtherdreamResponse response;
    };

    const Link m_link;
    std::mt19937 m_random;
    TimePoint m_now{std::chrono::hours(1000)};
    FakeEtherdreamFirmware m_dac;
    EtherdreamPlacement m_placement;
    std::deque<InFlight> m_toDac;
    std::deque<Answer> m_answers;
    TimePoint m_lastArrival{};
    TimePoint m_lastDue{};
    int m_looks = 0;
    int m_rate = 30000;
    int64_t m_frame = 0;
    int m_position = 0;
    int m_blankPosition = 0;
    int m_lost = 0;
    int m_refused = 0;
    std::vector<int> m_begins;
};

// Every lit point played in order: frame after frame, each whole from its first point, and none
// lost. A dark end may cut a frame short; the play after it starts on a later frame's first point.
bool PlayedInOrder(const std::vector<EtherdreamPoint>& played, int frameSize, std::string& why)
{
    const EtherdreamPoint* previous = nullptr;
    bool darkBetween = false;
    for (const EtherdreamPoint& p : played) {
        if (IsDarkEtherdreamPoint(p)) {
            darkBetween = previous != nullptr;
            continue;
        }
        if (previous) {
            const bool next = darkBetween ? p.x == 0 && p.y > previous->y
                                          : (p.y == previous->y ? p.x == previous->x + 1 : p.x == 0 && p.y == previous->y + 1 && previous->x == frameSize - 1);
            if (!next) {
                why = "(" + std::to_string(previous->y) + ", " + std::to_string(previous->x) + ") then (" + std::to_string(p.y) + ", " +
                      std::to_string(p.x) + ")";
                return false;
            }
        }
        previous = &p;
        darkBetween = false;
    }
    return previous != nullptr;
}

}  // namespace

// Streams of 1000-point frames for seconds of simulated time, the DAC's answers coming late by a
// time drawn for each up to 40 ms, commands reaching it within a fraction of a millisecond, and
// the streaming thread waking up to half a millisecond late: with nothing held back longer than
// that, the DAC never runs dry and is never overfilled, at a steady rate or one that keeps
// changing, and every point is played in order. So too when commands are held on their way, each
// up to 15 ms (a relay, a busy network): one that comes quicker than those answered must find
// room. At 65535 points per second the DAC's points then last no longer than a begin that came at
// once and the points behind it held 15 ms take, or the other way round: no fill both fits and
// lasts that, so there the DAC is only never overfilled, and kept playing for nearly all the time.
TEST(EtherdreamPlacement, KeepsTheDacFedWithoutOverfillingItWhileAnswersComeLate)
{
    const auto sawtooth = [](int64_t, TimePoint now) {
        const double s = std::chrono::duration<double>(now.time_since_epoch()).count();
        return 30000 + static_cast<int>(std::fmod(s, 2.0) / 2.0 * 35535);
    };
    const Link held{{0, 15}, {0, 40}, 0.5};
    struct Case {
        const char* name;
        std::function<int(int64_t, TimePoint)> rate;
        Link link;
        bool fedThroughout = true;
    } cases[] = {
        {"65535 points per second", [](int64_t, TimePoint) { return 65535; }, {}},
        {"30000 points per second", [](int64_t, TimePoint) { return 30000; }, {}},
        {"a sawtooth from 30000 to 65535 in 2 s", sawtooth, {}},
        {"rates that jump from frame to frame", [](int64_t frame, TimePoint) { return frame % 3 == 0 ? 65535 : frame % 3 == 1 ? 30000 : 16000; }, {}},
        {"answers at once", [](int64_t, TimePoint) { return 65535; }, {{0, 0.3}, {0, 0}, 0.5}},
        {"commands taking up to 2 ms to reach the DAC", [](int64_t, TimePoint) { return 65535; }, {{0, 2}, {0, 40}, 0.5}},
        {"a begin reaching the DAC 10 ms late", [](int64_t, TimePoint) { return 65535; }, {{0, 0.3}, {0, 40}, 0.5, 10}},
        {"a begin reaching the DAC 15 ms late", [](int64_t, TimePoint) { return 65535; }, {{0, 0.3}, {0, 40}, 0.5, 15}},
        {"commands held up to 15 ms, 30000 points per second", [](int64_t, TimePoint) { return 30000; }, held},
        {"commands held up to 15 ms, a sawtooth", sawtooth, held},
        {"commands held up to 15 ms, answers at once", [](int64_t, TimePoint) { return 65535; }, {{0, 15}, {0, 0}, 0.5}},
        {"commands held up to 15 ms, 65535 points per second", [](int64_t, TimePoint) { return 65535; }, held, false},
    };
    for (uint32_t seed = 1; seed <= 3; ++seed)
        for (const Case& c : cases) {
            SimulatedStream stream(c.link, seed);
            Frames frames{1000, c.rate};
            ASSERT_TRUE(stream.Stream(frames, stream.Now() + 6s)) << c.name << " (" << seed << ")";
            EXPECT_EQ(stream.Dac().Overflows(), 0) << c.name << " (" << seed << ")";
            // Less than 6 s at 16000 points per second.
            EXPECT_GT(stream.Dac().Played().size(), 6 * 15000u) << c.name << " (" << seed << ")";
            if (!c.fedThroughout) {
                EXPECT_GT(stream.Dac().Played().size(), 0.95 * 6 * 65535) << c.name << " (" << seed << ")";
                continue;
            }
            EXPECT_EQ(stream.Dac().DrySpells().size(), 0u) << c.name << " (" << seed << ")";
            EXPECT_EQ(stream.Lost(), 0) << c.name << " (" << seed << ")";
            std::string why;
            EXPECT_TRUE(PlayedInOrder(stream.Dac().Played(), 1000, why)) << c.name << " (" << seed << "): " << why;
        }
}

// Output that stops dark and starts again, again and again, as a player gives it: frames, the
// dark end, a pause of 0 to 200 ms, then frames again, with answers late as above, commands held
// on their way up to 15 ms, or the begin alone held 15 ms. Every restart plays its frames whole
// and in order from the first point; the DAC never runs dry on a lit point and is never
// overfilled. With commands held and 65535 points per second (see above) the DAC is only never
// overfilled: a begin that came at once with the points behind it held runs it dry now and then.
// Commands held up to 30 ms at random (a Wi-Fi link) overfill it at most in the first play, before
// the stream has seen one held that long; later begins are placed as late as the answers showed.
TEST(EtherdreamPlacement, RestartsLoseNothingWhileAnswersComeLate)
{
    const Duration gaps[] = {0ms, 10ms, 30ms, 60ms, 200ms};
    struct Case {
        const char* name;
        Link link;
        int restarts;
        bool learning = false;  // the first play may overfill the DAC
    } cases[] = {
        {"answers up to 40 ms late", {}, 40},
        {"commands held up to 15 ms", {{0, 15}, {0, 40}, 0.5}, 100},
        {"commands held up to 15 ms, answers at once", {{0, 15}, {0, 0}, 0.5}, 100},
        {"the begin held 15 ms", {{0, 0.3}, {0, 40}, 0.5, 15}, 100},
        {"commands held up to 30 ms", {{0, 30}, {0, 40}, 0.5}, 200, true},
        {"commands held up to 30 ms, answers at once", {{0, 30}, {0, 0}, 0.5}, 200, true},
    };
    for (const Case& c : cases)
        for (int rate : {30000, 65535}) {
            SimulatedStream stream(c.link, static_cast<uint32_t>(rate));
            Frames frames{1000, [rate](int64_t, TimePoint) { return rate; }};
            int firstPlay = 0;
            for (int restart = 0; restart < c.restarts; ++restart) {
                ASSERT_TRUE(stream.Stream(frames, stream.Now() + 60ms)) << c.name << " at " << rate << ", restart " << restart;
                ASSERT_TRUE(stream.EndDark()) << c.name << " at " << rate << ", restart " << restart;
                stream.Pause(gaps[restart % std::size(gaps)]);
                if (restart == 0 && c.learning) firstPlay = stream.Dac().Overflows();
            }
            EXPECT_EQ(stream.Dac().Overflows() - firstPlay, 0) << c.name << " at " << rate;
            if (c.link.forwardMs[1] > 15 || (rate == 65535 && c.link.forwardMs[1] > 1 && c.link.answerMs[1] > 1)) continue;
            EXPECT_EQ(stream.Dac().DrySpells().size(), 0u) << c.name << " at " << rate;
            EXPECT_EQ(stream.Lost(), 0) << c.name << " at " << rate << ": points refused by a DAC that ran dry";
            std::string why;
            EXPECT_TRUE(PlayedInOrder(stream.Dac().Played(), 1000, why)) << c.name << " at " << rate << ": " << why;
        }
}

// A DAC prepared with a short fast frame and a slow one behind it: the begin goes at the rate of
// the first point the DAC plays, the fast one, not at the rate of the frame the stream has moved
// on to. Begun at the slow rate, the DAC would take its first point a slow tick after the begin
// and hold the fast points that much longer than reckoned: with the begin held 15 ms on its way
// (the longest the stream allows), enough to overfill it.
TEST(EtherdreamPlacement, BeginsAtTheRateOfTheFirstPointTheDacPlays)
{
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SimulatedStream stream(Link{{0, 0.3}, {20, 40}, 0.5, 15}, seed);
        Frames frames{250, [](int64_t frame, TimePoint) { return frame == 0 ? 65535 : 1000; }};
        frames.sizeOf = [](int64_t frame, TimePoint) { return frame == 0 ? 250 : 16000; };
        ASSERT_TRUE(stream.Stream(frames, stream.Now() + 1s)) << seed;
        ASSERT_EQ(stream.Begins().size(), 1u) << seed;
        EXPECT_EQ(stream.Begins().front(), 65535) << seed;
        EXPECT_EQ(stream.Dac().Overflows(), 0) << seed;
        EXPECT_EQ(stream.Dac().DrySpells().size(), 0u) << seed;
    }
}

// What each answer means for the stream. A playing DAC whose buffer a command overfilled keeps
// the points that fit and answers 'I' (its firmware) or 'F' (its documentation), and plays on:
// the stream lives with it. A DAC that ran dry refuses until it is prepared again. Anything else
// refused means the stream no longer matches the DAC.
TEST(EtherdreamPlacement, TellsLostPointsFromRefusals)
{
    constexpr auto Idle = EtherdreamPlayback::Idle;
    constexpr auto Prepared = EtherdreamPlayback::Prepared;
    constexpr auto Playing = EtherdreamPlayback::Playing;
    struct Case {
        char code;
        char command;
        EtherdreamPlayback playback;
        EtherdreamAnswer meaning;
    } cases[] = {
        {'a', 'd', Playing, EtherdreamAnswer::Taken},
        {'I', 'd', Playing, EtherdreamAnswer::PointsLost},
        {'F', 'd', Playing, EtherdreamAnswer::PointsLost},
        {'I', 'q', Playing, EtherdreamAnswer::PointsLost},
        {'F', 'q', Playing, EtherdreamAnswer::PointsLost},
        {'I', 'd', Idle, EtherdreamAnswer::RanDry},
        {'I', 'q', Idle, EtherdreamAnswer::RanDry},
        {'I', 's', Idle, EtherdreamAnswer::RanDry},
        {'I', 'd', Prepared, EtherdreamAnswer::Refused},  // a stream that cannot begin for want of room
        {'!', 'd', Playing, EtherdreamAnswer::Refused},
        {'I', 'b', Prepared, EtherdreamAnswer::Refused},
        {'I', '?', Playing, EtherdreamAnswer::Refused},
        {'X', 'd', Playing, EtherdreamAnswer::Refused},
    };
    const TimePoint t0{std::chrono::hours(1000)};
    for (const Case& c : cases) {
        EtherdreamPlacement placement;
        placement.Reset(t0);
        const std::vector<EtherdreamDacPoint> points(80);
        placement.SentCommand(static_cast<uint8_t>(c.command == 'd' || c.command == 'q' ? '?' : c.command), t0, t0);
        placement.SentPoints(points, 30000, t0, t0);
        EtherdreamResponse r;
        r.code = static_cast<uint8_t>(c.code);
        r.command = static_cast<uint8_t>(c.command);
        r.status.playbackState = c.playback;
        r.status.bufferFullness = 1700;
        if (c.command == 'd') {
            // Its 'q' and the one before are answered first.
            EtherdreamResponse before = r;
            before.code = 'a';
            before.command = 'q';
            ASSERT_EQ(placement.Answered(before, t0), EtherdreamAnswer::Taken) << c.code << " " << c.command;
            ASSERT_EQ(placement.Answered(before, t0), EtherdreamAnswer::Taken) << c.code << " " << c.command;
        }
        EXPECT_EQ(placement.Answered(r, t0), c.meaning) << c.code << " to " << c.command << " from a DAC in state " << int(c.playback);
    }
    // An answer to points while none are on the way does not belong to this stream.
    EtherdreamPlacement placement;
    placement.Reset(t0);
    EtherdreamResponse r;
    r.code = 'a';
    r.command = 'd';
    EXPECT_EQ(placement.Answered(r, t0), EtherdreamAnswer::Unexpected);
}

// A prepared DAC whose answers show it full enough to begin while points sent to it are still on
// the way: the network may be holding them up (a relay delivered the last points before a begin
// 87 ms late), and a begin sent now would queue behind them and reach the DAC as late, while the
// stream counted the DAC as playing from soon after it was sent. The begin waits for their
// answers, which show how full the DAC is with nothing on the way.
TEST(EtherdreamPlacement, BeginsOnlyOnceEveryPointSentIsAnswered)
{
    using Kind = EtherdreamStep::Kind;
    const TimePoint t0{std::chrono::hours(1000)};
    EtherdreamPlacement placement;
    placement.Reset(t0);
    const auto answer = [&](char command, int fullness, TimePoint at) {
        EtherdreamResponse r;
        r.code = 'a';
        r.command = static_cast<uint8_t>(command);
        r.status.playbackState = EtherdreamPlayback::Prepared;
        r.status.bufferFullness = static_cast<uint16_t>(fullness);
        return placement.Answered(r, at);
    };
    ASSERT_EQ(answer('?', 0, t0), EtherdreamAnswer::Taken) << "the greeting";
    const std::vector<EtherdreamDacPoint> points(80);
    for (int i = 0; i < 22; ++i) placement.SentPoints(points, 65535, t0, t0);
    // Twenty of the twenty-two 'q' and 'd' answered: 1600 points held, 160 on the way.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(answer('q', 80 * i, t0 + Ms(1)), EtherdreamAnswer::Taken);
        ASSERT_EQ(answer('d', 80 * (i + 1), t0 + Ms(1)), EtherdreamAnswer::Taken);
    }
    for (const TimePoint now : {t0 + Ms(2), t0 + Ms(50), t0 + Ms(150)})
        EXPECT_NE(placement.Next(now, 1000, 65535, 2).kind, Kind::Begin) << "points are still on the way";
    EXPECT_EQ(placement.Next(t0 + Ms(2), 1000, 65535, 0).kind, Kind::Await) << "their answers are awaited";
    for (int i = 20; i < 22; ++i) {
        ASSERT_EQ(answer('q', 80 * i, t0 + Ms(100)), EtherdreamAnswer::Taken);
        ASSERT_EQ(answer('d', 80 * (i + 1), t0 + Ms(100)), EtherdreamAnswer::Taken);
    }
    EXPECT_EQ(placement.Next(t0 + Ms(100), 1000, 65535, 0).kind, Kind::Begin);
}

namespace {

// The frames of a projector output as the DAC's stream plays them: the output queues a frame
// every 33 ms, planned as the driver plans it, into the one buffer behind the frame that plays,
// and waits while that buffer is taken; the stream plays each frame whole and then the one
// queued, or the same again when none is. shapeOf(at) gives the frame the output writes at that
// time: its points and its rate.
class OutputFrames {
public:
    struct Shape {
        int points;
        int rate;
    };
    OutputFrames(TimePoint start, std::function<Shape(TimePoint)> shapeOf) : m_shapeOf(std::move(shapeOf)), m_start(start), m_nextAt(start) {}

    Frames Stream()
    {
        Frames frames;
        frames.sizeOf = [this](int64_t, TimePoint now) {
            Advance(now);
            return m_current.points;
        };
        frames.rateOf = [this](int64_t, TimePoint) { return m_current.rate; };
        return frames;
    }

private:
    // A frame ends at now: the queued one plays next, and the output queues its next one.
    void Advance(TimePoint now)
    {
        Queue(now);
        if (m_waiting) {
            m_current = *m_waiting;
            m_waiting.reset();
            Queue(now);
        }
    }
    void Queue(TimePoint now)
    {
        if (m_waiting || m_nextAt > now) return;
        const Shape written = m_shapeOf(now);
        ++m_written;
        const EtherdreamFramePlan plan = PlanEtherdreamFrame(written.points, std::clamp(written.rate, 1000, 65535));
        m_waiting = Shape{plan.points, plan.dacRate};
        m_nextAt = std::max(m_start + m_written * std::chrono::milliseconds(33), now);
    }

    std::function<Shape(TimePoint)> m_shapeOf;
    TimePoint m_start;
    TimePoint m_nextAt;
    int64_t m_written = 0;
    std::optional<Shape> m_waiting;
    Shape m_current{1, 30000};
};

}  // namespace

// A projector output's frames of 1 to 4000 points at 500 to 100000 points per second, one every
// 33 ms for 20 s, then one of 16000 points at 1000 per second: the DAC holds points of several
// rates at once, each played at the rate in force, which a point flagged for it changes as it is
// taken. The DAC is never overfilled, with answers late or at once, with commands held on their
// way up to 15 ms, and with the streaming thread held up to 30 ms between reading the clock and
// sending (a busy machine). Commands held up to 30 ms (a Wi-Fi link) overfill it only until the
// stream has learned that from the answers: in the first half second. Where nothing is held
// longer than 15 ms, the DAC never runs dry either.
TEST(EtherdreamPlacement, NeverOverfillsTheDacAtAnyRateOrRateStep)
{
    struct Case {
        const char* name;
        Link link;
        bool fedThroughout = true;
        Duration learning{};  // overfills before the stream has seen commands held that long are not counted
    } cases[] = {
        {"answers up to 40 ms late", {}},
        {"answers at once", {{0, 0.3}, {0, 0}, 0.5}},
        // At 65535 points per second nothing both fits the DAC and lasts a way of 15 ms (see above).
        {"commands held up to 15 ms", {{0, 15}, {0, 40}, 0.5}, false},
        {"commands held up to 15 ms, answers at once", {{0, 15}, {0, 0}, 0.5}, false},
        {"the thread held up to 30 ms before sending", {{0, 0.3}, {0, 40}, 0.5, 0, {0, 30}}, false},
        {"commands held up to 30 ms", {{0, 30}, {0, 40}, 0.5}, false, 500ms},
        {"commands held up to 30 ms, answers at once", {{0, 30}, {0, 0}, 0.5}, false, 500ms},
    };
    for (uint32_t seed = 1; seed <= 3; ++seed)
        for (const Case& c : cases) {
            SimulatedStream stream(c.link, seed);
            std::mt19937 random(seed);
            const TimePoint slowFrom = stream.Now() + 20s;
            OutputFrames output(stream.Now(), [&](TimePoint at) {
                if (at >= slowFrom) return OutputFrames::Shape{16000, 1000};
                return OutputFrames::Shape{std::uniform_int_distribution<int>(1, 4000)(random), std::uniform_int_distribution<int>(500, 100000)(random)};
            });
            Frames frames = output.Stream();
            ASSERT_TRUE(stream.Stream(frames, slowFrom + 6s)) << c.name << " (" << seed << ")";
            const auto& overflows = stream.Dac().OverflowTimes();
            EXPECT_EQ(std::count_if(overflows.begin(), overflows.end(), [&](TimePoint t) { return t >= slowFrom - 20s + c.learning; }), 0)
                << c.name << " (" << seed << ")";
            EXPECT_EQ(stream.Dac().Status().pointRate, 1000u) << c.name << " (" << seed << "): the slow frame plays at the end";
            if (!c.fedThroughout) continue;
            EXPECT_EQ(stream.Lost(), 0) << c.name << " (" << seed << ")";
            EXPECT_EQ(stream.Dac().DrySpells().size(), 0u) << c.name << " (" << seed << ")";
        }
}
