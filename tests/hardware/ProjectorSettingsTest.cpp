/*
 * Tests three layers of projector setup: the number rules behind the controls, the session that
 * carries edits to the shared configuration, and the live test output that drives a device. The
 * rule tests work on plain values. The session tests share one global configuration, installed and
 * cleared around each test; an edit lives in the session until Publish puts it into that
 * configuration, and Finish or the destructor ends the session by keeping or undoing it. The
 * output tests run against a fake driver family and a clock moved by hand, and judge the result by
 * the order and number of calls in the driver's log.
 */
#include "hardware/ProjectorSettingsSession.h"
#include "hardware/ProjectorTestOutput.h"

#include <gtest/gtest.h>

#include "core/AppConfiguration.h"
#include "output/DriverManagerRegistry.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Kind = FakeDriverCall::Kind;

// Each setter first brings the typed value into 1000 to 60000 and drops its fraction, then moves
// the other limit if the two would cross. Typing a minimum of 20000 over 10000/15000 pulls the
// maximum up to 20000; a maximum of 5000 pulls the minimum down to 5000.
TEST(ProjectorSettingsRules, PointRateLimitsStayInRangeAndInOrder)
{
    struct Case {
        bool setMin;
        double typed;
        int32_t min, max;  // before
        int32_t wantMin, wantMax;
    };
    const Case cases[] = {
        {true, 20000, 10000, 15000, 20000, 20000},  {false, 5000, 10000, 15000, 5000, 5000},
        {false, 70000, 10000, 15000, 10000, 60000}, {true, 150, 10000, 15000, 1000, 15000},
        {true, 12345.9, 10000, 15000, 12345, 15000},
    };
    for (const Case& c : cases) {
        CProjectorConfiguration p;
        p.MinPPS = c.min;
        p.MaxPPS = c.max;
        // Only the limit being typed is passed to its setter; the other one changes solely as a
        // side effect, which is why both are compared below.
        c.setMin ? projsettings::SetMinPps(p, c.typed) : projsettings::SetMaxPps(p, c.typed);
        EXPECT_EQ(p.MinPPS, c.wantMin) << c.typed;
        EXPECT_EQ(p.MaxPPS, c.wantMax) << c.typed;
    }
}

TEST(ProjectorSettingsRules, FieldsOfTheControls)
{
    EXPECT_EQ(projsettings::ClampField(40000, 100, 33000), 33000);
    EXPECT_EQ(projsettings::ClampField(75, 100, 33000), 100);
    EXPECT_EQ(projsettings::ClampField(80, 0, 50), 50);
    // A position is the geometry in hundredths with the fraction cut off: 0.137 gives 13.7 and so
    // 13, where rounding would give 14.
    EXPECT_EQ(projsettings::PositionOfGeometry(0.137), 13);
    EXPECT_DOUBLE_EQ(projsettings::GeometryOfPosition(10), 0.1);

    // The full control is centre (-0.5, -0.5), scale 1; a centred quarter is the default.
    const auto full = projsettings::ScaleOfRegion(0, 0, 65535, 65535);
    EXPECT_EQ(full.centerX, -0.5f);
    EXPECT_EQ(full.centerY, -0.5f);
    EXPECT_EQ(full.xScale, 1.0);
    CProjectorConfiguration p;
    // The arguments are two corners, so the spans are 40960 - 24576 = 16384 across and 49152 -
    // 16384 = 32768 down, out of 65535. Those spans become XScale and YScale.
    projsettings::ApplyRegion(p, 24576, 16384, 40960, 49152);
    EXPECT_EQ(p.CenterX, 0.0f);
    EXPECT_EQ(p.CenterY, -1.0f);
    EXPECT_EQ(p.XScale, double(16384.0f / 65535.0f));
    // The division is done in float and then widened to double. Doing it in double gives a
    // slightly different scale, so this check fails if the precision is changed.
    EXPECT_NE(p.XScale, 16384.0 / 65535.0) << "rounded to single precision";
    EXPECT_EQ(p.YScale, double(32768.0f / 65535.0f));

    projsettings::SetMinimumLevel(p, projsettings::ColorChannel::Red, 40);
    projsettings::SetMaximumLevel(p, projsettings::ColorChannel::Red, 200);
    // The scale is maximum minus minimum over 255: (200 - 40) / 255.
    EXPECT_DOUBLE_EQ(p.GetRedScale(), 160.0 / 255.0);
    projsettings::SetMinimumLevel(p, projsettings::ColorChannel::Blue, 250);
    projsettings::SetMaximumLevel(p, projsettings::ColorChannel::Blue, 10);
    // Here (10 - 250) / 255 is negative; neither setter moves the other level, unlike the point
    // rate limits.
    EXPECT_LT(p.GetBlueScale(), 0.0) << "minimum above maximum is allowed";

    EXPECT_EQ(projsettings::BlindSpotRowText(3), L"Blind Spot #3");
    const CBlindSpot spot = projsettings::NewBlindSpot();
    EXPECT_EQ(spot.xScale, 0.25);
    EXPECT_EQ(spot.CenterX, 0.0f);
}

