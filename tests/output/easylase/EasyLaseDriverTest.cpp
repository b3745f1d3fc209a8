// The EasyLase family against the fake qvlaser kit: the kit session shared by all cards, call
// sequences, point bytes, limits, the busy card, TTL and DMX, the dark end, and a missing kit
// or name.
#include <gtest/gtest.h>

#include "output/easylase/EasyLaseDriver.h"
#include "output/easylase/EasyLaseDriverManager.h"
#include "tests/fakes/StepClock.h"
#include "tests/fakes/VendorFake.h"

namespace {

using Trace = std::vector<std::string>;
using namespace std::chrono_literals;

OutputFrame Frame(std::vector<LaserPoint> points, int32_t rate = 30000) { return OutputFrame{std::move(points), rate, nullptr}; }

class EasyLaseFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager loads the same library by name, so answers set through this handle reach it.
        // They have to be in place before a manager is built, because its constructor already asks
        // for the card count and each card's status.
        ASSERT_NE(fake.state, nullptr) << "the fake kit is not on the loader path";
        fake->Reset();
        fake->SetAnswer("EasyLaseGetCardNum", 2);
        fake->SetAnswer("EasyLaseGetStatus", 1);
        fake->SetAnswer("EasyLaseWriteFrame", 1);
    }

    LoadedFake fake = LoadFake(DynamicLibrary::Load("qvlaser"));
    StepClock clock{100ms};
};

TEST_F(EasyLaseFamily, OneKitSessionForAllCardsAndADarkEnd)
{
    auto manager = std::make_unique<CEasyLaseDriverManager>("qvlaser", clock);
    // Building the manager counts the cards once, then stops each one and asks for its status.
    EXPECT_EQ(fake->Trace(), (Trace{"EasyLaseGetCardNum()", "EasyLaseStop(0)", "EasyLaseGetStatus(0)", "EasyLaseStop(1)",
                                    "EasyLaseGetStatus(1)"}));
    EXPECT_EQ(manager->ListDevices().size(), 2u);
    fake->ClearCalls();

    // Device numbers start at 1 while the kit counts cards from 0, so device 2 appears as card 1
    // in the trace.
    DriverLease first = manager->OpenDriver(1, L"");
    DriverLease second = manager->OpenDriver(2, L"");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fake->Trace(), (Trace{"EasyLaseWriteTTL(0,0)", "EasyLaseWriteTTL(1,0)"})) << "opening a card stops no other";
    fake->ClearCalls();

    // Each point takes 8 bytes, so two points make the 16 in the trace. The TTL call sets four
    // lines from bit 0, which gives 15.
    EXPECT_TRUE(second.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 0xFF}, {1, 1, 0, 0}}, 20000)));
    second.TtlDevice()->SetTtl(0, 4, 0xF);
    EXPECT_EQ(fake->Trace(), (Trace{"EasyLaseGetStatus(1)", "EasyLaseWriteFrame(1,16,20000)", "EasyLaseWriteTTL(1,15)"}));
    fake->ClearCalls();

    second.Release();
    // Releasing a card writes a single dark point, clears the TTL lines, writes the dark point
    // again and asks for the status once more before stopping. Only card 1 is addressed, so the
    // other card is left alone.
    EXPECT_EQ(fake->Trace(), (Trace{"EasyLaseGetStatus(1)", "EasyLaseWriteFrame(1,8,30000)", "EasyLaseWriteTTL(1,0)", "EasyLaseGetStatus(1)", "EasyLaseWriteFrame(1,8,30000)",
                                    "EasyLaseGetStatus(1)", "EasyLaseStop(1)"}));
    // The dark point lies in the centre: (0 + 32768) / 16 = 2048 = 0x0800, low byte first, with
    // colours and intensity at zero.
    EXPECT_EQ(fake->CallsOf("EasyLaseWriteFrame").back().data, (std::vector<uint8_t>{0x00, 0x08, 0x00, 0x08, 0, 0, 0, 0}));
    fake->ClearCalls();
    EXPECT_TRUE(first.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 0xFF}}))) << "the other card still plays";
    first.Release();
    EXPECT_TRUE(fake->CallsOf("EasyLaseClose").empty()) << "the kit stays open while the family exists";
    manager.reset();
    EXPECT_EQ(fake->Trace().back(), "EasyLaseClose()");
}

