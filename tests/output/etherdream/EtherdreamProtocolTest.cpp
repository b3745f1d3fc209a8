#include "output/etherdream/EtherdreamProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> StatusBytes(uint8_t playback)
{
    // protocol 1, light engine 2, playback, source 3, flags 0x0405 0x0607 0x0809, fullness 1500,
    // rate 30000, count 0x01020304
    return {1, 2, playback, 3, 0x05, 0x04, 0x07, 0x06, 0x09, 0x08, 0xDC, 0x05, 0x30, 0x75, 0, 0, 0x04, 0x03, 0x02, 0x01};
}

}  // namespace

TEST(EtherdreamProtocol, ParsesStatusFieldByFieldLittleEndian)
{
    const auto s = ParseEtherdreamStatus(StatusBytes(2));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->protocol, 1);
    EXPECT_EQ(s->lightEngineState, 2);
    EXPECT_EQ(s->playbackState, EtherdreamPlayback::Playing);
    EXPECT_EQ(s->source, 3);
    EXPECT_EQ(s->lightEngineFlags, 0x0405);
    EXPECT_EQ(s->playbackFlags, 0x0607);
    EXPECT_EQ(s->sourceFlags, 0x0809);
    EXPECT_EQ(s->bufferFullness, 1500);
    EXPECT_EQ(s->pointRate, 30000u);
    EXPECT_EQ(s->pointCount, 0x01020304u);

    std::array<uint8_t, kEtherdreamStatusSize> again{};
    EncodeEtherdreamStatus(*s, again);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), StatusBytes(2));
}

TEST(EtherdreamProtocol, RejectsMalformedRecords)
{
    EXPECT_FALSE(ParseEtherdreamStatus(StatusBytes(3))) << "playback state out of range";
    auto shortStatus = StatusBytes(0);
    shortStatus.pop_back();
    EXPECT_FALSE(ParseEtherdreamStatus(shortStatus));

    std::vector<uint8_t> response = {'a', 'd'};
    auto status = StatusBytes(1);
    response.insert(response.end(), status.begin(), status.end());
    EXPECT_TRUE(ParseEtherdreamResponse(response));
    response.push_back(0);
    EXPECT_FALSE(ParseEtherdreamResponse(response)) << "23 bytes";
    response.pop_back();
    response[4] = 7;
    EXPECT_FALSE(ParseEtherdreamResponse(response));

    for (size_t size : {0u, 35u, 37u, 64u})
        EXPECT_FALSE(ParseEtherdreamBroadcast(std::vector<uint8_t>(size, 0))) << size;
    EXPECT_TRUE(ParseEtherdreamBroadcast(std::vector<uint8_t>(36, 0)));
}

TEST(EtherdreamProtocol, BroadcastRoundTrip)
{
    EtherdreamBroadcast b;
    b.mac = {1, 2, 3, 4, 5, 6};
    b.hardwareRevision = 0x0102;
    b.softwareRevision = 2;
    b.bufferCapacity = 1799;
    b.maxPointRate = 100000;
    b.status.playbackState = EtherdreamPlayback::Prepared;
    b.status.bufferFullness = 12;
    const auto bytes = EncodeEtherdreamBroadcast(b);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[6], 0x02);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[10], 1799 & 0xFF);
    EXPECT_EQ(bytes[11], 1799 >> 8);
    EXPECT_EQ(bytes[18], 1) << "playback state at offset 16 + 2";
    const auto parsed = ParseEtherdreamBroadcast(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, b);
}

TEST(EtherdreamProtocol, EncodesBeginAndQueueWithData)
{
    const auto begin = EncodeEtherdreamBegin(30000);
    EXPECT_EQ(std::vector<uint8_t>(begin.begin(), begin.end()), (std::vector<uint8_t>{'b', 0, 0, 0x30, 0x75, 0, 0}));

    EtherdreamDacPoint a{0, {-2, 3, 0x0100, 0x8000, 0xFF00, 0xFFFF, 0, 0}};
    EtherdreamDacPoint b{0, {0x1234, -0x1234, 0, 0, 0, 0, 7, 8}};
    std::vector<uint8_t> out(8 + 2 * 18 + 5, 0xEE);
    ASSERT_EQ(EncodeEtherdreamQueueAndData(65535, std::vector{a, b}, out), 44u);
    const std::vector<uint8_t> expected = {
        'q', 0xFF, 0xFF, 0, 0, 'd', 2, 0,
        0x00, 0x80, 0xFE, 0xFF, 0x03, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
        0x00, 0x00, 0x34, 0x12, 0xCC, 0xED, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8, 0,
    };
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 44), expected);
    EXPECT_EQ(out[44], 0xEE) << "nothing written past the command";

    EXPECT_EQ(EncodeEtherdreamQueueAndData(1, std::vector{a, b}, std::span<uint8_t>(out.data(), 43)), 0u);
    EXPECT_EQ(EncodeEtherdreamQueueAndData(1, {}, out), 0u);

    const auto decoded = DecodeEtherdreamDacPoint(std::span<const uint8_t, 18>(out.data() + 8, 18));
    EXPECT_EQ(decoded.control, 0x8000);
    EXPECT_EQ(decoded.point, a.point);
}

