/*
 * Tests the runner that writes the current frame to one projector's driver from its own thread.
 * The fixture registers fake driver families and publishes a configuration naming them; Start
 * looks the projector up there, and the fake's log then shows what reached the device. Timing
 * tests drive a fake clock by hand, while the others run in real time and poll the log. Several
 * tests also follow the end of a run: blanking, release of the shared driver, and the stop that
 * comes with its last user.
 */
#include "output/ProjectorOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/AppConfiguration.h"
#include "output/DriverManagerRegistry.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/TestUtil.h"
#include "tests/support/Waits.h"

namespace {

using namespace std::chrono_literals;
using Kind = FakeDriverCall::Kind;
using Clock = std::chrono::steady_clock;

// Waits until the log holds count calls of kind.
bool WaitForCalls(const CFakeDriverManager& fake, Kind kind, size_t count, std::chrono::milliseconds limit = kEventLimit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (fake.log.Count(kind) >= count) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

CProjectorConfiguration Projector(const std::wstring& name, const std::wstring& family, int32_t instance)
{
    CProjectorConfiguration p;
    p.Name = name;
    // An empty family leaves the controller null, which is how the "Loose" projector comes about.
    if (!family.empty()) p.Controller = std::make_unique<CProjectorController>(family, L"", instance);
    return p;
}

// Two projectors on two fake families of this test, one without controller, one on a device
// that does not exist; the configuration instance is removed again after the test.
class ProjectorOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name makes the family names differ from test to test, so one test's log and
        // driver state do not show up in another. Widening character by character is enough
        // because test names are plain ASCII identifiers.
        const std::wstring suffix(test.begin(), test.end());
        left = &RegisterFakeDriverFamily(L"FakeLeft." + suffix, 1);
        right = &RegisterFakeDriverFamily(L"FakeRight." + suffix, 1);
        auto configuration = std::make_unique<CAppConfiguration>();
        configuration->ProjectorConfigs.push_back(Projector(L"Left", left->familyName, 1));
        configuration->ProjectorConfigs.push_back(Projector(L"Right", right->familyName, 1));
        configuration->ProjectorConfigs.push_back(Projector(L"Loose", L"", 0));
        // The family is registered with one device, so instance 2 names a known family but no
        // existing device.
        configuration->ProjectorConfigs.push_back(Projector(L"Missing device", left->familyName, 2));
        configuration->ProjectorConfigs.push_back(Projector(L"Unknown family", L"No such family", 1));
        CAppConfiguration::SetInstance(std::move(configuration));
    }
    void TearDown() override { CAppConfiguration::SetInstance(nullptr); }

    CFakeDriverManager* left = nullptr;
    CFakeDriverManager* right = nullptr;
};