TEST_F(EasyLaseFamily, PointBytes)
{
    struct Case {
        LaserPoint point;
        std::vector<uint8_t> bytes;
    };
    // Each coordinate is shifted to an unsigned value and cut to 12 bits, low byte first: -17
    // gives 32751 / 16 = 2046 = 0x07FE, and 17 gives 2049 = 0x0801, both rounded down. The colour
    // follows from its lowest byte upwards, and the last byte is 255 as soon as any colour is lit,
    // else 0.
    const Case cases[] = {
        {{-32768, -32768, 0, 0}, {0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
        {{32767, 32767, 0, 0xFFFFFF}, {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 255}},
        {{0, -16, 0, 0x000001}, {0x00, 0x08, 0xFF, 0x07, 0x01, 0, 0, 255}},
        {{-17, 17, 0, 0x010000}, {0xFE, 0x07, 0x01, 0x08, 0, 0, 0x01, 255}},
        {{100, 100, 0, 0x00FF00}, {0x06, 0x08, 0x06, 0x08, 0, 0xFF, 0, 255}},
    };
    CEasyLaseDriverManager manager("qvlaser", clock);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    std::vector<LaserPoint> points;
    std::vector<uint8_t> expected;
    // The points go out as one frame, so their order and the 8-byte spacing are checked as well.
    for (const Case& c : cases) {
        points.push_back(c.point);
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    }
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(points)));
    EXPECT_EQ(fake->CallsOf("EasyLaseWriteFrame").back().data, expected);
}

TEST_F(EasyLaseFamily, LimitsAndTheBusyCard)
{
    CEasyLaseDriverManager manager("qvlaser", clock);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    IFrameDevice& device = *lease.FrameDevice();
    struct Case {
        size_t points;
        int32_t rate;
        bool result;
        std::vector<int64_t> write;  // EasyLaseWriteFrame's card, bytes and rate, or empty for none
    };
    // Rates are pulled into 1000 to 65535. A frame of 16000 points still fits as 128000 bytes, but
    // one point more is refused whole rather than shortened. An empty frame becomes one dark point
    // at 30000, whatever rate was asked for.
    const Case cases[] = {
        {1, 500, true, {0, 8, 1000}},
        {1, 70000, true, {0, 8, 65535}},
        {16000, 30000, true, {0, 128000, 30000}},
        {16001, 30000, false, {}},
        {0, 12345, true, {0, 8, 30000}},  // the dark point
    };
    for (const Case& c : cases) {
        fake->ClearCalls();
        EXPECT_EQ(device.DoWriteFrame(Frame(std::vector<LaserPoint>(c.points, LaserPoint{1, 1, 0, 0xFF}), c.rate)), c.result) << c.points;
        const auto writes = fake->CallsOf("EasyLaseWriteFrame");
        if (c.write.empty()) {
            EXPECT_TRUE(writes.empty()) << c.points;
        } else {
            ASSERT_EQ(writes.size(), 1u) << c.points;
            EXPECT_EQ(writes[0].args, c.write) << c.points;
        }
    }

    fake->ClearCalls();
    // Status 2 means busy and 1 ready, so the third question lets the frame through.
    fake->QueueAnswers("EasyLaseGetStatus", {2, 2, 1});
    EXPECT_TRUE(device.WriteFrame(Frame({{0, 0, 0, 0xFF}}))) << "asked again until ready";
    EXPECT_EQ(fake->CallsOf("EasyLaseGetStatus").size(), 3u);
    fake->SetAnswer("EasyLaseGetStatus", 2);
    fake->ClearCalls();
    EXPECT_FALSE(device.WriteFrame(Frame({{0, 0, 0, 0xFF}}))) << "busy for more than 1 s";
    EXPECT_TRUE(fake->CallsOf("EasyLaseWriteFrame").empty());
    // Status 0 is a failure rather than a delay: the trace must hold one question and no retry.
    fake->SetAnswer("EasyLaseGetStatus", 0);
    fake->ClearCalls();
    EXPECT_FALSE(device.Blank()) << "a failed card answers at once";
    EXPECT_EQ(fake->Trace(), (Trace{"EasyLaseGetStatus(0)"}));
    fake->SetAnswer("EasyLaseGetStatus", 1);
    fake->SetAnswer("EasyLaseWriteFrame", 0);
    EXPECT_FALSE(device.WriteFrame(Frame({{0, 0, 0, 0xFF}}))) << "a refused write is no success";
}