// A configuration with two projectors, saved to a file of a temporary folder.
class SettingsSession : public ::testing::Test {
protected:
    // The projectors are stored as beta, then Alpha, so index 0 is beta and name order differs
    // from storage order. The path lies in the temporary folder, so a save in a test stays there.
    void SetUp() override
    {
        auto configuration = std::make_unique<CAppConfiguration>();
        configuration->path = PathToWide(dir / "Korvantel.Configuration");
        CProjectorConfiguration b;
        b.Name = L"beta";
        b.BlindSpotsEnabled = true;
        CProjectorConfiguration a;
        a.Name = L"Alpha";
        configuration->ProjectorConfigs.push_back(std::move(b));
        configuration->ProjectorConfigs.push_back(std::move(a));
        CAppConfiguration::SetInstance(std::move(configuration));
    }
    // The instance is global to the process, so it is cleared to keep one test's projectors out of
    // the next.
    void TearDown() override { CAppConfiguration::SetInstance(nullptr); }

    TempDir dir;
};

TEST_F(SettingsSession, EditsArePublishedAsNewSnapshotsWithOutlinesWhileOpen)
{
    ProjectorSettingsSession session;
    EXPECT_EQ(session.NameOrder(), (std::vector<size_t>{1, 0})) << "\"Alpha\" sorts before \"beta\"";
    // Taken after the session opened, so it already has the outlines switched on for both
    // projectors. It is kept to show that later edits do not reach it.
    const auto before = CAppConfiguration::Instance();
    EXPECT_TRUE(before->ProjectorConfigs[0].ShowBlindSpotOutlines);
    EXPECT_TRUE(before->ProjectorConfigs[1].ShowBlindSpotOutlines);

    // This changes the session's own copy; the shared configuration still holds the default of
    // 15000 until Publish.
    session.Projector(0).MaxPPS = 30000;
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[0].MaxPPS, 15000) << "nothing published before Publish";
    const auto snapshot = session.Publish(0);
    EXPECT_EQ(snapshot->MaxPPS, 30000);
    EXPECT_TRUE(snapshot->ShowBlindSpotOutlines);
    // Publishing replaces the shared configuration instead of writing into it, so a reader keeps
    // consistent values for as long as it holds the old pointer.
    EXPECT_EQ(before->ProjectorConfigs[0].MaxPPS, 15000) << "a snapshot a thread holds never changes";
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[0].MaxPPS, 30000);
}

TEST_F(SettingsSession, CancelRestoresAndWritesNothingOkSaves)
{
    const auto file = dir / "Korvantel.Configuration";
    {
        ProjectorSettingsSession session;
        session.Projector(1).XScale = 0.9;
        session.Publish(1);
        // False means Cancel: the published 0.9 goes back to 0.25, the outlines go off and no file
        // is written.
        session.Finish(false);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[1].XScale, 0.25);
    EXPECT_FALSE(CAppConfiguration::Instance()->ProjectorConfigs[1].ShowBlindSpotOutlines);

    {
        ProjectorSettingsSession session;
        session.Projector(1).XScale = 0.9;
        // Destroyed without OK or Cancel: restored like Cancel.
    }
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[1].XScale, 0.25);

    // A change that arrives after Cancel (as the dialog closes) publishes nothing.
    {
        ProjectorSettingsSession session;
        session.Finish(false);
        session.Projector(1).XScale = 0.9;
        // Publish still returns a snapshot with the late edit, so the caller has something to use,
        // but the shared configuration keeps 0.25.
        EXPECT_EQ(session.Publish(1)->XScale, 0.9);
    }
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[1].XScale, 0.25);

    {
        ProjectorSettingsSession session;
        session.Projector(1).XScale = 0.5;
        session.Finish(true);
        // Nor after OK: the configuration stays as saved, outlines off.
        session.Projector(1).XScale = 0.7;
        session.Publish(1);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    // Reading the file back separates what was saved from what is in memory: both must be 0.5, the
    // value at OK, and not the later 0.7.
    const auto saved = CAppConfiguration::Load(PathToWide(file));
    EXPECT_EQ(saved->ProjectorConfigs[1].XScale, 0.5);
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[1].XScale, 0.5);
    EXPECT_FALSE(CAppConfiguration::Instance()->ProjectorConfigs[0].ShowBlindSpotOutlines);
}

