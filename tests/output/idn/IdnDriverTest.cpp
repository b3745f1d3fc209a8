// The "IDN" family end to end against a fake server on loopback.
#include "output/idn/IdnDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "output/DriverManagerRegistry.h"
#include "platform/NarrowString.h"
#include "output/idn/IdnDriverManager.h"
#include "platform/Clock.h"
#include "tests/fakes/FakeIdnServer.h"
#include "tests/support/FakeClockRuns.h"
#include "tests/support/TestUtil.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reads high byte first, so C0 02 gives 0xC002. Neither helper checks the range; the caller must
// know that the datagram is long enough.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }
// The cast comes before the shift because a uint16_t is promoted to int, and a high half of 0x8000
// or more would not fit there.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return uint32_t(U16(b, at)) << 16 | U16(b, at + 2); }

// A scan collects answers for its whole window, which is real time: the windows are long enough
// for a fake server on a busy machine to answer within them.
constexpr auto kTestScanTime = 2s;
constexpr auto kTestServiceMapTime = 2s;

// Builds a network whose scan asks this one server. The endpoint is read here and copied into the
// factory, so the server has to be started before the call. Every call of the factory makes a new
// list with its own settings.
IdnNetwork LoopbackNetwork(const FakeIdnServer& server)
{
    IdnNetwork network;
    const SocketAddress endpoint = server.Endpoint();
    network.serverList = [endpoint] {
        IdnHelloSettings s;
        s.targets = {endpoint};
        s.bindAddress = kIpv4Loopback;
        s.scanTime = kTestScanTime;
        s.serviceMapTime = kTestServiceMapTime;
        return std::make_unique<IdnHelloServerList>(s);
    };
    return network;
}

// Makes a lit frame: the colour is the same non-zero value at every point, so a dark sample seen
// by a server cannot come from here. A frame lasts count - 1 point intervals: 10 points at 1000
// per second take 9 ms.
OutputFrame Frame(int count, int32_t rate)
{
    OutputFrame f;
    for (int i = 0; i < count; ++i) f.points.push_back({int16_t(i), int16_t(-i), 0, 0x00332211});
    f.pointRate = rate;
    return f;
}

// A scan of exactly these servers, in this order.
IdnNetwork ScanOf(std::vector<SocketAddress> endpoints)
{
    IdnNetwork network;
    network.serverList = [endpoints] {
        IdnHelloSettings s;
        s.targets = endpoints;
        s.bindAddress = kIpv4Loopback;
        s.scanTime = kTestScanTime;
        s.serviceMapTime = kTestServiceMapTime;
        return std::make_unique<IdnHelloServerList>(s);
    };
    return network;
}

// The frames a server received (whole frames and first fragments): their send timestamps and
// whether they carried the channel configuration.
struct SentFrame {
    // In microseconds, as the sender's clock gave it.
    uint32_t stamp = 0;
    bool config = false;
    bool dark = false;  // every sample without colour (whole frames only)
};
// Reads the frames back from the raw datagrams: the content id is at byte 6, the time stamp at 8,
// and from 12 on come the optional configuration, the chunk header and samples of 7 bytes.
std::vector<SentFrame> FramesSent(const FakeIdnServer& server)
{
    std::vector<SentFrame> frames;
    for (const FakeIdnDatagram& d : server.Datagrams()) {
        const auto& b = d.bytes;
        // 16 bytes are the headers without configuration or samples. The 4-byte channel close is
        // dropped here; the close configuration has just 16 bytes and is dropped by its chunk type
        // below.
        if (b.size() < 16 || b[0] != kIdnChannelMessage) continue;
        const uint16_t contentId = U16(b, 6);
        const uint8_t chunk = uint8_t(contentId & 0xFF);
        // Later fragments are skipped, since on them the flag read below marks the last fragment
        // and not a configuration.
        if (chunk != kIdnChunkFrameWhole && chunk != kIdnChunkFrameFirst) continue;
        // The dark flag starts as true for whole frames alone, and the loop below can only clear
        // it. A first fragment therefore stays at false, whatever its samples hold.
        SentFrame f{U32(b, 8), (contentId & kIdnContentConfigOrLast) != 0, chunk == kIdnChunkFrameWhole};
        const size_t samples = 12 + (f.config ? kIdnConfigSize : 0) + kIdnChunkHeaderSize;
        // A sample is x and y in 4 bytes, then one byte each of red, green and blue. The size
        // check keeps the loop from reading a cut-off sample.
        for (size_t at = samples; f.dark && at + 7 <= b.size(); at += 7) f.dark = (b[at + 4] | b[at + 5] | b[at + 6]) == 0;
        frames.push_back(f);
    }
    return frames;
}

