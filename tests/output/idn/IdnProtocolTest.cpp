/*
 * Checks the bytes a stream builder hands to its send function, and the encoding and parsing of
 * the hello replies. A typical stream test opens a frame, puts samples and pushes it with a send
 * timestamp; a recording sink copies the datagrams, which are then compared at fixed big-endian
 * offsets. The builder carries its sequence number and the time of the last configuration from
 * frame to frame, so the order of pushes decides the expected bytes. The hello tests parse encoded
 * replies, some of them altered or lengthened first.
 */
#include "output/idn/IdnProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Sent {
    std::vector<Bytes> datagrams;
    // The returned function keeps a pointer to this object, so the Sent must stay in place while a
    // Push uses it. It copies the bytes because a span does not own them.
    IdnStreamBuilder::SendFunction Sink()
    {
        return [this](std::span<const uint8_t> d) {
            datagrams.emplace_back(d.begin(), d.end());
            return true;
        };
    }
};

// Big-endian read without a range check: at + 1 must lie inside b.
uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }
uint32_t U32(const Bytes& b, size_t at) { return uint32_t(U16(b, at)) << 16 | U16(b, at + 2); }

const Bytes kConfig = {0x04, 0x01, 0x00, 0x02, 0x42, 0x00, 0x40, 0x10, 0x42, 0x10, 0x40, 0x10,
                       0x52, 0x7E, 0x52, 0x14, 0x51, 0xCC, 0x00, 0x00};

// Sample i holds its own index, so a lost or shifted byte shows: i = 300 gives 300, -300, 0x2C,
// 0x01. The constant 0x5A marks the last of a sample's seven bytes.
void PutSamples(IdnStreamBuilder& b, int count)
{
    for (int i = 0; i < count; ++i) b.PutSample(int16_t(i), int16_t(-i), uint8_t(i), uint8_t(i >> 8), 0x5A);
}

}  // namespace

