// The "Helios" family against a scripted DAC on the fake USB bus: wire format, construction
// handshake, the status query before every frame, the drop rule, refusals, shutter and the
// dark stop.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "output/helios/HeliosDriver.h"
#include "output/helios/HeliosDriverManager.h"
#include "tests/fakes/FakeUsb.h"
#include "tests/fakes/InstantClock.h"

namespace heliostest {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Kind = FakeUsbEvent::Kind;

// Answers commands like a Helios: a frame waits in the DAC's second buffer and starts playing
// (the DAC turns ready) after busyQueries status requests.
struct HeliosEmulator {
    // AddDac sets this before it calls Attach, which installs the responder on the device.
    std::shared_ptr<FakeUsbDevice> usb;
    // How many status queries get the busy answer after each frame taken. With 3, three queries
    // answer 0 and the fourth answers 1; with 0 the first query already finds the DAC ready.
    int busyAfterFrame = 0;
    int busyLeft = 0;
    // The frame taken last that has not started yet. A second frame sent before a ready answer
    // replaces it.
    std::optional<Bytes> pending;
    std::optional<Bytes> playing;
    // Copy of the playing frame at the moment of the stop command. It stays empty if no stop came
    // or if no frame had started by then.
    std::optional<Bytes> playingAtStop;
    // Four different bytes, so a wrong byte order would show: the reply carries them as 04 03 02
    // 01.
    uint32_t firmware = 0x01020304;
    // When false the firmware query is taken but gets no reply, so the reads after it time out.
    bool answerFirmware = true;

    // The responder captures this, so the emulator must keep its address for as long as the device
    // may call it. The fixture therefore holds emulators through unique_ptr, where a growing
    // vector does not move them.
    void Attach()
    {
        usb->responder = [this](FakeUsbDevice& d, const FakeUsbEvent& e) {
            // A transfer that failed never reached the DAC, so it must change no state and earn no
            // reply.
            if (e.result != 0) return;
            if (e.endpoint == kHeliosFrameOut) {
                pending = e.data;
                busyLeft = busyAfterFrame;
                return;
            }
            // Control commands are two bytes, the command and its argument. Other lengths and
            // endpoints are ignored.
            if (e.endpoint != kHeliosControlOut || e.data.size() != 2) return;
            switch (e.data[0]) {
            case kHeliosStatus:
                if (pending && busyLeft > 0) {
                    --busyLeft;
                    d.QueueReply(kHeliosReplyIn, {0, Bytes{0x83, 0}});
                } else {
                    // A frame starts playing only here, on a status query. A frame that no ready
                    // answer follows is never counted as playing, which lets the stop test see
                    // whether the driver waited for it. The exchange empties pending, so later
                    // queries leave the playing frame alone.
                    if (pending) playing = std::exchange(pending, std::nullopt);
                    d.QueueReply(kHeliosReplyIn, {0, Bytes{0x83, 1}});
                }
                break;
            case kHeliosFirmware:
                if (answerFirmware)
                    d.QueueReply(kHeliosReplyIn, {0, Bytes{0x84, uint8_t(firmware), uint8_t(firmware >> 8), uint8_t(firmware >> 16), uint8_t(firmware >> 24)}});
                break;
            case kHeliosStop:
                playingAtStop = playing;
                break;
            }
        };
    }
};

Bytes Command(uint8_t a, uint8_t b) { return {a, b}; }

LaserPoint Point(int16_t x, int16_t y, uint32_t colour) { return LaserPoint{x, y, 0, colour}; }

// Builds n lit points that differ in position. Even for 4097 points x runs from -30000 to -1328
// and y from 0 to 12288, so neither coordinate overflows int16_t.
OutputFrame Frame(size_t n, int32_t rate, uint32_t colour = 0x00FFFFFF)
{
    OutputFrame f;
    f.pointRate = rate;
    for (size_t i = 0; i < n; ++i) f.points.push_back(Point(int16_t(i * 7 - 30000), int16_t(i * 3), colour));
    return f;
}

// The blank frame: one dark centre point at 30000 points per second.
const Bytes kBlankFrame{0x80, 0x08, 0x00, 0, 0, 0, 0, 0x30, 0x75, 0x01, 0x00, 0x00};

// Checks the four colour bytes of each 7-byte point; the three position bytes before them may hold
// anything.
bool IsDarkFrame(const Bytes& frame)
{
    if (frame.size() < 5) return false;
    // The bound keeps the 5-byte trailer from being read as a point. A one-point frame has 12
    // bytes: i = 0 passes, and i = 7 fails because 7 + 5 is not below 12.
    for (size_t i = 0; i + 5 < frame.size(); i += 7)
        if (frame[i + 3] || frame[i + 4] || frame[i + 5] || frame[i + 6]) return false;
    return true;
}

class HeliosTest : public ::testing::Test {
protected:
    HeliosTest() : m_bus(std::make_shared<FakeUsb>()) {}

