/*
 * Plays a small project through CProjectPlayer against recording drivers and a fake clock, so that
 * output, timing and shutdown can be checked call by call. The fixture builds the project and maps
 * its projectors; a test then starts the player, moves the clock in steps and reads the driver log
 * or the recorded events. Time passes for the player as the clock is advanced, so a call that
 * sleeps, such as Stop(true), has to run beside something that advances it. In the log, devices 1
 * to 3 are the projectors and device 4 carries both TTL and DMX.
 */
#include "playback/ProjectPlayer.h"

#include <gtest/gtest.h>

#include "model/IldaSource.h"
#include "model/Project.h"
#include "tests/playback/PlayerTestSupport.h"

using namespace player_test;

namespace {

// Gives repeatable points that differ by seed, so a frame sent to the wrong projector does not
// compare equal. Coordinates stay within -10000 to 9999: point 1 of seed 2 has x = (311 + 194) -
// 10000 = -9495. Every fourth point, from point 0 on, has colour 0.
LaserFrame FrameOf(int points, int seed)
{
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < points; ++i)
        frame.points.push_back(P((i * 311 + seed * 97) % 20000 - 10000, (i * 173 + seed) % 20000 - 10000, 0, (i % 4) ? 0x00FF8040u : 0u));
    return frame;
}

// A project of three projectors "A", "B", "C" (each one frame of 100 points for the whole
// project), a TTL layer for "Wheel" (1 on [0, 1000), 7 on [1500, 60000)) and a DMX layer for
// "Spot" (11, 22, 33), played on the fake clock with the machine's hardware.
class ProjectPlayerTest : public ::testing::Test {
protected:
    // Order matters here: layers and elements are complete before Bind, and the project is bound
    // and the machine mapped before the player is given the project.
    ProjectPlayerTest()
    {
        g_timelineZoom.store(INT32_MAX);  // no strips
        project = std::make_unique<CProject>(L"Test", 30, L"", L"");
        project->id = kDocumentId;
        const wchar_t* names[] = {L"A", L"B", L"C"};
        for (int i = 0; i < 3; ++i) {
            // Relies on a new project already having at least three layers; they are renamed here,
            // not added.
            CLayer& layer = *project->layers[size_t(i)];
            layer.instanceName = names[i];
            const std::wstring file = std::wstring(names[i]) + L".ild";
            IldaFile ilda;
            ilda.path = L"/test/ILDA/" + file;
            ilda.frames.push_back(FrameOf(100, i));
            ilda.frameCount = 1;
            // Stored under the same name that the source gets as ildaFileName below, which ties
            // the animation to these points in memory.
            project->ildaCache.Store(file, ilda);
            auto animation = MakeAnimation(0, &layer);
            animation->endTime = 60000;
            auto source = std::make_unique<CIldaSource>();
            source->ildaFileName = file;
            source->lastIldaFrame = 0;
            animation->frameSource = std::move(source);
            layer.elements[0] = animation;
        }
        auto ttl = project->AddLayer(LayerType::Ttl, kTwoPinType, L"Wheel");
        // Nothing covers 1000 to 1500. The two values differ so that a TTL write tells which part
        // of the show it came from.
        for (auto [start, end, value] : {std::tuple{0, 1000, 1}, std::tuple{1500, 60000, 7}}) {
            auto element = std::make_shared<CTtlElement>();
            element->startTime = start;
            element->endTime = end;
            element->ttlValue = value;
            ttl->elements[start] = element;
        }
        auto dmx = project->AddLayer(LayerType::Dmx, kDmxDefinition, L"Spot");
        auto element = std::make_shared<CDmxElement>(0, dmx.get(), 3);
        element->endTime = 60000;
        element->channels = {std::make_shared<CDmxConstant>(11), std::make_shared<CDmxConstant>(22), std::make_shared<CDmxConstant>(33)};
        dmx->elements[0] = element;
        project->Bind();

        machine.Map({{L"A", L"Laser 1"}, {L"B", L"Laser 2"}, {L"C", L"Laser 3"}});
        player.SetProject(project.get());
        player.SetEvents(&events);
        player.SetPlayRange(0, 60000);
    }
    // A test may end while still playing. Stop(true) sleeps between its blanks, so it needs
    // RunOnClock to move the fake clock, or the teardown would wait for good.
    ~ProjectPlayerTest() override { RunOnClock(clock, [&] { player.Stop(true); }); }

