// The "Etherdream" family end to end against fake DACs on loopback.
#include "output/etherdream/EtherdreamDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "core/AppConfiguration.h"
#include "output/DriverManagerRegistry.h"
#include "output/ProjectorOutput.h"
#include "output/etherdream/EtherdreamDac.h"
#include "output/etherdream/EtherdreamDriverManager.h"
#include "platform/Clock.h"
#include "tests/fakes/FakeEtherdreamDac.h"
#include "tests/support/TestUtil.h"
#include "tests/support/FakeClockRuns.h"
#include "tests/support/Waits.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t Loopback(int last) { return 0x7F000000u | static_cast<uint32_t>(last); }

class EtherdreamDriverTest : public ::testing::Test {
protected:
    // clock: where the fake plays its buffer (the steady clock when null).
    FakeEtherdreamDac& AddDac(int last, IClock* clock = nullptr, bool stopsWhenClosed = false)
    {
        FakeEtherdreamOptions o;
        o.clock = clock;
        o.stopsWhenClosed = stopsWhenClosed;
        o.address = Loopback(last);
        o.tcpPort = m_dacPort;
        o.macLast = static_cast<uint8_t>(last);
        m_fakes.push_back(std::make_unique<FakeEtherdreamDac>(o));
        EXPECT_TRUE(m_fakes.back()->Start());
        m_dacPort = m_fakes.back()->Port();
        if (m_manager) m_fakes.back()->AnnounceTo(m_manager->Listener().BoundPort());
        return *m_fakes.back();
    }

    EtherdreamNetwork Network() const
    {
        EtherdreamNetwork network;
        network.listenAddress = kIpv4Loopback;
        network.discoveryPort = 0;
        network.dacPort = m_dacPort;
        network.settleTime = 300ms;
        return network;
    }

    CEtherdreamDriverManager& Manager(IClock& clock = SteadyClock())
    {
        EtherdreamNetwork network = Network();
        network.clock = &clock;
        m_manager = std::make_unique<CEtherdreamDriverManager>(network);
        for (auto& fake : m_fakes) fake->AnnounceTo(m_manager->Listener().BoundPort());
        // The settle time alone is no promise on a busy machine: every fake is heard first.
        EXPECT_TRUE(m_manager->Listener().WaitForDacs(m_fakes.size(), kEventLimit)) << "a fake DAC was not heard";
        return *m_manager;
    }

    // A case of a table starts from nothing: a new fake DAC playing on the fixture's clock, and
    // a new manager for it.
    FakeEtherdreamDac& AfreshOnTheClock(bool stopsWhenClosed = false)
    {
        TearDown();
        return AddDac(2, &m_clock, stopsWhenClosed);
    }

    static CEtherdreamDriver* Of(const DriverLease& lease) { return dynamic_cast<CEtherdreamDriver*>(lease.Driver()); }

    void TearDown() override
    {
        m_manager.reset();  // before the fakes, so that no connection waits on a vanished peer
        m_fakes.clear();
        m_runningOn = {};
    }

    // Declared after a lease on the fixture's clock: a failed assertion leaves the test with the
    // stream or the lease's close waiting on a clock nobody moves any more. The clock then runs
    // on until the fixture is torn down, so that the failure is reported instead of hanging.
    class ClockRunsOnAfterFailure {
    public:
        explicit ClockRunsOnAfterFailure(EtherdreamDriverTest& test) : m_test(test) {}
        ~ClockRunsOnAfterFailure()
        {
            if (!HasFailure() || m_test.m_runningOn.joinable()) return;
            m_test.m_runningOn = std::jthread([&clock = m_test.m_clock](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    clock.Advance(10ms);
                    std::this_thread::sleep_for(1ms);
                }
            });
        }

    private:
        EtherdreamDriverTest& m_test;
    };

    uint16_t m_dacPort = 0;
    // The fake has done all it can while blocked() held (see MoveClockUntil).
    static auto Quiet(const FakeEtherdreamDac& fake)
    {
        return [&fake](const auto& blocked) { return fake.QuietWith(blocked); };
    }
    static std::optional<IClock::TimePoint> Earliest(std::optional<IClock::TimePoint> a, std::optional<IClock::TimePoint> b)
    {
        return a && b ? std::min(*a, *b) : a ? a : b;
    }

    // MoveClockUntil on the fixture's clock, moving it only once the fake DAC on it has done all
    // it can, each time to the earliest time a thread waited for or the fake has something to do
    // (a held command, a delayed answer: the DAC does what it does on time), never past noFurther.
    template <typename Done>
    bool RunUntil(const FakeEtherdreamDac& fake, size_t threads, Done done, IClock::TimePoint noFurther = IClock::TimePoint::max())
    {
        return MoveClockUntil(m_clock, threads, done, Quiet(fake), [&](const std::optional<IClock::TimePoint>& next) {
            const auto to = Earliest(next, fake.NextEvent());
            return to && *to <= noFurther ? to : std::nullopt;
        });
    }

    // As RunUntil, but the clock moves on late and unevenly, as a busy machine wakes the threads
    // that wait on it: up to 2 ms past the earliest time one of them waited for at rest, now and
    // then 6 ms. Never past the fake's next event.
    template <typename Done>
    bool RunLateUntil(const FakeEtherdreamDac& fake, size_t threads, Done done, std::mt19937& random)
    {
        return MoveClockUntil(m_clock, threads, done, Quiet(fake), [&](const std::optional<IClock::TimePoint>& next) {
            std::optional<IClock::TimePoint> late;
            if (next) {
                const int lateUs = std::uniform_int_distribution<int>(0, 19)(random) == 0 ? 6000 : std::uniform_int_distribution<int>(0, 2000)(random);
                late = *next + std::chrono::microseconds(lateUs);
            }
            return Earliest(late, fake.NextEvent());
        });
    }

    // Lets lease go on a thread of its own while the clock runs as RunUntil moves it (a release
    // waits on the clock for the DAC to play dark). At the event limit the clock jumps a minute,
    // which ends the release's waits. True when it ended within the limit.
    bool ReleaseOnTheClock(DriverLease& lease, const FakeEtherdreamDac& fake)
    {
        auto released = std::async(std::launch::async, [&] { lease.Release(); });
        const bool ended = RunUntil(fake, 2, [&] { return released.wait_for(0s) == std::future_status::ready; });
        if (!ended) m_clock.Advance(1min);
        released.get();
        return ended;
    }

    FakeClock m_clock;  // outlives the manager of a test that streams on it
    std::vector<std::unique_ptr<FakeEtherdreamDac>> m_fakes;
    std::unique_ptr<CEtherdreamDriverManager> m_manager;
    std::jthread m_runningOn;  // moves m_clock after a failure; see ClockRunsOnAfterFailure
};

bool IsLit(const std::optional<EtherdreamPoint>& p) { return p && !IsDarkEtherdreamPoint(*p); }

// Nothing more happens until the clock moves: the stream waits on it (asleep, or for answers)
// and the fake has done all it can. False when that does not come within the event limit.
bool UntilTheClockMustMove(const FakeEtherdreamDac& fake, const FakeClock& clock)
{
    return fake.WaitUntil([&] { return fake.QuietWith([&] { return clock.Blocked(1); }); });
}

// Lets lease go on a thread of its own, moving clock step at a time until it has: the release
// waits on the clock for the DAC to play dark.
void ReleaseSteppingTheClock(DriverLease& lease, FakeClock& clock, std::chrono::milliseconds step = 1ms)
{
    auto released = std::async(std::launch::async, [&] { lease.Release(); });
    while (released.wait_for(step) != std::future_status::ready) clock.Advance(step);
}

OutputFrame Frame(int count, uint32_t colour, int32_t rate, int16_t offset = 0)
{
    OutputFrame f;
    for (int i = 0; i < count; ++i) f.points.push_back({int16_t(offset + i), int16_t(-i), 0, colour});
    f.pointRate = rate;
    return f;
}

std::string WithoutPings(std::string letters)
{
    std::erase(letters, '?');
    return letters;
}

// A frame of count points at rate, each point lit in colour and naming its frame in y.
OutputFrame Tagged(int count, int32_t rate, uint32_t colour, int16_t tag)
{
    OutputFrame f;
    for (int i = 0; i < count; ++i) f.points.push_back({int16_t(i % 20000), tag, 0, colour});
    f.pointRate = rate;
    return f;
}

}  // namespace