TEST(ProjectorOutputRate, PointRateFollowsThePointCountWithinTheProjectorsLimits)
{
    struct Case {
        size_t points;
        int32_t minPps, maxPps, expected;
    };
    // The rate is 30 points per second for each point, then raised to the minimum and last cut to
    // the maximum: 400 points give 12000, 100 give 3000 and are raised to 10000, 600 give 18000
    // and are cut to 15000. With crossed limits 12000 first becomes 20000, then 15000. The huge
    // count shows that the product must not wrap before it is cut.
    const Case cases[] = {
        {100, 10000, 15000, 10000}, {600, 10000, 15000, 15000}, {400, 10000, 15000, 12000},
        {0, 10000, 15000, 10000},   {400, 20000, 15000, 15000},  // MaxPPS wins when the limits cross
        {size_t{1} << 40, 0, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(CProjectorOutput::PointRate(c.points, c.minPps, c.maxPps), c.expected) << c.points;
}

TEST(ProjectorOutputStart, NeedsTheConfiguration)
{
    CAppConfiguration::SetInstance(nullptr);
    CProjectorOutput output;
    EXPECT_EQ(ErrorText([&] { output.Start(L"Left"); }), "Instance not set.");
    EXPECT_FALSE(output.IsRunning());
}

TEST_F(ProjectorOutputTest, ProjectorsWithoutDriverLeaveTheRunnerStopped)
{
    CProjectorOutput output;
    // Each name fails at a different step: "left" differs from "Left" in case only, "Nobody" is
    // not configured, "Loose" has no controller, and the last two have a controller that leads to
    // no driver.
    for (const wchar_t* name : {L"left", L"Nobody", L"Loose", L"Missing device", L"Unknown family"}) {
        output.Start(name);
        EXPECT_FALSE(output.IsRunning()) << WideToUtf8(name);
    }
    // Stop has to be harmless on a runner that never got going.
    output.Stop();
    EXPECT_TRUE(left->log.Calls().empty());
    EXPECT_FALSE(left->enumerated) << "the failed open did not leave the family half-open";
}

TEST_F(ProjectorOutputTest, WritesTheCorrectedFrameEvery33MsOfItsClock)
{
    const std::vector<LaserPoint> points = {P(1000, 2000, 0, 0xFF), P(-4000, 100, 0, 0), P(3000, -3000, 0, 0xFF00)};
    // The configuration snapshot returned by Instance() lives until the end of this statement, so
    // the projector pointer found in it stays valid during the call.
    const std::vector<LaserPoint> corrected = CAppConfiguration::Instance()->FindProjectorConfiguration(L"Left")->TransformFrame(
        LaserFrame{0, 0, false, points});

    FakeClock clock;
    CProjectorOutput output(clock);
    output.SetFrame(points);
    const auto started = clock.Now();
    output.Start(L"Left");
    ASSERT_TRUE(output.IsRunning());
    // The thread must already be waiting before time moves; otherwise it could compute its
    // deadline from the advanced clock and the frame would come later than the test expects.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(clock.EarliestDeadline(), started + 33ms) << "the first frame follows one period after Start";
    clock.Advance(32ms);
    EXPECT_EQ(left->log.Count(Kind::Frame), 0u) << "nothing before the period has passed";
    clock.Advance(1ms);
    for (size_t written = 1; written <= 5; ++written) {
        ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, written));
        // The frame is written; the thread waits again, one period from now.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        // The fake time stands still between advances, so the new deadline can be compared
        // exactly.
        EXPECT_EQ(clock.EarliestDeadline(), clock.Now() + 33ms) << written;
        EXPECT_EQ(left->log.Count(Kind::Frame), written) << "one frame per period";
        clock.Advance(33ms);
    }
    // The last pass of the loop has already advanced the clock for this sixth frame.
    ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 6));
    output.Stop();

    const std::vector<FakeDriverCall> frames = left->log.Calls(Kind::Frame);
    EXPECT_EQ(frames.front().points, corrected);
    EXPECT_EQ(frames.front().pointRate, CProjectorOutput::PointRate(corrected.size(), 10000, 15000));
    EXPECT_EQ(left->log.Count(Kind::Blank), 1u);
    EXPECT_EQ(left->log.Calls().back().kind, Kind::Stop) << "released after the blank: the last user stops the driver";
}

TEST_F(ProjectorOutputTest, PublishedSettingsApplyFromTheNextFrame)
{
    const std::vector<LaserPoint> points = {P(10000, 0, 0, 0xFF), P(-10000, 5000, 0, 0xFF)};
    FakeClock clock;
    CProjectorOutput output(clock);
    output.SetFrame(points);
    EXPECT_EQ(output.Projector(), nullptr);
    output.Start(L"Left");
    const auto started = output.Projector();
    ASSERT_NE(started, nullptr);

    // The published snapshot is const and shared with the output thread, so the edit is made on a
    // copy.
    CProjectorConfiguration edited = *started;
    edited.XScale = 0.5;
    edited.RedMaximum = 100;  // the snapshot computes its own colour scale
    edited.SetRotation(300);
    const auto published = CProjectorConfiguration::MakeSnapshot(edited);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(33ms);
    // The first frame must be in the log before the new settings are set, or it could already be
    // corrected with them.
    ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 1));
    output.SetProjector(published);
    output.SetProjector(nullptr);  // ignored
    EXPECT_EQ(output.Projector(), published);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(33ms);
    ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 2));
    output.Stop();

    const LaserFrame frame{0, 0, false, points};
    const std::vector<FakeDriverCall> frames = left->log.Calls(Kind::Frame);
    EXPECT_EQ(frames[0].points, started->TransformFrame(frame));
    EXPECT_EQ(frames[1].points, published->TransformFrame(frame));
    EXPECT_NE(frames[0].points, frames[1].points);
    // The edit set only RedMaximum, so this scale can only come from MakeSnapshot.
    EXPECT_EQ(published->GetRedScale(), 100.0 / 255.0);
}

TEST_F(ProjectorOutputTest, ASecondStartIsIgnored)
{
    CProjectorOutput output;
    output.Start(L"Left");
    output.Start(L"Right");
    // No frame was ever set; the runner still writes one each period, with no points in it.
    ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 2));
    output.Stop();
    EXPECT_TRUE(right->log.Calls().empty());
    EXPECT_FALSE(right->enumerated);
}