// Receivers drop a channel whose configuration is too old: every frame sent 150 ms or more after
// the last one that carried it carries it again.
void ExpectConfigurationKeptFresh(const std::vector<SentFrame>& frames)
{
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames[0].config) << "the first frame";
    uint32_t last = frames[0].stamp;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].config) {
            last = frames[i].stamp;
            continue;
        }
        // Measured from the last frame that had the configuration, not from the previous frame.
        // With frames 33333 us apart, the fourth after it (133332) may go without, but the fifth
        // (166665) may not.
        EXPECT_LT(IdnTimeDiff(frames[i].stamp, last), 150000) << "frame " << i << " without the configuration";
    }
}

}  // namespace

TEST(IdnDriver, OpensTheServerNamedByItsIdText)
{
    FakeIdnServer server(FakeIdnServerOptions{});
    ASSERT_TRUE(server.Start());
    CIDNDriverManager manager(LoopbackNetwork(server));
    const auto list = manager.ListDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, L"IDN");
    EXPECT_EQ(list[0].instanceNumber, 0);
    EXPECT_EQ(list[0].data, L"01-0004A3112233(FakeIDN)");
    EXPECT_FALSE(manager.enumerated) << "listing leaves the family closed";

    // Differs from the server's id in the last digit of the unit id, so a match on the host name
    // alone would be caught.
    EXPECT_FALSE(manager.OpenDriver(1, L"01-0004A3112234(FakeIDN)")) << "an id the discovery did not report";
    // The listing gave instance 0 and this asks for 5: the id text alone selects the server.
    DriverLease lease = manager.OpenDriver(5, L"01-0004A3112233(FakeIDN)");
    ASSERT_TRUE(lease);
    CDeviceDriver* driver = lease.Driver();
    EXPECT_EQ(driver->GetFamilyName(), L"IDN");
    EXPECT_EQ(driver->deviceId, L"01-0004A3112233(FakeIDN)");
    EXPECT_EQ(manager.serverAddresses.at(driver->deviceId), L"127.0.0.3");
    // The address map above holds no port, so the port is checked on the driver's target.
    EXPECT_EQ(dynamic_cast<CIDNDriver*>(driver)->Target(), server.Endpoint()) << "frames go to the port the server answered from";
    DriverLease again = manager.OpenDriver(9, L"01-0004A3112233(FakeIDN)");
    EXPECT_EQ(again.Driver(), driver) << "the instance number is ignored";
    EXPECT_EQ(driver->UserCount(), 2);
    EXPECT_FALSE(lease.FrameDevice()->RepeatsFrame());
    // Two leases hold the one driver, so both have to go before the family is empty.
    lease.Release();
    again.Release();
    EXPECT_TRUE(manager.serverAddresses.empty()) << "an empty family forgets its servers";
}