    // The reference stays valid when more DACs are added, until m_dacs is cleared. The order of
    // calls is the order on the bus.
    HeliosEmulator& AddDac()
    {
        m_dacs.push_back(std::make_unique<HeliosEmulator>());
        m_dacs.back()->usb = m_bus->AddDevice(kHeliosVendorId, kHeliosProductId);
        m_dacs.back()->Attach();
        return *m_dacs.back();
    }

    // Builds a manager on the current bus and drops the one before it, so a test calls it once per
    // bus and releases earlier leases first. The manager gets the fixture's clock, which is how
    // tests read its waits.
    CHeliosDriverManager& Manager()
    {
        m_manager = std::make_unique<CHeliosDriverManager>(FakeUsbFactory(m_bus)(), m_clock);
        return *m_manager;
    }

    static CHeliosDriver* Of(const DriverLease& lease) { return dynamic_cast<CHeliosDriver*>(lease.Driver()); }

    std::shared_ptr<FakeUsb> m_bus;
    InstantClock m_clock;
    std::vector<std::unique_ptr<HeliosEmulator>> m_dacs;
    // Declared last so that it is destroyed first, while the clock, the bus and the emulators it
    // may still use exist.
    std::unique_ptr<CHeliosDriverManager> m_manager;
};

// Each axis is shifted to unsigned and cut to 12 bits, and the two share three bytes. For (15,
// -17), x gives 32783 >> 4 = 0x800 and y gives 32751 >> 4 = 0x7FE, packed as 80 07 FE. Colour
// follows lowest byte first, then a byte that is FF when a channel is lit, even at 1, and 0 for a
// dark point.
TEST(HeliosProtocol, PointsAtTheFieldCornersAndColourExtremes)
{
    struct Case {
        LaserPoint point;
        Bytes bytes;
    };
    const Case cases[] = {
        {Point(-32768, 32767, 0x00FFFFFF), {0x00, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {Point(32767, -32768, 0x000000FF), {0xFF, 0xF0, 0x00, 0xFF, 0x00, 0x00, 0xFF}},
        {Point(0, 0, 0), {0x80, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {Point(-32768, -32768, 0x00010000), {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF}},
        {Point(15, -17, 0x0000FF00), {0x80, 0x07, 0xFE, 0x00, 0xFF, 0x00, 0xFF}},
    };
    std::vector<uint8_t> buffer(kHeliosFrameBufferBytes);
    for (const Case& c : cases) {
        const HeliosPoint p = ToHeliosPoint(c.point);
        // The span has a fixed extent, so the buffer must have exactly kHeliosFrameBufferBytes.
        // One point gives 7 bytes plus a 5-byte trailer, 12 in all.
        const size_t n = PackHeliosFrame(std::span(&p, 1), 0x1234, 0, std::span<uint8_t, kHeliosFrameBufferBytes>(buffer.data(), buffer.size()));
        ASSERT_EQ(n, 12u);
        Bytes expected = c.bytes;
        // The trailer holds the rate and then the point count, both low byte first, and a closing
        // zero.
        expected.insert(expected.end(), {0x34, 0x12, 0x01, 0x00, 0x00});
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 12), expected) << c.point.x << "," << c.point.y;
    }
}

// In the cases that lose a point, 7 * count + 5 is a multiple of 64: 45 points make 320 bytes and
// 109 make 768, while 46 make 327 and stay whole. The rate shrinks in step and is rounded to the
// nearest, so 30000 * 44 / 45 = 29333.3 becomes 29333 and the frame lasts as long as before.
TEST(HeliosProtocol, DropRuleKeepsTheFrameDuration)
{
    struct Case {
        int32_t count, rate, sentCount, sentRate;
    };
    const Case cases[] = {
        {109, 3270, 108, 3240}, {45, 30000, 44, 29333}, {46, 30000, 46, 30000}, {173, 1000, 172, 994},
        {1, 30000, 1, 30000},   {45, 45, 44, 44},       {4096, 65535, 4096, 65535},
        {45, 15, 44, 15},  // 14.67 rounds up
    };
    for (const Case& c : cases) {
        const HeliosFrameShape s = HeliosDropRule(c.count, c.rate);
        EXPECT_EQ(s.count, c.sentCount) << c.count;
        EXPECT_EQ(s.rate, c.sentRate) << c.count << " at " << c.rate;
    }
}

// A busy DAC parses as false and an unusable reply as nullopt, so callers can tell the two apart.
// Any status value but 0 counts as ready, as the 7 shows.
TEST(HeliosProtocol, RepliesOfTheWrongKindOrLengthAreRefused)
{
    EXPECT_EQ(ParseHeliosStatus(Bytes{0x83, 0}), false);
    EXPECT_EQ(ParseHeliosStatus(Bytes{0x83, 7}), true);
    EXPECT_EQ(ParseHeliosStatus(Bytes{0x84, 1}), std::nullopt);
    EXPECT_EQ(ParseHeliosStatus(Bytes{0x83}), std::nullopt);
    // The version comes low byte first after the 0x84 mark, and the reply must have its full five
    // bytes.
    EXPECT_EQ(ParseHeliosFirmware(Bytes{0x84, 0x78, 0x56, 0x34, 0x12}), 0x12345678u);
    EXPECT_EQ(ParseHeliosFirmware(Bytes{0x84, 1, 2, 3}), std::nullopt);
    EXPECT_EQ(ParseHeliosFirmware(Bytes{0x83, 1, 2, 3, 4}), std::nullopt);
}

TEST_F(HeliosTest, OpeningDrainsRepliesAsksTheFirmwareAndAnnouncesTheInterface)
{
    HeliosEmulator& dac = AddDac();
    // Two stale replies wait before the opening. Without the drain, the read after the firmware
    // query would get 83 01 instead of the version.
    dac.usb->QueueReply(kHeliosReplyIn, {0, Bytes{0x83, 1}});
    dac.usb->QueueReply(kHeliosReplyIn, {0, Bytes{0x55}});
    HeliosDac set(FakeUsbFactory(m_bus)(), m_clock);
    ASSERT_EQ(set.OpenDevices(), 1);

    struct Step {
        Kind kind;
        uint8_t endpoint;
        Bytes data;
        int limitMs;
        int result;
    };
    // The drain reads with a 5 ms limit until one read times out, here the third. Only then does
    // the firmware query go out, so the next reply belongs to it. The 07 06 command closes the
    // handshake.
    const Step expected[] = {
        {Kind::Open, 0, {}, 0, 0},
        {Kind::Claim, 0, {}, 0, 0},
        {Kind::AltSetting, 0, {}, 0, 0},
        {Kind::Interrupt, 0x83, {0x83, 1}, 5, 0},
        {Kind::Interrupt, 0x83, {0x55}, 5, 0},
        {Kind::Interrupt, 0x83, {}, 5, UsbError::Timeout},
        {Kind::Interrupt, 0x06, {0x04, 0x00}, 32, 0},
        {Kind::Interrupt, 0x83, {0x84, 4, 3, 2, 1}, 32, 0},
        {Kind::Interrupt, 0x06, {0x07, 0x06}, 32, 0},
    };
    const auto events = dac.usb->Events();
    // The sizes must match before the loop, which indexes both lists with the same i.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].endpoint, expected[i].endpoint) << i;
        EXPECT_EQ(events[i].data, expected[i].data) << i;
        EXPECT_EQ(events[i].limit.count(), expected[i].limitMs) << i;
        EXPECT_EQ(events[i].result, expected[i].result) << i;
    }
    // The alternate setting travels in the event's value, which Step does not hold, so it is
    // checked apart.
    EXPECT_EQ(events[2].value, kHeliosAltSetting);
}

// A DAC that never tells its firmware is still opened: after two queries with three timed-out
// reads each, the handshake goes on to its last command.
TEST_F(HeliosTest, SilentFirmwareIsAskedTwiceWithThreeReadsEach)
{
    HeliosEmulator& dac = AddDac();
    dac.answerFirmware = false;
    HeliosDac set(FakeUsbFactory(m_bus)(), m_clock);
    ASSERT_EQ(set.OpenDevices(), 1);
    int asks = 0, reads = 0;
    for (const auto& e : dac.usb->Events()) {
        if (e.endpoint == 0x06 && e.data == Command(0x04, 0)) ++asks;
        // The 32 ms limit singles out the firmware reads; the drain reads the same endpoint with 5
        // ms.
        if (e.endpoint == 0x83 && e.limit == 32ms) ++reads;
    }
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(reads, 6);
    EXPECT_EQ(dac.usb->Sent(0x06).back(), Command(0x07, 0x06));
}

TEST_F(HeliosTest, SetResultCodes)
{
    AddDac();
    HeliosDac set(FakeUsbFactory(m_bus)(), m_clock);
    const HeliosPoint p{};
    // Before OpenDevices both calls report the missing initialisation, even though a DAC is on the
    // bus.
    EXPECT_EQ(set.WriteFrame(0, 30000, 0, std::span(&p, 1)), HeliosResult::NotInitialised);
    EXPECT_EQ(set.GetStatus(0), HeliosResult::NotInitialised);
    ASSERT_EQ(set.OpenDevices(), 1);
    EXPECT_EQ(set.WriteFrame(0, 30000, 0, {}), HeliosResult::NoPoints);
    // Rates from 7 to 65535 are accepted at this level. The values just outside are refused here,
    // whereas the driver above clamps the rate before it gets this far.
    EXPECT_EQ(set.WriteFrame(0, 65536, 0, std::span(&p, 1)), HeliosResult::RateTooHigh);
    EXPECT_EQ(set.WriteFrame(0, 6, 0, std::span(&p, 1)), HeliosResult::RateTooLow);
    EXPECT_EQ(set.WriteFrame(1, 30000, 0, std::span(&p, 1)), HeliosResult::NoDac);
    EXPECT_EQ(set.WriteFrame(0, 7, 0, std::span(&p, 1)), HeliosResult::Success);
    m_dacs[0]->usb->QueueOutResult(kHeliosFrameOut, UsbError::Timeout);
    // A failed frame transfer returns the USB error shifted down by 5000, which keeps it apart
    // from the set's own codes.
    EXPECT_EQ(set.WriteFrame(0, 30000, 0, std::span(&p, 1)), UsbError::Timeout - 5000);
    // The status query itself fails here, so there is no reply to read and the result is
    // CommandFailed.
    m_dacs[0]->usb->QueueOutResult(kHeliosControlOut, UsbError::Pipe);
    EXPECT_EQ(set.GetStatus(0), HeliosResult::CommandFailed);
    // A firmware reply to a status query is WrongReply. The responder is removed so that the
    // emulator does not add a proper answer of its own.
    m_dacs[0]->usb->QueueReply(kHeliosReplyIn, {0, Bytes{0x84, 0}});
    m_dacs[0]->usb->responder = nullptr;
    EXPECT_EQ(set.GetStatus(0), HeliosResult::WrongReply);
}

// Of the five devices one has another product id, one refuses the claim and one refuses the
// alternate setting, which leaves two.
TEST_F(HeliosTest, EnumerationSkipsOtherDevicesAndDacsThatCannotBeClaimed)
{
    m_bus->AddDevice(kHeliosVendorId, 0xE501);
    AddDac().usb->claimError = UsbError::Busy;
    AddDac();
    AddDac().usb->altError = UsbError::NotFound;
    AddDac();
    auto& manager = Manager();
    EXPECT_EQ(manager.ListDevices().size(), 2u);
    EXPECT_FALSE(m_bus->Started());  // listing lets the bus go again
    // The DACs that failed after being opened must have let go of their handles too.
    for (const auto& dac : m_dacs) EXPECT_EQ(dac->usb->OpenHandles(), 0);
}

TEST_F(HeliosTest, FramesFollowAStatusQueryAndOpenTheShutter)
{
    HeliosEmulator& dac = AddDac();
    auto& manager = Manager();
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    EXPECT_EQ(dac.usb->Sent(0x06).back(), Command(0x02, 1));  // opening opens the shutter
    dac.usb->ClearEvents();

    OutputFrame frame;
    frame.pointRate = 500;  // raised to 1000
    frame.points = {Point(-32768, 32767, 0x00FFFFFF), Point(0, 0, 0)};
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    // Exactly three transfers: the query, its reply and the frame. The shutter is open since the
    // opening, so no shutter command comes between them.
    const auto events = dac.usb->Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].data, Command(0x03, 0));
    EXPECT_EQ(events[0].limit, 16ms);
    EXPECT_EQ(events[1].endpoint, 0x83);
    EXPECT_EQ(events[2].endpoint, kHeliosFrameOut);
    EXPECT_EQ(events[2].data, (Bytes{0x00, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x08, 0x00, 0, 0, 0, 0, 0xE8, 0x03, 0x02, 0x00, 0x00}));
    // The time limit grows with the size: two points make 19 bytes, and 19 / 32 is 0 in whole
    // numbers, so 8 ms remain.
    EXPECT_EQ(events[2].limit, std::chrono::milliseconds(19 / 32 + 8));

