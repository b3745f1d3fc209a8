// The Minilumax family against the fake liblumax.so: call sequences, point bytes, rate limits,
// the full buffer, the held Blank, TTL and DMX, the dark end, and a missing library or name.
#include <gtest/gtest.h>

#include "output/lumax/LumaxDriver.h"
#include "output/lumax/LumaxDriverManager.h"
#include "tests/fakes/VendorFake.h"

namespace {

using Trace = std::vector<std::string>;

OutputFrame Frame(std::vector<LaserPoint> points, int32_t rate = 30000) { return OutputFrame{std::move(points), rate, nullptr}; }

// The answer 77 is the handle from Lumax_OpenDevice, so it must come back as the first argument of
// the later calls. Two controllers are reported, and the buffer has room unless a test changes
// that answer.
class LumaxFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fake.state, nullptr) << "the fake library is not on the loader path";
        fake->Reset();
        fake->SetAnswer("Lumax_GetPhysicalDevices", 2);
        fake->SetAnswer("Lumax_OpenDevice", 77);
        fake->SetAnswer("Lumax_WaitForBuffer.free", 1);
    }

    LoadedFake fake = LoadFake(DynamicLibrary::Load("lumax"));
};

TEST_F(LumaxFamily, OpensDrivesAndEndsDark)
{
    CLumaxDriverManager manager("lumax");
    EXPECT_EQ(manager.ListDevices().size(), 2u);
    fake->ClearCalls();
    DriverLease lease = manager.OpenDriver(2, L"");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease.Driver()->GetFamilyName(), L"Minilumax");
    // Opening lists the controllers again and sets the 512 DMX channels to zero; the 513 bytes
    // include byte 0, which belongs to no channel.
    EXPECT_EQ(fake->Trace(), (Trace{"Lumax_GetPhysicalDevices()", "Lumax_OpenDevice(2,0)", "Lumax_SetDmxMode(77,512,0)", "Lumax_SendDmx(77,513)"}));
    EXPECT_EQ(fake->CallsOf("Lumax_SendDmx")[0].data, std::vector<uint8_t>(513, 0));
    fake->ClearCalls();

    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{1, 2, 0, 0xFF}, {3, 4, 0, 0}})));
    lease.TtlDevice()->SetTtl(0, 16, 0x8001);
    EXPECT_EQ(fake->Trace(), (Trace{"Lumax_WaitForBuffer(77,0)", "Lumax_SendFrame(77,2,30000,0)", "Lumax_SetTTL(77,32769)"}));
    fake->ClearCalls();

    lease.Release();
    // The end sends a dark frame, sets DMX and TTL to zero and sends a second dark frame. The
    // buffer wait before the stop and the close passes 100, where a running frame passes 0.
    EXPECT_EQ(fake->Trace(), (Trace{"Lumax_SendFrame(77,1,1000,0)", "Lumax_SendDmx(77,513)", "Lumax_SetTTL(77,0)", "Lumax_SendFrame(77,1,1000,0)",
                                    "Lumax_WaitForBuffer(77,100)", "Lumax_StopFrame(77)", "Lumax_CloseDevice(77)"}));
    // The dark point sits at 0x7FFF on both axes, one step below the 0x8000 that coordinate 0 maps
    // to, and its other words are zero.
    const std::vector<uint8_t> blank = {0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(fake->CallsOf("Lumax_SendFrame")[0].data, blank);
}