TEST(IdnDriver, WritesPacedFramesAndClosesTheChannelOnTheLastRelease)
{
    FakeIdnServer server(FakeIdnServerOptions{});
    ASSERT_TRUE(server.Start());
    // Time stands still except for the calls of Advance, which is why the stamps can be compared
    // exactly below. The clock is declared before the manager and the lease, so it outlives both,
    // which use it by pointer.
    FakeClock clock;
    IdnNetwork network = LoopbackNetwork(server);
    network.clock = &clock;
    CIDNDriverManager manager(network);
    DriverLease lease = manager.OpenDriver(0, L"01-0004A3112233(FakeIDN)");
    ASSERT_TRUE(lease);
    IFrameDevice* frames = lease.FrameDevice();

    EXPECT_TRUE(frames->WriteFrame(Frame(10, 100)));  // the rate is raised to 1000
    // The first frame did not wait and the clock has not moved since, so this is the time it left.
    const auto first = clock.Now();
    clock.Advance(5ms);
    // A frame 5 ms after the last waits for its slot, 33.333 ms after the first.
    auto second = std::async(std::launch::async, [&] { return frames->WriteFrame(Frame(10, 30000)); });
    // The writer must be waiting before time moves on; otherwise it might start late and compute
    // its slot from the later time.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(clock.EarliestDeadline(), first + 33333us);
    // 5 ms have passed already: 5000 + 28333 = 33333 us.
    clock.Advance(28333us);
    ASSERT_TRUE(second.get());
    // The blanks and the one-point frame each wait a whole slot.
    auto rest = std::async(std::launch::async, [&] {
        EXPECT_FALSE(frames->WriteFrame(Frame(1, 30000))) << "one point is no frame";
        EXPECT_TRUE(frames->WriteFrame(OutputFrame{})) << "an empty frame is a blank";
        EXPECT_TRUE(frames->Blank());
    });
    // Three calls but two datagrams: the one-point frame sends nothing, and the two blanks bring
    // the total from 2 to 4.
    for (size_t sent = 3; sent <= 4; ++sent) {
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.Advance(33333us);
        // Sent: the waiter is gone before the next one comes.
        ASSERT_TRUE(server.WaitForDatagrams(sent));
    }
    rest.get();
    // The release first waits on the clock for the server to reach the dark frame.
    auto released = std::async(std::launch::async, [&] { lease.Release(); });
    // Time moves in steps of 100 us, and only while the release waits on the clock. The 1 ms limit
    // on looking for a waiter lets the loop notice that the release is done.
    while (released.wait_for(1ms) != std::future_status::ready) {
        if (clock.WaitForWaiters(1, 1ms)) clock.Advance(100us);
    }

    ASSERT_TRUE(server.WaitForDatagrams(6));
    const auto d = server.Datagrams();
    // Two lit frames, two blanks and two datagrams for the close. The channel was dark already, so
    // the release added no dark frame.
    ASSERT_EQ(d.size(), 6u);
    const auto stamp = [&](size_t i) { return U32(d[i].bytes, 8); };
    EXPECT_EQ(U16(d[0].bytes, 6), 0xC002);
    // With the 20-byte configuration the chunk header starts at 12 + 20 = 32, without it at 12.
    // Nine intervals of 1 ms make 9000 us. This also shows the raised rate, as 100 points per
    // second would give 90000.
    EXPECT_EQ(U32(d[0].bytes, 32), 9000u) << "10 samples at 1000 points per second";
    EXPECT_EQ(U16(d[1].bytes, 6), 0x8002);
    EXPECT_EQ(U32(d[1].bytes, 12), 300u) << "10 samples at 30000 points per second";
    EXPECT_EQ(IdnTimeDiff(stamp(1), stamp(0)), 33333) << "frames leave 33.3 ms apart at the earliest";
    for (size_t i : {2u, 3u}) {
        const auto& blank = d[i].bytes;
        EXPECT_EQ(blank.size(), 12u + 4 + 14) << "two samples, no configuration";
        EXPECT_EQ(std::vector<uint8_t>(blank.end() - 14, blank.end()), std::vector<uint8_t>(14, 0)) << "dark, at the centre";
        EXPECT_EQ(IdnTimeDiff(stamp(i), stamp(i - 1)), 33333);
    }
    EXPECT_EQ(d[4].bytes.size(), 16u) << "close configuration";
    EXPECT_EQ(U16(d[4].bytes, 6), 0xC000);
    // The datagrams count from 0, so the sixth has the number 5.
    EXPECT_EQ(d[5].bytes, (std::vector<uint8_t>{0x44, 0x00, 0x00, 0x05})) << "channel close with the next sequence number";
}

TEST(IdnDriver, HeldForTestSendsNothingButDoWriteFrameReachesTheServer)
{
    FakeIdnServer server(FakeIdnServerOptions{});
    ASSERT_TRUE(server.Start());
    CIDNDriverManager manager(LoopbackNetwork(server));
    DriverLease lease = manager.OpenDriver(0, L"01-0004A3112233(FakeIDN)");
    auto* driver = dynamic_cast<CIDNDriver*>(lease.Driver());
    ASSERT_NE(driver, nullptr);
    driver->SetHeldForTest(true);
    // A held driver still reports success, so a caller sees no difference from a real write.
    EXPECT_TRUE(driver->WriteFrame(Frame(10, 30000)));
    EXPECT_TRUE(driver->Blank());
    // Nothing can signal that a datagram did not come, so a wrongly sent one gets 30 ms of real
    // time to arrive.
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(server.Datagrams().empty());
    EXPECT_TRUE(driver->DoWriteFrame(Frame(10, 30000)));
    EXPECT_TRUE(server.WaitForDatagrams(1));
    lease.Release();
}

