// The Marl family against a fake of libMarlNetServer.so on the loader path: the library calls in
// their order, the point bytes, rate and size limits, TTL and DMX, the dark end, the device
// session shared with "MarlEthernet", and missing libraries and names.
#include <gtest/gtest.h>

#include "output/marl/MarlDriver.h"
#include "output/marl/MarlDriverManager.h"
#include "tests/fakes/VendorFake.h"

namespace {

using Trace = std::vector<std::string>;

// The fake's own name: the real libMarlNetServer.so sits beside the test programs and would be
// found first.
constexpr const char* kFake = "MarlFake";

OutputFrame Frame(std::vector<LaserPoint> points, int32_t rate = 30000) { return OutputFrame{std::move(points), rate, nullptr}; }

// Each point lies 16 units further out than the one before, one step of the 12-bit device
// coordinate, upwards in x and downwards in y. From point 2048 on the x cast wraps (2048 * 16 is
// 32768), so large frames made here suit checks of count and size, not of position.
std::vector<LaserPoint> Points(size_t count)
{
    std::vector<LaserPoint> points(count);
    for (size_t i = 0; i < count; ++i) points[i] = {static_cast<int16_t>(i * 16), static_cast<int16_t>(-int(i) * 16), 0, 0x0000FF};
    return points;
}

class MarlFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to use a
        // null state.
        ASSERT_NE(fake.state, nullptr) << "the fake library is not on the loader path";
        fake->Reset();
        fake->SetAnswer("MaOpenDevices", 2);
        // 1 means the controller takes a frame. WriteFrame asks this first, so with 0 as the
        // standing answer no frame would be sent.
        fake->SetAnswer("Ma_SetIntCh", 1);
    }

    // Loaded under the same name that the managers get, so the calls a driver makes are recorded
    // in this state.
    LoadedFake fake = LoadFake(DynamicLibrary::Load(kFake));
};

TEST_F(MarlFamily, OpensDrivesAndEndsDarkInTheLibrarysOrder)
{
    CMarlDriverManager manager(L"Marl", kFake);
    EXPECT_EQ(manager.ListDevices().size(), 2u);
    EXPECT_EQ(fake->Trace(), (Trace{"MaOpenDevices()", "MaCloseDevices()"})) << "listing closes what it opened";
    fake->ClearCalls();

    // Device numbers count from 1 here and from 0 in the library: entry 2 becomes channel 1 in the
    // calls below.
    DriverLease lease = manager.OpenDriver(2, L"");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease.Driver()->GetFamilyName(), L"Marl");
    EXPECT_TRUE(lease.FrameDevice()->RepeatsFrame());
    EXPECT_EQ(fake->Trace(), (Trace{"MaOpenDevices()", "Ma_InitChanal(1,16)", "MaStopShow(1)", "MaSetTTL(1,0)",
                                    "Ma_EnableDMX(1,1,0,0)", "MaSetShowCadr(1,1,1111,28)"}));
    // Both coordinates are 0x0800, low byte first: 2048, the centre of 0..4095. The colour bytes
    // and the last byte are 0, so the beam is off.
    EXPECT_EQ(fake->CallsOf("MaSetShowCadr").back().data, (std::vector<uint8_t>{0x00, 0x08, 0x00, 0x08, 0, 0, 0, 0}));
    fake->ClearCalls();

    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(Frame(Points(10))));
    // Bits 0 to 15 are written at once; 0x0101 arrives as 257.
    lease.TtlDevice()->SetTtl(0, 16, 0x0101);
    EXPECT_EQ(fake->Trace(), (Trace{"Ma_SetIntCh(1)", "MaSetShowCadr(1,10,1111,30)", "MaSetTTL(1,257)"}));
    fake->ClearCalls();

    // Held by the settings dialog or not, the release leaves the controller dark and its outputs off.
    lease.Driver()->SetHeldForTest(true);
    lease.Release();
    // The order matters: the beam goes dark first, then the outputs go off, and the show is
    // stopped and the library closed after the last dark point. MaSetTTL appears because the
    // outputs were left at 257.
    EXPECT_EQ(fake->Trace(), (Trace{"MaSetShowCadr(1,1,1111,28)", "MaSetTTL(1,0)", "MaSetShowCadr(1,1,1111,28)", "MaSetShowCadr(1,1,1111,28)",
                                    "MaStopShow(1)", "MaCloseDevices()"}));
    EXPECT_FALSE(manager.enumerated);
}

