// The "iShow" family against scripted cards on the fake USB bus: card models from the strings,
// both point forms, rate bytes, the model-2 cut, and what a card without output does.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/ProjectorConfiguration.h"
#include "output/ishow/IShowDriver.h"
#include "output/ishow/IShowDriverManager.h"
#include "tests/fakes/FakeUsb.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPipe1 = 0x02;  // the second endpoint of the scripted cards' interface 0

LaserPoint Point(int16_t x, int16_t y, uint32_t colour) { return LaserPoint{x, y, 0, colour}; }

// This family takes its speed from the projector's MaxPPS. The pointRate of 1 is there so that a
// driver using it by mistake would send another rate byte.
OutputFrame Frame(std::vector<LaserPoint> points, int32_t maxPps)
{
    OutputFrame f;
    f.points = std::move(points);
    f.pointRate = 1;  // not used by this family
    auto projector = std::make_shared<CProjectorConfiguration>();
    projector->MaxPPS = maxPps;
    f.projector = projector;
    return f;
}

class IShowTest : public ::testing::Test {
protected:
    // Builds a card the manager accepts by default. Tests change the strings, errors or endpoints
    // of the returned device before they open it.
    std::shared_ptr<FakeUsbDevice> AddCard(const std::u16string& product, const std::u16string& maker = u"LaserShw Ltd")
    {
        auto d = m_bus->AddDevice(0x04B4, 0x1004);
        d->strings[1] = maker;
        d->strings[2] = product;
        // Pipes are counted from 0 in this list, so pipe 1 is the second entry. Addresses with the
        // top bit set, such as 0x81 and 0x86, are IN endpoints.
        d->activeEndpoints[0] = {0x81, kPipe1, 0x86};
        return d;
    }
    // Uses the bus that m_bus holds at the time of the call, so a test that replaces the bus must
    // call this again.
    CIShowDriverManager& Manager()
    {
        m_manager = std::make_unique<CIShowDriverManager>(FakeUsbFactory(m_bus)());
        return *m_manager;
    }

    std::shared_ptr<FakeUsb> m_bus = std::make_shared<FakeUsb>();
    std::unique_ptr<CIShowDriverManager> m_manager;
};

// The maker may have more text after LaserShw, but the product string must match to its end:
// USB22-Card2 is no card.
TEST(IShowProtocol, ModelsColourCodesPointsAndRateBytes)
{
    EXPECT_EQ(IShowModelOf("LaserShw", "USB20-Card"), IShowModel::Usb20);
    EXPECT_EQ(IShowModelOf("LaserShowCo", "USB22-Card"), std::nullopt);
    EXPECT_EQ(IShowModelOf("LaserShw Inc", "USB22-Card"), IShowModel::Usb22);
    EXPECT_EQ(IShowModelOf("LaserShw", "USB22-Card2"), std::nullopt);

    const uint8_t codes[8] = {0, 3, 5, 7, 9, 11, 13, 15};  // by red, green, blue lit (bits 2, 1, 0)
    // Any value but 0 lights a channel, hence the mix of 1, 200 and 255. Red and blue give m = 5
    // and code 11; dark gives 0.
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(IShowColourCode(m & 4 ? 1 : 0, m & 2 ? 200 : 0, m & 1 ? 255 : 0), codes[m]) << m;

    // Coordinates keep their upper 8 bits after the shift to unsigned, so 0 becomes 128 and 32767
    // becomes 255. Colour is taken lowest byte first.
    EXPECT_EQ(ToIShowPoint(Point(0, 0, 0)), (IShowPoint{128, 128, 0, 0, 0, 2}));
    EXPECT_EQ(ToIShowPoint(Point(-32768, 32767, 0x00030201)), (IShowPoint{0, 255, 1, 2, 3, 2}));

    struct Case {
        IShowModel model;
        int32_t rate;
        uint8_t byte;
    };
    // The rate byte falls as the rate rises and ends at 0 for rates that are too high. The models
    // use different scales: 15000 gives 150 on one and 187 on the other.
    const Case cases[] = {
        {IShowModel::Usb20, 15000, 150}, {IShowModel::Usb20, 3000, 200}, {IShowModel::Usb20, 50000, 0},
        {IShowModel::Usb22, 15000, 187}, {IShowModel::Usb22, 1000, 230}, {IShowModel::Usb22, 60001, 0},
    };
    for (const Case& c : cases) {
        const auto command = IShowRateCommand(c.model, c.rate);
        EXPECT_EQ(command[0], 0);
        EXPECT_EQ(command[1], c.byte) << c.rate;
    }
}

TEST_F(IShowTest, EnumerationFindsCardsByTheirStrings)
{
    AddCard(u"USB22-Card");
    AddCard(u"USB20-Card", u"Someone else");
    m_bus->AddDevice(0x1234, 0x5678);  // no strings at all
    // The strings of a card that cannot be opened cannot be read, so it is left out like the one
    // with another maker.
    AddCard(u"USB20-Card")->openError = UsbError::Access;
    AddCard(u"USB20-Card");
    auto& manager = Manager();
    manager.Enumerate();
    ASSERT_EQ(manager.Cards().size(), 2u);
    EXPECT_EQ(manager.Cards()[0].model, IShowModel::Usb22);
    EXPECT_EQ(manager.Cards()[1].model, IShowModel::Usb20);
    EXPECT_EQ(manager.devices.size(), 2u);
    manager.CloseAll();

    // With the two usable cards from before there are now 14, more than the table takes.
    for (int i = 0; i < 12; ++i) AddCard(u"USB20-Card");
    EXPECT_EQ(manager.ListDevices().size(), 10u) << "the card table holds 10";
}