TEST(IdnDriver, TheFamilyIsBuiltInAndFindsNothingOnASilentNetwork)
{
    // Nobody answers on this loopback port.
    Socket probe = Socket::Udp();
    // Port 0 lets the system pick a free port. The probe is closed again before the scan, so
    // nobody is bound there when the question arrives.
    ASSERT_TRUE(probe.Bind({0x7F000006, 0}));
    const SocketAddress nobody = *probe.LocalAddress();
    probe.Close();
    IdnNetwork network;
    network.serverList = [nobody] {
        IdnHelloSettings s;
        s.targets = {nobody};
        s.bindAddress = kIpv4Loopback;
        s.scanTime = 50ms;
        return std::make_unique<IdnHelloServerList>(s);
    };
    // This setting is shared by the whole process and reaches the built-in manager, which the test
    // does not create itself. It is reset at the end so that later tests do not scan this port.
    CIDNDriverManager::SetDefaultNetwork(network);
    EXPECT_FALSE(OpenDeviceDriver(L"IDN", 1, L"01-020A(Lab)"));
    auto lock = DriverManagerRegistry::Lock();
    EXPECT_NE(dynamic_cast<CIDNDriverManager*>(DriverManagerRegistry::Find(L"IDN")), nullptr);
    CIDNDriverManager::SetDefaultNetwork({});
}

TEST(IdnDriver, OutputEndsOnADarkFrameHoweverItStops)
{
    // 100 ms lit frames: the server is mid-pass when the output stops. Its scan at the channel
    // close must be dark.
    struct Case {
        const char* name;
        // Each entry ends the output in its own way and must leave the lease released.
        std::function<void(DriverLease&, CIDNDriverManager&, FakeIdnServer&)> stop;
    } cases[] = {
        {"the last user's release", [](DriverLease& lease, CIDNDriverManager&, FakeIdnServer&) { lease.Release(); }},
        {"a blank, then the release (a runner's stop)", [](DriverLease& lease, CIDNDriverManager&, FakeIdnServer&) {
             EXPECT_TRUE(lease.FrameDevice()->Blank());
             lease.Release();
         }},
        {"the family closing its drivers", [](DriverLease& lease, CIDNDriverManager& manager, FakeIdnServer&) {
             {
                 // The braces drop the registry lock before the lease is released. The lease is
                 // still held when the family closes its driver, so the release afterwards meets a
                 // driver that is already closed.
                 auto lock = DriverManagerRegistry::Lock();
                 manager.CloseAll();
             }
             lease.Release();
         }},
        {"a receiver lost for a while, then the release", [](DriverLease& lease, CIDNDriverManager&, FakeIdnServer& server) {
             // The frames sent to the deaf server still count as written, since the sender is not
             // told of the loss. The dark end then has to reach a server that missed the latest
             // frames.
             server.SetDeaf(true);
             for (int i = 0; i < 3; ++i) EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame(3001, 30000)));
             server.SetDeaf(false);
             lease.Release();
         }},
    };
    for (const Case& c : cases) {
        // Server, manager and lease are new for each case, so no channel state carries over. They
        // are destroyed in reverse order, the server last.
        FakeIdnServer server(FakeIdnServerOptions{});
        ASSERT_TRUE(server.Start());
        CIDNDriverManager manager(LoopbackNetwork(server));
        DriverLease lease = manager.OpenDriver(0, L"01-0004A3112233(FakeIDN)");
        ASSERT_TRUE(lease) << c.name;
        // 3001 points at 30000 per second are 3000 intervals, or 100 ms. Frames may follow each
        // other after 33.3 ms, so the server falls behind and has lit samples left when the output
        // stops.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(3001, 30000))) << c.name;
        c.stop(lease, manager, server);
        ASSERT_TRUE(server.WaitForClose()) << c.name;
        const auto last = server.LastScannedSample();
        ASSERT_TRUE(last) << c.name;
        EXPECT_TRUE(last->Dark()) << c.name;
    }
}

