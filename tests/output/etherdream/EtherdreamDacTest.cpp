// The discovery listener and the DAC connection against the fake DAC on loopback.
#include "output/etherdream/EtherdreamDac.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "output/etherdream/EtherdreamDiscovery.h"
#include "tests/fakes/FakeEtherdreamDac.h"
#include "tests/support/TestUtil.h"
#include "tests/support/Waits.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Loopback(int last) { return 0x7F000000u | static_cast<uint32_t>(last); }

class EtherdreamDacTest : public ::testing::Test {
protected:
    // Fakes on 127.0.0.<last> sharing one TCP port (the first one picks a free port).
    FakeEtherdreamDac& AddDac(int last, uint16_t softwareRevision = 2, uint16_t capacity = 1799)
    {
        FakeEtherdreamOptions o;
        o.capacity = capacity;
        o.address = Loopback(last);
        o.tcpPort = m_dacPort;
        o.softwareRevision = softwareRevision;
        o.macLast = static_cast<uint8_t>(last);
        m_fakes.push_back(std::make_unique<FakeEtherdreamDac>(o));
        EXPECT_TRUE(m_fakes.back()->Start());
        m_dacPort = m_fakes.back()->Port();
        return *m_fakes.back();
    }

    // Starts the listener on loopback and points the fakes' broadcasts at it.
    void StartAll()
    {
        EtherdreamNetwork network;
        network.listenAddress = kIpv4Loopback;
        network.discoveryPort = 0;
        network.dacPort = m_dacPort;
        network.settleTime = 300ms;
        m_discovery = std::make_unique<EtherdreamDiscovery>(network);
        ASSERT_TRUE(m_discovery->Start());
        for (auto& fake : m_fakes) fake->AnnounceTo(m_discovery->BoundPort());
        // The settle time alone is no promise on a busy machine: every fake is heard first.
        EXPECT_TRUE(WaitHeard(m_fakes.size()));
    }

    bool WaitHeard(size_t count) { return m_discovery->WaitForDacs(count, kEventLimit); }

    uint16_t m_dacPort = 0;
    std::vector<std::unique_ptr<FakeEtherdreamDac>> m_fakes;
    std::unique_ptr<EtherdreamDiscovery> m_discovery;
};

// Pings ('?') may come between any two commands while answers are awaited.
std::string WithoutPings(std::string letters)
{
    std::erase(letters, '?');
    return letters;
}

std::vector<EtherdreamPoint> Square(uint16_t colour)
{
    std::vector<EtherdreamPoint> pts;
    for (int i = 0; i < 300; ++i) pts.push_back({int16_t(i * 10), int16_t(-i * 10), colour, colour, colour, uint16_t(colour ? 0xFFFF : 0), 0, 0});
    return pts;
}

// The next answer on a connection to a fake, none when it does not come whole.
std::optional<EtherdreamResponse> ReadAnswer(Socket& client)
{
    std::array<uint8_t, kEtherdreamResponseSize> answer{};
    size_t got = 0;
    while (got < answer.size()) {
        if (client.WaitReadable(kEventLimit) != WaitResult::Ready) return std::nullopt;
        const long n = client.Receive(std::span<uint8_t>(answer.data() + got, answer.size() - got));
        if (n <= 0) return std::nullopt;
        got += static_cast<size_t>(n);
    }
    return ParseEtherdreamResponse(answer);
}

bool Answered(Socket& client, char command)
{
    const auto answer = ReadAnswer(client);
    return answer && answer->code == 'a' && answer->command == static_cast<uint8_t>(command);
}

}  // namespace

TEST_F(EtherdreamDacTest, FindsAnnouncedDacsInMapOrderAndIgnoresForeignDatagrams)
{
    AddDac(3);
    AddDac(2);
    StartAll();
    // A foreign datagram of the wrong size from another loopback address makes no DAC.
    Socket stray = Socket::Udp();
    ASSERT_TRUE(stray.Bind({Loopback(9), 0}));
    const std::vector<uint8_t> junk(37, 0);
    stray.SendTo(junk, {kIpv4Loopback, m_discovery->BoundPort()});
    stray.SendTo(std::span<const uint8_t>(junk.data(), 35), {kIpv4Loopback, m_discovery->BoundPort()});

    const auto addresses = m_discovery->ConnectAll();
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0], Loopback(2));
    EXPECT_EQ(addresses[1], Loopback(3));
    EXPECT_EQ(m_discovery->Find(Loopback(9)), nullptr);
    EXPECT_EQ(EtherdreamDiscovery::MapKey(0x0A000001), 0x0100000Au) << "10.0.0.1";
    EXPECT_LT(EtherdreamDiscovery::MapKey(Loopback(1)), EtherdreamDiscovery::MapKey(0x0A000002)) << "last byte first";
    for (uint32_t a : addresses) EXPECT_EQ(m_discovery->Find(a)->State(), EtherdreamDacState::Ready);
}

