// The "LaserDock" family against a scripted device on the fake USB bus: sample packing, the
// command exchange, rate bytes, refusals and the dark stop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "output/DriverManagerRegistry.h"
#include "output/laserdock/LaserDockDriver.h"
#include "output/laserdock/LaserDockDriverManager.h"
#include "output/laserdock/LaserDockProtocol.h"
#include "tests/fakes/FakeUsb.h"
#include "tests/fakes/InstantClock.h"

namespace laserdocktest {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Kind = FakeUsbEvent::Kind;

// A dark sample at the centre: four zero bytes of colour, then x and y as 0x800 each, low byte
// first.
const Bytes kCentre{0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08};

// Answers every command with its echo and status byte 0 (or refuses them); onSamples sees each
// samples transfer (a test moves its clock there: the time the transfer took).
void AttachLaserDock(FakeUsbDevice& device, bool refuse = false, std::function<void(const FakeUsbEvent&)> onSamples = {})
{
    // Both settings are captured by value because the responder outlives this call. Calling the
    // function again replaces the responder, which is how a test switches between refusing and
    // accepting.
    device.responder = [refuse, onSamples](FakeUsbDevice& d, const FakeUsbEvent& e) {
        // Runs before the result is looked at, so it sees failed transfers as well.
        if (onSamples && e.endpoint == kLaserDockSamplesOut) onSamples(e);
        if (e.result != 0 || e.endpoint != kLaserDockCommandOut || e.data.empty()) return;
        Bytes reply(kLaserDockReplyBytes, 0);
        reply[0] = e.data[0];
        // The reply repeats the command byte, then gives the status: 0 for done, 1 for refused.
        reply[1] = refuse ? 1 : 0;
        d.QueueReply(kLaserDockReplyIn, {0, reply});
    };
}

LaserPoint Point(int16_t x, int16_t y, uint32_t colour) { return LaserPoint{x, y, 0, colour}; }

// Builds n lit samples. From i = 10554 on, x passes 32767 and wraps around, which does no harm
// since the tests with such long frames look at sizes and times, not at positions.
OutputFrame Frame(size_t n, int32_t rate)
{
    OutputFrame f;
    f.pointRate = rate;
    for (size_t i = 0; i < n; ++i) f.points.push_back(Point(int16_t(i * 5 - 20000), int16_t(i), 0x00FF00FF));
    return f;
}

class LaserDockTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeUsbDevice> AddDevice()
    {
        auto d = m_bus->AddDevice(kLaserDockVendorId, kLaserDockProductId);
        AttachLaserDock(*d);
        return d;
    }
    // Builds a manager on the fixture's bus and clock and drops the one before it, so earlier
    // leases must be gone by then.
    CLaserDockDriverManager& Manager()
    {
        m_manager = std::make_unique<CLaserDockDriverManager>(FakeUsbFactory(m_bus)(), m_clock);
        return *m_manager;
    }

    std::shared_ptr<FakeUsb> m_bus = std::make_shared<FakeUsb>();
    InstantClock m_clock;
    // Declared last and so destroyed first, while the clock and the bus it uses are still there.
    std::unique_ptr<CLaserDockDriverManager> m_manager;
};