TEST(IdnStream, FirstFrameCarriesTheConfigurationByteForByte)
{
    IdnStreamBuilder b;
    Sent sent;
    ASSERT_TRUE(b.Open());
    EXPECT_FALSE(b.Open()) << "a frame is already open";
    b.PutSample(-2, 0x1234, 0xFF, 0x80, 0x01);
    b.PutSample(3, -3, 0, 0, 0);
    b.PutSample(0, 0, 1, 2, 3);
    ASSERT_TRUE(b.Push(5000, sent.Sink()));
    ASSERT_EQ(sent.datagrams.size(), 1u);
    // The size at offset 4 leaves out the first four bytes: 8 + 20 + 4 + 3 * 7 = 53, in a datagram
    // of 57.
    Bytes expected = {0x40, 0x00, 0x00, 0x00,               // channel message, client group 0, sequence 0
                      0x00, 53, 0xC0, 0x02, 0, 0, 0x13, 0x88};  // size 53, config + whole frame, timestamp 5000
    expected.insert(expected.end(), kConfig.begin(), kConfig.end());
    const Bytes rest = {0x00, 0x00, 0x00, 66,  // flags 0, 2 samples' time at 30000 points per second
                        0xFF, 0xFE, 0x12, 0x34, 0xFF, 0x80, 0x01, 0x00, 0x03, 0xFF, 0xFD, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(sent.datagrams[0], expected);
    EXPECT_FALSE(b.IsOpen());
}

TEST(IdnStream, ConfigurationGoesWithEveryFrameSent150msOrMoreAfterTheLastAcrossTheClockWrap)
{
    // The age of the configuration is now - previous modulo 2^32, and 150000 is the first value
    // that is due. In the last case 0x000249F0 is 150000, and the 0x100 before the wrap add 256.
    struct Case {
        uint32_t previous, now;  // send timestamps of the first and the second frame
        bool config;
    } cases[] = {
        {1000, 1000 + 149999, false},
        {1000, 1000 + 150000, true},
        {1000, 1000 + 250000, true},
        {0xFFFFFF00u, 0x00001000u, false},  // 4352 µs later, across the wrap
        {0xFFFFFF00u, 0x000249F0u, true},   // 150256 µs later, across the wrap
    };
    for (const Case& c : cases) {
        IdnStreamBuilder b;
        Sent sent;
        ASSERT_TRUE(b.Open());
        PutSamples(b, 2);
        ASSERT_TRUE(b.Push(c.previous, sent.Sink()));
        // Built right after the first frame and held back until its send, as the pacing does:
        // the send time decides.
        ASSERT_TRUE(b.Open());
        PutSamples(b, 2);
        ASSERT_TRUE(b.Push(c.now, sent.Sink()));
        const Bytes& second = sent.datagrams[1];
        EXPECT_EQ(U16(second, 2), 1) << "sequence";
        EXPECT_EQ(U16(second, 6), c.config ? 0xC002 : 0x8002) << c.previous << " -> " << c.now;
        EXPECT_EQ(second.size(), 4u + 8 + (c.config ? 20 : 0) + 4 + 14);
        EXPECT_EQ(U16(second, 4), second.size() - 4);
        // The samples start at offset 36 with the configuration and at 16 without. Sample 0 is six
        // zero bytes and 0x5A, so an offset wrong by one byte fails.
        const size_t samples = 4 + 8 + (c.config ? 20 : 0) + 4;
        EXPECT_EQ(Bytes(second.begin() + long(samples), second.begin() + long(samples) + 7), (Bytes{0, 0, 0, 0, 0, 0, 0x5A}));
        if (c.config) EXPECT_EQ(Bytes(second.begin() + 12, second.begin() + 32), kConfig);
    }
    // The interval counts from the last frame that carried the configuration.
    IdnStreamBuilder b;
    Sent sent;
    // 150000 lies 1 µs after the frame before it but 150000 µs after the configuration at 0, so it
    // is due. 299999 is 149999 µs after that one, and 300000 is due again.
    for (uint32_t t : {0u, 100000u, 149999u, 150000u, 200000u, 299999u, 300000u}) {
        ASSERT_TRUE(b.Open());
        PutSamples(b, 2);
        ASSERT_TRUE(b.Push(t, sent.Sink()));
    }
    std::vector<bool> carried;
    for (const Bytes& d : sent.datagrams) carried.push_back(U16(d, 6) == 0xC002);
    EXPECT_EQ(carried, (std::vector<bool>{true, false, false, true, false, false, true}));
}

TEST(IdnStream, ChunkDurationFollowsTheScanSpeedAndIsClamped)
{
    // The duration is (samples - 1) * 1000000 / speed, rounded down: 9 intervals at 30000 give
    // 300, and one at 65535 gives 15.26, so 15. The last case comes to 19999000, above the 24-bit
    // limit of 16777215.
    struct Case {
        int samples;
        uint32_t speed, duration;
    } cases[] = {
        {10, 1000, 9000},
        {10, 30000, 300},
        {2, 65535, 15},
        {20000, 1000, 0xFFFFFF},  // 19.999 s does not fit in 24 bits
    };
    for (const Case& c : cases) {
        IdnStreamBuilder b;
        b.SetScanSpeed(c.speed);
        ASSERT_TRUE(b.Open());
        PutSamples(b, c.samples);
        EXPECT_EQ(b.FrameDurationMicros(), c.duration) << c.samples << " @ " << c.speed;
        Sent sent;
        ASSERT_TRUE(b.Push(0, sent.Sink()));
        EXPECT_EQ(U32(sent.datagrams[0], 32), c.duration) << "flags 0 in the top byte";
    }
}

TEST(IdnStream, LargeFramesAreFragmented)
{
    // A datagram takes at most 0xFF00 bytes after its first four. Later fragments spend 8 of them
    // on a header of their own, so with 20000 samples 140012 - 65280 - 65272 leaves 9460 bytes,
    // and the last datagram has 9472. The last fragment is 0xC0C0 with or without the
    // configuration. In the third case (0xFF00 - 12) / 7 is exactly 9324, which fills the limit to
    // the byte.
    struct Case {
        int samples;
        bool config;
        std::vector<size_t> sizes;
        std::vector<uint16_t> contentIds;
    } cases[] = {
        // 10000 samples: 8 + 20 + 4 + 70000 bytes of channel message.
        {10000, true, {0xFF04, 12 + 70032 - 0xFF00}, {0xC003, 0xC0C0}},
        // 20000 samples without configuration: 8 + 4 + 140000 bytes.
        {20000, false, {0xFF04, 0xFF04, 12 + 140012 - 0xFF00 - (0xFF00 - 8)}, {0x8003, 0x80C0, 0xC0C0}},
        // A channel message of exactly 0xFF00 bytes still goes whole.
        {(0xFF00 - 12) / 7, false, {4 + 12 + 7 * ((0xFF00 - 12) / 7)}, {0x8002}},
    };
    for (const Case& c : cases) {
        IdnStreamBuilder b;
        Sent sent;
        // 255 µs separate the two pushes, far below 150000. This frame uses up sequence 0, which
        // is why the check below starts from 1 although its datagram is dropped.
        if (!c.config) {  // a first frame moments before, so the configuration is not due
            ASSERT_TRUE(b.Open());
            PutSamples(b, 2);
            ASSERT_TRUE(b.Push(0xFFFFFF00u, sent.Sink()));
            sent.datagrams.clear();
        }
        ASSERT_TRUE(b.Open());
        PutSamples(b, c.samples);
        ASSERT_TRUE(b.Push(0xFFFFFFFFu, sent.Sink()));
        ASSERT_EQ(sent.datagrams.size(), c.sizes.size()) << c.samples;
        Bytes message;
        for (size_t i = 0; i < sent.datagrams.size(); ++i) {
            const Bytes& d = sent.datagrams[i];
            EXPECT_EQ(d.size(), c.sizes[i]) << i;
            EXPECT_EQ(d[0], 0x40);
            EXPECT_EQ(d[1], 0x00);
            EXPECT_EQ(U16(d, 2), (c.config ? 0 : 1) + i) << "one sequence number per datagram";
            EXPECT_EQ(U16(d, 4), d.size() - 4) << i;
            EXPECT_EQ(U16(d, 6), c.contentIds[i]) << i;
            EXPECT_EQ(U32(d, 8), uint32_t(0xFFFFFFFFu + i)) << "each fragment one microsecond later, wrapping";
            message.insert(message.end(), d.begin() + 12, d.end());
        }
        // The fragments' data joined give the configuration, chunk header and every sample.
        size_t at = c.config ? 20 : 0;
        if (c.config) {
            EXPECT_EQ(Bytes(message.begin(), message.begin() + 20), kConfig);
        }
        at += 4;
        ASSERT_EQ(message.size(), at + 7u * c.samples);
        // With the configuration the first fragment ends inside sample 9321, so index 9970 is read
        // from the second and shows that no byte was lost or doubled at the cut.
        for (int i = 0; i < c.samples; i += 997) {
            EXPECT_EQ(int16_t(U16(message, at + 7 * i)), int16_t(i)) << i;
            EXPECT_EQ(message[at + 7 * i + 6], 0x5A);
        }
    }
}

TEST(IdnStream, AFrameThatCannotBeSentIsDiscarded)
{
    IdnStreamBuilder b;
    Sent sent;
    EXPECT_FALSE(b.Push(0, sent.Sink())) << "no frame open";
    ASSERT_TRUE(b.Open());
    PutSamples(b, 1);
    // The push of a single sample fails without a datagram and still closes the frame, so Open
    // succeeds afterwards.
    EXPECT_FALSE(b.Push(0, sent.Sink())) << "one sample";
    EXPECT_TRUE(sent.datagrams.empty());
    EXPECT_TRUE(b.Open()) << "the next frame starts afresh";
    PutSamples(b, 2);
    EXPECT_FALSE(b.Push(0, [](std::span<const uint8_t>) { return false; })) << "send failure";
    EXPECT_TRUE(b.Open());
    PutSamples(b, 2);
    EXPECT_TRUE(b.Push(0, sent.Sink()));
    EXPECT_EQ(U16(sent.datagrams[0], 6), 0x8002) << "the failed frame still counted as sent with its configuration";
}

TEST(IdnStream, CloseSendsACloseConfigurationThenTheChannelClose)
{
    // The constructor argument appears as the second byte of both datagrams. Close works without a
    // frame having been sent and takes two sequence numbers, 0xFFFF and then 0.
    IdnStreamBuilder b(0x05);
    b.SetNextSequence(0xFFFF);
    Sent sent;
    ASSERT_TRUE(b.Close(0x01020304, sent.Sink()));
    ASSERT_EQ(sent.datagrams.size(), 2u);
    EXPECT_EQ(sent.datagrams[0], (Bytes{0x40, 0x05, 0xFF, 0xFF, 0x00, 0x0C, 0xC0, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x02, 0x00, 0x00}));
    EXPECT_EQ(sent.datagrams[1], (Bytes{0x44, 0x05, 0x00, 0x00})) << "the sequence wraps";
    ASSERT_TRUE(b.Open());
    EXPECT_FALSE(b.Close(0, sent.Sink())) << "not while a frame is open";
}

TEST(IdnStream, PacingUsesSignedDifferences)
{
    // The wait is 33333 minus the time since last, and 0 once that has passed or when count is 0:
    // after 10000 µs, 23333 remain. A distance of 0x80000000 is negative as a signed value, yet
    // must give no wait instead of a huge one.
    struct Case {
        uint32_t now, last, count, wait;
    } cases[] = {
        {5000, 5000, 0, 0},  // the first frame leaves at once
        {5000, 5000, 1, 33333},
        {5000 + 33333, 5000, 1, 0},
        {5000 + 10000, 5000, 7, 23333},
        {0x00000010u, 0xFFFFFFF0u, 1, 33333 - 0x20},  // across the wrap
        {0x80000000u, 0x00000000u, 1, 0},              // long ago
    };
    for (const Case& c : cases) EXPECT_EQ(IdnPacingDelay(c.now, c.last, 33333, c.count), c.wait) << c.now << " " << c.last;
    EXPECT_EQ(IdnTimeDiff(0x00000005u, 0xFFFFFFFBu), 10);
    EXPECT_EQ(IdnTimeDiff(0xFFFFFFFBu, 0x00000005u), -10);
}

TEST(IdnHello, ServerIdTextShowsTheUnitIdBytesAfterTheLengthByte)
{
    // The id text is stored in configurations: it must never change. It shows the unit id's
    // bytes that follow its length byte (category first), a '-' after the first of them.
    EXPECT_EQ(FormatIdnServerId(Bytes{0x01, 0x02, 0x0A}, "Lab"), "01-020A(Lab)");
    EXPECT_EQ(FormatIdnServerId(Bytes{0x01, 0x02, 0x0A}, ""), "01-020A");
    EXPECT_EQ(FormatIdnServerId(Bytes{0x01, 0x00, 0x04, 0xA3, 0xBC, 0xDE, 0xF0}, "Proj 1"), "01-0004A3BCDEF0(Proj 1)");

    IdnScanReply reply;
    reply.sequence = 0x1234;
    reply.protocolVersion = 0x10;
    reply.unitId = {0x01, 0x02, 0x0A};
    reply.hostName = "Lab";
    // The struct size 40 leaves out the four header bytes, hence 44 in all. The length byte 3 is
    // added on the wire; unitId holds just the bytes after it.
    const Bytes wire = EncodeIdnScanReply(reply);
    ASSERT_EQ(wire.size(), 44u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 12), (Bytes{0x11, 0, 0x12, 0x34, 40, 0x10, 0, 0, 3, 0x01, 0x02, 0x0A}));
    const auto parsed = ParseIdnScanReply(wire);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, reply);
    EXPECT_EQ(FormatIdnServerId(parsed->unitId, parsed->hostName), "01-020A(Lab)");
}