TEST_F(EtherdreamDriverTest, OpensThroughTheRegistryWithTheFamilysName)
{
    AddDac(2);
    // Managers made by OpenDeviceDriver listen where the family's default network says: a free
    // loopback port here, found by binding and letting go of it.
    EtherdreamNetwork network = Network();
    Socket probe = Socket::Udp();
    ASSERT_TRUE(probe.Bind({kIpv4Loopback, 0}));
    network.discoveryPort = probe.LocalAddress()->port;
    probe.Close();
    CEtherdreamDriverManager::SetDefaultNetwork(network);
    m_fakes[0]->AnnounceTo(network.discoveryPort);
    DriverLease lease = OpenDeviceDriver(L"Etherdream", 1, L"");
    ASSERT_TRUE(lease);
    CDeviceDriver* driver = lease.Driver();
    EXPECT_EQ(driver->GetFamilyName(), L"Etherdream");
    EXPECT_EQ(driver->deviceIndex, 1);
    IFrameDevice* frames = lease.FrameDevice();
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(lease.TtlDevice(), nullptr);
    EXPECT_EQ(lease.DmxDevice(), nullptr);
    EXPECT_TRUE(frames->RepeatsFrame());
    EXPECT_FALSE(OpenDeviceDriver(L"etherdream", 1, L"")) << "names are case-sensitive";
    EXPECT_FALSE(OpenDeviceDriver(L"Etherdream", 2, L"")) << "one DAC only";
    lease.Release();
    CEtherdreamDriverManager::SetDefaultNetwork({});
}

TEST_F(EtherdreamDriverTest, WritesConvertedFramesWithTheProtocolsBytes)
{
    FakeEtherdreamDac& fake = AddDac(2);
    CEtherdreamDriverManager& manager = Manager();
    DriverLease driverLease = manager.OpenDriver(1, L"");
    CEtherdreamDriver* driver = Of(driverLease);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->DacAddress(), Loopback(2));
    EXPECT_EQ(WithoutPings(fake.CommandLetters()), "pvsp");
    fake.ClearRecords();

    OutputFrame frame = Frame(300, 0x00FF8001, 20000);
    frame.points[1].colour = 0;
    ASSERT_TRUE(driver->WriteFrame(frame));
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() >= 2400; }));

    // The stream may ask for the DAC's state ('?') before its first points.
    auto bytes = fake.Bytes();
    bytes.erase(bytes.begin(), std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != '?'; }));
    ASSERT_GE(bytes.size(), 8u + 18);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{'q', 0x20, 0x4E, 0, 0, 'd', 80, 0}))
        << "'q' at 20000, then 'd' with 80 points";
    // First point: rate-change bit, x 0, y 0, red 256, green 32768, blue 65280, intensity full.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 26),
              (std::vector<uint8_t>{0x00, 0x80, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    const auto points = fake.ReceivedPoints();
    EXPECT_EQ(points[1].point, (EtherdreamPoint{1, -1, 0, 0, 0, 0, 0, 0})) << "a blanked point is dark with intensity 0";

    bool sawBegin = false;
    for (const auto& c : fake.Commands())
        if (c.code == 'b') {
            sawBegin = true;
            EXPECT_EQ(c.rate, 20000u);
        }
    EXPECT_TRUE(sawBegin);
}

TEST_F(EtherdreamDriverTest, ShortAndSlowFramesAreCopiedAndRepeated)
{
    struct Case {
        int points;
        int32_t rate;
        uint32_t dacRate;
        int copies, repeat;
    } cases[] = {
        {100, 1000, 16000, 2, 16},
        {100, 10000, 10000, 2, 1},
        {1, 30000, 30000, 250, 1},
        {400, 100, 16000, 1, 16},  // the rate is raised to 1000 first
    };
    FakeEtherdreamDac& fake = AddDac(2);
    DriverLease driverLease = Manager().OpenDriver(1, L"");
    CEtherdreamDriver* driver = Of(driverLease);
    ASSERT_NE(driver, nullptr);
    int16_t offset = 0;
    for (const Case& c : cases) {
        driver->Stop();
        fake.ClearRecords();
        offset = int16_t(offset + 1000);  // tells this frame's points from the last one's
        ASSERT_TRUE(driver->DoWriteFrame(Frame(c.points, 0x00FFFFFF, c.rate, offset)));
        const size_t length = size_t(c.points) * c.copies * c.repeat;
        // The earlier frame plays out to its end first; this one starts at its first point.
        auto startOf = [&](const std::vector<EtherdreamDacPoint>& points) {
            size_t start = 0;
            while (start < points.size() && points[start].point.x != offset) ++start;
            return start;
        };
        ASSERT_TRUE(fake.WaitUntil([&] { auto p = fake.ReceivedPoints(); return startOf(p) + length < p.size(); })) << c.points;
        const auto points = fake.ReceivedPoints();
        // One whole buffer: copies of the frame one after the other, each point repeated.
        const size_t start = startOf(points);
        ASSERT_LT(start + length, points.size()) << c.points;
        for (size_t k = 0; k < length; ++k)
            ASSERT_EQ(points[start + k].point.x, int16_t(offset + (k / c.repeat) % c.points)) << c.points << " @ " << c.rate << " point " << k;
        EXPECT_EQ(points[start + length].point.x, offset) << "the frame repeats";
        uint32_t lastRate = 0;
        for (const auto& cmd : fake.Commands())
            if (cmd.code == 'q') lastRate = cmd.rate;
        EXPECT_EQ(lastRate, c.dacRate) << c.points << " @ " << c.rate;
    }
}

TEST_F(EtherdreamDriverTest, AFrameRepeatsUntilReplacedAndBlankIsOneDarkPoint)
{
    FakeEtherdreamDac& fake = AddDac(2);
    DriverLease driverLease = Manager().OpenDriver(1, L"");
    CEtherdreamDriver* driver = Of(driverLease);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->DoWriteFrame(Frame(500, 0x0000FF, 30000)));
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() >= 5000; }));
    auto points = fake.ReceivedPoints();
    for (size_t k = 0; k < 5000; ++k) ASSERT_EQ(points[k].point.x, int16_t(k % 500)) << k;

    ASSERT_TRUE(driver->DoBlank());
    ASSERT_TRUE(fake.WaitUntil([&] { auto p = fake.ReceivedPoints(); return p.back().point == EtherdreamPoint{}; }));
    points = fake.ReceivedPoints();
    EXPECT_EQ(points.back(), (EtherdreamDacPoint{0, {}}));
    EXPECT_EQ(driver->WriteFrame(OutputFrame{}), true) << "an empty frame is a blank";
}

TEST_F(EtherdreamDriverTest, TheStopSequenceLeavesTheDacDark)
{
    FakeEtherdreamDac& fake = AddDac(2);
    CEtherdreamDriverManager& manager = Manager();
    DriverLease driverLease = manager.OpenDriver(1, L"");
    CEtherdreamDriver* driver = Of(driverLease);
    ASSERT_NE(driver, nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(driver->WriteFrame(Frame(1000, 0x00FFFFFF, 30000)));
    // What the players do when output ends: blank, 250 ms, blank, release (stop).
    ASSERT_TRUE(driver->Blank());
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(driver->Blank());
    driverLease.Release();
    // Everything sent up to the stop has arrived and played out; nothing comes after it.
    fake.WatchForSilence();
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Silent(); }));
    const size_t count = fake.ReceivedPointCount();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.ReceivedPointCount(), count) << "nothing is sent after the stop";
    const auto points = fake.ReceivedPoints();
    ASSERT_GE(points.size(), 1800u);
    for (size_t k = points.size() - 1800; k < points.size(); ++k) ASSERT_EQ(points[k].point, EtherdreamPoint{}) << k;
    EXPECT_FALSE(manager.enumerated) << "the last release forgets the device list";
}