TEST_F(MarlFamily, PointBytesAtTheFieldCornersAndColourExtremes)
{
    struct Case {
        LaserPoint point;
        std::vector<uint8_t> bytes;
    };
    // A coordinate is sent as (value + 32768) / 16, rounded down, low byte first: -1 gives 32767 /
    // 16 = 2047 (0x07FF), while 15 still gives 2048 and 16 gives 2049. Red is the lowest byte of
    // the colour and goes first. The last byte is 0xFF as soon as one colour is not zero, even for
    // a blue of 1, and 0 for black.
    const Case cases[] = {
        {{-32768, -32768, 0, 0x000000}, {0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0x00}},
        {{32767, 32767, 0, 0xFFFFFF}, {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{-32768, 32767, 0, 0x0000FF}, {0x00, 0x00, 0xFF, 0x0F, 0xFF, 0, 0, 0xFF}},
        {{0, -1, 0, 0x00FF00}, {0x00, 0x08, 0xFF, 0x07, 0, 0xFF, 0, 0xFF}},
        {{15, 16, 0, 0x010000}, {0x00, 0x08, 0x01, 0x08, 0, 0, 0x01, 0xFF}},
        {{0, 0, 0, 0xFF000000}, {0x00, 0x08, 0x00, 0x08, 0, 0, 0, 0x00}},  // the top byte is no colour
    };
    CMarlDriverManager manager(L"Marl", kFake);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    std::vector<LaserPoint> points;
    std::vector<uint8_t> expected;
    for (const Case& c : cases) {
        // The cases travel as one frame, so the comparison also covers the order of the points and
        // their eight-byte spacing.
        points.push_back(c.point);
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    }
    // Drops the dark point sent on opening; otherwise it would be call 0 below.
    fake->ClearCalls();
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(points)));
    EXPECT_EQ(fake->CallsOf("MaSetShowCadr").at(0).data, expected);
}

TEST_F(MarlFamily, RateSizeAndReadinessLimits)
{
    CMarlDriverManager manager(L"Marl", kFake);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    IFrameDevice& device = *lease.FrameDevice();
    struct Case {
        size_t points;
        int32_t rate;
        bool result;
        std::string sent;  // the MaSetShowCadr call, or empty for none
    };
    // Rates outside the range are clamped, not refused: 0 and 500 give the same third argument, as
    // do 65535 and 100000. Sizes have two limits: more than 3000 points are cut to 3000, but more
    // than 16000 are refused outright, with 16000 the last count accepted.
    const Case cases[] = {
        {10, 30000, true, "MaSetShowCadr(0,10,1111,30)"},
        {10, 65535, true, "MaSetShowCadr(0,10,509,30)"},
        {10, 100000, true, "MaSetShowCadr(0,10,509,30)"},
        {10, 500, true, "MaSetShowCadr(0,10,33333,30)"},
        {10, 0, true, "MaSetShowCadr(0,10,33333,30)"},
        {5000, 30000, true, "MaSetShowCadr(0,3000,1111,30)"},
        {16000, 30000, true, "MaSetShowCadr(0,3000,1111,30)"},
        {16001, 30000, false, ""},
        {0, 30000, true, "MaSetShowCadr(0,1,1111,28)"},  // an empty frame is the dark point
    };
    for (const Case& c : cases) {
        fake->ClearCalls();
        EXPECT_EQ(device.DoWriteFrame(Frame(Points(c.points), c.rate)), c.result) << c.points << " at " << c.rate;
        const auto sent = fake->CallsOf("MaSetShowCadr");
        Trace trace = fake->Trace();
        // A frame that is sent takes two calls, the readiness query and MaSetShowCadr. A refused
        // frame still takes one.
        EXPECT_EQ(trace.size(), c.sent.empty() ? 1u : 2u) << c.points << " at " << c.rate;
        if (!c.sent.empty()) {
            EXPECT_EQ(trace.back(), c.sent);
        }
        if (c.points == 5000) {
            EXPECT_EQ(sent.at(0).data.size(), 3000u * 8);
        }
    }

    fake->ClearCalls();
    fake->QueueAnswers("Ma_SetIntCh", {0});
    EXPECT_FALSE(device.WriteFrame(Frame(Points(10)))) << "a busy controller drops the frame";
    EXPECT_EQ(fake->Trace(), (Trace{"Ma_SetIntCh(0)"}));
    // One answer for each of the two calls below: the first 255 refuses the frame, the second the
    // dark point.
    fake->QueueAnswers("MaSetShowCadr", {255, 255});
    EXPECT_FALSE(device.WriteFrame(Frame(Points(10)))) << "a refused frame is no success";
    EXPECT_FALSE(device.Blank());
}

