// The Showtacle family against the fake StclDevices kit: devices by id text, call sequences,
// point bytes, the device's own rate range, the dark end, and a kit that does not open or is
// missing a name.
#include <gtest/gtest.h>

#include "output/showtacle/ShowtacleDriver.h"
#include "output/showtacle/ShowtacleDriverManager.h"
#include "tests/fakes/StepClock.h"
#include "tests/fakes/VendorFake.h"

namespace {

using Trace = std::vector<std::string>;
using namespace std::chrono_literals;

OutputFrame Frame(std::vector<LaserPoint> points, int32_t rate = 30000) { return OutputFrame{std::move(points), rate, nullptr}; }

class ShowtacleFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fake.state, nullptr);
        fake->Reset();
        fake->SetAnswer("CreateDeviceList.count", 2);
        // The rate limits come from the device and not from the family. The clamping cases below
        // rest on 40000 and 1000.
        fake->SetAnswer("GetDeviceInfo.max", 40000);
        fake->SetAnswer("GetDeviceInfo.min", 1000);
        fake->SetText("id0", "Stage left");
        // The kit gives its ids as UTF-8 bytes; the tests expect them back as wide text, with the
        // umlaut as one character.
        fake->SetText("id1", "Bühne rechts");
    }

    LoadedFake fake = LoadFake(DynamicLibrary::Load("StclDevices"));
    StepClock clock{1ms};
};

TEST_F(ShowtacleFamily, DevicesByIdTextAndADarkEnd)
{
    CShowtacleDriverManager manager("StclDevices", clock);
    const auto list = manager.ListDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].data, L"B\u00fchne rechts");
    // Listing with no driver open closes the kit again, so the later open starts from OpenDll.
    EXPECT_EQ(fake->Trace(), (Trace{"OpenDll()", "CreateDeviceList()", "GetDeviceInfo(0)", "GetDeviceIdentifier(0,256)", "GetDeviceInfo(1)",
                                    "GetDeviceIdentifier(1,256)", "CloseDll()"}));
    fake->ClearCalls();

    DriverLease lease = manager.OpenDriver(0, L"B\u00fchne rechts");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease.Driver()->deviceId, L"B\u00fchne rechts");
    EXPECT_EQ(lease.Driver()->GetFamilyName(), L"Showtacle");
    // The same id gives the same driver, not a second one. The temporary lease ends with this
    // statement, and the driver stays open because the first lease still holds it.
    EXPECT_EQ(manager.OpenDriver(5, L"B\u00fchne rechts").Driver(), lease.Driver()) << "the instance number is ignored";
    // The text is the beginning of a listed id: a partial match does not count.
    EXPECT_FALSE(manager.OpenDriver(1, L"Stage")) << "an id that is not listed";
    fake->ClearCalls();
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 1}})));
    // The device index 1 was found through the id, since the open was given the number 0.
    EXPECT_EQ(fake->Trace(), (Trace{"SendFrame(1,1,30000)"}));
    fake->ClearCalls();
    lease.Release();
    EXPECT_EQ(fake->Trace(), (Trace{"SendBlank(1,0,0)", "SendBlank(1,0,0)", "SendBlank(1,0,0)", "CloseDll()"}));
}

TEST_F(ShowtacleFamily, PointsCountsAndRates)
{
    CShowtacleDriverManager manager("StclDevices", clock);
    DriverLease lease = manager.OpenDriver(0, L"Stage left");
    ASSERT_TRUE(lease);
    IFrameDevice& device = *lease.FrameDevice();
    fake->ClearCalls();
    ASSERT_TRUE(device.WriteFrame(Frame({{-32768, 32767, 0, 0xFFFFFF}, {0, -1, 0, 0x030201}})));
    // Ten bytes a point. The coordinates keep their full 16 bits, shifted by 32768 and sent low
    // byte first: 0 becomes 0x8000 and -1 becomes 0x7FFF. Red, green and blue follow, then three
    // bytes that are 0x80 for both points.
    EXPECT_EQ(fake->CallsOf("SendFrame").at(0).data, (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80,
                                                                          0x00, 0x80, 0xFF, 0x7F, 0x01, 0x02, 0x03, 0x80, 0x80, 0x80}));
    struct Case {
        size_t points;
        int32_t rate;
        int64_t sentCount;
        int64_t sentRate;
    };
    // More than 3500 points are cut, and the rate is held to the device's own range, ends
    // included. An empty frame is sent as a frame of 0 points, not turned into a blank as in the
    // Marl and plug-in families.
    const Case cases[] = {{5000, 60000, 3500, 40000}, {10, 500, 10, 1000}, {10, 1000, 10, 1000}, {10, 1001, 10, 1001}, {0, 30000, 0, 30000}};
    for (const Case& c : cases) {
        fake->ClearCalls();
        EXPECT_TRUE(device.WriteFrame(Frame(std::vector<LaserPoint>(c.points, LaserPoint{}), c.rate)));
        EXPECT_EQ(fake->CallsOf("SendFrame").at(0).args, (std::vector<int64_t>{0, c.sentCount, c.sentRate})) << c.points;
    }
    // In this kit 0 is success, so 1 stands for an error.
    fake->SetAnswer("SendFrame", 1);
    EXPECT_FALSE(device.WriteFrame(Frame({{0, 0, 0, 1}})));
    fake->SetAnswer("SendBlank", 1);
    EXPECT_FALSE(device.Blank());
}

TEST_F(ShowtacleFamily, AKitThatDoesNotOpenIsTriedAgain)
{
    CShowtacleDriverManager manager("StclDevices", clock);
    // The queued answer serves one call. The failure must not be remembered, because the next open
    // on the same manager has to succeed.
    fake->QueueAnswers("OpenDll", {3});
    EXPECT_FALSE(manager.OpenDriver(0, L"Stage left"));
    EXPECT_EQ(fake->Trace(), (Trace{"OpenDll()"}));
    EXPECT_TRUE(manager.OpenDriver(0, L"Stage left"));

    CShowtacleDriverManager absent("NoSuchStcl", clock);
    EXPECT_TRUE(absent.ListDevices().empty());
    LoadedFake missing = LoadFake(DynamicLibrary::Load("StclDevices_missing"));
    ASSERT_NE(missing.state, nullptr);
    missing->SetAnswer("CreateDeviceList.count", 1);
    CShowtacleDriverManager noBlank("StclDevices_missing", clock);
    EXPECT_TRUE(noBlank.ListDevices().empty()) << "a kit without its blank call drives nothing";
    // The names are checked before the first call, so an incomplete kit is not even opened.
    EXPECT_TRUE(missing->Calls().empty());
}

}  // namespace