    // Settling after the start lets the playing threads reach their wait on the clock, so that the
    // first advance finds them all there.
    void StartAndSettle()
    {
        player.Start();
        ASSERT_TRUE(Settle(clock, kThreads));
    }

    // The clock, three projectors, the TTL and the DMX device.
    static constexpr size_t kThreads = 6;

    // The player is declared last because it is built on the clock and holds pointers to the
    // project and the events: members are destroyed in reverse order, so it goes first, while
    // those still exist.
    FakeClock clock;
    PlayerMachine machine;
    std::unique_ptr<CProject> project;
    RecordingEvents events;
    CProjectPlayer player{clock};
};

TEST_F(ProjectPlayerTest, FramesAreCorrectedAndWrittenAtTheirPointRateWithinTheProjectorsLimits)
{
    struct Case {
        const wchar_t* projector;
        int32_t minPps, maxPps, rate;
    };
    // The natural rate is 100 points at 30 frames a second, 3000 points a second. Laser 1 allows
    // it, Laser 2 raises it to its minimum of 5000, and Laser 3 cuts it to its maximum of 2000.
    const Case cases[] = {{L"Laser 1", 1000, 15000, 3000}, {L"Laser 2", 5000, 15000, 5000}, {L"Laser 3", 1000, 2000, 2000}};
    CAppConfiguration::Edit([&](CAppConfiguration& configuration) {
        for (const Case& c : cases) {
            CProjectorConfiguration& projector = *configuration.FindProjectorConfiguration(c.projector);
            projector.MinPPS = c.minPps;
            projector.MaxPPS = c.maxPps;
            projector.BlankingOptimizationEnabled = false;  // 100 points stay 100
            // Halving the width is there to set the corrected points apart from the project's own,
            // so that a frame written without the correction fails the comparison.
            projector.XScale = 0.5;
        }
    });
    player.SetLaserOutput(true);
    StartAndSettle();
    Step(clock, kThreads, 5ms, 1ms);
    // Devices count from 1, but the cases and the project's layers count from 0.
    for (int32_t device = 1; device <= 3; ++device) {
        const Case& c = cases[device - 1];
        const auto frames = machine.Calls(Kind::Frame, device);
        ASSERT_GE(frames.size(), 4u) << "a frame every ms";
        const CProjectorConfiguration& projector = *CAppConfiguration::Instance()->FindProjectorConfiguration(c.projector);
        const LaserFrame expected = project->GetFrameAt(project->layers[size_t(device - 1)]->instanceName, 0);
        EXPECT_EQ(frames.front().points, projector.TransformFrame(expected)) << device;
        EXPECT_EQ(frames.front().pointRate, c.rate) << device;
    }
}