// Each axis becomes an unsigned 12-bit value in two bytes, low byte first. For (-1, 16), x gives
// 32767 >> 4 = 0x7FF, sent as FF 07, and y gives 32784 >> 4 = 0x801, sent as 01 08. Colour comes
// before the position, lowest byte first.
TEST(LaserDockProtocol, SamplesAtTheFieldCornersAndColourExtremes)
{
    struct Case {
        LaserPoint point;
        Bytes bytes;
    };
    const Case cases[] = {
        {Point(0, 0, 0x00FF8040), {0x40, 0x80, 0xFF, 0x00, 0x00, 0x08, 0x00, 0x08}},
        {Point(-32768, 32767, 0x00FFFFFF), {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x0F}},
        {Point(32767, -32768, 0), {0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0x00, 0x00}},
        {Point(-1, 16, 0x00010000), {0x00, 0x00, 0x01, 0x00, 0xFF, 0x07, 0x01, 0x08}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, kLaserDockSampleBytes> sample{};
        PackLaserDockSample(c.point, sample);
        EXPECT_EQ(Bytes(sample.begin(), sample.end()), c.bytes) << c.point.x << "," << c.point.y;
    }
    const auto centre = LaserDockCentreSample();
    EXPECT_EQ(Bytes(centre.begin(), centre.end()), kCentre);
}

TEST(LaserDockProtocol, CommandsAndReplies)
{
    const auto on = LaserDockOutputCommand(true), off = LaserDockOutputCommand(false);
    EXPECT_EQ(Bytes(on.begin(), on.end()), (Bytes{0x80, 0x01}));
    EXPECT_EQ(Bytes(off.begin(), off.end()), (Bytes{0x80, 0x00}));
    // The second rate has four different bytes, so any mix-up in their order would show.
    const auto rate = LaserDockRateCommand(30000), high = LaserDockRateCommand(0x01020304);
    EXPECT_EQ(Bytes(rate.begin(), rate.end()), (Bytes{0x82, 0x30, 0x75, 0x00, 0x00}));
    EXPECT_EQ(Bytes(high.begin(), high.end()), (Bytes{0x82, 0x04, 0x03, 0x02, 0x01}));

    // A reply counts only if it repeats the command byte and has a status. False means that the
    // device refused, nullopt that the reply does not belong to this command or is too short.
    EXPECT_EQ(ParseLaserDockReply(Bytes{0x82, 0x00}, 0x82), true);
    EXPECT_EQ(ParseLaserDockReply(Bytes{0x82, 0x01}, 0x82), false);
    EXPECT_EQ(ParseLaserDockReply(Bytes{0x80, 0x00}, 0x82), std::nullopt);
    EXPECT_EQ(ParseLaserDockReply(Bytes{0x82}, 0x82), std::nullopt);
    EXPECT_EQ(ParseLaserDockReply(Bytes{}, 0x82), std::nullopt);
}

TEST_F(LaserDockTest, OpeningClaimsBothInterfacesAndSwitchesTheOutputOn)
{
    auto device = AddDevice();
    // Same vendor but another product id, so the list must not show it.
    m_bus->AddDevice(kLaserDockVendorId, 0x04D9);
    auto& manager = Manager();
    EXPECT_EQ(manager.ListDevices().size(), 1u);
    EXPECT_EQ(device->OpenHandles(), 0) << "listing lets the devices go";
    device->ClearEvents();

    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    // OpenDriver counts devices from 1, the driver's own index from 0.
    EXPECT_EQ(lease.Driver()->deviceIndex, 0);
    // Opening enumerates first (open, claims, close), then takes the device for the driver.
    auto events = device->Events();
    // Five events come from the enumeration (open, two claims, alternate setting, close) and six
    // from the driver: the same first four, the output command and the read of its reply.
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[4].kind, Kind::Close);
    events.erase(events.begin(), events.begin() + 5);
    EXPECT_EQ(events[0].kind, Kind::Open);
    EXPECT_EQ(events[1].kind, Kind::Claim);
    EXPECT_EQ(events[1].endpoint, 0);
    EXPECT_EQ(events[2].kind, Kind::Claim);
    EXPECT_EQ(events[2].endpoint, 1);
    EXPECT_EQ(events[3].kind, Kind::AltSetting);
    EXPECT_EQ(events[3].value, 1);
    EXPECT_EQ(events[4].endpoint, kLaserDockCommandOut);
    EXPECT_EQ(events[4].data, (Bytes{0x80, 0x01}));
    EXPECT_EQ(events[5].endpoint, kLaserDockReplyIn);
    // A second open of the same number shares the driver. The temporary lease goes at once, and
    // the first one keeps the driver open.
    EXPECT_EQ(manager.OpenDriver(1, L"").Driver(), lease.Driver());
    // There is one matching device, so number 2 gives an empty lease.
    EXPECT_FALSE(manager.OpenDriver(2, L""));
}

TEST_F(LaserDockTest, FramesSetTheRateAndSendSamples)
{
    auto device = AddDevice();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    device->ClearEvents();

    OutputFrame frame;
    frame.pointRate = 100000;  // lowered to 65535
    frame.points = {Point(0, 0, 0x00FF8040), Point(-32768, 32767, 0)};
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    // The rate is the one command before the samples; the output is on since the opening.
    EXPECT_EQ(device->Sent(kLaserDockCommandOut), (std::vector<Bytes>{{0x82, 0xFF, 0xFF, 0x00, 0x00}}));
    // Both samples go in a single transfer, 16 bytes for two points.
    EXPECT_EQ(device->Sent(kLaserDockSamplesOut),
              (std::vector<Bytes>{{0x40, 0x80, 0xFF, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F}}));

    device->ClearEvents();
    frame.pointRate = 10;  // raised to 1000
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    EXPECT_EQ(device->Sent(kLaserDockCommandOut), (std::vector<Bytes>{{0x82, 0xE8, 0x03, 0x00, 0x00}}));

    device->ClearEvents();
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame(16000, 30000)));
    EXPECT_EQ(device->Sent(kLaserDockSamplesOut).at(0).size(), 16000u * 8);
    device->ClearEvents();
    // One sample over the limit refuses the whole frame before anything is sent, the rate command
    // included.
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(16001, 30000)));
    EXPECT_TRUE(device->Events().empty());
}