TEST_F(MarlFamily, TtlAndDmx)
{
    CMarlDriverManager manager(L"Marl", kFake);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    fake->ClearCalls();
    // Two bits of value 3 starting at bit 3: 3 << 3 is 24.
    lease.TtlDevice()->SetTtl(3, 2, 3);
    lease.TtlDevice()->SetTtl(3, 2, 3);
    EXPECT_EQ(fake->Trace(), (Trace{"MaSetTTL(0,24)"})) << "an unchanged state is not sent again";

    std::vector<uint8_t> universe(512);
    for (size_t i = 0; i < universe.size(); ++i) universe[i] = static_cast<uint8_t>(i + 1);
    lease.DmxDevice()->WriteDmx(1, universe.data(), 512);
    const uint8_t tail[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // Channels 509 to 513: the values for 512 and 513 are dropped, and 0xA1 to 0xA3 land in bytes
    // 509 to 511.
    lease.DmxDevice()->WriteDmx(509, tail, 5);
    const auto sent = fake->CallsOf("Ma_SetDMXBuf");
    ASSERT_EQ(sent.size(), 2u);
    // The whole 512-byte buffer goes out each time, even for the five-channel write. Channels not
    // written keep their earlier values, as the second comparison shows.
    EXPECT_EQ(sent[0].args, (std::vector<int64_t>{0, 512}));
    std::vector<uint8_t> expected(512);
    for (size_t k = 1; k < 512; ++k) expected[k] = static_cast<uint8_t>(k);  // channel k in byte k; 512 is not kept
    EXPECT_EQ(sent[0].data, expected);
    expected[509] = 0xA1, expected[510] = 0xA2, expected[511] = 0xA3;
    EXPECT_EQ(sent[1].data, expected);
}

TEST_F(MarlFamily, MarlAndMarlEthernetShareOneDeviceSession)
{
    CMarlDriverManager marl(L"Marl", kFake);
    CMarlDriverManager ethernet(L"MarlEthernet", kFake);
    DriverLease first = marl.OpenDriver(1, L"");
    ASSERT_TRUE(first);
    fake->ClearCalls();

    // Listing while the devices are open copies the current list: nothing is opened or closed.
    const auto listed = ethernet.ListDevices();
    ASSERT_EQ(listed.size(), 2u);
    // The list is shared, but an entry carries the name of the family that asked for it.
    EXPECT_EQ(listed[1].name, L"MarlEthernet");
    EXPECT_EQ(marl.ListDevices().size(), 2u);
    DriverLease second = ethernet.OpenDriver(2, L"");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.Driver()->GetFamilyName(), L"MarlEthernet");
    EXPECT_EQ(fake->CallsOf("MaOpenDevices").size(), 0u);

    first.Release();
    EXPECT_EQ(fake->CallsOf("MaCloseDevices").size(), 0u) << "the other family's devices keep running";
    EXPECT_TRUE(second.FrameDevice()->WriteFrame(Frame(Points(4))));
    // The last lease of either family closes the library, so the close is counted over both
    // managers and not for each one.
    second.Release();
    EXPECT_EQ(fake->Trace().back(), "MaCloseDevices()");
    EXPECT_EQ(fake->CallsOf("MaCloseDevices").size(), 1u);
}

TEST_F(MarlFamily, NoDevicesWithoutLibraryOrWithAFailedOpen)
{
    // 255 is a failure answer, as it is for MaSetShowCadr, and must not be read as a count of 255
    // devices.
    for (int64_t answer : {0, 255}) {
        fake->SetAnswer("MaOpenDevices", answer);
        CMarlDriverManager manager(L"Marl", kFake);
        EXPECT_TRUE(manager.ListDevices().empty()) << answer;
        EXPECT_FALSE(manager.OpenDriver(1, L"")) << answer;
        EXPECT_EQ(fake->CallsOf("MaCloseDevices").size(), 0u) << "nothing was opened";
    }
    CMarlDriverManager absent(L"Marl", "NoSuchMarlLibrary");
    EXPECT_TRUE(absent.ListDevices().empty());
    EXPECT_FALSE(absent.OpenDriver(1, L""));
}

TEST_F(MarlFamily, AMissingNameLeavesTheLaterCallsUnbound)
{
    // This library lacks one of the names. It has its own state, so it needs its own reset and
    // answers.
    LoadedFake missing = LoadFake(DynamicLibrary::Load("MarlFake_missing"));
    ASSERT_NE(missing.state, nullptr);
    missing->Reset();
    missing->SetAnswer("MaOpenDevices", 1);
    CMarlDriverManager manager(L"Marl", "MarlFake_missing");
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease) << "the devices are found through the names before the missing one";
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(Points(3))));
    EXPECT_FALSE(lease.FrameDevice()->Blank());
    // With their functions unbound, these calls must return without calling anything.
    lease.TtlDevice()->SetTtl(0, 16, 1);
    const uint8_t one = 1;
    lease.DmxDevice()->WriteDmx(1, &one, 1);
    lease.Release();
    // MaCloseDevices is still called, so it is among the names bound before the missing one and
    // the session ends properly even when the rest is unusable.
    EXPECT_EQ(missing->Trace(), (Trace{"MaOpenDevices()", "Ma_InitChanal(0,16)", "MaCloseDevices()"}));
}

}  // namespace