    frame.pointRate = 70000;  // lowered to 65535
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(frame));
    const Bytes sent = dac.usb->Sent(kHeliosFrameOut).back();
    EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), (Bytes{0xFF, 0xFF, 0x02, 0x00, 0x00}));
}

TEST_F(HeliosTest, DropRuleAndSizeLimitsOnTheWire)
{
    HeliosEmulator& dac = AddDac();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    struct Case {
        size_t points;
        int32_t rate;
        bool accepted;
        size_t sentPoints;
        uint16_t sentRate;
    };
    const Case cases[] = {
        {109, 3270, true, 108, 3240}, {45, 30000, true, 44, 29333}, {46, 30000, true, 46, 30000},
        {4096, 30000, true, 4096, 30000}, {4097, 30000, false, 0, 0},
    };
    for (const Case& c : cases) {
        dac.usb->ClearEvents();
        EXPECT_EQ(lease.FrameDevice()->WriteFrame(Frame(c.points, c.rate)), c.accepted) << c.points;
        const auto sent = dac.usb->Sent(kHeliosFrameOut);
        if (!c.accepted) {
            // The point count is checked before the DAC is spoken to.
            EXPECT_TRUE(dac.usb->Events().empty()) << "a refused frame sends nothing, not even a status query";
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        const Bytes& b = sent[0];
        ASSERT_EQ(b.size(), c.sentPoints * 7 + 5) << c.points;
        // The last five bytes are rate low, rate high, count low, count high and zero.
        EXPECT_EQ(b[b.size() - 5] | b[b.size() - 4] << 8, c.sentRate) << c.points;
        EXPECT_EQ(size_t(b[b.size() - 3] | b[b.size() - 2] << 8), c.sentPoints) << c.points;
    }
}

TEST_F(HeliosTest, BusyOrFailingDacDropsTheFrameAtOnce)
{
    HeliosEmulator& dac = AddDac();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    // Set after the opening, so the first frame still finds the DAC ready. From then on the status
    // queries answer busy, and both the next frame and the blank are dropped.
    dac.busyAfterFrame = 1000;
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(10, 30000)));
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(10, 30000)));
    EXPECT_FALSE(lease.FrameDevice()->Blank());
    EXPECT_EQ(dac.usb->Sent(kHeliosFrameOut).size(), 1u);
    EXPECT_EQ(m_clock.Slept(), IClock::Duration{}) << "a busy DAC is not waited for";

    dac.usb->Unplug();
    EXPECT_FALSE(lease.FrameDevice()->WriteFrame(Frame(10, 30000)));
}