TEST_F(LaserDockTest, EmptyFrameAndBlankSendTheCentreSampleAt10000)
{
    auto device = AddDevice();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    device->ClearEvents();
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(OutputFrame{}));
    EXPECT_TRUE(lease.FrameDevice()->Blank());
    // 10000 is 0x2710, sent as 10 27. The blank after the empty frame uses the same rate, so two
    // samples go out but one rate command.
    EXPECT_EQ(device->Sent(kLaserDockCommandOut), (std::vector<Bytes>{{0x82, 0x10, 0x27, 0x00, 0x00}}));
    EXPECT_EQ(device->Sent(kLaserDockSamplesOut), (std::vector<Bytes>{kCentre, kCentre}));
}

TEST_F(LaserDockTest, RefusedCommandsAndVanishedDevicesFailTheFrame)
{
    auto device = AddDevice();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    // The rate of the next frame is new to the device, so the driver has to send a command, and
    // its refusal fails the frame.
    AttachLaserDock(*device, true);
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(10, 20000)));
    AttachLaserDock(*device);
    // The same frame goes through once the device accepts commands again, so a refusal does not
    // disable the driver for good.
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame(10, 20000)));
    // Here the command side works and the samples transfer is the one that fails.
    device->QueueOutResult(kLaserDockSamplesOut, UsbError::Timeout);
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(10, 20000)));
    device->Unplug();
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(10, 20000)));
    EXPECT_FALSE(lease.FrameDevice()->Blank());
}

TEST_F(LaserDockTest, DeviceGoneBetweenListingAndOpeningLeavesADriverThatFails)
{
    auto device = AddDevice();
    auto& manager = Manager();
    // Lists the device while it can still be claimed. The error set next then meets the driver's
    // own open, not the enumeration.
    manager.Enumerate();
    device->claimError = UsbError::Busy;
    DriverLease lease = manager.OpenDriver(1, L"");
    // The lease is valid although the driver has no device; callers learn of it from the failing
    // frames.
    ASSERT_TRUE(lease);
    auto* driver = dynamic_cast<CLaserDockDriver*>(lease.Driver());
    EXPECT_FALSE(driver->HasDevice());
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(10, 20000)));
    EXPECT_FALSE(lease.FrameDevice()->Blank());
    lease.Release();
    EXPECT_FALSE(m_bus->Started());
}

// The output goes off only after the centre sample sent last has played: after a lit frame the
// stop waits out the frame's samples still queued.
TEST_F(LaserDockTest, StopEndsDark)
{
    auto device = AddDevice();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(3000, 30000)));  // 100 ms of lit samples
    // Of the 3000 samples 600 have played after 20 ms at 30000 per second, so 2400 are left when
    // the lease goes.
    m_clock.Advance(20ms);
    device->ClearEvents();
    lease.Release();

    const auto events = device->Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].endpoint, kLaserDockSamplesOut);
    // The centre sample goes out at once, behind the lit ones still queued, and the output command
    // follows after the wait.
    EXPECT_EQ(events[0].data, kCentre);
    EXPECT_EQ(events[1].data, (Bytes{0x80, 0x00}));
    EXPECT_TRUE(device->Sent(kLaserDockCommandOut).size() == 1) << "the rate stays: no command before the output goes off";
    const auto sleeps = m_clock.Sleeps();
    // The release makes its wait in one sleep: 2401 samples at 30000 per second take 80.033 ms,
    // and 5 ms are added.
    ASSERT_EQ(sleeps.size(), 1u);
    // 2400 lit samples left and the centre one at 30000 per second, and the margin.
    EXPECT_GE(sleeps[0], IClock::Duration(std::chrono::microseconds(80033 + 5000 - 50)));
    EXPECT_LE(sleeps[0], IClock::Duration(std::chrono::microseconds(80033 + 5000 + 50)));
    EXPECT_EQ(device->OpenHandles(), 0);
}

