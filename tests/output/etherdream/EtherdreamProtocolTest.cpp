/*
 * Checks the Ether Dream byte formats and frame planning on plain memory, with no socket or
 * device. Status records, responses and broadcasts are parsed from hand-built bytes or
 * round-tripped, and commands are compared byte for byte with literals. The later tests follow a
 * point's way to the DAC: colour conversion first, then a plan of copies and repeats, then the
 * fill of an output buffer according to that plan. The tests share no state beyond the constant
 * bytes of one helper.
 */
#include "output/etherdream/EtherdreamProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes a 20-byte record in which just the playback byte varies, so a rejected record can be
// traced to that byte. The two bytes of each 16-bit field differ, which exposes a swapped order:
// 1500 is 0x05DC and stands as DC 05.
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
    // The length is right here, so the state byte 3 alone has to cause the rejection.
    EXPECT_FALSE(ParseEtherdreamStatus(StatusBytes(3))) << "playback state out of range";
    auto shortStatus = StatusBytes(0);
    shortStatus.pop_back();
    EXPECT_FALSE(ParseEtherdreamStatus(shortStatus));

    // Two leading bytes and the 20-byte status make 22, the one length accepted below.
    std::vector<uint8_t> response = {'a', 'd'};
    auto status = StatusBytes(1);
    response.insert(response.end(), status.begin(), status.end());
    EXPECT_TRUE(ParseEtherdreamResponse(response));
    response.push_back(0);
    EXPECT_FALSE(ParseEtherdreamResponse(response)) << "23 bytes";
    response.pop_back();
    // Index 4 is the playback byte: two leading bytes plus offset 2 in the status. The extra byte
    // was removed first, so the length is valid again.
    response[4] = 7;
    EXPECT_FALSE(ParseEtherdreamResponse(response));

    // 35 and 37 sit on either side of the exact size 36, which is 16 bytes plus the 20-byte
    // status.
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
    // 1799 is 0x0707, so both bytes are 7; the byte order shows in the hardware revision above.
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
    // The command takes 44 bytes: 5 for 'q' and its rate, 3 for 'd' and its count, 2 * 18 for the
    // points. The last 5 bytes keep the fill value 0xEE if the encoder stops in time.
    std::vector<uint8_t> out(8 + 2 * 18 + 5, 0xEE);
    ASSERT_EQ(EncodeEtherdreamQueueAndData(65535, std::vector{a, b}, out), 44u);
    // Both points go in with control 0, but the first comes out with 0x8000. -0x1234 is 0xEDCC in
    // two's complement, hence CC ED.
    const std::vector<uint8_t> expected = {
        'q', 0xFF, 0xFF, 0, 0, 'd', 2, 0,
        0x00, 0x80, 0xFE, 0xFF, 0x03, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
        0x00, 0x00, 0x34, 0x12, 0xCC, 0xED, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8, 0,
    };
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 44), expected);
    EXPECT_EQ(out[44], 0xEE) << "nothing written past the command";

    // One byte too few, or no points, gives 0 instead of a partial command.
    EXPECT_EQ(EncodeEtherdreamQueueAndData(1, std::vector{a, b}, std::span<uint8_t>(out.data(), 43)), 0u);
    EXPECT_EQ(EncodeEtherdreamQueueAndData(1, {}, out), 0u);

    const auto decoded = DecodeEtherdreamDacPoint(std::span<const uint8_t, 18>(out.data() + 8, 18));
    EXPECT_EQ(decoded.control, 0x8000);
    EXPECT_EQ(decoded.point, a.point);
}

TEST(EtherdreamProtocol, ConvertsColourBytesAndIntensity)
{
    // Red is the lowest colour byte and each byte is multiplied by 256: 0x80 becomes 32768.
    // Intensity is full as soon as one colour is not zero.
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
    // The rows fit copies = 250 / points, at least 1, and a repeat that lifts the rate towards
    // 16000. For 100 points at 1000: 2 copies, repeat 16, 100 * 2 * 16 = 3200 points.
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
    // 2 points * 3 repeats * 2 copies = 12. Repeats stay next to their point, while copies run
    // through the whole frame again.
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