TEST_F(EtherdreamDriverTest, TwoDacsAtOnceEachGetTheirOwnFrames)
{
    FakeEtherdreamDac& second = AddDac(3);
    FakeEtherdreamDac& first = AddDac(2);
    CEtherdreamDriverManager& manager = Manager();
    DriverLease oneLease = manager.OpenDriver(1, L"");
    CEtherdreamDriver* one = Of(oneLease);
    DriverLease twoLease = manager.OpenDriver(2, L"");
    CEtherdreamDriver* two = Of(twoLease);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->DacAddress(), Loopback(2)) << "list order is address order";
    EXPECT_EQ(two->DacAddress(), Loopback(3));
    DriverLease oneAgain = manager.OpenDriver(1, L"");
    EXPECT_EQ(oneAgain.Driver(), one) << "shared";
    EXPECT_EQ(one->UserCount(), 2);
    EXPECT_TRUE(manager.ListDevices().empty()) << "listing never disturbs running output";

    std::thread a([&] {
        for (int i = 0; i < 20; ++i) one->WriteFrame(Frame(300, 0x0000FF, 30000, 1000));
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i) two->WriteFrame(Frame(300, 0x00FF00, 30000, 2000));
    });
    a.join();
    b.join();
    ASSERT_TRUE(first.WaitUntil([&] { return first.ReceivedPointCount() >= 3000 && second.ReceivedPointCount() >= 3000; }));
    for (const auto& p : first.ReceivedPoints()) ASSERT_EQ(p.point.red, 0xFF00);
    for (const auto& p : second.ReceivedPoints()) ASSERT_EQ(p.point.green, 0xFF00);
    oneLease.Release();
    oneAgain.Release();
    twoLease.Release();
}

TEST_F(EtherdreamDriverTest, ADacHeardLaterDoesNotMoveARunningDriver)
{
    FakeEtherdreamDac& original = AddDac(3);
    CEtherdreamDriverManager& manager = Manager();
    DriverLease driverLease = manager.OpenDriver(1, L"");
    CEtherdreamDriver* driver = Of(driverLease);
    ASSERT_NE(driver, nullptr);
    FakeEtherdreamDac& newcomer = AddDac(2);  // sorts before 127.0.0.3 in the DAC map
    ASSERT_TRUE(manager.Listener().WaitForDacs(2, kEventLimit));
    ASSERT_EQ(manager.Listener().Addresses().front(), Loopback(2));
    ASSERT_TRUE(driver->WriteFrame(Frame(300, 0x0000FF, 30000)));
    ASSERT_TRUE(original.WaitUntil([&] { return original.ReceivedPointCount() >= 600; }));
    EXPECT_EQ(newcomer.Connections(), 0);
    EXPECT_FALSE(manager.OpenDriver(2, L"")) << "the list is the one of the enumeration";
    driverLease.Release();
}

TEST_F(EtherdreamDriverTest, ADisappearingDacMakesWritesFailWithoutHanging)
{
    FakeEtherdreamDac& fake = AddDac(2);
    // The driver's clock moves by less than the shortest limit of any wait (1 s): a wait that
    // ends must have ended with the lost connection. It moves at all because the stream sleeps
    // between sends on that clock (at most 100 ms at a time): whenever the threads on it all
    // wait, it moves to the earliest time one of them waits for, never past 900 ms. It moves
    // only as far as they sleep, however slow the machine.
    CEtherdreamDriverManager& manager = Manager(m_clock);
    DriverLease driverLease = manager.OpenDriver(1, L"");
    ClockRunsOnAfterFailure runOn(*this);
    CEtherdreamDriver* driver = Of(driverLease);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->WriteFrame(Frame(1000, 0x0000FF, 30000)));
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() >= 1000; }));
    fake.Disappear();

    auto ending = std::async(std::launch::async, [&] {
        bool failed = false;
        for (int i = 0; i < 20 && !failed; ++i) failed = !driver->WriteFrame(Frame(1000, 0x0000FF, 30000));
        EXPECT_TRUE(failed);
        EXPECT_FALSE(driver->DoBlank());
        EXPECT_FALSE(driver->EndDark()) << "a lost DAC cannot be confirmed dark";
        driverLease.Release();
    });
    const auto cap = m_clock.Now() + 900ms;
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (ending.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < limit) {
        const size_t waiting = m_clock.Waiters();
        if (waiting == 0 || !m_clock.WaitForBlocked(waiting, 1ms)) continue;
        const auto next = m_clock.EarliestDeadline();
        if (next && *next > m_clock.Now() && *next <= cap) m_clock.Advance(*next - m_clock.Now());
    }
    const bool ended = ending.wait_for(0ms) == std::future_status::ready;
    // A wait that did run to its limit is let go, so that the test can end.
    while (ending.wait_for(1ms) != std::future_status::ready) m_clock.Advance(100ms);
    EXPECT_TRUE(ended) << "a wait ran to its limit instead of ending with the connection";
}

TEST_F(EtherdreamDriverTest, OutputEndsOnADarkPointHoweverItStops)
{
    // Each way output stops, after lit frames that fill the DAC's buffer: the DAC plays out
    // what it holds and keeps showing its last point, which must be dark. A black-out keeps the
    // DAC playing, on a dark point; a DAC that stops answering, refuses a command, or whose
    // connection is lost, fails the stream, which stops it and has it play a dark point (on a new
    // connection when the old one is gone) instead of leaving it on the last lit point it held.
    // A DAC may stop its stream when its connection ends, showing the point it showed then: the
    // dark point must have been played before the stream lets go of the connection it parked on.
    // On the DAC's clock, moved only once the stream and the fake have done all they can.
    // A stop may also find the DAC prepared but not begun (a restart for a last blank, cut short
    // by the stop once the DAC was seen dark): it plays nothing, and its last point is dark.
    // Each way also with commands held up to 30 ms on their way (the stream keeps less in the
    // DAC by the longest way it learned) and frames that step the rate up and down, so that the
    // stop comes after a rate step.
    struct Case {
        const char* name;
        std::function<void(DriverLease&, CEtherdreamDriverManager&, FakeEtherdreamDac&)> stop;
        bool keepsPlaying = false;
        bool fails = false;  // the stream fails and parks the DAC
        bool stopsWhenClosed = false;
    } cases[] = {
        {"the last user's release", [](DriverLease& lease, CEtherdreamDriverManager&, FakeEtherdreamDac&) { lease.Release(); }},
        {"a blank, then the release", [](DriverLease& lease, CEtherdreamDriverManager&, FakeEtherdreamDac&) {
             EXPECT_TRUE(lease.FrameDevice()->Blank());
             lease.Release();
         }},
        {"the family closing its drivers", [](DriverLease& lease, CEtherdreamDriverManager& manager, FakeEtherdreamDac&) {
             {
                 auto lock = DriverManagerRegistry::Lock();
                 manager.CloseAll();
             }
             lease.Release();
         }},
        {"a black-out: a blank while the output stays", [](DriverLease& lease, CEtherdreamDriverManager&, FakeEtherdreamDac&) {
             EXPECT_TRUE(lease.FrameDevice()->Blank());
         },
         true},
        {"a DAC that stops answering", [](DriverLease&, CEtherdreamDriverManager&, FakeEtherdreamDac& fake) {
             fake.SetAnswerDelay(std::chrono::hours(1));
         },
         false, true},
        {"a lost connection, the DAC playing on", [](DriverLease&, CEtherdreamDriverManager&, FakeEtherdreamDac& fake) { fake.DropConnection(); },
         false, true},
        {"a lost connection, the DAC stopping with it", [](DriverLease&, CEtherdreamDriverManager&, FakeEtherdreamDac& fake) { fake.DropConnection(); },
         false, true, true},
        {"a refused command, then the connection ends and the DAC stops with it",
         [](DriverLease&, CEtherdreamDriverManager&, FakeEtherdreamDac& fake) { fake.RefuseNext('d', '!', true); }, false, true, true},
        // The refusal is read before anything more is sent: the park's commands go into a
        // connection the DAC has closed, which the sender's side takes without complaint.
        {"a pause, then a refused question and the connection ends",
         [](DriverLease& lease, CEtherdreamDriverManager&, FakeEtherdreamDac& fake) {
             Of(lease)->Stop();
             fake.RefuseNext('?', '!', true);
             lease.FrameDevice()->WriteFrame(Frame(1000, 0x00FFFFFF, 10000));
         },
         false, true},
    };
    for (const bool held : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(held ? "commands held up to 30 ms, the rate stepping" : "at once, one rate");
        FakeEtherdreamDac& fake = AfreshOnTheClock(c.stopsWhenClosed);
        CEtherdreamDriverManager& manager = Manager(m_clock);
        DriverLease lease = manager.OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        ASSERT_TRUE(lease) << c.name;
        // Once open: the opening waits on the clock, which nobody moves meanwhile.
        if (held) fake.SetCommandDelay(0ms, 30ms);
        EtherdreamDac* dac = Of(lease)->Dac();
        // Slow frames: the DAC holds 100 to 160 ms of lit points when the output stops. The
        // writes wait on the clock for room.
        auto written = std::async(std::launch::async, [&] {
            for (int i = 0; i < 4; ++i)
                if (!lease.FrameDevice()->WriteFrame(Frame(1000, 0x00FFFFFF, held && i % 2 == 0 ? 30000 : 10000))) return false;
            return true;
        });
        const bool wrote = RunUntil(fake, 2, [&] { return written.wait_for(0s) == std::future_status::ready; });
        if (!wrote) m_clock.Advance(1min);  // ends the writes' waits for room
        ASSERT_TRUE(written.get() && wrote) << c.name;
        ASSERT_TRUE(RunUntil(fake, 1, [&] { return fake.Playback() == EtherdreamPlayback::Playing && IsLit(fake.LastPlayedPoint()); })) << c.name;

        // The stop may wait on the clock (for the DAC to play dark, for room), beside the stream.
        auto stopped = std::async(std::launch::async, [&] { c.stop(lease, manager, fake); });
        const bool stopEnded = RunUntil(fake, 2, [&] { return stopped.wait_for(0s) == std::future_status::ready; });
        if (!stopEnded) m_clock.Advance(1min);  // ends a stop's waits on the DAC
        stopped.get();
        ASSERT_TRUE(stopEnded) << c.name;
        if (c.fails) {
            // The stream gives up on the DAC, parks it and ends.
            ASSERT_TRUE(RunUntil(fake, 1, [&] { return dac->State() == EtherdreamDacState::Broken; })) << c.name;
        } else if (c.keepsPlaying) {
            const auto from = m_clock.Now();
            ASSERT_TRUE(RunUntil(fake, 1, [&] { return m_clock.Now() - from >= 300ms; })) << c.name;
        }
        // Whatever the DAC still holds plays out (nothing waits on the clock but a black-out's
        // stream), once the fake has taken all that was sent to it.
        ASSERT_TRUE(fake.WaitUntil([&] { return fake.Settled(); })) << c.name;
        if (!c.keepsPlaying) {
            m_clock.Advance(1s);
            // A command held on its way until then is taken.
            ASSERT_TRUE(fake.WaitUntil([&] { return fake.Settled(); })) << c.name;
        }
        EXPECT_EQ(fake.Playback() == EtherdreamPlayback::Playing, c.keepsPlaying) << c.name;
        EXPECT_TRUE(fake.LastPlayedPoint() && IsDarkEtherdreamPoint(*fake.LastPlayedPoint())) << c.name << ": the DAC does not end on a dark point";
        if (!c.fails) EXPECT_EQ(fake.Refusals(), 0) << c.name;
        // What is left of the lease lets go with the clock running: a black-out's release waits on
        // it for the DAC to play dark.
        EXPECT_TRUE(ReleaseOnTheClock(lease, fake)) << c.name;
    }
}