// Every way output stops reaches the device as one of these; the last sample it takes before
// its output goes off is the dark centre, after lit frames and after a spell in which the device
// took no transfers (lost for a while, as on a loose cable).
TEST_F(LaserDockTest, EveryWayOutputStopsEndsOnADarkSample)
{
    struct Case {
        const char* name;
        std::function<void(DriverLease&, CLaserDockDriverManager&, FakeUsbDevice&)> stop;
    } cases[] = {
        {"a blank, then the release (laser output off, a runner's or player's stop)",
         [](DriverLease& lease, CLaserDockDriverManager&, FakeUsbDevice&) {
             EXPECT_TRUE(lease.FrameDevice()->Blank());
             lease.Release();
         }},
        {"the last user's release", [](DriverLease& lease, CLaserDockDriverManager&, FakeUsbDevice&) { lease.Release(); }},
        {"the family closing its drivers",
         [](DriverLease& lease, CLaserDockDriverManager& manager, FakeUsbDevice&) {
             {
                 // CloseAll runs under the registry lock. The block ends the lock before the
                 // release, which then finds its driver already closed.
                 auto lock = DriverManagerRegistry::Lock();
                 manager.CloseAll();
             }
             lease.Release();
         }},
        {"a device lost for a while, then the blank and the release",
         [](DriverLease& lease, CLaserDockDriverManager&, FakeUsbDevice& device) {
             // Three errors for three frames, so the blank after them is the first transfer the
             // device takes again.
             for (int i = 0; i < 3; ++i) device.QueueOutResult(kLaserDockSamplesOut, UsbError::Timeout);
             for (int i = 0; i < 3; ++i) EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(300, 30000)));
             EXPECT_TRUE(lease.FrameDevice()->Blank());
             lease.Release();
         }},
    };
    for (const Case& c : cases) {
        // Each case has its own bus, clock and manager. The lease is declared after them and so
        // goes before them, even when an assertion leaves the test early.
        auto bus = std::make_shared<FakeUsb>();
        auto device = bus->AddDevice(kLaserDockVendorId, kLaserDockProductId);
        AttachLaserDock(*device);
        InstantClock clock;
        CLaserDockDriverManager manager(FakeUsbFactory(bus)(), clock);
        DriverLease lease = manager.OpenDriver(1, L"");
        ASSERT_TRUE(lease) << c.name;
        ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(3000, 30000))) << c.name;
        c.stop(lease, manager, *device);

        // The samples the device took, up to the command that switches its output off.
        std::vector<Bytes> taken;
        bool off = false;
        for (const FakeUsbEvent& e : device->Events()) {
            // Stops at the first command that switches the output off, so samples sent after it
            // could not make up for a lit end.
            if (e.endpoint == kLaserDockCommandOut && e.data == Bytes{0x80, 0x00}) {
                off = true;
                break;
            }
            // Samples in a failed transfer never reached the device and so do not count as played.
            if (e.endpoint == kLaserDockSamplesOut && e.result == 0) taken.push_back(e.data);
        }
        ASSERT_TRUE(off) << c.name << ": the output goes off";
        ASSERT_FALSE(taken.empty()) << c.name;
        ASSERT_GE(taken.back().size(), kCentre.size()) << c.name;
        // Compares the last eight bytes and not the whole transfer, so a centre sample at the end
        // of a longer transfer would pass too.
        EXPECT_EQ(Bytes(taken.back().end() - kCentre.size(), taken.back().end()), kCentre) << c.name << ": the last sample played";
        EXPECT_EQ(device->OpenHandles(), 0) << c.name;
    }
}

// The 300 samples last 10 ms and a full second passes, so the queue counts as empty. One sample at
// 30000 per second takes 33.3 us, which with the 5 ms margin makes just under 5034 us.
TEST_F(LaserDockTest, StopAfterTheQueueDrainedWaitsOnlyForTheCentreSample)
{
    auto device = AddDevice();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(300, 30000)));
    m_clock.Advance(1s);
    lease.Release();
    const auto sleeps = m_clock.Sleeps();
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_LE(sleeps[0], IClock::Duration(std::chrono::microseconds(5034)));
    EXPECT_EQ(device->Sent(kLaserDockSamplesOut).back(), kCentre);
}