TEST(EtherdreamProtocol, ConvertsColourBytesAndIntensity)
{
    struct Case {
        uint32_t colour;
        uint16_t r, g, b, i;
    } cases[] = {
        {0x00FF8001, 256, 32768, 65280, 65535},
        {0x00000000, 0, 0, 0, 0},
        {0x00010000, 0, 0, 256, 65535},
        {0xFF000000, 0, 0, 0, 0},  // the top byte is no colour
    };
    for (const Case& c : cases) {
        const EtherdreamPoint p = ConvertToEtherdreamPoint({-32768, 32767, 99, c.colour});
        EXPECT_EQ(p.x, -32768);
        EXPECT_EQ(p.y, 32767);
        EXPECT_EQ(p.red, c.r) << std::hex << c.colour;
        EXPECT_EQ(p.green, c.g);
        EXPECT_EQ(p.blue, c.b);
        EXPECT_EQ(p.intensity, c.i);
        EXPECT_EQ(p.user1, 0);
        EXPECT_EQ(p.user2, 0);
    }
}

TEST(EtherdreamProtocol, PlansCopiesAndRepeatsWithoutOverfilling)
{
    struct Case {
        int points, rate, copies, repeat, dacRate, filled;
    } cases[] = {
        {100, 10000, 2, 1, 10000, 200},
        {100, 1000, 2, 16, 16000, 3200},
        {1, 30000, 250, 1, 30000, 250},
        {1, 1000, 250, 16, 16000, 4000},
        {250, 65535, 1, 1, 65535, 250},
        {251, 8000, 1, 2, 16000, 502},
        // Long frames at low rates repeat less so that 16000 points are never exceeded.
        {2000, 1000, 1, 8, 8000, 16000},
        {16000, 1000, 1, 1, 1000, 16000},
        {9000, 1000, 1, 1, 1000, 9000},
    };
    for (const Case& c : cases) {
        const EtherdreamFramePlan plan = PlanEtherdreamFrame(c.points, c.rate);
        EXPECT_EQ(plan.copies, c.copies) << c.points << " @ " << c.rate;
        EXPECT_EQ(plan.repeat, c.repeat) << c.points << " @ " << c.rate;
        EXPECT_EQ(plan.dacRate, c.dacRate) << c.points << " @ " << c.rate;
        EXPECT_EQ(plan.points, c.filled) << c.points << " @ " << c.rate;
        EXPECT_LE(plan.points, kEtherdreamBufferPoints);
    }
}

TEST(EtherdreamProtocol, FillsCopiesOfRepeatedPoints)
{
    const std::vector<EtherdreamPoint> frame = {{1, 1}, {2, 2}};
    const EtherdreamFramePlan plan{2, 3, 3000, 12};
    std::vector<EtherdreamDacPoint> out(20);
    ASSERT_EQ(FillEtherdreamFrame(frame, plan, out), 12);
    const int16_t expected[] = {1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out[i].point.x, expected[i]) << i;
        EXPECT_EQ(out[i].control, 0);
    }
    std::vector<EtherdreamDacPoint> small(5);
    EXPECT_EQ(FillEtherdreamFrame(frame, plan, small), 5) << "never writes past the buffer";
}

TEST(EtherdreamProtocol, RoomCountsPlayedBufferedAndUnackedPoints)
{
    EXPECT_EQ(EtherdreamRoom(0, 0, 0), 1600);
    EXPECT_EQ(EtherdreamRoom(0, 1000, 500), 100);
    EXPECT_EQ(EtherdreamRoom(300, 1500, 80), 300 - 1500 - 80 + 1600);
    EXPECT_EQ(EtherdreamRoom(0, 65535, 0), 1600 - 65535);
    EXPECT_GT(EtherdreamRoom(int64_t{1} << 40, 0, 0), 0) << "a stale acknowledgement does not overflow";
}