TEST_F(EtherdreamDacTest, ConnectsInTheProtocolsOrderAndStreamsWithRateBits)
{
    AddDac(2);
    StartAll();
    ASSERT_EQ(m_discovery->ConnectAll().size(), 1u);
    EtherdreamDac* dac = m_discovery->Find(Loopback(2));
    ASSERT_NE(dac, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dac->Version().data()), 16), "fake ether dream");
    FakeEtherdreamDac& fake = *m_fakes[0];
    EXPECT_EQ(WithoutPings(fake.CommandLetters()), "pvsp");

    ASSERT_EQ(dac->QueueFrame(Square(0x8000), 30000), EtherdreamQueueResult::Queued);
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Playing; })) << fake.CommandLetters();
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() >= 3000; }));
    dac->Pause();

    const std::string letters = WithoutPings(fake.CommandLetters());
    EXPECT_EQ(letters.substr(0, 6), "pvspqd");
    EXPECT_EQ(letters.find('b'), letters.rfind('b')) << "one begin: " << letters;
    size_t before = 0;
    for (const auto& c : fake.Commands()) {
        if (c.code == 'b') {
            EXPECT_GT(before, 1500u) << "begin only after the DAC holds more than 1500 points";
            EXPECT_EQ(c.rate, 30000u);
            break;
        }
        before += c.points.size();
    }
    // Every 'q' is followed by its 'd'; the first point of each 'd' carries the rate bit.
    const auto commands = fake.Commands();
    for (size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].code != 'd') continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(commands[i - 1].code, 'q');
        EXPECT_EQ(commands[i - 1].rate, 30000u);
        ASSERT_FALSE(commands[i].points.empty());
        EXPECT_LE(commands[i].points.size(), 80u);
        EXPECT_EQ(commands[i].points[0].control, 0x8000);
        for (size_t k = 1; k < commands[i].points.size(); ++k) EXPECT_EQ(commands[i].points[k].control, 0);
    }
    EXPECT_EQ(fake.Overflows(), 0);
    // The frame repeats in order: point k of the stream is point k mod 300 of the frame.
    const auto points = fake.ReceivedPoints();
    for (size_t k = 0; k < points.size(); ++k) ASSERT_EQ(points[k].point.x, int16_t((k % 300) * 10)) << k;
}

TEST_F(EtherdreamDacTest, OldFirmwareIsNotAskedForItsVersion)
{
    AddDac(2, 1);
    StartAll();
    ASSERT_EQ(m_discovery->ConnectAll().size(), 1u);
    EXPECT_EQ(WithoutPings(m_fakes[0]->CommandLetters()), "psp");
    EXPECT_EQ(m_discovery->Find(Loopback(2))->Version(), (std::array<uint8_t, 32>{}));
}

TEST_F(EtherdreamDacTest, QueueHoldsTwoFramesAndTheNewestPlaysAfterTheCurrent)
{
    AddDac(2);
    StartAll();
    m_discovery->ConnectAll();
    EtherdreamDac* dac = m_discovery->Find(Loopback(2));
    FakeEtherdreamDac& fake = *m_fakes[0];

    ASSERT_EQ(dac->QueueFrame(Square(0x1000), 30000), EtherdreamQueueResult::Queued);
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() >= 900; }));
    ASSERT_EQ(dac->QueueFrame(Square(0x2000), 30000), EtherdreamQueueResult::Queued);
    // The third frame finds both buffers full until the current frame ends.
    EtherdreamQueueResult third = dac->QueueFrame(Square(0x3000), 30000);
    if (third == EtherdreamQueueResult::Full) {
        ASSERT_TRUE(dac->WaitForRoom(std::chrono::steady_clock::now() + kEventLimit));
        third = dac->QueueFrame(Square(0x3000), 30000);
    }
    ASSERT_EQ(third, EtherdreamQueueResult::Queued);
    ASSERT_TRUE(fake.WaitUntil([&] { auto p = fake.ReceivedPoints(); return !p.empty() && p.back().point.red == 0x3000; }));
    dac->Pause();
    // Frames are whole and in order: colour changes only at multiples of the frame length,
    // and the second frame plays whole before the third.
    const auto points = fake.ReceivedPoints();
    std::vector<uint16_t> order;
    for (size_t k = 0; k < points.size(); ++k) {
        if (k > 0 && points[k].point.red != points[k - 1].point.red) {
            EXPECT_EQ(k % 300, 0u) << k;
        }
        if (order.empty() || order.back() != points[k].point.red) order.push_back(points[k].point.red);
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{0x1000, 0x2000, 0x3000}));
}