TEST_F(SettingsSession, AFailedSaveIsReportedAndTheEditsStayPublished)
{
    // No file can be created under /proc/self, so the save fails whatever rights the test runs
    // with.
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.path = L"/proc/self/Korvantel.Configuration"; });
    ProjectorSettingsSession session;
    session.Projector(0).MinPPS = 2000;
    EXPECT_ANY_THROW(session.Finish(true));
    EXPECT_EQ(CAppConfiguration::Instance()->ProjectorConfigs[0].MinPPS, 2000);
}

// Uses no fixture, because the constructor must find no configuration at all.
TEST(SettingsSessionWithout, AConfigurationThrowsInstanceNotSet)
{
    CAppConfiguration::SetInstance(nullptr);
    EXPECT_THROW(ProjectorSettingsSession session, InstanceNotSetError);
}

// Four white corners, not closed back to the first. isEmpty is cleared by hand along with filling
// in the points.
LaserFrame Square()
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {{-1000, -1000, 0, 0xFFFFFF}, {1000, -1000, 0, 0xFFFFFF}, {1000, 1000, 0, 0xFFFFFF}, {-1000, 1000, 0, 0xFFFFFF}};
    return frame;
}

// The live test output against the fake family: a device that repeats frames and one that does not.
class TestOutput : public ::testing::Test {
protected:
    // The family name includes the test's name, so each test has its own fake family and call log.
    // The letter by letter widening is enough because test names are plain ASCII.
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fake = &RegisterFakeDriverFamily(L"TestOutput." + std::wstring(test.begin(), test.end()), 1);
        projector.Name = L"P";
        projector.MaxPPS = 24000;
        projector.Controller = std::make_unique<CProjectorController>(fake->familyName, L"", 1);
    }
    // Makes a fresh snapshot on each call, so an edit to projector reaches the output only when
    // Settings() is passed to it again.
    std::shared_ptr<const CProjectorConfiguration> Settings() const { return CProjectorConfiguration::MakeSnapshot(projector); }

    CFakeDriverManager* fake = nullptr;
    CProjectorConfiguration projector;
    FakeClock clock;
};

TEST_F(TestOutput, FrameGoesOutCorrectedAtMaxPpsPastTheHold)
{
    ProjectorTestOutput output(clock);
    ASSERT_EQ(output.Open(projector, Settings()), ProjectorTestOutput::Status::Ready);
    EXPECT_FALSE(output.IsHeld()) << "held only while a test frame is chosen";
    output.ShowFrame(Square(), Settings());
    EXPECT_TRUE(output.IsHeld());
    const auto frames = fake->log.Calls(Kind::Frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pointRate, 24000);
    EXPECT_EQ(frames[0].points, Settings()->TransformFrame(Square()));

    // Other users of the driver are held off.
    DriverLease other = OpenDeviceDriver(fake->familyName, 1, L"");
    ASSERT_TRUE(other);
    // The second lease's write reports success, yet the log still counts one frame: while the test
    // frame is held, other writers are dropped without an error.
    EXPECT_TRUE(other.FrameDevice()->WriteFrame(OutputFrame{}));
    EXPECT_EQ(fake->log.Count(Kind::Frame), 1u);

    projector.XScale = 0.5;
    // Send puts out the frame already chosen with the new settings, so changing the scale needs no
    // second ShowFrame.
    output.Send(Settings());
    ASSERT_EQ(fake->log.Count(Kind::Frame), 2u);
    EXPECT_EQ(fake->log.Calls(Kind::Frame)[1].points, Settings()->TransformFrame(Square()));
}