TEST_F(LumaxFamily, PointBytes)
{
    // A point is nine little-endian 16-bit words. Coordinates are shifted by 32768, so -32768
    // gives 0, -1 gives 0x7FFF and 0 gives 0x8000. A colour byte becomes the high byte of its
    // word, the lowest byte first: 0x800102 gives 0x0200, 0x0100, 0x8000, and 0xFF reaches 0xFF00,
    // not 0xFFFF.
    struct Case {
        LaserPoint point;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {{-32768, -32768, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{32767, 32767, 0, 0xFFFFFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, -1, 0, 0x800102}, {0x00, 0x80, 0xFF, 0x7F, 0, 0x02, 0, 0x01, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    CLumaxDriverManager manager("lumax");
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    std::vector<LaserPoint> points;
    std::vector<uint8_t> expected;
    for (const Case& c : cases) {
        points.push_back(c.point);
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    }
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(points)));
    EXPECT_EQ(fake->CallsOf("Lumax_SendFrame").back().data, expected);
}

TEST_F(LumaxFamily, RatesFullBufferAndHeldBlank)
{
    CLumaxDriverManager manager("lumax");
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    IFrameDevice& device = *lease.FrameDevice();
    // Rates are clamped to 250 at the bottom and 70000 at the top; args[2] is the rate passed to
    // the library.
    for (auto [rate, sent] : std::vector<std::pair<int32_t, int64_t>>{{100, 250}, {250, 250}, {70000, 70000}, {100000, 70000}}) {
        fake->ClearCalls();
        EXPECT_TRUE(device.DoWriteFrame(Frame({{0, 0, 0, 0xFF}}, rate)));
        EXPECT_EQ(fake->CallsOf("Lumax_SendFrame").at(0).args[2], sent) << rate;
    }
    fake->ClearCalls();
    // The 5000 has no effect: the dark point goes out at its own rate of 1000 and without a wait
    // for the buffer.
    EXPECT_TRUE(device.DoWriteFrame(Frame({}, 5000)));
    EXPECT_EQ(fake->Trace(), (Trace{"Lumax_SendFrame(77,1,1000,0)"})) << "an empty frame is the dark point";

    fake->ClearCalls();
    fake->SetAnswer("Lumax_WaitForBuffer.free", 0);
    EXPECT_FALSE(device.WriteFrame(Frame({{0, 0, 0, 0xFF}}))) << "no room: the frame is dropped";
    EXPECT_EQ(fake->Trace(), (Trace{"Lumax_WaitForBuffer(77,0)"}));
    fake->SetAnswer("Lumax_WaitForBuffer.free", 1);
    fake->SetAnswer("Lumax_SendFrame", 1);
    EXPECT_FALSE(device.WriteFrame(Frame({{0, 0, 0, 0xFF}}))) << "a refused frame is no success";
    // Back to success, since the dark frames further down are expected to be accepted.
    fake->SetAnswer("Lumax_SendFrame", 0);

    fake->ClearCalls();
    // While held, WriteFrame reports success without touching the library, whereas Blank returns
    // false. DoBlank still succeeds, and Release still sends the dark point.
    lease.Driver()->SetHeldForTest(true);
    EXPECT_FALSE(device.Blank()) << "Minilumax answers false while held";
    EXPECT_TRUE(device.WriteFrame(Frame({{0, 0, 0, 0xFF}})));
    EXPECT_TRUE(fake->Calls().empty());
    EXPECT_TRUE(device.DoBlank());
    lease.Release();
    EXPECT_EQ(fake->CallsOf("Lumax_SendFrame").back().args, (std::vector<int64_t>{77, 1, 1000, 0})) << "dark at the end while held too";
}

TEST_F(LumaxFamily, TtlAndDmx)
{
    CLumaxDriverManager manager("lumax");
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    fake->ClearCalls();
    lease.TtlDevice()->SetTtl(3, 2, 3);
    // The bits are shifted up to the first line: 3 << 3 = 24. The repeated state makes no second
    // call, while the DMX write below is sent although the channels are zero already.
    lease.TtlDevice()->SetTtl(3, 2, 3);
    EXPECT_EQ(fake->Trace(), (Trace{"Lumax_SetTTL(77,24)"}));
    std::vector<uint8_t> universe(512, 0);
    lease.DmxDevice()->WriteDmx(1, universe.data(), 512);
    const uint8_t tail[] = {1, 2, 3, 4};
    // Channels count from 1, so 511 and 512 take the values 1 and 2, and the remaining 3 and 4
    // fall off the end.
    lease.DmxDevice()->WriteDmx(511, tail, 4);
    const auto sent = fake->CallsOf("Lumax_SendDmx");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>(513, 0));
    std::vector<uint8_t> expected(513, 0);
    expected[511] = 1, expected[512] = 2;
    EXPECT_EQ(sent[1].data, expected) << "channel k in byte k, nothing past 512";
}

TEST_F(LumaxFamily, MissingLibraryOrName)
{
    CLumaxDriverManager absent("NoSuchLumax");
    EXPECT_TRUE(absent.ListDevices().empty());

    LoadedFake missing = LoadFake(DynamicLibrary::Load("lumax_missing"));
    ASSERT_NE(missing.state, nullptr);
    missing->Reset();
    missing->SetAnswer("Lumax_GetPhysicalDevices", 1);
    missing->SetAnswer("Lumax_OpenDevice", 5);
    missing->SetAnswer("Lumax_WaitForBuffer.free", 1);
    CLumaxDriverManager manager("lumax_missing");
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease) << "the names before the missing one find the controllers";
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 0xFF}})));
    lease.TtlDevice()->SetTtl(0, 1, 1);
    const uint8_t one = 1;
    lease.DmxDevice()->WriteDmx(1, &one, 1);
    lease.Release();
    // The DMX, TTL and stop calls are absent, and the frames still go out. The two dark frames of
    // the normal end stand next to each other here because the calls between them are gone.
    EXPECT_EQ(missing->Trace(), (Trace{"Lumax_GetPhysicalDevices()", "Lumax_OpenDevice(1,0)", "Lumax_WaitForBuffer(5,0)",
                                       "Lumax_SendFrame(5,1,30000,0)", "Lumax_SendFrame(5,1,1000,0)", "Lumax_SendFrame(5,1,1000,0)", "Lumax_WaitForBuffer(5,100)",
                                       "Lumax_CloseDevice(5)"}));
}

}  // namespace