// Walks through the shutdown one sleep at a time: see a projector's first blank, check that the
// stopping thread sleeps for 250 ms, then advance by just that much to release the second blank
// and move on to the next projector.
TEST_F(ProjectPlayerTest, StopBlanksEveryProjectorTwice250MsApartBeforeReleasingIt)
{
    player.SetLaserOutput(true);
    StartAndSettle();
    Step(clock, kThreads, 30ms, 10ms);
    ASSERT_GT(machine.Calls(Kind::Frame, 1).size(), 0u);

    // Runs on its own thread because Stop sleeps on the clock that this test has to advance by
    // hand.
    auto stopping = std::async(std::launch::async, [&] { player.Stop(true); });
    // A failed assertion below must not leave Stop asleep on the fake clock.
    struct Finish {
        std::future<void>& stopping;
        FakeClock& clock;
        // After a normal run get() has left the future invalid and the loop does nothing. On an
        // early return it keeps advancing the clock until Stop ends. It has to run before the
        // future's own destructor, which blocks until the task is done, and it does because finish
        // is declared after stopping.
        ~Finish()
        {
            while (stopping.valid() && stopping.wait_for(1ms) != std::future_status::ready) clock.Advance(50ms);
        }
    } finish{stopping, clock};
    for (int32_t device = 1; device <= 3; ++device) {
        ASSERT_TRUE(WaitUntil([&] { return machine.Calls(Kind::Blank, device).size() == 1; })) << device;
        // One sleeper is awaited here, not kThreads: the thread inside Stop.
        ASSERT_TRUE(Settle(clock, 1)) << "Stop waits between the blanks";
        // The deadline shows the length of the sleep without waiting it out: a shorter or longer
        // pause between the blanks fails here.
        EXPECT_EQ(clock.EarliestDeadline(), clock.Now() + 250ms);
        EXPECT_EQ(machine.Calls(Kind::Blank, device).size(), 1u) << "the second blank follows 250 ms later";
        if (device < 3) {
            EXPECT_TRUE(machine.Calls(Kind::Blank, device + 1).empty()) << "one projector after the other";
        }
        clock.Advance(250ms);
    }
    stopping.get();

    for (int32_t device = 1; device <= 3; ++device) {
        std::vector<Kind> tail;
        for (const FakeDriverCall& call : machine.family->log.Calls())
            if (call.deviceIndex == device && call.kind != Kind::Frame) tail.push_back(call.kind);
        EXPECT_EQ(tail, (std::vector{Kind::Blank, Kind::Blank, Kind::EndDark, Kind::Stop})) << "dark, then released, device " << device;
        // Copied once, so that the iterators of both searches belong to the same container and
        // their distances from begin() can be compared.
        const auto calls = machine.family->log.Calls();
        const auto lastFrame = std::find_if(calls.rbegin(), calls.rend(), [&](const FakeDriverCall& c) { return c.deviceIndex == device && c.kind == Kind::Frame; });
        const auto firstBlank = std::find_if(calls.begin(), calls.end(), [&](const FakeDriverCall& c) { return c.deviceIndex == device && c.kind == Kind::Blank; });
        // base() of a reverse iterator points one past the element found. With the last frame at
        // index 7 and the first blank at 9 this compares 8 with 10; the + 1 cancels the shift, so
        // the check is that the last frame comes before the first blank.
        EXPECT_LT(lastFrame.base() - calls.begin(), firstBlank - calls.begin() + 1) << "no frame after the first blank";
    }
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(machine.Calls(Kind::Stop, 4).size(), 1u) << "the TTL and DMX driver is released too";
}