TEST_F(TestOutput, ResendsEvery50msOnlyToDevicesThatDoNotRepeat)
{
    for (const bool repeats : {true, false}) {
        fake->repeatsFrame = repeats;
        // The previous round's output is destroyed before this point, so its closing calls are
        // cleared away and the counts below start from zero.
        fake->log.Clear();
        ProjectorTestOutput output(clock);
        ASSERT_EQ(output.Open(projector, Settings()), ProjectorTestOutput::Status::Ready);
        output.ShowFrame(Square(), Settings());
        for (int ms = 0; ms < 200; ms += 10) {
            clock.Advance(10ms);
            output.Tick();
        }
        // Twenty ticks of 10 ms cover 200 ms. A device that does not repeat gets the first frame
        // plus resends at 50, 100, 150 and 200 ms, five in all; a repeating one gets only the
        // first.
        EXPECT_EQ(fake->log.Count(Kind::Frame), repeats ? 1u : 5u) << "repeats " << repeats;
        EXPECT_EQ(output.NeedsResend(), !repeats);

        // "(None)": one blank, the hold cleared, nothing more sent.
        output.ClearFrame();
        EXPECT_EQ(fake->log.Count(Kind::Blank), 1u);
        EXPECT_FALSE(output.IsHeld());
        EXPECT_TRUE(output.HasDriver());
        // Twice the resend interval, so a frame still chosen would be sent again here.
        clock.Advance(100ms);
        output.Tick();
        EXPECT_EQ(fake->log.Count(Kind::Frame), repeats ? 1u : 5u);
    }
}

TEST_F(TestOutput, ClosingBlanksAndReleasesTheDriver)
{
    {
        ProjectorTestOutput output(clock);
        ASSERT_EQ(output.Open(projector, Settings()), ProjectorTestOutput::Status::Ready);
        output.ShowFrame(Square(), Settings());
        EXPECT_EQ(CFakeDriverManager::LiveDrivers() > 0, true);
    }
    // Read after the scope has ended, since the calls of interest come from the output's
    // destructor.
    const auto calls = fake->log.Calls();
    // The frame and the three closing calls make four; the check also keeps the subtractions below
    // from wrapping around.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[calls.size() - 3].kind, Kind::Blank) << "the test frame is blanked";
    EXPECT_EQ(calls[calls.size() - 2].kind, Kind::EndDark) << "the last point shown is dark";
    EXPECT_EQ(calls.back().kind, Kind::Stop) << "and the driver is given back";
    EXPECT_TRUE(fake->drivers.empty());
}

TEST_F(TestOutput, AChosenFrameFollowsToTheNextProjectorAndRefusedWritesAreRetried)
{
    ProjectorTestOutput output(clock);
    output.ShowFrame(Square(), Settings());
    EXPECT_EQ(fake->log.Count(Kind::Frame), 0u) << "no driver yet";
    fake->writeResult = false;
    ASSERT_EQ(output.Open(projector, Settings()), ProjectorTestOutput::Status::Ready);
    EXPECT_TRUE(output.IsHeld());
    // A refused write is logged too, so the count shows the number of tries. Open gives up after
    // kWriteAttempts and still reports Ready with the hold on.
    EXPECT_EQ(fake->log.Count(Kind::Frame), size_t(ProjectorTestOutput::kWriteAttempts));

    CProjectorConfiguration loose;
    // Open lets go of the driver it had even when the new projector has no controller, so the old
    // device does not stay leased.
    EXPECT_EQ(output.Open(loose, nullptr), ProjectorTestOutput::Status::NoController);
    EXPECT_FALSE(output.HasDriver());
    CProjectorConfiguration missing;
    missing.Controller = std::make_unique<CProjectorController>(fake->familyName, L"", 5);
    // A controller that is named but cannot be opened (number 5, where number 1 worked) is told
    // apart from having none.
    EXPECT_EQ(output.Open(missing, nullptr), ProjectorTestOutput::Status::NotReady);
}

}  // namespace