TEST_F(EtherdreamDriverTest, AFrameAfterAStopLosesNoPointsToTheDarkEndPlayingOut)
{
    // Output stops dark and starts again while the DAC still plays out its dark end, and its
    // answers come later than that end lasts: points sent on the strength of its last answer
    // would reach a DAC that ran dry meanwhile, which refuses them.
    FakeEtherdreamDac& fake = AddDac(2);
    DriverLease lease = Manager().OpenDriver(1, L"");
    CEtherdreamDriver* driver = Of(lease);
    ASSERT_NE(driver, nullptr);
    // The restart must find the stream at rest and the DAC still playing; a machine too busy
    // for that tries again.
    bool raced = false;
    for (int attempt = 0; attempt < 50 && !raced; ++attempt) {
        ASSERT_TRUE(driver->WriteFrame(Frame(300, 0x00FFFFFF, 30000)));
        ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Playing && IsLit(fake.LastPlayedPoint()); }));
        ASSERT_TRUE(driver->EndDark());
        driver->Stop();
        // A buffer running down is a stream at rest; 300 points last 10 ms.
        ASSERT_TRUE(fake.WaitUntil([&] { return fake.BufferedPoints() < 300; }));
        fake.ClearRecords();
        fake.SetAnswerDelay(20ms);
        ASSERT_TRUE(driver->WriteFrame(Frame(300, 0x0000FF00, 30000)));
        // Once the first points are in, answers come at once again, so that the stream keeps up.
        ASSERT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() > 0; }));
        fake.SetAnswerDelay(0ms);
        ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Playing && IsLit(fake.LastPlayedPoint()); }));
        const auto commands = fake.Commands();
        raced = !commands.empty() && commands.front().code == '?' && commands.front().playback == EtherdreamPlayback::Playing;
        EXPECT_EQ(fake.Refusals(), 0) << WithoutPings(fake.CommandLetters());
        // Stopping the DAC to start again showed nothing lit.
        for (const FakeEtherdreamCommand& c : commands)
            if (c.code == 's') EXPECT_FALSE(IsLit(c.lastPlayed)) << "a stop while a lit point showed";
    }
    EXPECT_TRUE(raced) << "the stream never restarted while the DAC played";
    lease.Release();
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Idle; }));
    EXPECT_FALSE(IsLit(fake.LastPlayedPoint())) << "the output ends dark";
}

// Output stops dark and the next frame comes while the stream is between two looks at the DAC
// (here asleep on the clock; on a network, waiting for a late answer): the restart still asks
// the DAC's state first, whether the DAC played out its dark end meanwhile or still plays it,
// and the new play loses nothing and starts on its first point.
TEST_F(EtherdreamDriverTest, AStopAndAFrameWhileTheStreamWaitsStillRestartTheDac)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds playedOut;  // clock moved at once after the frame; 0: only to the stream's next look
        const char* before;                   // commands between the state asked and the first points ('?' left out)
    } cases[] = {
        {"the DAC ran dry meanwhile", 150ms, "p"},  // its dark end lasts at most 1600 points at 30000 pps
        {"the DAC still plays its dark end", 0ms, "sp"},
    };
    for (const Case& c : cases) {
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        CEtherdreamDriver* driver = Of(lease);
        ASSERT_NE(driver, nullptr) << c.name;
        ASSERT_TRUE(driver->WriteFrame(Tagged(300, 30000, 0x00FFFFFF, 1))) << c.name;
        ASSERT_TRUE(RunUntil(fake, 1, [&] { return IsLit(fake.LastPlayedPoint()); })) << c.name;
        auto dark = std::async(std::launch::async, [&] { return driver->EndDark(); });
        ASSERT_TRUE(RunUntil(fake, 2, [&] { return dark.wait_for(0s) == std::future_status::ready; })) << c.name;
        ASSERT_TRUE(dark.get()) << c.name;
        // The clock stands still, so the DAC plays nothing: the stream fills it and sleeps until
        // it runs low.
        ASSERT_TRUE(UntilTheClockMustMove(fake, m_clock)) << c.name;
        fake.ClearRecords();
        driver->Stop();
        ASSERT_TRUE(driver->WriteFrame(Tagged(300, 30000, 0x0000FF00, 2))) << c.name;
        m_clock.Advance(c.playedOut);
        ASSERT_TRUE(RunUntil(fake, 1, [&] {
            const auto last = fake.LastPlayedPoint();
            return last && last->y == 2 && last->x > 100;
        })) << c.name;

        const auto commands = fake.Commands();
        ASSERT_FALSE(commands.empty()) << c.name;
        EXPECT_EQ(commands.front().code, '?') << c.name << ": the DAC's state is asked first";
        std::string before;
        for (const FakeEtherdreamCommand& command : commands) {
            if (command.code == 'q' || command.code == 'd') break;
            if (command.code != '?') before += command.code;
            if (command.code == 's') EXPECT_FALSE(IsLit(command.lastPlayed)) << c.name << ": a stop while a lit point showed";
        }
        EXPECT_EQ(before, c.before) << c.name << ": " << fake.CommandLetters();
        EXPECT_EQ(fake.Refusals(), 0) << c.name << ": " << fake.CommandLetters();
        const auto played = fake.PlayedPoints();
        const auto firstLit = std::find_if(played.begin(), played.end(), [](const EtherdreamPoint& p) { return !IsDarkEtherdreamPoint(p); });
        ASSERT_NE(firstLit, played.end()) << c.name;
        EXPECT_EQ(*firstLit, (EtherdreamPoint{0, 2, 0, 0xFF00, 0, 0xFFFF, 0, 0})) << c.name << ": the new play starts on its first point";

        EXPECT_TRUE(ReleaseOnTheClock(lease, fake)) << c.name;
    }
}