// Follows one switch-off through three stages: the TTL and DMX zeros that SetLaserOutput writes
// itself, the blank each projector thread writes at its next pass, and the frames that then go to
// the preview until output is switched on again.
TEST_F(ProjectPlayerTest, LaserOffZeroesTtlAndDmxAtOnceAndDarkensEveryProjectorWithinAFramePeriod)
{
    player.SetLaserOutput(true);
    StartAndSettle();
    Step(clock, kThreads, 40ms, 10ms);
    ASSERT_FALSE(machine.Calls(Kind::Ttl, 4).empty());
    ASSERT_FALSE(machine.Calls(Kind::Dmx, 4).empty());
    // At 40 ms the first TTL element is active, and its value 1 appears shifted to the start bit
    // of the mapped pins.
    EXPECT_EQ(machine.Calls(Kind::Ttl, 4).back().ttlState, 1 << kTtlStartBit);
    EXPECT_EQ(machine.Calls(Kind::Dmx, 4).back().dmx, (std::vector<uint8_t>{11, 22, 33}));
    EXPECT_EQ(machine.Calls(Kind::Dmx, 4).back().firstChannel, kDmxStartChannel);

    player.SetLaserOutput(false);
    // Written by the switch itself, before any thread's next pass.
    EXPECT_EQ(machine.Calls(Kind::Ttl, 4).back().ttlState, 0);
    // The zeros cover all 512 channels from channel 1, not just the three that the Spot layer uses
    // from kDmxStartChannel on.
    const FakeDriverCall zeros = machine.Calls(Kind::Dmx, 4).back();
    EXPECT_EQ(zeros.firstChannel, 1);
    EXPECT_EQ(zeros.dmx, std::vector<uint8_t>(512, 0));

    clock.Advance(1ms);  // one projector frame period
    ASSERT_TRUE(Settle(clock, kThreads));
    for (int32_t device = 1; device <= 3; ++device) {
        EXPECT_EQ(machine.Calls(Kind::Blank, device).size(), 1u) << device;
        const auto calls = machine.family->log.Calls();
        const auto last = std::find_if(calls.rbegin(), calls.rend(), [&](const FakeDriverCall& c) {
            return c.deviceIndex == device && (c.kind == Kind::Frame || c.kind == Kind::Blank);
        });
        EXPECT_EQ(last->kind, Kind::Blank) << "the projector's last output is dark, device " << device;
    }
    // Counted after the blank, so that any later frame on the device shows up as a difference
    // during the next 100 ms.
    const size_t frames = machine.Calls(Kind::Frame, 1).size();
    Step(clock, kThreads, 100ms, 10ms);
    EXPECT_EQ(machine.Calls(Kind::Frame, 1).size(), frames) << "frames now go to the preview";
    EXPECT_EQ(machine.Calls(Kind::Blank, 1).size(), 1u) << "blanked once";
    EXPECT_EQ(machine.Calls(Kind::Ttl, 4).back().ttlState, 0);
    EXPECT_EQ(machine.Calls(Kind::Dmx, 4).back().dmx, std::vector<uint8_t>(512, 0));

    // A slow window: one pending preview per projector however many frames passed.
    const auto previews = events.Previews();
    for (int32_t index = 0; index < 3; ++index)
        EXPECT_EQ(std::count_if(previews.begin(), previews.end(), [&](auto p) { return p.first == index; }), 1) << index;
    int32_t time = 0;
    // The preview index counts from 0, so 1 is projector B. Fetching empties the slot: the second
    // call returns no points and sets the time to -2.
    const std::vector<LaserPoint> points = player.GetPreviewFrame(1, time);
    EXPECT_EQ(points, project->GetFrameAt(L"B", 0).points) << "the uncorrected frame";
    EXPECT_GE(time, 40);
    EXPECT_TRUE(player.GetPreviewFrame(1, time).empty()) << "handed out once";
    EXPECT_EQ(time, -2);
    Step(clock, kThreads, 40ms, 10ms);
    // Exactly one more: the fetch made room for projector B alone, while A and C still have an
    // unfetched preview and are not announced again.
    EXPECT_EQ(events.Previews().size(), previews.size() + 1) << "fetched: the next frame is announced";

    player.SetLaserOutput(true);
    Step(clock, kThreads, 40ms, 10ms);
    EXPECT_GT(machine.Calls(Kind::Frame, 1).size(), frames) << "output resumes";
}

// Failed writes must not end a projector's thread: it blanks the device and tries again at the
// next pass, and the closing Stop still ends dark.
TEST_F(ProjectPlayerTest, ADriverThatThrowsIsBlankedAndTheOutputGoesOn)
{
    machine.family->throwingWrites = 3;
    player.SetLaserOutput(true);
    StartAndSettle();
    Step(clock, kThreads, 10ms, 1ms);
    for (int32_t device = 1; device <= 3; ++device) {
        const auto calls = machine.Calls(Kind::Frame, device);
        EXPECT_GE(calls.size(), 4u) << "frames again after the failed writes, device " << device;
        // At least three blanks, one for each of the three writes made to throw.
        EXPECT_GE(machine.Calls(Kind::Blank, device).size(), 3u) << "each failed write blanks, device " << device;
    }
    RunOnClock(clock, [&] { player.Stop(true); });
    for (int32_t device = 1; device <= 3; ++device) {
        const auto calls = machine.family->log.Calls();
        auto last = std::find_if(calls.rbegin(), calls.rend(), [&](const FakeDriverCall& c) {
            return c.deviceIndex == device && (c.kind == Kind::Frame || c.kind == Kind::Blank);
        });
        // Checked before last is read, since rend() cannot be dereferenced.
        ASSERT_NE(last, calls.rend());
        EXPECT_EQ(last->kind, Kind::Blank) << "ends dark, device " << device;
    }
}