TEST_F(HeliosTest, EmptyFrameAndBlankSendOneDarkCentrePoint)
{
    HeliosEmulator& dac = AddDac();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame(OutputFrame{}));
    EXPECT_TRUE(lease.FrameDevice()->Blank());
    const auto sent = dac.usb->Sent(kHeliosFrameOut);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], kBlankFrame);
    EXPECT_EQ(sent[1], kBlankFrame);
}

TEST_F(HeliosTest, ShutterReopensBeforeAFrameAfterItClosed)
{
    HeliosEmulator& dac = AddDac();
    auto& manager = Manager();
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    // Closes the shutter behind the driver's back, through the set the driver shares. The next
    // frame must notice this and reopen it after the status query.
    manager.Dacs().SetShutter(0, false);
    dac.usb->ClearEvents();
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(3, 30000)));
    const auto out = dac.usb->Sent(0x06);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Command(0x03, 0));
    EXPECT_EQ(out[1], Command(0x02, 1));
}

// Stop, whether the DAC is ready at once or still plays its frames, plays a dark frame before
// the shutter closes and the DAC stops.
TEST_F(HeliosTest, StopEndsDark)
{
    // Covers a DAC that is ready at once, one that needs a few queries and one that stays busy for
    // 40.
    for (int busy : {0, 3, 40}) {
        SCOPED_TRACE(busy);
        // Each round gets a new bus and DAC, but the clock goes on, so its list of sleeps grows
        // over the rounds and only the last entry is checked.
        m_dacs.clear();
        m_bus = std::make_shared<FakeUsb>();
        HeliosEmulator& dac = AddDac();
        auto& manager = Manager();
        DriverLease lease = manager.OpenDriver(1, L"");
        ASSERT_TRUE(lease);
        dac.busyAfterFrame = busy;
        ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(1000, 30000)));  // lit, 33 ms
        dac.usb->ClearEvents();
        lease.Release();

        // The blank frame can be here only if the release sent it and then queried the status
        // until the DAC was ready, before it sent the stop.
        ASSERT_TRUE(dac.playingAtStop.has_value());
        EXPECT_EQ(*dac.playingAtStop, kBlankFrame);
        EXPECT_TRUE(IsDarkFrame(*dac.playingAtStop));
        const auto control = dac.usb->Sent(0x06);
        ASSERT_GE(control.size(), 2u);
        // The shutter closes before the stop command, and no control command follows the stop.
        EXPECT_EQ(control[control.size() - 2], Command(0x02, 0));
        EXPECT_EQ(control.back(), Command(0x01, 0));
        EXPECT_EQ(m_clock.Sleeps().back(), IClock::Duration(100ms));
        EXPECT_FALSE(m_bus->Started()) << "the last release closes the set";
    }
}

// Once the DAC is gone there is no dark frame to wait for, so the release must not sleep, yet it
// still has to close the handle.
TEST_F(HeliosTest, StopOfAVanishedDacDoesNotWait)
{
    HeliosEmulator& dac = AddDac();
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(100, 30000)));
    dac.usb->Unplug();
    lease.Release();
    EXPECT_EQ(m_clock.Slept(), IClock::Duration{});
    EXPECT_EQ(dac.usb->OpenHandles(), 0);
}

}  // namespace

}  // namespace heliostest
