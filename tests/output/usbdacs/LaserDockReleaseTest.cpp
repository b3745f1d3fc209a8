// A LaserDock's last release waits for its dark end on the releasing thread: another family opens
// meanwhile. The dark end waits on a fake clock that the test moves.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include "output/DriverManagerRegistry.h"
#include "output/laserdock/LaserDockDriverManager.h"
#include "output/laserdock/LaserDockProtocol.h"
#include "platform/Clock.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/fakes/FakeUsb.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

TEST(LaserDockRelease, AReleaseWaitingForItsDarkEndHoldsUpNoOtherOpen)
{
    auto bus = std::make_shared<FakeUsb>();
    auto device = bus->AddDevice(kLaserDockVendorId, kLaserDockProductId);
    device->responder = [](FakeUsbDevice& d, const FakeUsbEvent& e) {
        if (e.result != 0 || e.endpoint != kLaserDockCommandOut || e.data.empty()) return;
        Bytes reply(kLaserDockReplyBytes, 0);
        reply[0] = e.data[0];
        d.QueueReply(kLaserDockReplyIn, {0, reply});
    };
    FakeClock clock;
    CLaserDockDriverManager manager(FakeUsbFactory(bus)(), clock);
    CFakeDriverManager& other = RegisterFakeDriverFamily(L"Fake.LaserDockRelease.Other", 1);

    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    OutputFrame frame;
    frame.pointRate = 1000;
    frame.points.assign(16000, LaserPoint{100, 100, 0, 0x00FFFFFF});  // 16 s of lit samples
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));

    auto released = std::async(std::launch::async, [&] { lease.Release(); });
    ASSERT_TRUE(clock.WaitForWaiters(1, 1min)) << "the release waits for the dark end";
    auto opened = std::async(std::launch::async, [&] {
        DriverLease neighbour = OpenDeviceDriver(other.familyName, 1, L"");
        return static_cast<bool>(neighbour);
    });
    const bool notHeldUp = opened.wait_for(1min) == std::future_status::ready;
    EXPECT_TRUE(notHeldUp) << "the open waited for the LaserDock's dark end";

    // The dark end gives up after its second; the output goes off all the same.
    clock.Advance(1s);
    const bool bounded = released.wait_for(1min) == std::future_status::ready;
    EXPECT_TRUE(bounded) << "the dark end waits longer than a second";
    if (!bounded) clock.Advance(1min);
    released.get();
    EXPECT_TRUE(opened.get());
    const auto commands = device->Sent(kLaserDockCommandOut);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), (Bytes{0x80, 0x00}));
    EXPECT_EQ(device->Sent(kLaserDockSamplesOut).back(), Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08}));
    EXPECT_EQ(device->OpenHandles(), 0);
}

}  // namespace