TEST_F(ProjectPlayerTest, ASecondPlayStartsAtTheNewRangeNotWhereTheLastStopped)
{
    player.SetLaserOutput(true);
    StartAndSettle();
    Step(clock, kThreads, 500ms, 10ms);
    // Two steps of 10 ms are allowed for the published time to lag behind the 500 ms played.
    EXPECT_GE(player.CurrentTime(), 480);
    RunOnClock(clock, [&] { player.Stop(false); });
    // Clearing the log leaves just the second play's writes in it. The events are not cleared, so
    // timesBefore marks where the second play's times begin.
    machine.family->log.Clear();
    const size_t timesBefore = events.Times().size();

    // 2000 lies in the second TTL element, while the first play ran inside the first one. A write
    // carrying the old value would therefore show that the player started from a stale time.
    player.SetPlayRange(2000, 60000);
    player.Start();
    EXPECT_EQ(player.CurrentTime(), 2000) << "published before any thread runs";
    ASSERT_TRUE(Settle(clock, kThreads));
    Step(clock, kThreads, 30ms, 10ms);
    const auto ttl = machine.Calls(Kind::Ttl, 4);
    ASSERT_FALSE(ttl.empty());
    // 7 on two pins is 3: the value of the new range from the first write on.
    for (const FakeDriverCall& call : ttl) EXPECT_EQ(call.ttlState, 3 << kTtlStartBit);
    const auto times = events.Times();
    ASSERT_GT(times.size(), timesBefore);
    EXPECT_GE(times[timesBefore].first, 2000);
}