TEST(IdnHello, RejectsMalformedReplies)
{
    IdnScanReply reply;
    reply.unitId = {1, 2};
    const Bytes good = EncodeIdnScanReply(reply);
    // The unchanged reply has to parse first, or the rejections below would prove nothing about
    // the altered byte.
    ASSERT_TRUE(ParseIdnScanReply(good));

    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    EXPECT_FALSE(ParseIdnScanReply(with(0, kIdnServiceMapResponse))) << "another command";
    EXPECT_FALSE(ParseIdnScanReply(with(8, 0))) << "unit id length 0";
    // The length byte at 8 and the host name at 24 leave 15 bytes for the id, so 16 is too long.
    EXPECT_FALSE(ParseIdnScanReply(with(8, 16))) << "unit id length beyond its field";
    EXPECT_FALSE(ParseIdnScanReply(with(4, 39))) << "struct too small";
    EXPECT_FALSE(ParseIdnScanReply(with(4, 41))) << "struct longer than the datagram";
    EXPECT_FALSE(ParseIdnScanReply(Bytes(good.begin(), good.end() - 1)));
    EXPECT_FALSE(ParseIdnScanReply(Bytes{0x11, 0, 0}));

    // Names keep printable ASCII only and end at the first NUL.
    Bytes named = good;
    // Each unprintable byte becomes its own '?', so the two-byte UTF-8 character 0xC3, 0xA9 gives
    // two. The 'x' after the NUL is dropped.
    const uint8_t host[] = {'A', 0x07, 0xC3, 0xA9, 'b', 0, 'x'};
    std::copy(std::begin(host), std::end(host), named.begin() + 24);
    EXPECT_EQ(ParseIdnScanReply(named)->hostName, "A???b");
}

