// IDN-Hello discovery and the IDN-Stream channel against the fake server on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>

#include "output/idn/IdnDiscovery.h"
#include "output/idn/IdnSender.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "tests/fakes/FakeIdnServer.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

// The default colour has a different value in each byte: red 0x40 in the lowest, then green 0x80
// and blue 0xC0, so swapped channels show. x is the point's number and wraps above 32767: point
// 39999 has x = -25537.
std::vector<LaserPoint> Points(int count, uint32_t colour = 0x00C08040)
{
    std::vector<LaserPoint> pts;
    for (int i = 0; i < count; ++i) pts.push_back({int16_t(i), int16_t(-i), 0, colour});
    return pts;
}

// These windows pass in real time, so every scan with these settings adds to the duration of the
// test.
IdnHelloSettings Targets(std::initializer_list<SocketAddress> targets)
{
    IdnHelloSettings s;
    s.targets = targets;
    s.bindAddress = kIpv4Loopback;
    s.scanTime = 200ms;
    s.serviceMapTime = 200ms;
    return s;
}

}  // namespace

TEST(IdnHelloNet, FindsServersWithTheirIdsAddressesAndServices)
{
    FakeIdnServerOptions a;
    a.address = 0x7F000003;
    a.unitId = {0x01, 0x02, 0x0A};
    a.hostName = "Lab";
    a.relays = {{0, 0, 0, 1, "Bridge"}};
    // The second service names relay 1, which is the \"Bridge\" above; the first has 0 there and
    // hangs on no relay.
    a.services = {{1, 0x80, 0, 0, "Laser"}, {12, 0x80, 0, 1, ""}};
    FakeIdnServer first(a);
    ASSERT_TRUE(first.Start());
    FakeIdnServerOptions b;
    b.address = 0x7F000004;
    b.port = first.Endpoint().port;  // both servers listen on one port, as on a real network
    b.unitId = {0x01, 0xAA};
    b.hostName = "";
    // This server answers the scan but stays silent when asked for its services.
    b.answerServiceMap = false;
    FakeIdnServer second(b);
    ASSERT_TRUE(second.Start());

    IdnHelloServerList list(Targets({first.Endpoint(), second.Endpoint()}));
    std::vector<IdnServerInfo> servers;
    ASSERT_EQ(list.GetServerList(servers), 0);
    ASSERT_EQ(servers.size(), 2u);
    // The answers may come in either order. The unit ids have 3 and 2 bytes, so sorting by length
    // puts \"Lab\" first.
    std::sort(servers.begin(), servers.end(), [](const auto& x, const auto& y) { return x.unitId.size() > y.unitId.size(); });
    EXPECT_EQ(servers[0].hostName, "Lab");
    ASSERT_EQ(servers[0].addresses.size(), 1u);
    EXPECT_EQ(servers[0].addresses[0].address, 0x7F000003u);
    ASSERT_EQ(servers[0].services.size(), 2u);
    EXPECT_EQ(servers[0].services[1].relayName, "Bridge");
    EXPECT_TRUE(servers[1].services.empty()) << "a server without service map is still listed";

    // The id column is as wide as the number of services has digits, here one for two services.
    // The id 12 is wider and simply runs over.
    EXPECT_EQ(FormatIdnServerReport(servers[0]), (std::vector<std::string>{"01-020A(Lab) at 127.0.0.3", "  1: Laser", "  12: <unnamed>@Bridge"}));

    IdnHelloServerList again(Targets({first.Endpoint(), second.Endpoint()}));
    const auto found = DiscoverIdnServers(again);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& f : found) {
        if (f.id == L"01-020A(Lab)") {
            EXPECT_EQ(f.address, L"127.0.0.3");
        } else {
            EXPECT_EQ(f.id, L"01-AA") << "no host name, no parenthesis";
        }
    }
}

