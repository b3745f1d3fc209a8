// A device pulled out while an output thread streams to it: the thread's writes fail (never
// hang or crash) and the last release still ends cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "output/helios/HeliosDriverManager.h"
#include "output/helios/HeliosProtocol.h"
#include "output/laserdock/LaserDockDriverManager.h"
#include "output/laserdock/LaserDockProtocol.h"
#include "tests/fakes/FakeUsb.h"
#include "tests/fakes/InstantClock.h"

namespace {

// 500 points at 30000 points per second make about 16.7 ms of output per frame.
OutputFrame Frame()
{
    OutputFrame f;
    f.pointRate = 30000;
    f.points.assign(500, LaserPoint{100, -100, 0, 0x00FFFFFF});
    return f;
}

// Streams until a write fails; returns how many succeeded.
void StreamUntilFailure(DriverLease& lease, FakeUsbDevice& device)
{
    // Shared with the output thread, hence atomic: the count tells this thread when streaming is
    // under way, the flag ends the loop.
    std::atomic<int> written{0};
    std::atomic<bool> failed{false};
    std::thread output([&] {
        const OutputFrame frame = Frame();
        while (!failed) {
            if (lease.FrameDevice()->WriteFrame(frame))
                ++written;
            else
                failed = true;
        }
    });
    while (written < 20) std::this_thread::yield();
    // Reached only after 20 good writes, so the device passed in must be scripted to accept
    // frames. The output thread may be in the middle of a write at this moment.
    device.Unplug();
    // The thread uses the lease and these locals by reference, so it must have ended before the
    // lease is written to or released here.
    output.join();
    EXPECT_TRUE(failed);
    // The failure lasts: a new write after the first failed one is refused too.
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame()));
    lease.Release();
}

TEST(UsbUnplug, HeliosWritesFail)
{
    auto bus = std::make_shared<FakeUsb>();
    auto dac = bus->AddDevice(kHeliosVendorId, kHeliosProductId);
    // Only the two-byte status request is answered; other control messages get no reply queued.
    dac->responder = [](FakeUsbDevice& d, const FakeUsbEvent& e) {
        if (e.endpoint == kHeliosControlOut && e.data.size() == 2 && e.data[0] == kHeliosStatus) d.QueueReply(kHeliosReplyIn, {0, {0x83, 1}});
    };
    // Declared before the manager, and so destroyed after it.
    InstantClock clock;
    CHeliosDriverManager manager(FakeUsbFactory(bus)(), clock);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    StreamUntilFailure(lease, *dac);
    // Checked while the manager still exists, so the handle was closed by the release, even with
    // the device gone.
    EXPECT_EQ(dac->OpenHandles(), 0);
}

TEST(UsbUnplug, LaserDockWritesFail)
{
    auto bus = std::make_shared<FakeUsb>();
    auto device = bus->AddDevice(kLaserDockVendorId, kLaserDockProductId);
    // Echoes the command byte followed by a zero, as the reply to each non-empty command.
    device->responder = [](FakeUsbDevice& d, const FakeUsbEvent& e) {
        if (e.endpoint == kLaserDockCommandOut && !e.data.empty()) d.QueueReply(kLaserDockReplyIn, {0, {e.data[0], 0}});
    };
    InstantClock clock;
    CLaserDockDriverManager manager(FakeUsbFactory(bus)(), clock);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    StreamUntilFailure(lease, *device);
    EXPECT_EQ(device->OpenHandles(), 0);
}

}  // namespace