TEST(IdnHello, ServiceMapRoundTripAndBounds)
{
    IdnServiceMap map;
    map.sequence = 7;
    map.relays = {{0, 0, 0, 1, "Relay A"}};
    map.services = {{1, 0x80, 0, 0, "Laser"}, {2, 0x80, 0, 1, ""}};
    const Bytes wire = EncodeIdnServiceMap(map);
    ASSERT_EQ(wire.size(), 8u + 3 * 24);
    EXPECT_EQ(ParseIdnServiceMap(wire), map);

    Bytes tooMany = wire;
    // One relay and three services would need 8 + 4 * 24 = 104 bytes, and wire has 80.
    tooMany[7] = 3;  // three services announced, two present
    EXPECT_FALSE(ParseIdnServiceMap(tooMany));
    Bytes smallEntries = wire;
    smallEntries[5] = 23;
    EXPECT_FALSE(ParseIdnServiceMap(smallEntries));
    // Longer entries of a later protocol version are read by their first 24 bytes.
    Bytes longer = {0x13, 0, 0, 7, 4, 26, 0, 1, 9, 0x80, 0, 0, 'X', 0};
    longer.resize(8 + 26, 0);
    const auto parsed = ParseIdnServiceMap(longer);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->services.size(), 1u);
    EXPECT_EQ(parsed->services[0].serviceId, 9);
    EXPECT_EQ(parsed->services[0].name, "X");
}