TEST_F(IShowTest, Model1FramesGoToPipe1WithTheRateCommandOnlyOnChange)
{
    auto card = AddCard(u"USB20-Card");
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    const auto frame = Frame({Point(0, 0, 0x00FFFFFF), Point(-32768, 32767, 0x000000FF), Point(32767, -32768, 0)}, 15000);
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    // Same points at a new speed, so a second rate command must come ahead of them.
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(frame.points, 3000)));
    // Eight bytes per point: x and y each followed by a zero, then the three colour bytes and a
    // mark, which is 1 on the first point of the frame and 2 on the others.
    const Bytes points{128, 0, 128, 0, 255, 255, 255, 1, 0, 0, 255, 0, 255, 0, 0, 2, 255, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(card->Sent(kPipe1), (std::vector<Bytes>{{0, 150}, points, points, {0, 200}, points}));
}

TEST_F(IShowTest, Model2FramesAreCutAt10000Points)
{
    auto card = AddCard(u"USB22-Card");
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame({Point(0, 0, 0x00FF00FF), Point(-32768, 32767, 0x0000FF00)}, 15000)));
    // Model 2 takes four bytes per point: the colour code, a zero, x and y. Red with blue is code
    // 11 and green is code 5.
    EXPECT_EQ(card->Sent(kPipe1), (std::vector<Bytes>{{0, 187}, {11, 0, 128, 128, 5, 0, 0, 255}}));

    card->ClearEvents();
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(std::vector<LaserPoint>(12000, Point(0, 0, 0x000000FF)), 15000)));
    const auto sent = card->Sent(kPipe1);
    // The rate has not changed, so the points are the one transfer. Of 12000 points 10000 go out,
    // at four bytes each.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 40000u);
}

// Blanking reports success although nothing is sent, so a caller must not take the result as proof
// that the card went dark.
TEST_F(IShowTest, NoDarkOutputAndNothingForAnEmptyFrame)
{
    auto card = AddCard(u"USB20-Card");
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    card->ClearEvents();
    EXPECT_TRUE(lease.FrameDevice()->Blank());
    EXPECT_TRUE(lease.FrameDevice()->DoBlank());
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(OutputFrame{}));
    EXPECT_TRUE(card->Events().empty());
    lease.Release();
    EXPECT_EQ(card->OpenHandles(), 0) << "stop closes the card";
}

TEST_F(IShowTest, FramesFailWithoutAUsableCard)
{
    struct Case {
        const char* what;
        int claimError;
        std::vector<uint8_t> endpoints;
    };
    // The last case has a usable OUT endpoint in first place and an IN endpoint in second. The
    // driver must go by position and not fall back to the first.
    const Case cases[] = {
        {"interface taken", UsbError::Busy, {0x81, kPipe1}},
        {"one endpoint only", 0, {kPipe1}},
        {"pipe 1 is an IN endpoint", 0, {0x02, 0x86}},
    };
    const auto frame = Frame({Point(0, 0, 0x00FFFFFF)}, 15000);
    for (const Case& c : cases) {
        m_bus = std::make_shared<FakeUsb>();
        auto card = AddCard(u"USB20-Card");
        card->claimError = c.claimError;
        card->activeEndpoints[0] = c.endpoints;
        DriverLease lease = Manager().OpenDriver(1, L"");
        // The lease is granted even though the card cannot be used; the failure shows in HasCard
        // and in each frame.
        ASSERT_TRUE(lease) << c.what;
        EXPECT_FALSE(dynamic_cast<CIShowDriver*>(lease.Driver())->HasCard()) << c.what;
        EXPECT_FALSE(lease.FrameDevice()->WriteFrame(frame)) << c.what;
        EXPECT_TRUE(card->Sent(kPipe1).empty()) << c.what;
    }

    m_bus = std::make_shared<FakeUsb>();
    auto card = AddCard(u"USB20-Card");
    DriverLease lease = Manager().OpenDriver(1, L"");
    // Proves that a sound card works with this frame, so the failure after the unplugging comes
    // from the lost card.
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    card->Unplug();
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(frame));
}

TEST_F(IShowTest, AFailedRateCommandIsSentAgain)
{
    auto card = AddCard(u"USB20-Card");
    DriverLease lease = Manager().OpenDriver(1, L"");
    // The queued error hits the next transfer on the pipe. That is the rate command, since it goes
    // before the points.
    card->QueueOutResult(kPipe1, UsbError::Timeout);
    const auto frame = Frame({Point(0, 0, 0x00FFFFFF)}, 15000);
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(frame));
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    // Sent leaves out failed transfers, so this first entry is the second try. Had the driver
    // remembered the rate after the failure, the points would come first.
    EXPECT_EQ(card->Sent(kPipe1).at(0), (Bytes{0, 150}));
}

}  // namespace