TEST(EtherdreamProtocol, PlaybackIsEstimatedAtTheRateEachPointWasQueuedWith)
{
    // 1000 points at 10000 per second, then 3000 at 65535: the step takes effect where the
    // faster points begin, not for the points still held.
    EtherdreamStreamRates rates;
    EXPECT_EQ(rates.Played(0, 1.0), 0) << "nothing sent, nothing played";
    for (int i = 0; i < 10; ++i) rates.Sent(100, 10000);
    rates.Sent(80, 65535);
    rates.Sent(2920, 65535);
    EXPECT_EQ(rates.SentTotal(), 4000);
    struct Case {
        int64_t from;
        double seconds;
        int64_t played;
    } cases[] = {
        {0, 0.05, 500},                 // half way through the slow points
        {0, 0.1, 1000},                 // exactly the slow points
        {0, 0.11, 1000 + 655},          // then 10 ms of the fast ones
        {500, 0.05, 500},               // from the middle of the slow run
        {1000, 0.01, 655},              // from the first fast point
        {3500, 1.0, 65535},             // past the end at the last rate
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
        {0, 1000 + 65535 / 100, 0.1 + 655.0 / 65535},
        {990, 20, 10 / 10000.0 + 10 / 65535.0},  // across the step
        {3500, 65535, 1.0},                       // past the end at the last rate
        {0, 0, 0.0},
    };
    for (const auto& t : times) EXPECT_NEAR(rates.SecondsToPlay(t.from, t.points), t.seconds, 1e-9) << t.from << " + " << t.points;
    EXPECT_EQ(rates.RateAt(999), 10000);
    EXPECT_EQ(rates.RateAt(1000), 65535);
    EXPECT_EQ(rates.RateAt(99999), 65535);
    rates.Forget(1000);
    EXPECT_EQ(rates.RateAt(0), 65535) << "played runs are forgotten";
    EXPECT_EQ(rates.Played(1000, 0.01), 655);
    rates.Forget(1 << 20);
    EXPECT_EQ(rates.RateAt(5000), 65535) << "the last run stays for the rate past the end";

    // Alternating rates never overflow the fixed ring; the newest runs stay exact.
    EtherdreamStreamRates many;
    for (int i = 0; i < 100; ++i) many.Sent(250, i % 2 ? 20000 : 10000);
    EXPECT_EQ(many.Played(99 * 250 - 250, 250.0 / 20000 + 250.0 / 10000), 500);
}

// A DAC that began at t0 and plays on; a command goes to it every 2 ms and takes its own time
// to arrive (they arrive in order); the answer tells where the DAC was then, and is read late.
// The clock places the DAC no further ahead than the quickest command found it, and a DAC whose
// clock runs apart from the stream's falls behind by no more than about a second of that drift.
TEST(EtherdreamProtocol, PlayClockPlacesTheDacByItsQuickestAnswer)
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
        clock.Began(0, t0);
        ASSERT_TRUE(clock.Playing()) << c.name;
        EXPECT_EQ(clock.Position(), 0) << c.name;
        EXPECT_EQ(clock.Reached(), t0) << c.name << ": it plays from no earlier than the begin command";
        const auto where = [&](TimePoint t) { return std::floor(duration<double>(t - t0).count() * kRate * c.speed); };
        double ahead = 0, behind = 0;
        TimePoint arrived = t0;
        for (int i = 1; i <= 2500; ++i) {  // 5 s
            const TimePoint sent = t0 + ms(2.0 * i);
            arrived = std::max(arrived, sent + ms(c.forwardMs[static_cast<size_t>(i) % c.forwardMs.size()]));
            clock.Answered(static_cast<int64_t>(where(arrived)), sent, rates);
            // Looked at 30 ms after the command arrived, before any later answer is read.
            const TimePoint now = arrived + ms(30);
            const double placed = static_cast<double>(clock.Position() + rates.Played(clock.Position(), duration<double>(now - clock.Reached()).count()));
            ahead = std::max(ahead, placed - where(now));
            behind = std::max(behind, where(now) - placed);
        }
        EXPECT_LE(ahead, c.ahead) << c.name;
        EXPECT_LE(behind, c.behind) << c.name;
    }
    EtherdreamPlayClock clock;
    clock.Began(100, t0);
    clock.Clear();
    EXPECT_FALSE(clock.Playing()) << "a DAC that stopped plays nothing";
}

TEST(EtherdreamProtocol, AckRingHoldsAllButOneOfItsPlacesInOrder)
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