TEST_F(EtherdreamDriverTest, SwitchingLaserOutputOffInARunnerEndsDark)
{
    // The browser's laser output switch stops its runner: one blank, then the release.
    FakeEtherdreamDac& fake = AddDac(2);
    // The registry keeps a family for the life of the process: a name of its own for each run.
    static int runs = 0;
    const std::wstring family = L"Etherdream.SwitchingLaserOutputOffInARunnerEndsDark." + std::to_wstring(++runs);
    CEtherdreamDriverManager* manager = nullptr;
    {
        auto owned = std::make_unique<CEtherdreamDriverManager>(Network());
        manager = owned.get();
        ASSERT_EQ(DriverManagerRegistry::Add(family, std::move(owned)), manager);
    }
    fake.AnnounceTo(manager->Listener().BoundPort());
    auto configuration = std::make_unique<CAppConfiguration>();
    CProjectorConfiguration projector;
    projector.Name = L"Beam";
    projector.Controller = std::make_unique<CProjectorController>(family, L"", 1);
    projector.BlankingOptimizationEnabled = false;  // every corrected point lit, none dark by chance
    configuration->ProjectorConfigs.push_back(std::move(projector));
    CAppConfiguration::SetInstance(std::move(configuration));

    CProjectorOutput output;
    output.Start(L"Beam");
    ASSERT_TRUE(output.IsRunning());
    std::vector<LaserPoint> lit;
    for (int i = 0; i < 300; ++i) lit.push_back({int16_t(i * 10), int16_t(-i * 10), 0, 0x00FFFFFF});
    output.SetFrame(lit);
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Playing && IsLit(fake.LastPlayedPoint()); }));
    output.Stop();
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Playback() == EtherdreamPlayback::Idle; }));
    ASSERT_TRUE(fake.LastPlayedPoint());
    EXPECT_TRUE(IsDarkEtherdreamPoint(*fake.LastPlayedPoint()));
    CAppConfiguration::SetInstance(nullptr);
}

TEST_F(EtherdreamDriverTest, ARateStepUpNeitherOverfillsTheDacNorLosesPoints)
{
    // On the DAC's clock, moved only once the stream and the fake have done all they can: a busy
    // machine that holds the fake back cannot make it take a command later than a DAC would.
    FakeEtherdreamDac& fake = AfreshOnTheClock();
    DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
    ClockRunsOnAfterFailure runOn(*this);
    CEtherdreamDriver* driver = Of(lease);
    ASSERT_NE(driver, nullptr);
    // 100 ms frames at 10000 points per second, then 15 ms frames at 65535: the DAC still
    // holds the slow points when the fast frame starts streaming. Answers take 4 ms, as on a
    // real network, so the driver must estimate what the DAC played meanwhile.
    fake.SetAnswerDelay(4ms);
    std::atomic<int> written{0};
    std::atomic<bool> produced{false};
    // Each write waits on the clock for room.
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i) written += driver->WriteFrame(Frame(1000, 0x0000FF, 10000, 0));
        for (int i = 0; i < 40; ++i) written += driver->WriteFrame(Frame(1000, 0x00FF00, 65535, 2000));
        produced = true;
    });
    const bool ran = RunUntil(fake, 2, [&] { return produced.load(); });
    if (!ran) m_manager.reset();  // frees a producer stuck on the DAC
    producer.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(written, 43);
    EXPECT_TRUE(RunUntil(fake, 1, [&] { return fake.LastPlayedPoint() && fake.LastPlayedPoint()->green != 0; }));
    EXPECT_EQ(fake.Overflows(), 0) << "no point sent beyond the DAC's buffer";
    EXPECT_EQ(driver->Dac()->State(), EtherdreamDacState::Running);

    EXPECT_TRUE(ReleaseOnTheClock(lease, fake));
}

TEST_F(EtherdreamDriverTest, AFirstFrameLongAfterOpeningStreams)
{
    // The DAC answers after 20 ms (a distant network); more than 2 s pass on the driver's clock
    // between opening and the first frame, none of it while an answer was due.
    FakeEtherdreamDac& fake = AddDac(2);
    DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
    ClockRunsOnAfterFailure runOn(*this);
    CEtherdreamDriver* driver = Of(lease);
    ASSERT_NE(driver, nullptr);
    fake.SetAnswerDelay(20ms);
    m_clock.Advance(3s);
    ASSERT_TRUE(driver->WriteFrame(Frame(300, 0x0000FF, 30000)));
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() >= 400 || driver->Dac()->State() != EtherdreamDacState::Running; }));
    EXPECT_EQ(driver->Dac()->State(), EtherdreamDacState::Running) << "the connection is healthy";
    EXPECT_GE(fake.ReceivedPointCount(), 400u);
    fake.SetAnswerDelay(0ms);
    // The release waits on the driver's clock for the DAC to play dark: time moves on.
    ReleaseSteppingTheClock(lease, m_clock, 2ms);
}

TEST_F(EtherdreamDriverTest, RefusesOversizedFramesAndReachesNoDacWhenHeldForTest)
{
    FakeEtherdreamDac& fake = AddDac(2);
    DriverLease driverLease = Manager().OpenDriver(1, L"");
    CEtherdreamDriver* driver = Of(driverLease);
    ASSERT_NE(driver, nullptr);
    EXPECT_FALSE(driver->DoWriteFrame(Frame(16001, 0xFF, 30000)));
    driver->SetHeldForTest(true);
    EXPECT_TRUE(driver->WriteFrame(Frame(100, 0xFF, 30000)));
    EXPECT_TRUE(driver->Blank());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fake.ReceivedPointCount(), 0u);
    EXPECT_TRUE(driver->DoWriteFrame(Frame(16000, 0xFF, 30000)));
    EXPECT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() > 0; }));
}

// The DAC's answers come 30 or 40 ms late, longer than its buffer lasts at 65535 points per
// second (1600 points: 24 ms), from the first frame on or from the middle of a play. The stream
// keeps the DAC playing from what it sent and when, not from when the answers are read, with
// points on the way for the whole round trip; as the DAC begins, its answer is not waited for
// either. A stream that waits for an answer asks again every 30 ms or so: answers later than
// that must not keep it waiting for ever for the answers to its own questions.
TEST_F(EtherdreamDriverTest, AFastStreamKeepsTheDacPlayingWhileItsAnswersComeLate)
{
    struct Case {
        const char* name;
        bool lateFromTheStart;  // else once the DAC plays
        std::chrono::milliseconds delay;
    } cases[] = {
        {"from the first frame", true, 30ms},
        {"from the first frame, later than the stream asks again", true, 40ms},
        {"once the DAC plays", false, 30ms},
    };
    for (const Case& c : cases) {
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        CEtherdreamDriver* driver = Of(lease);
        ASSERT_NE(driver, nullptr) << c.name;
        if (c.lateFromTheStart) fake.SetAnswerDelay(c.delay);
        ASSERT_TRUE(driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 1))) << c.name;
        ASSERT_TRUE(driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 2))) << c.name;
        if (!c.lateFromTheStart) {
            ASSERT_TRUE(RunUntil(fake, 1, [&] { return fake.Playback() == EtherdreamPlayback::Playing; })) << c.name;
            fake.SetAnswerDelay(c.delay);
        }
        // The clock moves a millisecond at a time. Before the DAC plays (nothing can be lost) it
        // moves once nothing more happens without it; once it plays, only when the DAC holds 9 ms
        // of points or more (the stream keeps it near 1780 points, or, where answers this late
        // leave the DAC's place open by the 15 ms a command may take on its way, near 800), or
        // the stream waits on the clock.
        int playing = 0;
        bool keptUp = true;
        for (int step = 0; step < 5000 && playing < 150 && keptUp; ++step) {
            m_clock.Advance(1ms);
            if (fake.Playback() != EtherdreamPlayback::Playing) {
                ASSERT_TRUE(UntilTheClockMustMove(fake, m_clock)) << c.name << ": the stream is stuck before the DAC plays";
                continue;
            }
            ++playing;
            keptUp = fake.WaitUntil([&] { return fake.QuietWith([&] { return fake.BufferedPoints() >= 600 || m_clock.Blocked(1); }); });
        }
        EXPECT_TRUE(keptUp) << c.name << ": the DAC ran low after " << playing << " ms of play";
        EXPECT_EQ(playing, 150) << c.name;
        EXPECT_EQ(fake.Underflows(), 0) << c.name;
        EXPECT_EQ(fake.Overflows(), 0) << c.name;
        EXPECT_EQ(fake.Refusals(), 0) << c.name;
        const auto played = fake.PlayedPoints();
        EXPECT_GT(played.size(), 9000u) << c.name;
        for (size_t k = 0; k < played.size(); ++k)
            ASSERT_EQ(played[k].x, int16_t(k % 1000)) << c.name << ": every point played, in order; point " << k;

        fake.SetAnswerDelay(0ms);
        ReleaseSteppingTheClock(lease, m_clock);
    }
}