TEST_F(EtherdreamDacTest, AFrameAfterAPauseWithBothBuffersFullStillGetsThrough)
{
    AddDac(2);
    StartAll();
    m_discovery->ConnectAll();
    EtherdreamDac* dac = m_discovery->Find(Loopback(2));
    ASSERT_EQ(dac->QueueFrame(Square(0x1000), 1000), EtherdreamQueueResult::Queued);  // 300 ms per frame
    ASSERT_EQ(dac->QueueFrame(Square(0x2000), 1000), EtherdreamQueueResult::Queued);
    dac->Pause();
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(dac->QueueFrame(Square(0x3000), 30000), EtherdreamQueueResult::Full);
    ASSERT_TRUE(dac->WaitForRoom(std::chrono::steady_clock::now() + kEventLimit)) << "the paused stream resumed to free a buffer";
    EXPECT_EQ(dac->QueueFrame(Square(0x3000), 30000), EtherdreamQueueResult::Queued);
}

TEST_F(EtherdreamDacTest, ADisappearingDacBreaksTheConnectionWithoutHanging)
{
    AddDac(2);
    StartAll();
    m_discovery->ConnectAll();
    EtherdreamDac* dac = m_discovery->Find(Loopback(2));
    ASSERT_EQ(dac->QueueFrame(Square(0x1000), 30000), EtherdreamQueueResult::Queued);
    ASSERT_TRUE(m_fakes[0]->WaitUntil([&] { return m_fakes[0]->ReceivedPointCount() >= 300; }));
    m_fakes[0]->Disappear();

    ASSERT_TRUE(m_fakes[0]->WaitUntil([&] { return dac->State() == EtherdreamDacState::Broken; }));
    EXPECT_EQ(dac->QueueFrame(Square(0), 30000), EtherdreamQueueResult::Unavailable) << "no success for a frame that cannot be sent";
    // A broken connection ends the wait at once, not at its limit.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(dac->WaitForRoom(start + kEventLimit));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kEventLimit);
}

TEST_F(EtherdreamDacTest, ARefusedCommandIsAFailureNotASuccess)
{
    // A DAC with a smaller buffer than the driver assumes refuses the points that do not fit
    // while it is prepared: they are lost, and the stream must not go on as if they were taken.
    AddDac(2, 2, 1000);
    StartAll();
    m_discovery->ConnectAll();
    EtherdreamDac* dac = m_discovery->Find(Loopback(2));
    FakeEtherdreamDac& fake = *m_fakes[0];
    ASSERT_EQ(dac->QueueFrame(Square(0x1000), 30000), EtherdreamQueueResult::Queued);
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Overflows() > 0; }));
    ASSERT_TRUE(fake.WaitUntil([&] { return dac->State() != EtherdreamDacState::Running; }));
    EXPECT_EQ(dac->State(), EtherdreamDacState::Broken);
    EXPECT_EQ(dac->QueueFrame(Square(0x1000), 30000), EtherdreamQueueResult::Unavailable);
}

TEST_F(EtherdreamDacTest, AStreamThatRanDryIsPreparedAgainAndGoesOn)
{
    // Points that reach a DAC after it ran dry are refused; the stream prepares it and plays on.
    AddDac(2);
    StartAll();
    m_discovery->ConnectAll();
    EtherdreamDac* dac = m_discovery->Find(Loopback(2));
    FakeEtherdreamDac& fake = *m_fakes[0];
    ASSERT_EQ(dac->QueueFrame(Square(0x1000), 30000), EtherdreamQueueResult::Queued);
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Playing; }));
    // Answers held back for longer than the DAC's buffer lasts: it runs dry meanwhile.
    fake.SetAnswerDelay(150ms);
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Underflows() > 0; }));
    fake.SetAnswerDelay(0ms);
    const size_t played = fake.ReceivedPointCount();
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Playing && fake.ReceivedPointCount() > played + 3000; }));
    EXPECT_EQ(dac->State(), EtherdreamDacState::Running);
    dac->Pause();
}