TEST_F(ProjectorOutputTest, StopThenStartMovesTheOutputToAnotherProjector)
{
    // The count is shared by all fake managers, so the test compares it with its starting value
    // instead of zero.
    const int liveBefore = CFakeDriverManager::LiveDrivers();
    CProjectorOutput output;
    output.SetFrame({P(5, 5, 0, 0xFF)});
    output.Start(L"Left");
    ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 1));
    output.Stop();
    EXPECT_FALSE(output.IsRunning());
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore) << "the driver was released";
    const size_t leftCalls = left->log.Calls().size();

    // SetFrame is deliberately not repeated, so what arrives on the right shows whether the old
    // picture survived Stop.
    output.Start(L"Right");
    ASSERT_TRUE(WaitForCalls(*right, Kind::Frame, 2));
    output.Stop();
    EXPECT_EQ(left->log.Calls().size(), leftCalls) << "nothing more reaches the first projector";
    EXPECT_EQ(left->log.Count(Kind::Blank), 1u) << "blanked once";
    for (const FakeDriverCall& call : right->log.Calls(Kind::Frame))
        EXPECT_TRUE(call.points.empty()) << "Stop emptied the frame: an empty frame is written";
    // No points would mean a rate of 0, which is raised to the lower limit.
    EXPECT_EQ(right->log.Calls(Kind::Frame).front().pointRate, 10000);
}

TEST_F(ProjectorOutputTest, DestroyingARunningRunnerStopsIt)
{
    const int liveBefore = CFakeDriverManager::LiveDrivers();
    {
        CProjectorOutput output;
        output.Start(L"Left");
        ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 1));
    }
    EXPECT_EQ(left->log.Count(Kind::Blank), 1u);
    EXPECT_EQ(left->log.Count(Kind::Stop), 1u);
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore);
}

TEST_F(ProjectorOutputTest, ALostDeviceAndEveryStopLeaveTheLastPlayedPointDark)
{
    // A lit frame; then the device fails on every write (as one that was unplugged does).
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost);
        left->log.Clear();
        // The count is far beyond what a run can use up, so every write of the lost round fails.
        // It is set before Start, while no output thread is writing.
        left->throwingWrites = lost ? 1 << 30 : 0;
        CProjectorOutput output;
        output.SetFrame({P(5, 5, 0, 0xFF), P(900, 5, 0, 0xFF)});
        output.Start(L"Left");
        // A failing device never logs a frame, so the lost round has to wait for the blank
        // instead.
        ASSERT_TRUE(WaitForCalls(*left, lost ? Kind::Blank : Kind::Frame, 1));
        if (lost) {
            EXPECT_EQ(left->log.Count(Kind::Frame), 0u);
        }
        // Checked before Stop: the lost device must be dark already, while the working one still
        // shows its lit frame.
        EXPECT_TRUE(lost == EndsDark(left->log.Calls(), 1)) << "a lost device is blanked at once";
        output.Stop();
        const auto calls = left->log.Calls();
        EXPECT_TRUE(EndsDark(calls, 1));
        // Guards the access to the last but one call below.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].kind, Kind::EndDark) << "released dark";
        EXPECT_EQ(calls.back().kind, Kind::Stop);
    }
    left->throwingWrites = 0;
}

TEST_F(ProjectorOutputTest, KeepsItsOwnProjectorWhenTheConfigurationIsReplaced)
{
    CProjectorOutput output;
    output.SetFrame({P(10000, 0, 0, 0xFF)});
    output.Start(L"Left");
    // Saving the hardware set-up publishes new lists; the running output keeps its settings.
    CAppConfiguration::Edit([](CAppConfiguration& c) {
        // Either change would show in the output if it read the configuration again: the scale by
        // moved points, the emptied list by a projector that is no longer found.
        c.ProjectorConfigs.front().XScale = 0.75;
        c.ProjectorConfigs.clear();
    });
    left->log.Clear();
    ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 2));
    output.Stop();
    const CProjectorConfiguration defaults;
    // The fixture sets only name and controller, so a default projector corrects points the same
    // way.
    EXPECT_EQ(left->log.Calls(Kind::Frame).back().points, defaults.TransformFrame(LaserFrame{0, 0, false, {P(10000, 0, 0, 0xFF)}}));
}

TEST_F(ProjectorOutputTest, SharesItsDriverWithAnotherUser)
{
    DriverLease player = OpenDeviceDriver(left->familyName, 1, L"");
    ASSERT_TRUE(player);
    CProjectorOutput output;
    output.Start(L"Left");
    IFrameDevice* frames = player.FrameDevice();
    OutputFrame frame;
    frame.points = {P(1, 1, 0, 1)};
    for (int i = 0; i < 20; ++i) {
        frames->WriteFrame(frame);
        output.SetFrame({P(static_cast<int16_t>(i), 0, 0, 0xFF)});
        std::this_thread::sleep_for(5ms);
    }
    // The other user wrote 20 frames, so a count of 22 needs at least two from the output itself.
    ASSERT_TRUE(WaitForCalls(*left, Kind::Frame, 22));
    output.Stop();
    EXPECT_EQ(left->log.Count(Kind::Stop), 0u) << "the other user still holds the driver";
    EXPECT_TRUE(left->enumerated);
    // The last lease is the one that stops the driver, so the stop appears only now.
    player.Release();
    EXPECT_EQ(left->log.Count(Kind::Stop), 1u);
}

}  // namespace