TEST(IdnDriver, TwoServersWithOneUnitIdAreKeptApartByAddress)
{
    // Two units with cloned firmware: the same unit id and host name on two addresses.
    FakeIdnServerOptions a;
    a.address = 0x7F000003;
    FakeIdnServer first(a);
    ASSERT_TRUE(first.Start());
    // Copied with unit id and host name; only the address and port are set anew. One port can
    // serve both, as the addresses differ.
    FakeIdnServerOptions b = a;
    b.address = 0x7F000004;
    b.port = first.Endpoint().port;
    FakeIdnServer second(b);
    ASSERT_TRUE(second.Start());

    // The address in brackets appears because two servers share an id; a server alone on the
    // network is listed without it.
    const std::wstring idFirst = L"01-0004A3112233(FakeIDN)[127.0.0.3]";
    const std::wstring idSecond = L"01-0004A3112233(FakeIDN)[127.0.0.4]";
    // The id texts do not depend on which server answers first.
    for (const auto& order : {std::vector<SocketAddress>{first.Endpoint(), second.Endpoint()},
                              std::vector<SocketAddress>{second.Endpoint(), first.Endpoint()}}) {
        CIDNDriverManager manager(ScanOf(order));
        std::vector<std::wstring> ids;
        for (const auto& d : manager.ListDevices()) ids.push_back(d.data);
        // Sorted because the order of the answers is not what is tested, only the set of ids.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::wstring>{idFirst, idSecond}));
    }

    CIDNDriverManager manager(ScanOf({first.Endpoint(), second.Endpoint()}));
    DriverLease toSecond = manager.OpenDriver(0, idSecond);
    ASSERT_TRUE(toSecond);
    // Opening the second server also recorded the first, since one scan found both.
    EXPECT_EQ(manager.serverAddresses.at(idFirst), L"127.0.0.3");
    EXPECT_TRUE(toSecond.FrameDevice()->WriteFrame(Frame(10, 30000)));
    ASSERT_TRUE(second.WaitForDatagrams(1));
    // The last user leaves here and the family forgets its servers, so the next open begins with
    // no known addresses.
    toSecond.Release();
    DriverLease toFirst = manager.OpenDriver(0, idFirst);
    ASSERT_TRUE(toFirst);
    EXPECT_TRUE(toFirst.FrameDevice()->WriteFrame(Frame(10, 30000)));
    ASSERT_TRUE(first.WaitForDatagrams(1));
    toFirst.Release();
    // Each unit got its own frame, its dark end and its close; nothing of the other's.
    for (FakeIdnServer* server : {&first, &second}) {
        ASSERT_TRUE(server->WaitForClose());
        // The lit frame of 10 samples and the dark one from the release. A frame sent to the wrong
        // unit would change both counts.
        ASSERT_EQ(server->Frames().size(), 2u);
        EXPECT_EQ(server->Frames()[0].samples.size(), 10u);
        EXPECT_TRUE(server->LastScannedSample() && server->LastScannedSample()->Dark());
    }
}

TEST(IdnDriver, NarrowStringKeepsAsciiAndMarksTheRest)
{
    EXPECT_EQ(NarrowString(L"192.168.0.7"), "192.168.0.7");
    // One question mark stands for each character outside ASCII; the space between them is kept.
    EXPECT_EQ(NarrowString(L"caf\u00e9 \u4e2d"), "caf? ?");
    EXPECT_EQ(NarrowString(L""), "");
}

TEST(IdnDriver, AReleaseKeepsTheLinkAliveWhileTheServerFinishesALongFrame)
{
    // A lit frame of 2 s: the server scans it to its end before the dark frame. Meanwhile the
    // release must keep sending, or the receiver's link time-out (1 s) fires before the close.
    FakeIdnServer server(FakeIdnServerOptions{});
    ASSERT_TRUE(server.Start());
    FakeClock clock;
    IdnNetwork network = LoopbackNetwork(server);
    network.clock = &clock;
    CIDNDriverManager manager(network);
    DriverLease lease = manager.OpenDriver(0, L"01-0004A3112233(FakeIDN)");
    ASSERT_TRUE(lease);
    // 2001 points at 1000 per second are 2000 intervals of 1 ms, which gives the 2 s.
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(2001, 1000)));

    auto released = std::async(std::launch::async, [&] { lease.Release(); });
    const bool ended = RunClockUntil(clock, 1, [&] { return released.wait_for(0s) == std::future_status::ready; });
    // If the release is stuck, a jump of one minute lets its waits run out. The result is asserted
    // only after get(), because leaving the test earlier would block in the future's destructor
    // with the clock standing still.
    if (!ended) clock.Advance(1min);
    released.get();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(server.WaitForClose());

    const auto frames = FramesSent(server);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_FALSE(frames[0].dark);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].dark) << i;
        // 100 ms is the longest gap accepted, a tenth of the link time-out.
        EXPECT_LE(IdnTimeDiff(frames[i].stamp, frames[i - 1].stamp), 100000) << "a gap in the link before frame " << i;
    }
    // The dark frames run on for about 2 s, so the configuration has to be repeated many times
    // along the way.
    ExpectConfigurationKeptFresh(frames);
    // The close comes once the server scans dark: after the lit frame's 2 s.
    const auto datagrams = server.Datagrams();
    ASSERT_GE(datagrams.size(), 2u);
    // The close is two datagrams, a 16-byte configuration message and then the channel close. The
    // latter has no time stamp, so the one before it is read.
    const auto& close = datagrams[datagrams.size() - 2].bytes;
    ASSERT_EQ(close.size(), 16u);
    EXPECT_GE(IdnTimeDiff(U32(close, 8), frames[0].stamp), 2000000);
    EXPECT_LE(IdnTimeDiff(U32(close, 8), frames.back().stamp), 100000) << "no gap before the close";
    const auto last = server.LastScannedSample();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->Dark());
}