// A dark end waits at most a second, for the transfer of the centre sample and for the samples
// queued before it, which it estimates from the transfers that completed: a transfer the device
// took while it played leaves only what it took last.
TEST_F(LaserDockTest, ADarkEndWaitsAtMostASecondForTheSamplesQueuedBeforeIt)
{
    // The time left is the frame's length less its transfer time, plus the centre sample and 5 ms.
    // In the second case 16 s less 15.6 s leaves 400 ms, and the centre sample adds 1 ms at 1000
    // per second. In the first case 16 s are left, so the wait is cut at 1 s and the dark end
    // reports failure.
    struct Case {
        const char* what;
        size_t samples;
        int32_t rate;
        IClock::Duration transferTime;  // from the frame's transfer start to its completion
        bool dark;                      // what EndDark answers
        IClock::Duration wait;          // how long it waits
    } cases[] = {
        {"16000 samples at 1000 per second, taken at once", 16000, 1000, {}, false, 1s},
        {"the same taken while the device played", 16000, 1000, 15600ms, true, 401ms + 5ms},
        {"100 ms of samples", 3000, 30000, {}, true, 100033us + 5ms},
        {"100 ms of samples taken while the device played", 3000, 30000, 60ms, true, 40033us + 5ms},
    };
    for (const Case& c : cases) {
        auto bus = std::make_shared<FakeUsb>();
        auto device = bus->AddDevice(kLaserDockVendorId, kLaserDockProductId);
        InstantClock clock;
        AttachLaserDock(*device, false, [&](const FakeUsbEvent& e) {
            // Only a transfer longer than one sample moves the clock, so sending the centre sample
            // costs no time and the expected waits hold.
            if (e.data.size() > kLaserDockSampleBytes) clock.Advance(c.transferTime);
        });
        CLaserDockDriverManager manager(FakeUsbFactory(bus)(), clock);
        DriverLease lease = manager.OpenDriver(1, L"");
        ASSERT_TRUE(lease) << c.what;
        ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(c.samples, c.rate))) << c.what;
        device->ClearEvents();

        // What the last release does: the dark end, then the stop.
        EXPECT_EQ(lease.FrameDevice()->EndDark(), c.dark) << c.what;
        const auto waited = clock.Slept();
        // Compared in seconds with 50 us to spare, which covers rounding of the time per sample.
        EXPECT_NEAR(std::chrono::duration<double>(waited).count(), std::chrono::duration<double>(c.wait).count(), 50e-6) << c.what;
        // The stop must see that the dark end has run. A second centre sample or another wait
        // would fail the checks below.
        lease.Driver()->Stop();
        EXPECT_EQ(clock.Slept(), waited) << c.what << ": the stop after a dark end does not wait again";

        // The centre sample went last, in a transfer of at most the second, and then the output off.
        const auto events = device->Events();
        ASSERT_GE(events.size(), 2u) << c.what;
        EXPECT_EQ(events[0].endpoint, kLaserDockSamplesOut) << c.what;
        EXPECT_EQ(events[0].data, kCentre) << c.what;
        // The transfer itself is bounded as well, so a device that takes nothing cannot hold the
        // dark end beyond its second.
        EXPECT_LE(events[0].limit, 1000ms) << c.what;
        EXPECT_EQ(device->Sent(kLaserDockSamplesOut), (std::vector<Bytes>{kCentre})) << c.what;
        EXPECT_EQ(device->Sent(kLaserDockCommandOut), (std::vector<Bytes>{{0x80, 0x00}})) << c.what;
        // The driver is already stopped here, so the release comes on top of a stop.
        lease.Release();
    }
}

TEST_F(LaserDockTest, ADarkSampleTheDeviceDoesNotTakeFailsTheDarkEndAndTheOutputGoesOffAllTheSame)
{
    auto device = AddDevice();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(3000, 30000)));
    device->ClearEvents();
    // The next samples transfer is the centre sample of the dark end, so that is the one that
    // fails.
    device->QueueOutResult(kLaserDockSamplesOut, UsbError::Timeout);
    EXPECT_FALSE(lease.FrameDevice()->EndDark());
    lease.Driver()->Stop();
    EXPECT_TRUE(m_clock.Sleeps().empty()) << "nothing to wait for";
    // The failed transfer is not listed by Sent, so an entry here would mean a second try by the
    // stop.
    EXPECT_TRUE(device->Sent(kLaserDockSamplesOut).empty()) << "the stop does not try again";
    // Switching the output off does not depend on the dark sample, since it is then the one thing
    // left that ends the light.
    EXPECT_EQ(device->Sent(kLaserDockCommandOut), (std::vector<Bytes>{{0x80, 0x00}}));
}

// With the device gone the centre sample cannot be sent, so the release must not wait out the 100
// ms of lit samples that the driver still counts as queued.
TEST_F(LaserDockTest, StopOfAVanishedDeviceDoesNotWait)
{
    auto device = AddDevice();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(3000, 30000)));
    device->Unplug();
    lease.Release();
    EXPECT_TRUE(m_clock.Sleeps().empty());
}

}  // namespace

}  // namespace laserdocktest