// Late answers can come one after another, a little apart each (a slow network lets them go
// together). The stream reads them, but waits no longer in all than it would for one, and sends
// what the DAC has room for meanwhile: waiting on while they keep coming, it sent nothing for as
// long as they came, and the DAC, holding 12-24 ms of points at 65535 points per second, ran dry.
// Here the answers, held back while the stream waits for room, are let go one every half
// millisecond, each placing the DAC further on.
TEST_F(EtherdreamDriverTest, AnswersComingOneAfterAnotherDoNotHoldTheStreamBack)
{
    FakeEtherdreamDac& fake = AfreshOnTheClock();
    DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
    ClockRunsOnAfterFailure runOn(*this);
    CEtherdreamDriver* driver = Of(lease);
    ASSERT_NE(driver, nullptr);
    fake.SetAnswerDelay(50ms);
    ASSERT_TRUE(driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 1)));
    ASSERT_TRUE(driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 2)));
    // 45 ms of play: the answers to everything sent since the begin are still on the way.
    int playing = 0;
    for (int step = 0; step < 5000 && playing < 45; ++step) {
        m_clock.Advance(1ms);
        if (fake.Playback() != EtherdreamPlayback::Playing) {
            ASSERT_TRUE(UntilTheClockMustMove(fake, m_clock)) << "the stream is stuck before the DAC plays";
            continue;
        }
        ++playing;
        ASSERT_TRUE(fake.WaitUntil([&] { return fake.QuietWith([&] { return fake.BufferedPoints() >= 600 || m_clock.Blocked(1); }); }));
    }
    ASSERT_EQ(playing, 45);
    fake.HoldAnswers();
    // The stream has sent all it had room for and waits for answers to make more.
    ASSERT_TRUE(UntilTheClockMustMove(fake, m_clock)) << "the stream did not settle";
    const size_t sent = fake.ReceivedPointCount();
    const size_t held = fake.WaitingAnswers();
    EXPECT_GT(held, 40u);
    // The answers are let go half a millisecond apart on the clock: the pace of the network in
    // this case, a third of the longest wait for one answer; the stream must send before the last
    // comes. Each is read before the clock moves on.
    size_t heldWhenSent = 0;
    for (size_t left = held; left > 0 && fake.ReceivedPointCount() == sent; --left) {
        if (!fake.ReleaseAnswer() || !UntilTheClockMustMove(fake, m_clock)) break;
        m_clock.Advance(500us);
        if (!UntilTheClockMustMove(fake, m_clock)) break;
        if (fake.ReceivedPointCount() != sent) heldWhenSent = left - 1;  // of those held at first
    }
    // Held no more, the answers come at once: the stream sends whatever it waited for.
    fake.HoldAnswers(false);
    fake.SetAnswerDelay(0ms);
    EXPECT_TRUE(fake.WaitUntil([&] { return fake.ReceivedPointCount() > sent; })) << "the room freed was never filled";
    EXPECT_GT(heldWhenSent, 0u) << "points went out only once all " << held << " answers had come";
    EXPECT_EQ(fake.Underflows(), 0);
    EXPECT_EQ(fake.Refusals(), 0);

    ReleaseSteppingTheClock(lease, m_clock);
}

namespace {

// Answers that come at once, and answers that come 20 ms late.
struct AnswerDelay {
    const char* name;
    std::chrono::milliseconds delay;
};
constexpr AnswerDelay kAnswerDelays[] = {
    {"answers at once", 0ms},
    {"answers 20 ms late", 20ms},
};

// Streams 1000-point frames at 65535 points per second to a fake DAC on the fixture's clock whose
// next begin command, and the commands behind it, reach it holdBegin late, with its answers
// answerDelay late. The clock moves a millisecond at a time; once the DAC plays it moves on only
// when the DAC holds 9 ms of points or more, or the stream sleeps, for 150 ms of play. Then the
// lease is released.
struct LateBeginRun {
    int playing = 0;  // milliseconds played
    bool keptUp = true;
    int refusedAt50ms = 0;
    bool runningAtEnd = false;
    size_t mostBufferedLate = 0;  // the most points the DAC held in the last 50 ms
};

LateBeginRun PlayWithALateBegin(FakeClock& clock, FakeEtherdreamDac& fake, DriverLease& lease, std::chrono::milliseconds holdBegin,
                                std::chrono::milliseconds answerDelay)
{
    LateBeginRun run;
    auto* driver = dynamic_cast<CEtherdreamDriver*>(lease.Driver());
    if (!driver) return run;
    fake.HoldNext('b', holdBegin);
    fake.SetAnswerDelay(answerDelay);
    if (!driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 1)) || !driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 2))) return run;
    for (int step = 0; step < 5000 && run.playing < 150 && run.keptUp; ++step) {
        clock.Advance(1ms);
        if (fake.Playback() != EtherdreamPlayback::Playing) {
            run.keptUp = UntilTheClockMustMove(fake, clock);
            continue;
        }
        if (++run.playing == 50) run.refusedAt50ms = fake.Refusals();
        run.keptUp = fake.WaitUntil([&] { return fake.QuietWith([&] { return fake.BufferedPoints() >= 600 || clock.Blocked(1); }); });
        if (run.playing > 100) run.mostBufferedLate = std::max(run.mostBufferedLate, fake.BufferedPoints());
    }
    run.runningAtEnd = driver->Dac()->State() == EtherdreamDacState::Running;
    fake.SetAnswerDelay(0ms);
    ReleaseSteppingTheClock(lease, clock);
    return run;
}

}  // namespace

// The begin command reaches the DAC 8 ms late (a busy network or DAC), and the commands sent
// right after it queue behind it: the DAC begins when the command arrives, not when it was sent,
// and answers from then on, at once or 20 ms late. The stream counts the DAC as playing from no
// sooner than the longest a command may take on its way (15 ms) after the begin was sent, and no
// sooner than the slowest command answered allows: the begin's answer alone would place the DAC
// 8 ms ahead of where it is, and the stream would send 500 points more than the DAC holds. Once
// answers show how long the begin took, the DAC is kept well filled again.
TEST_F(EtherdreamDriverTest, ABeginThatReachesTheDacLateDoesNotOverfillIt)
{
    for (const AnswerDelay& c : kAnswerDelays) {
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        ASSERT_NE(Of(lease), nullptr) << c.name;
        const LateBeginRun run = PlayWithALateBegin(m_clock, fake, lease, 8ms, c.delay);
        EXPECT_TRUE(run.keptUp) << c.name << ": the DAC ran low after " << run.playing << " ms of play";
        EXPECT_EQ(run.playing, 150) << c.name;
        EXPECT_TRUE(run.runningAtEnd) << c.name;
        EXPECT_GT(run.mostBufferedLate, 1200u) << c.name << ": room is kept in hand no longer than the answers leave the DAC's place open";
        EXPECT_EQ(fake.Overflows(), 0) << c.name;
        EXPECT_EQ(fake.Underflows(), 0) << c.name;
        EXPECT_EQ(fake.Refusals(), 0) << c.name << ": " << WithoutPings(fake.CommandLetters()).substr(0, 200);
        const auto played = fake.PlayedPoints();
        for (size_t k = 0; k < played.size() && !IsDarkEtherdreamPoint(played[k]); ++k)
            ASSERT_EQ(played[k].x, int16_t(k % 1000)) << c.name << ": every point played, in order; point " << k;
    }
}