TEST_F(EasyLaseFamily, TtlAndDmxAreCutToWhatFits)
{
    CEasyLaseDriverManager manager("qvlaser", clock);
    DriverLease lease = manager.OpenDriver(2, L"");
    ASSERT_TRUE(lease);
    fake->ClearCalls();
    // Value 3 on two lines from bit 3 is 3 << 3 = 24. The repeated call changes nothing, so the
    // trace holds a single TTL write.
    lease.TtlDevice()->SetTtl(3, 2, 3);
    lease.TtlDevice()->SetTtl(3, 2, 3);
    std::vector<uint8_t> data(512);
    // Neighbouring bytes differ, so data sent from a wrong offset would be noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    lease.DmxDevice()->WriteDmx(1, data.data(), 512);
    // Channels end at 512, so from channel 500 only 13 of the 20 bytes fit; the kit counts from 0
    // and gets 499. Starting at 0 drops the first byte and sends the other two, and starting at
    // 513 sends nothing.
    lease.DmxDevice()->WriteDmx(500, data.data(), 20);
    lease.DmxDevice()->WriteDmx(0, data.data(), 3);
    lease.DmxDevice()->WriteDmx(513, data.data(), 3);
    EXPECT_EQ(fake->Trace(), (Trace{"EasyLaseWriteTTL(1,24)", "EasyLaseDMXOut(1,0,512)", "EasyLaseDMXOut(1,499,13)",
                                    "EasyLaseDMXOut(1,0,2)"}));
    const auto dmx = fake->CallsOf("EasyLaseDMXOut");
    EXPECT_EQ(dmx[0].data, data);
    EXPECT_EQ(dmx[1].data, std::vector<uint8_t>(data.begin(), data.begin() + 13));
    EXPECT_EQ(dmx[2].data, std::vector<uint8_t>(data.begin() + 1, data.begin() + 3)) << "channel 0 does not exist";
}

TEST_F(EasyLaseFamily, NoCardsWithoutKitOrNameOrCards)
{
    fake->SetAnswer("EasyLaseGetCardNum", -3);
    {
        CEasyLaseDriverManager manager("qvlaser", clock);
        EXPECT_TRUE(manager.ListDevices().empty()) << "a negative count is none";
    }
    // The session is closed even though no card was found, and no card is touched in between.
    EXPECT_EQ(fake->Trace(), (Trace{"EasyLaseGetCardNum()", "EasyLaseClose()"}));

    CEasyLaseDriverManager absent("NoSuchQvlaser", clock);
    EXPECT_TRUE(absent.ListDevices().empty());
    LoadedFake missing = LoadFake(DynamicLibrary::Load("qvlaser_missing"));
    ASSERT_NE(missing.state, nullptr);
    // The kit would report a card if it were asked, so the empty list shows that it was not used.
    missing->SetAnswer("EasyLaseGetCardNum", 1);
    {
        CEasyLaseDriverManager manager("qvlaser_missing", clock);
        EXPECT_TRUE(manager.ListDevices().empty());
    }
    EXPECT_TRUE(missing->Calls().empty()) << "a kit without all its names is never called";
}

TEST_F(EasyLaseFamily, ACardThatIsNotReadyIsListedButNeverWritten)
{
    fake->QueueAnswers("EasyLaseGetStatus", {1, 0});
    CEasyLaseDriverManager manager("qvlaser", clock);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    // Drops the calls made while building the manager and opening the card, so the final check
    // covers only the write, TTL, DMX and release.
    fake->ClearCalls();
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame({{0, 0, 0, 0xFF}})));
    lease.TtlDevice()->SetTtl(0, 1, 1);
    const uint8_t one = 1;
    lease.DmxDevice()->WriteDmx(1, &one, 1);
    lease.Release();
    EXPECT_TRUE(fake->Calls().empty());
}

}  // namespace