TEST(IdnHelloNet, ReportFlagsAndFailures)
{
    IdnServerInfo s;
    s.unitId = {0x01, 0x02};
    // 0x03 has the bit of 0x01 set as well, yet the report names just \"ambiguous\"; a server
    // address with 0 gets no remark.
    s.addresses = {{0x0A000001, 0x01}, {0x0A000002, 0x03}, {0x0A000003, 0}};
    for (int i = 0; i < 10; ++i) s.services.push_back({uint8_t(i + 1), "S", false, {}});
    const auto lines = FormatIdnServerReport(s);
    EXPECT_EQ(lines[0], "01-02 at 10.0.0.1 (unreachable), 10.0.0.2 (ambiguous), 10.0.0.3");
    // Ten services need two digits, so the single-digit ids get one more space than in a report of
    // fewer than ten.
    EXPECT_EQ(lines[1], "   1: S") << "ids right-aligned to the digits of the service count";
    EXPECT_EQ(lines[10], "  10: S");

    // Fills in a usable server and still returns an error: a result other than 0 must discard the
    // list, even if it has entries.
    struct FailingList : IIdnServerList {
        int GetServerList(std::vector<IdnServerInfo>& servers) override
        {
            servers.push_back({{1}, "x", {{1, 0}}, {}});
            return 7;
        }
    } failing;
    EXPECT_TRUE(DiscoverIdnServers(failing).empty());

    // Success with a server that has no address: the entry is kept and its address text becomes a
    // marker, so the caller must not take that text for an address.
    struct NoAddress : IIdnServerList {
        int GetServerList(std::vector<IdnServerInfo>& servers) override
        {
            servers = {{{1, 2}, "", {}, {}}};
            return 0;
        }
    } noAddress;
    const auto found = DiscoverIdnServers(noAddress);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, L"<error>");
}

TEST(IdnHelloNet, SilentNetworkGivesAnEmptyList)
{
    // A loopback port where nobody listens.
    Socket reserved = Socket::Udp();
    ASSERT_TRUE(reserved.Bind({0x7F000005, 0}));
    const SocketAddress nobody = *reserved.LocalAddress();
    reserved.Close();
    IdnHelloServerList list(Targets({nobody}));
    std::vector<IdnServerInfo> servers;
    // Silence is no error: the scan returns 0 and leaves the list empty.
    EXPECT_EQ(list.GetServerList(servers), 0);
    EXPECT_TRUE(servers.empty());
}

TEST(IdnHelloNet, TheWholeScanEndsWithinItsBoundHoweverManyServersStaySilent)
{
    // Five servers that answer the scan but never their service map, and one that does.
    std::vector<std::unique_ptr<FakeIdnServer>> servers;
    std::vector<SocketAddress> targets;
    for (uint8_t i = 0; i < 6; ++i) {
        FakeIdnServerOptions o;
        o.address = 0x7F000010u + i;
        // The first server lets the system choose a port and the others take over that port on
        // their own addresses.
        o.port = targets.empty() ? 0 : targets.front().port;
        // The last byte is the server's index, by which the final check tells them apart in
        // whatever order they were found.
        o.unitId = {0x01, 0x20, i};
        o.answerServiceMap = i == 5;
        servers.push_back(std::make_unique<FakeIdnServer>(o));
        ASSERT_TRUE(servers.back()->Start());
        targets.push_back(servers.back()->Endpoint());
    }
    FakeClock clock;
    // Built by hand instead of with the helper above, so that the default windows apply and the
    // fake clock can be set.
    IdnHelloSettings settings;
    settings.targets = targets;
    settings.bindAddress = kIpv4Loopback;
    settings.clock = &clock;
    IdnHelloServerList list(settings);
    std::vector<IdnServerInfo> found;
    const auto start = clock.Now();
    auto scan = std::async(std::launch::async, [&] { return list.GetServerList(found); });
    // Time moves about as fast as real time; the scan must end by its own bound on this clock.
    while (scan.wait_for(1ms) != std::future_status::ready) {
        // One fake millisecond for each wait of up to about 1 ms of real time, so the servers'
        // real answers still arrive inside the windows.
        clock.Advance(1ms);
        ASSERT_LT(clock.Now() - start, 5s) << "the scan does not end";
    }
    ASSERT_EQ(scan.get(), 0);
    // Five silent servers asked one after the other would take five service map windows; the bound
    // leaves room for one window plus 50 ms.
    EXPECT_LE(clock.Now() - start, settings.scanTime + settings.serviceMapTime + 50ms) << "one bound for all servers, not one per server";
    ASSERT_EQ(found.size(), 6u);
    for (const IdnServerInfo& server : found) EXPECT_EQ(server.services.size(), server.unitId[2] == 5 ? 1u : 0u);
}