// The fake stands for the DAC in the measurements: had its thread spun through the wait for a
// delayed answer, a busy machine would hold it back and it would take commands late, as no DAC
// does; points lost that way would be put down to the stream.
TEST_F(EtherdreamDacTest, TheFakeSleepsWhileItsAnswersWait)
{
    FakeEtherdreamDac& fake = AddDac(2);
    Socket client = Socket::Tcp();
    ASSERT_TRUE(client.Connect({Loopback(2), fake.Port()}, kEventLimit));
    ASSERT_TRUE(Answered(client, '?')) << "the greeting";
    fake.SetAnswerDelay(3ms, 8ms);
    const uint64_t turns = fake.Turns();
    constexpr int kPings = 10;
    for (int i = 0; i < kPings; ++i) {
        const uint8_t ping = '?';
        ASSERT_TRUE(client.SendAll(std::span<const uint8_t>(&ping, 1), kEventLimit));
        ASSERT_TRUE(Answered(client, '?')) << i;
    }
    // A few turns for each command and answer, and for the announcements meanwhile; a spin
    // through the last millisecond of each wait takes hundreds.
    EXPECT_LT(fake.Turns() - turns, uint64_t{10 * kPings});
}

// A command held on its way reaches the DAC at its due time, however late the fake's thread gets
// to it: the DAC plays on its own processor. Taken when the thread came to it instead, a command
// that arrives in time would find a DAC that had run dry, and the driver would be blamed for a
// stutter no DAC shows.
TEST_F(EtherdreamDacTest, AHeldCommandIsTakenAtItsDueTimeHoweverLateTheFakeGetsToIt)
{
    FakeClock clock;
    FakeEtherdreamOptions o;
    o.address = Loopback(2);
    o.clock = &clock;
    FakeEtherdreamDac fake(o);
    ASSERT_TRUE(fake.Start());
    Socket client = Socket::Tcp();
    ASSERT_TRUE(client.Connect({Loopback(2), fake.Port()}, kEventLimit));
    ASSERT_TRUE(Answered(client, '?')) << "the greeting";

    // 900 points per second: a point every 1.11 ms, off the millisecond grid.
    constexpr uint32_t kRate = 900;
    const std::vector<EtherdreamDacPoint> lit(10, EtherdreamDacPoint{0, {0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0}});
    std::vector<uint8_t> data(8 + lit.size() * kEtherdreamDacPointSize);
    ASSERT_EQ(EncodeEtherdreamQueueAndData(kRate, lit, data), data.size());
    const uint8_t prepare = 'p';
    ASSERT_TRUE(client.SendAll(std::span<const uint8_t>(&prepare, 1), kEventLimit));
    ASSERT_TRUE(Answered(client, 'p'));
    ASSERT_TRUE(client.SendAll(data, kEventLimit));
    ASSERT_TRUE(Answered(client, 'q'));
    ASSERT_TRUE(Answered(client, 'd'));
    ASSERT_TRUE(client.SendAll(EncodeEtherdreamBegin(kRate), kEventLimit));
    ASSERT_TRUE(Answered(client, 'b'));
    const auto begun = clock.Now();

    // The next ten points are due 8 ms after the begin, with 7 of the first ten played; the fake
    // gets to them only at 13 ms, by when the first ten alone would have run out (at 12.2 ms).
    fake.HoldNext('d', 8ms);
    ASSERT_TRUE(client.SendAll(data, kEventLimit));
    ASSERT_TRUE(Answered(client, 'q'));
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.NextEvent() == begun + 8ms; })) << "the data is held";
    clock.Advance(13ms);
    const auto answer = ReadAnswer(client);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 'a');
    EXPECT_EQ(answer->command, 'd');
    EXPECT_EQ(answer->status.playbackState, EtherdreamPlayback::Playing);
    EXPECT_EQ(answer->status.pointCount, 7u) << "the state the answer reports is that of the due time";
    EXPECT_EQ(answer->status.bufferFullness, 13u);
    EXPECT_EQ(fake.Underflows(), 0);
    EXPECT_EQ(fake.BufferedPoints(), 9u) << "played on to 13 ms";
}

TEST_F(EtherdreamDacTest, AnUnreachableDacStaysListedAndRefusesFrames)
{
    AddDac(2);
    StartAll();
    ASSERT_TRUE(WaitHeard(1));
    m_fakes[0].reset();  // heard, but gone before the connection
    ASSERT_EQ(m_discovery->ConnectAll().size(), 1u);
    EtherdreamDac* dac = m_discovery->Find(Loopback(2));
    EXPECT_EQ(dac->State(), EtherdreamDacState::Disconnected);
    EXPECT_EQ(dac->QueueFrame(Square(0), 30000), EtherdreamQueueResult::Unavailable);
}