// The network held every command 8 ms on its way, and now lets them through at once: the stream
// placed the DAC by the answers to commands that took 8 ms, and the points it sends now reach the
// DAC 8 ms sooner than those did, with 8 ms less of them played. They must still find room: the
// DAC is placed no further on in its playing than commands held up to 15 ms allow. Answers come
// at once (they place the DAC closely) or 20 ms late (only the commands' longest way does).
TEST_F(EtherdreamDriverTest, PointsThatReachTheDacSoonerThanThoseBeforeThemFindRoom)
{
    for (const AnswerDelay& c : kAnswerDelays) {
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        CEtherdreamDriver* driver = Of(lease);
        ASSERT_NE(driver, nullptr) << c.name;
        fake.SetCommandDelay(8ms, 8ms);
        fake.SetAnswerDelay(c.delay);
        ASSERT_TRUE(driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 1))) << c.name;
        // 200 ms of play with every command held, then 100 ms with none. The clock moves a
        // millisecond at a time, once the stream and the fake have done all they can: the fake
        // takes a held command within a millisecond of its time.
        int playing = 0;
        for (int step = 0; step < 5000 && playing < 300; ++step) {
            ASSERT_TRUE(UntilTheClockMustMove(fake, m_clock)) << c.name << ": the stream is stuck after " << playing << " ms of play";
            m_clock.Advance(1ms);
            if (fake.Playback() == EtherdreamPlayback::Playing && ++playing == 200) fake.SetCommandDelay(0ms, 0ms);
        }
        EXPECT_EQ(playing, 300) << c.name;
        EXPECT_EQ(fake.Overflows(), 0) << c.name << ": points reached a DAC that had no room for them";
        EXPECT_EQ(fake.Underflows(), 0) << c.name;
        EXPECT_EQ(fake.Refusals(), 0) << c.name;
        const auto played = fake.PlayedPoints();
        EXPECT_GT(played.size(), 19000u) << c.name;
        for (size_t k = 0; k < played.size(); ++k)
            ASSERT_EQ(played[k].x, int16_t(k % 1000)) << c.name << ": every point played, in order; point " << k;

        fake.SetAnswerDelay(0ms);
        ReleaseSteppingTheClock(lease, m_clock);
    }
}

// The begin command reaches the DAC 20 ms late, longer than the stream allows any command to take
// on its way (15 ms): commands queued behind it place the DAC ahead of where it is, and the DAC has
// no room for some of the points sent. As the Ether Dream's firmware does, it keeps those of a
// command that fit, drops the rest, answers 'I' and plays on; the stream goes on too, sends no
// more than the DAC takes from then on, and still ends dark.
TEST_F(EtherdreamDriverTest, PointsADacHadNoRoomForAreLostButTheStreamGoesOn)
{
    // How much the stream has sent when the begin arrives depends on when its thread ran
    // between the clock's steps; a play where it sent too little to overfill the DAC does not
    // show the case and is played again, up to five times. Every play, overfilled or not, keeps
    // the DAC playing and ends dark.
    int overfilled = 0;
    for (int attempt = 1; attempt <= 5 && overfilled == 0; ++attempt) {
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        ASSERT_NE(Of(lease), nullptr) << "play " << attempt;
        const LateBeginRun run = PlayWithALateBegin(m_clock, fake, lease, 20ms, 0ms);
        EXPECT_TRUE(run.keptUp) << "play " << attempt << ": the DAC ran low after " << run.playing << " ms of play";
        EXPECT_EQ(run.playing, 150) << "play " << attempt;
        EXPECT_TRUE(run.runningAtEnd) << "play " << attempt << ": the connection is kept";
        EXPECT_EQ(fake.Underflows(), 0) << "play " << attempt;
        EXPECT_EQ(fake.Refusals(), run.refusedAt50ms) << "play " << attempt << ": points refused once the DAC played past the first refusals";
        EXPECT_EQ(fake.Playback(), EtherdreamPlayback::Playing) << "play " << attempt << ": the DAC plays out the dark points it holds";
        EXPECT_TRUE(fake.LastPlayedPoint() && IsDarkEtherdreamPoint(*fake.LastPlayedPoint())) << "play " << attempt << ": the output ends dark";
        overfilled = fake.Overflows();
    }
    EXPECT_GT(overfilled, 0) << "the DAC was never overfilled in five plays: the case is not shown";
}

// Frames of very different rates one after the other: the DAC holds the tail of one frame and
// the start of the next, each played at its own rate. The stream must keep the DAC's buffer
// filled across the step (no underflow, so no point refused by a DAC that ran dry) and every
// frame must reach it whole and in order.
TEST_F(EtherdreamDriverTest, RateStepsNeitherRunTheDacDryNorLosePoints)
{
    struct Case {
        const char* name;
        bool slowFirst;    // 8 s at 1000 points per second, then fast frames
        bool slowBetween;  // fast frames, 8 s slow, fast frames
    } cases[] = {
        {"slow, then fast", true, false},
        {"fast, then slow, then fast", false, true},
    };
    for (const Case& c : cases) {
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        CEtherdreamDriver* driver = Of(lease);
        ASSERT_NE(driver, nullptr) << c.name;
        EtherdreamDac* dac = driver->Dac();

        std::atomic<bool> produced{false};
        int refusedWrites = 0;
        int16_t frames = 0;
        std::thread producer([&] {
            // Each frame waits for room (the end of the frame before the one queued).
            auto write = [&](const OutputFrame& frame) {
                while (!dac->WaitForRoom(m_clock.Now() + 1s) && dac->State() == EtherdreamDacState::Running) {
                }
                refusedWrites += driver->WriteFrame(frame) ? 0 : 1;
                ++frames;
            };
            // 1000 points at 65535 points per second every 33 ms.
            auto fastRun = [&](int16_t tag) {
                const auto start = m_clock.Now();
                for (int i = 0; i < 20; ++i) {
                    write(Tagged(1000, 65535, 0x00FF00, int16_t(tag + i)));
                    m_clock.SleepUntil(start + (i + 1) * 33ms);
                }
            };
            if (c.slowFirst) write(Tagged(8001, 1000, 0x0000FF, 1));
            fastRun(100);
            if (c.slowBetween) {
                write(Tagged(8001, 1000, 0x0000FF, 150));
                fastRun(200);
            }
            produced = true;
        });
        const bool ran = RunUntil(fake, 2, [&] { return produced.load(); });
        if (!ran) m_manager.reset();  // frees a producer stuck on the DAC
        producer.join();
        ASSERT_TRUE(ran) << c.name;
        // The last frame starts once the one before it has ended.
        const auto written = m_clock.Now();
        ASSERT_TRUE(RunUntil(fake, 1, [&] { return m_clock.Now() - written >= 100ms; })) << c.name;

        EXPECT_EQ(refusedWrites, 0) << c.name;
        EXPECT_EQ(fake.Playback(), EtherdreamPlayback::Playing) << c.name;
        EXPECT_EQ(fake.Underflows(), 0) << c.name;
        EXPECT_EQ(fake.Refusals(), 0) << c.name << ": points sent to a DAC that ran dry are lost";
        const std::string letters = WithoutPings(fake.CommandLetters());
        EXPECT_EQ(std::count(letters.begin(), letters.end(), 'p'), 2) << c.name << ": prepared once for the stream: " << letters;
        std::vector<int16_t> tags;
        for (const auto& p : fake.ReceivedPoints())
            if (tags.empty() || tags.back() != p.point.y) tags.push_back(p.point.y);
        EXPECT_EQ(tags.size(), size_t(frames)) << c.name << ": " << ::testing::PrintToString(tags);
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end())) << c.name;

        EXPECT_TRUE(ReleaseOnTheClock(lease, fake)) << c.name;
    }
}