TEST(IdnSenderNet, FramesArePacedAndEveryFrameLeaving150msAfterTheLastConfigurationCarriesIt)
{
    FakeIdnServer server(FakeIdnServerOptions{});
    ASSERT_TRUE(server.Start());
    FakeClock clock;
    IdnSender sender(server.Endpoint(), clock);
    ASSERT_TRUE(sender.IsOpen());

    // As fast as the caller can: every frame after the first waits for its slot.
    auto sending = std::async(std::launch::async, [&] {
        // No pause between the calls: the spacing has to come from the sender alone.
        for (int i = 0; i < 10; ++i)
            if (!sender.SendFrame(Points(100), 30000)) return false;
        return true;
    });
    ASSERT_TRUE(server.WaitForDatagrams(1));
    for (size_t sent = 2; sent <= 10; ++sent) {
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_TRUE(clock.EarliestDeadline());
        // The clock stands still while the sender works, so the next slot must lie exactly one
        // interval ahead.
        EXPECT_EQ(*clock.EarliestDeadline() - clock.Now(), 33333us) << "no time passes between two frames but the wait";
        clock.Advance(*clock.EarliestDeadline() - clock.Now());
        // The old wait is over once this datagram is in, so the waiter found in the next round
        // belongs to the next frame.
        ASSERT_TRUE(server.WaitForDatagrams(sent));
    }
    ASSERT_TRUE(sending.get());
    const auto datagrams = server.Datagrams();
    ASSERT_EQ(datagrams.size(), 10u);

    uint32_t lastStamp = 0;
    uint32_t lastConfig = 0;
    int configs = 0;
    for (size_t i = 0; i < datagrams.size(); ++i) {
        const auto& d = datagrams[i].bytes;
        EXPECT_EQ(d[0], 0x40);
        EXPECT_EQ(d[1], 0x00);
        EXPECT_EQ(U16(d, 2), i) << "sequence";
        // The length field leaves out the first 4 bytes of the datagram.
        EXPECT_EQ(U16(d, 4), d.size() - 4);
        const uint32_t stamp = uint32_t(U16(d, 8)) << 16 | U16(d, 10);
        const bool config = U16(d, 6) == 0xC002;
        if (i == 0) {
            EXPECT_TRUE(config) << "the first frame configures the channel";
        }
        if (i > 0) {
            EXPECT_EQ(IdnTimeDiff(stamp, lastStamp), 33333) << "frames 33.3 ms apart (sender's clock)";
            // Each frame is built as soon as the last one left and held back by the pacing: the
            // time it leaves decides whether the configuration goes with it.
            EXPECT_EQ(config, IdnTimeDiff(stamp, lastConfig) >= 150000) << i;
        }
        if (config) lastConfig = stamp, ++configs;
        EXPECT_EQ(U16(d, 6) & 0xFF, 0x02);
        lastStamp = stamp;
        // 4 bytes of packet header, 8 of message header, 20 of configuration if present and 4 of
        // chunk header. 100 samples of 7 bytes follow, the 700 below.
        const size_t samples = 4 + 8 + (config ? 20 : 0) + 4;
        ASSERT_EQ(d.size(), samples + 700);
        if (i == 9) {
            EXPECT_EQ(configs, 2) << "300 ms of frames: configured at the start and at 167 ms";
        }
        EXPECT_EQ(d[samples + 4], 0x40) << "red";
        EXPECT_EQ(d[samples + 5], 0x80) << "green";
        EXPECT_EQ(d[samples + 6], 0xC0) << "blue";
    }
}

TEST(IdnSenderNet, LargeFramesArriveAsFragmentsAndBlankAndCloseAreSent)
{
    FakeIdnServer server(FakeIdnServerOptions{});
    ASSERT_TRUE(server.Start());
    // Without a clock argument the sender runs on real time, so the stamps below can only be
    // checked against a lower bound.
    IdnSender sender(server.Endpoint());
    // 10000 samples of 7 bytes are 70000 bytes, more than one datagram can hold, so the frame goes
    // out as two.
    ASSERT_TRUE(sender.SendFrame(Points(10000), 1000));
    EXPECT_FALSE(sender.SendFrame(Points(1), 30000)) << "one point is not a frame";
    ASSERT_TRUE(sender.SendBlank());
    ASSERT_TRUE(sender.Close());
    ASSERT_TRUE(server.WaitForDatagrams(5));
    const auto d = server.Datagrams();
    // Two fragments, the blank and two for the close. The refused one-point frame left nothing
    // behind.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].bytes.size(), 0xFF04u);
    // 0xC003 is a first fragment with the configuration; 0xC0C0 is the last fragment, where the
    // same bit marks the end.
    EXPECT_EQ(U16(d[0].bytes, 6), 0xC003);
    EXPECT_EQ(U16(d[1].bytes, 6), 0xC0C0);
    // The blank: two dark samples at the centre.
    const auto& blank = d[2].bytes;
    EXPECT_EQ(U16(blank, 6) & 0xFF, 0x02);
    const size_t at = blank.size() - 14;
    EXPECT_EQ(std::vector<uint8_t>(blank.begin() + at, blank.end()), std::vector<uint8_t>(14, 0));
    auto stamp = [&](size_t i) { return uint32_t(U16(d[i].bytes, 8)) << 16 | U16(d[i].bytes, 10); };
    EXPECT_GE(IdnTimeDiff(stamp(2), stamp(0)), 33333) << "the blank is paced like a frame";
    // Fragments of one frame do not share a stamp: the second is one higher, which keeps them in
    // order.
    EXPECT_EQ(stamp(1), stamp(0) + 1);
    EXPECT_EQ(d[3].bytes.size(), 16u);
    EXPECT_EQ(d[3].bytes[0], 0x40);
    EXPECT_EQ(U16(d[3].bytes, 4), 12);
    EXPECT_EQ(U16(d[3].bytes, 6), 0xC000);
    EXPECT_EQ(std::vector<uint8_t>(d[3].bytes.begin() + 12, d[3].bytes.end()), (std::vector<uint8_t>{0, 0x02, 0, 0}));
    EXPECT_EQ(d[4].bytes.size(), 4u);
    EXPECT_EQ(d[4].bytes[0], 0x44);
    // The close uses the same running sequence number as the frames.
    EXPECT_EQ(U16(d[4].bytes, 2), U16(d[3].bytes, 2) + 1);
}