// Start must undo its own partial work: the projector opened before the failure is blanked,
// stopped and freed, the waiting threads are let go, the exception reaches the caller, and the
// same player can be started again.
TEST_F(ProjectPlayerTest, AFailedOpenDuringStartReleasesWhatWasOpenedAndDoesNotHang)
{
    CFakeDriverManager& failing = RegisterFakeDriverFamily(machine.family->familyName + L".failing", 1);
    failing.failCreate = true;
    CAppConfiguration::Edit([&](CAppConfiguration& configuration) {
        // The second of the three projectors fails, so that one is already open at that moment and
        // has to be released.
        configuration.FindProjectorConfiguration(L"Laser 2")->Controller = std::make_unique<CProjectorController>(failing.familyName, L"", 1);
    });
    player.SetLaserOutput(true);
    const int liveBefore = CFakeDriverManager::LiveDrivers();
    std::string error;
    // Releasing Laser 1 blanks it twice with a sleep between, so even a failing Start needs a
    // moving clock. The exception is caught inside the lambda and its text is carried out in
    // error.
    RunOnClock(clock, [&] {
        try {
            player.Start();
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    EXPECT_EQ(error, "fake device failed");
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(CFakeDriverManager::LiveDrivers(), liveBefore) << "every opened driver released";
    EXPECT_EQ(machine.Calls(Kind::Blank, 1).size(), 2u) << "the projector opened before the failure ends dark";
    EXPECT_EQ(machine.Calls(Kind::Stop, 1).size(), 1u);
    EXPECT_EQ(clock.Waiters(), 0u) << "no thread left waiting for a start";

    // The next play works once the device does.
    failing.failCreate = false;
    StartAndSettle();
    EXPECT_TRUE(player.IsPlaying());
}

// No media player is set, so the player's own stopwatch gives the time.
TEST_F(ProjectPlayerTest, PauseFreezesTheStopwatchTimeAndResumeContinuesIt)
{
    StartAndSettle();
    Step(clock, kThreads, 200ms, 10ms);
    player.Pause();
    // Lets a pass already under way when Pause was called publish its time before the frozen value
    // is read.
    Step(clock, kThreads, 20ms, 10ms);
    const int32_t frozen = player.CurrentTime();
    Step(clock, kThreads, 300ms, 10ms);
    EXPECT_EQ(player.CurrentTime(), frozen);
    player.Resume();
    Step(clock, kThreads, 100ms, 10ms);
    // The 300 ms spent paused must not count: only the 100 ms after Resume are added, give or take
    // one step.
    EXPECT_NEAR(player.CurrentTime(), frozen + 100, 10);
}

// The range end and the media's own end arrive together here, and both could end the play; the
// listener must still be told once.
TEST_F(ProjectPlayerTest, WithAudioTheMediaGivesTheTimeAndTheEndIsReportedOnce)
{
    FakeMedia media;
    project->hasAudio = true;
    player.SetMediaPlayer(&media);
    player.SetPlayRange(1000, 1500);
    StartAndSettle();
    EXPECT_EQ(media.Calls(), std::vector<std::wstring>{L"Start 1000"});
    media.position.store(1400);  // the media jumps: the time follows at once and runs on from there
    Step(clock, kThreads, 20ms, 10ms);
    // The time has to reach the new position at once and may then run on by no more than the 20 ms
    // stepped.
    EXPECT_GE(player.CurrentTime(), 1400);
    EXPECT_LE(player.CurrentTime(), 1420);

    media.position.store(1501);  // past the range end ...
    media.End();                 // ... and the media ends as well
    player.OnMediaPlayerEvent(kMediaEndedCode);
    Step(clock, kThreads, 300ms, 10ms);
    EXPECT_EQ(events.ended.load(), 1);
    const auto times = events.Times();
    EXPECT_EQ(times.back().first, 1501) << "the time keeps coming after the end";

    RunOnClock(clock, [&] { player.Stop(true); });
    EXPECT_EQ(media.Calls().back(), L"Stop");
    // The media is local to the test, while the fixture's destructor calls Stop on the player
    // again, so the pointer must be taken back first.
    player.SetMediaPlayer(nullptr);
}

// The sound output reports its position late and in steps: the play time runs evenly all the
// same, and catches up with the music once the reports move.
TEST_F(ProjectPlayerTest, WithAudioTheTimeRunsEvenlyThroughAPositionThatStandsStillThenSteps)
{
    FakeMedia media;
    project->hasAudio = true;
    player.SetMediaPlayer(&media);
    StartAndSettle();
    const auto started = clock.Now();
    std::vector<int32_t> times{player.CurrentTime()};  // one per 10 ms
    for (int step = 0; step < 300; ++step) {
        // What the media reports when the clock reads it, at the end of the step.
        media.position.store(WakingSinkPosition((clock.Now() + 10ms - started) / 1ms));
        // One step of the full 10 ms, so that the clock thread reads the position set just above
        // and one play time is recorded for each report.
        Step(clock, kThreads, 10ms, 10ms);
        times.push_back(player.CurrentTime());
    }
    // Taken before Stop, because RunOnClock moves the clock on. After 300 steps it is 3000, and
    // the check below adds (3000 - 1157) % 93 = 76 ms to the last reported position.
    const int64_t since = (clock.Now() - started) / 1ms;
    RunOnClock(clock, [&] { player.Stop(true); });
    player.SetMediaPlayer(nullptr);

    for (size_t i = 1; i < times.size(); ++i) {
        ASSERT_GE(times[i], times[i - 1]) << "back after " << i * 10 << " ms";
        // A 10 ms step may add up to 12 ms, so the play time closes a gap to the music by running
        // slightly fast instead of jumping.
        ASSERT_LE(times[i] - times[i - 1], 12) << "a jump from " << times[i - 1] << " after " << i * 10 << " ms";
    }
    // 3 s after the start the music, reported 93 ms at a time, is where the steps say plus the
    // time since the last one.
    EXPECT_NEAR(times.back(), WakingSinkPosition(since) + (since - 1157) % 93, 10);
}

// A PulseAudio sink whose latency drains first plays nothing for 800 ms while its reported
// position runs its fill on, and then reports that far ahead of the sound for as long again: the
// play time waits for the sound and then runs with it, never ahead of it, with the music in
// pieces of 40 ms (a WAV) or 96 ms (a FLAC).
TEST_F(ProjectPlayerTest, WithAudioOnAPulseAudioSinkTheTimeWaitsForTheSound)
{
    // Both lengths run on the same player, so each pass must stop it and take back its media
    // before the next one starts.
    for (const int64_t piece : {40, 96}) {
        SCOPED_TRACE(::testing::Message() << "pieces of " << piece << " ms");
        FakeMedia media;
        project->hasAudio = true;
        player.SetMediaPlayer(&media);
        const PulseSink sink{800, piece};
        // Sets the two things the media tells at time t: its reported position, and the last piece
        // of music taken in, with that piece's moment turned into a point on the fake clock.
        auto tell = [&](int64_t t, IClock::TimePoint started) {
            const PulseSink::Piece last = sink.LastPiece(t);
            media.position.store(sink.Position(t));
            media.SetIntake(MediaIntake{static_cast<int32_t>(last.end), static_cast<int32_t>(piece), static_cast<int32_t>(PulseSink::kHeld),
                                        started + std::chrono::milliseconds(last.at)});
        };
        // Told once before the start, so that the player finds an intake at its very first
        // reading.
        tell(0, clock.Now());
        StartAndSettle();
        const auto started = clock.Now();
        std::vector<std::pair<int64_t, int32_t>> times;  // the play time t ms after the start
        for (int step = 0; step < 300; ++step) {
            // What the media reports when the clock reads it, at the end of the step.
            const int64_t t = (clock.Now() + 10ms - started) / 1ms;
            tell(t, started);
            Step(clock, kThreads, 10ms, 10ms);
            times.emplace_back(t, player.CurrentTime());
        }
        RunOnClock(clock, [&] { player.Stop(true); });
        player.SetMediaPlayer(nullptr);

        for (const auto& [t, time] : times) {
            // While nothing is heard yet Heard may be negative; it is raised to 0, so the play
            // time may not pass 1 ms during the wait.
            ASSERT_LE(time, std::max<int64_t>(sink.Heard(t), 0) + 1) << "ahead of the sound at " << t << " ms";
            // Lagging is checked only from one second of heard sound on, which leaves the start
            // time to catch up. At 1500 ms heard, the play time must lie between 1467 and 1501.
            if (sink.Heard(t) >= 1000) {
                ASSERT_GE(time, sink.Heard(t) - 33) << "behind the sound at " << t << " ms";
            }
        }
    }
}

// Covers both ways to fail: a position that stops moving while playing is noticed after a delay,
// and a refused resume is reported within the call. A pause must trigger neither.
TEST_F(ProjectPlayerTest, MusicThatStandsStillOrRefusesToResumeIsReportedOnceAsAFailure)
{
    FakeMedia media;
    media.SetErrorText(L"Output device disconnected");
    project->hasAudio = true;
    player.SetMediaPlayer(&media);
    const std::vector<std::wstring> failure{L"The music output is not playing.\r\n\r\nOutput device disconnected"};

    // Moving, then paused: no failure however long it stands.
    StartAndSettle();
    // The position moves as fast as the clock, so this is normal play.
    for (int step = 0; step < 20; ++step) {
        media.position.fetch_add(100);
        Step(clock, kThreads, 100ms, 100ms);
    }
    player.Pause();
    // Longer than the roughly 5 s that fail a playing media, so a pause that still counted would
    // show up here.
    Step(clock, kThreads, 6000ms, 100ms);
    EXPECT_TRUE(events.Failures().empty());

    // Playing again, it stands still: about 5 s later the play fails, once.
    player.Resume();
    // Just short of the limit. The 2 s that follow go well past it and also show that the failure
    // is not repeated.
    Step(clock, kThreads, 4900ms, 100ms);
    EXPECT_TRUE(events.Failures().empty());
    Step(clock, kThreads, 2000ms, 100ms);
    EXPECT_EQ(events.Failures(), failure);

    // The next play: a media that refuses to resume fails it at once.
    RunOnClock(clock, [&] { player.Stop(true); });
    StartAndSettle();
    media.position.fetch_add(100);
    Step(clock, kThreads, 100ms, 100ms);
    player.Pause();
    // Makes the media refuse its next start, which is the one Resume asks for.
    media.startResult = false;
    player.Resume();
    // No clock step since Resume, so the report came from the call itself. The list still holds
    // the first play's failure, hence two equal entries.
    EXPECT_EQ(events.Failures(), std::vector<std::wstring>(2, failure[0]));

    RunOnClock(clock, [&] { player.Stop(true); });
    player.SetMediaPlayer(nullptr);
}

}  // namespace