// The output's frames at any rate from 500 to 100000 points per second (the driver raises the
// slowest and lowers the fastest to what the DAC plays), of 1 to 4000 points, one every 33 ms for
// 2 s, then 16000 points at 1000 per second: the DAC holds points of several rates at once. Every
// command is held on its way 0 to 15 ms at random and every answer 0 to 40 ms, and the threads
// wake late and unevenly. The DAC, which keeps what fits of a command with more points than it
// has room for and answers 'I', is never overfilled. Commands held 0 to 30 ms (a Wi-Fi link), with
// frames at 30000 or 65535 points per second, overfill it only until the stream has learned from
// the answers how long they take: in the first half second of play.
TEST_F(EtherdreamDriverTest, NoRateNorRateStepOverfillsTheDacWhileCommandsAreHeld)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds held;
        std::chrono::milliseconds learning;  // overfills before then are not counted
        int fewestPoints, mostPoints, slowest, fastest;
    } cases[] = {
        {"commands held up to 15 ms", 15ms, 0ms, 1, 4000, 500, 100000},
        {"commands held up to 30 ms, 65535 points per second", 30ms, 500ms, 1000, 1000, 65535, 65535},
        {"commands held up to 30 ms, 30000 points per second", 30ms, 500ms, 1000, 1000, 30000, 30000},
    };
    for (const Case& c : cases) {
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        CEtherdreamDriver* driver = Of(lease);
        ASSERT_NE(driver, nullptr) << c.name;
        fake.SetCommandDelay(0ms, c.held);
        fake.SetAnswerDelay(0ms, 40ms);
        const auto start = m_clock.Now();
        std::atomic<bool> produced{false};
        int refusedWrites = 0;
        // Each write waits on the clock for room (a slow frame lasts seconds), and the writer
        // sleeps on it between frames.
        EtherdreamDac* dac = driver->Dac();
        std::thread producer([&] {
            std::mt19937 random(3);
            auto write = [&](const OutputFrame& frame) {
                while (!dac->WaitForRoom(m_clock.Now() + 1s) && dac->State() == EtherdreamDacState::Running) {
                }
                refusedWrites += driver->WriteFrame(frame) ? 0 : 1;
            };
            for (int k = 1; m_clock.Now() - start < 2s; ++k) {
                const int points = std::uniform_int_distribution<int>(c.fewestPoints, c.mostPoints)(random);
                write(Frame(points, 0x00FFFFFF, std::uniform_int_distribution<int>(c.slowest, c.fastest)(random)));
                m_clock.SleepUntil(start + k * 33ms);
            }
            write(Tagged(16000, 1000, 0x00FFFFFF, 7));
            produced = true;
        });
        std::mt19937 lateness(5);
        const bool ran = RunLateUntil(fake, 2, [&] { return produced.load(); }, lateness);
        if (!ran) m_manager.reset();  // frees a producer stuck on the DAC
        producer.join();
        ASSERT_TRUE(ran) << c.name;
        // The slow frame plays once the frame before it has ended.
        ASSERT_TRUE(RunLateUntil(fake, 1, [&] {
            const auto last = fake.LastPlayedPoint();
            return last && last->y == 7 && last->x > 500;
        }, lateness)) << c.name;

        EXPECT_EQ(refusedWrites, 0) << c.name;
        const auto overflows = fake.OverflowTimes();
        EXPECT_EQ(std::count_if(overflows.begin(), overflows.end(), [&](IClock::TimePoint t) { return t >= start + c.learning; }), 0)
            << c.name << ": " << overflows.size() << " in all";
        EXPECT_EQ(driver->Dac()->State(), EtherdreamDacState::Running) << c.name;

        fake.SetCommandDelay(0ms, 0ms);
        fake.SetAnswerDelay(0ms);
        EXPECT_TRUE(ReleaseOnTheClock(lease, fake)) << c.name;
    }
}

// A release as a slow frame ends with a fast one behind it: the DAC holds the slow frame's tail,
// fast points and then the dark point that cut in, each at its own rate, and the dark end must
// not run it dry (a DAC that ran dry starts a new stream of dark points, and its last lit point
// stays up meanwhile).
TEST_F(EtherdreamDriverTest, AReleaseAtARateStepEndsDarkWithoutRunningDry)
{
    FakeEtherdreamDac& fake = AddDac(2, &m_clock);
    DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
    ClockRunsOnAfterFailure runOn(*this);
    CEtherdreamDriver* driver = Of(lease);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->WriteFrame(Tagged(8001, 1000, 0x00FFFFFF, 1)));  // 8 s of lit points
    ASSERT_TRUE(driver->WriteFrame(Tagged(1000, 65535, 0x00FFFFFF, 2)));
    // About 50 ms of the slow frame left in the DAC, the fast frame streaming behind it.
    ASSERT_TRUE(RunUntil(fake, 1, [&] {
        const auto last = fake.LastPlayedPoint();
        return last && last->y == 1 && last->x >= 7950;
    }));
    ASSERT_TRUE(IsLit(fake.LastPlayedPoint()));

    EXPECT_TRUE(ReleaseOnTheClock(lease, fake));
    EXPECT_EQ(fake.Playback(), EtherdreamPlayback::Playing) << "the DAC plays out the dark points it holds";
    EXPECT_EQ(fake.Underflows(), 0);
    EXPECT_EQ(fake.Refusals(), 0);
    const std::string letters = WithoutPings(fake.CommandLetters());
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 'b'), 1) << "one stream";
    ASSERT_TRUE(fake.LastPlayedPoint());
    EXPECT_TRUE(IsDarkEtherdreamPoint(*fake.LastPlayedPoint()));
}

// A DAC that takes the connection but says nothing (frozen, or its answers lost on the way):
// opening it gives up once its clock has passed about a second in all, whatever step it waits
// at, instead of waiting two seconds for each of its answers.
TEST_F(EtherdreamDriverTest, OpeningADacThatNeverAnswersEndsWithinASecondOfItsClock)
{
    FakeEtherdreamDac& fake = AfreshOnTheClock();
    fake.HoldAnswers();
    EtherdreamBroadcast broadcast;
    broadcast.softwareRevision = 2;  // asked for its version too
    const auto announcement = EncodeEtherdreamBroadcast(broadcast);
    EtherdreamDac dac(fake.Address(), fake.Port(), announcement, m_clock);
    const auto start = m_clock.Now();
    auto opened = std::async(std::launch::async, [&] { return dac.Connect(); });
    const bool ended = RunUntil(fake, 1, [&] { return opened.wait_for(0s) == std::future_status::ready; });
    if (!ended) m_clock.Advance(1min);
    EXPECT_FALSE(opened.get());
    ASSERT_TRUE(ended);
    EXPECT_EQ(dac.State(), EtherdreamDacState::Disconnected);
    EXPECT_GE(m_clock.Now() - start, 1s) << "the DAC is given its second on its own clock";
    EXPECT_LE(m_clock.Now() - start, 1100ms);
}

// The stream has lost its connection and parks the DAC on a new one, whose answers do not come:
// the park waits on the DAC's clock, no longer than half a second, and a release ends it at once,
// with the clock standing still.
TEST_F(EtherdreamDriverTest, AParkWaitsOnTheDacsClockAndAReleaseEndsIt)
{
    for (const bool release : {false, true}) {
        const char* name = release ? "released during the park" : "left to its limit";
        FakeEtherdreamDac& fake = AfreshOnTheClock();
        DriverLease lease = Manager(m_clock).OpenDriver(1, L"");
        ClockRunsOnAfterFailure runOn(*this);
        ASSERT_TRUE(lease) << name;
        EtherdreamDac* dac = Of(lease)->Dac();
        ASSERT_TRUE(lease.FrameDevice()->WriteFrame(Frame(1000, 0x00FFFFFF, 30000))) << name;
        ASSERT_TRUE(RunUntil(fake, 1, [&] { return fake.Playback() == EtherdreamPlayback::Playing && IsLit(fake.LastPlayedPoint()); })) << name;
        fake.HoldAnswers();
        fake.DropConnection();
        // The park's commands reach the new connection; its answers are held. The stream may be
        // asleep until the DAC's buffer runs low: it sees the dropped connection only once the
        // clock gets there, no later than its longest nap (100 ms) on. The clock moves no further
        // than 200 ms on: the park's new connection and commands may still be on their way through
        // the kernel when the fake and the stream look at rest (a busy machine holds loopback
        // delivery back), and the clock must not pass the park's limit before they arrive.
        ASSERT_TRUE(RunUntil(fake, 1, [&] { return fake.Connections() == 2 && fake.CommandLetters().back() == 'b'; }, m_clock.Now() + 200ms))
            << name;
        ASSERT_TRUE(m_clock.WaitForBlocked(1, kEventLimit)) << name << ": the park does not wait on the DAC's clock";
        const auto parkedAt = m_clock.Now();
        if (release) {
            auto disconnected = std::async(std::launch::async, [&] { dac->Disconnect(); });
            EXPECT_EQ(disconnected.wait_for(kEventLimit), std::future_status::ready) << name;
            if (disconnected.wait_for(0s) != std::future_status::ready) m_clock.Advance(1min);
            disconnected.get();
            EXPECT_EQ(m_clock.Now(), parkedAt) << name << ": the release needed the park's limit to pass";
        } else {
            ASSERT_TRUE(RunUntil(fake, 1, [&] { return dac->State() == EtherdreamDacState::Broken; })) << name;
            EXPECT_GE(m_clock.Now() - parkedAt, 400ms) << name;
            EXPECT_LE(m_clock.Now() - parkedAt, 500ms) << name;
        }
        fake.HoldAnswers(false);
        lease.Release();
    }
}