TEST(IdnSenderNet, FramesTooLargeForReceiversAreThinnedEvenlyAndLoggedOnce)
{
    TempDir dir;
    ConfigureLogFile(dir / "korvantel.log");
    FakeIdnServer server(FakeIdnServerOptions{});
    ASSERT_TRUE(server.Start());
    // Each frame leaves as four datagrams; the next one only once the server has them all, so
    // that no burst waits behind another in the server's receive buffer.
    FakeClock clock;
    IdnSender sender(server.Endpoint(), clock);
    // Lives outside the lambda, which captures it by reference, so it has to stay in place until
    // the sending thread is done.
    const std::vector<LaserPoint> big = Points(40000);
    auto sending = std::async(std::launch::async, [&] {
        // The third frame has exactly the largest size allowed, so it tests the limit from the
        // side where nothing is left out.
        return sender.SendFrame(big, 30000) && sender.SendFrame(big, 30000) && sender.SendFrame(Points(kIdnMaxFrameSamples), 30000);
    });
    bool arrived = true;
    for (size_t frame = 1; frame <= 3 && arrived; ++frame) {
        // 28566 samples of 7 bytes are 199962 bytes, a little more than three full datagrams,
        // hence four. The result is kept in a flag rather than asserted, so that the waiting
        // sender can be released first.
        arrived = server.WaitForDatagrams(frame * 4);
        if (frame < 3 && arrived && clock.WaitForWaiters(1))
            if (const auto slot = clock.EarliestDeadline()) clock.Advance(*slot - clock.Now());
    }
    // A sender still waiting for its slot is let go, so that the test can end.
    while (sending.wait_for(1ms) != std::future_status::ready) clock.Advance(34ms);
    ASSERT_TRUE(arrived);
    // get() joins the sender's result before the frames are read.
    ASSERT_TRUE(sending.get());
    const auto frames = server.Frames();
    ASSERT_EQ(frames.size(), 3u);
    for (const FakeIdnFrame& frame : frames) {
        EXPECT_LE(frame.messageSize, kIdnMaxFrameMessage);
        ASSERT_EQ(frame.samples.size(), kIdnMaxFrameSamples);
    }
    EXPECT_EQ(kIdnMaxFrameSamples, 28566u);
    // Evenly: the first and last point kept, steps of 1 or 2 points of the original in between.
    const auto& samples = frames[0].samples;
    EXPECT_EQ(samples.front().x, 0);
    EXPECT_EQ(samples.back().x, 39999 - 65536) << "x is the point's number, wrapped to 16 bits";
    for (size_t i = 1; i < samples.size(); ++i) {
        // The cast undoes the wrap of x: from 32767 to -32768 the difference is -65535, which is 1
        // in 16 bits. With 40000 points for 28566 places the mean step is about 1.4, so an even
        // choice uses steps of 1 and 2.
        const int step = uint16_t(samples[i].x - samples[i - 1].x);
        ASSERT_TRUE(step == 1 || step == 2) << i;
    }
    EXPECT_EQ(frames[2].samples.back().x, int16_t(kIdnMaxFrameSamples - 1)) << "a frame that fits is sent whole";

    std::ifstream log(dir / "korvantel.log");
    int notes = 0;
    // Counts matching lines. Two frames were thinned, so a note for every frame would give 2.
    for (std::string line; std::getline(log, line);) notes += line.find("thinned") != std::string::npos;
    EXPECT_EQ(notes, 1) << "logged once per sender";
}
