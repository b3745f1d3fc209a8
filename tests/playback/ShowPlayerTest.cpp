#include "playback/ShowPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/CurrentProject.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "playback/MediaPlayer.h"
#include "playback/MusicClock.h"
#include "tests/playback/FlushedSink.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/FakeClockRuns.h"
#include "tests/support/MediaFiles.h"

using namespace player_test;

namespace {

LaserFrame FrameNumber(int64_t number)
{
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < 10; ++i) frame.points.push_back(P(int(number) * 100 + i, -i * 50, 0, 0x000000FFu + uint32_t(i)));
    return frame;
}

// The program's media player (GStreamer) as a show player's video host, playing into the sound
// output the test gives.
class MediaPlayerHost : public IVideoHost {
public:
    explicit MediaPlayerHost(GstElement* audioSink) : m_player(Setup(audioSink)), m_media(m_player) {}
    bool OpenMedia(const std::filesystem::path& file) override { return m_player.Open(file, true); }
    void CloseMedia() override { m_player.Close(); }
    IMediaPlayer& Player() override { return m_media; }
    void SetEventSink(IMediaPlayerHostEvents*) override {}
    const CMFPlayer& Media() const { return m_player; }

private:
    static MediaPlayerSetup Setup(GstElement* audioSink)
    {
        MediaPlayerSetup setup;
        setup.audioSink = audioSink;
        return setup;
    }
    CMFPlayer m_player;
    MediaPlayerAdapter m_media;
};

struct ShowEvents {
    std::vector<ShowTtlEvent> ttl;
    std::vector<ShowDmxEvent> dmx;
};

// A 30 fps show of one projector "Show A" (mapped to "Laser 1") whose frames cover the
// duration, written into the test's folder; with events, a TTL device "Wheel" (two pins) and a
// DMX device "Spot" (three channels) with those events.
class ShowPlayerTest : public ::testing::Test {
protected:
    // Every grid frame up to shownMs reached the projector in one run, in order, once: which
    // frame of the show each write was is told by its points (consecutive writes of one frame
    // count as one).
    void ExpectEveryFrameShownOnceInOrder(int32_t fps, int32_t shownMs)
    {
        const CProjectorConfiguration& projector = *CAppConfiguration::Instance()->FindProjectorConfiguration(L"Laser 1");
        std::vector<std::vector<LaserPoint>> corrected;
        for (int64_t n = 0; ShowIndexTime(ShowFrameGrid(fps), n) <= shownMs + 100; ++n)
            corrected.push_back(projector.TransformFrame(FrameNumber(n)));
        std::vector<int64_t> shown;
        for (const FakeDriverCall& call : machine.Calls(Kind::Frame, 1)) {
            const auto match = std::find(corrected.begin(), corrected.end(), call.points);
            ASSERT_NE(match, corrected.end()) << "a frame of the show";
            const int64_t n = match - corrected.begin();
            if (shown.empty() || shown.back() != n) shown.push_back(n);
        }
        std::vector<int64_t> wanted;
        for (int64_t n = 0; ShowIndexTime(ShowFrameGrid(fps), n) <= shownMs; ++n) wanted.push_back(n);
        shown.erase(std::find_if(shown.begin(), shown.end(), [&](int64_t n) { return n > wanted.back(); }), shown.end());
        EXPECT_EQ(shown, wanted);
    }

    void Prepare(int32_t duration, const ShowEvents& events = {}, const std::wstring& audio = L"", int32_t fps = 30)
    {
        const bool devices = !events.ttl.empty() || !events.dmx.empty();
        CShowFrameFileWriter writer(fps, 1, devices ? 1 : 0, devices ? std::vector<int32_t>{3} : std::vector<int32_t>{});
        for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(fps), i) <= duration; ++i) writer.AddFrame(0, i, FrameNumber(i));
        for (const ShowTtlEvent& e : events.ttl) writer.AddTtlEvent(0, e.timeMs, e.value);
        for (const ShowDmxEvent& e : events.dmx) writer.AddDmxEvent(0, e.timeMs, e.values);
        writer.Save(machine.dir.Wide("show.frames"));

        show.id = kDocumentId;
        show.frameFile = L"show.frames";
        show.frameRate = fps;
        show.duration = duration;
        show.audioFile = audio;
        show.folder = PathToWide(machine.dir.Path());
        show.ProjectorNames = {L"Show A"};
        if (devices) {
            auto ttl = std::make_unique<CTtlDeviceConfiguration>();
            ttl->id = kTwoPinType;
            ttl->instanceName = L"Wheel";
            show.TtlDeviceConfigurations.push_back(std::move(ttl));
            CDmxDeviceConfiguration dmx;
            dmx.id = kDmxDefinition;
            dmx.instanceName = L"Spot";
            show.DmxDeviceConfigurations.push_back(dmx);
        }
        machine.Map({{L"Show A", L"Laser 1"}});
    }

    void MakePlayer(bool allowRepeat, bool withMedia = false)
    {
        std::unique_ptr<FakeVideoHost> host;
        if (withMedia) {
            host = std::make_unique<FakeVideoHost>();
            video = host.get();
        }
        player = std::make_unique<CShowPlayer>(allowRepeat, std::move(host), clock);
        player->CreateVideoWindows(&events);
        player->LoadShow(show);
    }

    void SetRepeatShows(bool on)
    {
        CAppConfiguration::Edit([&](CAppConfiguration& configuration) { configuration.repeatShows = on; });
    }

    ~ShowPlayerTest() override
    {
        if (player) RunOnClock(clock, [&] { player->Stop(true); });
    }

    // The clock and the projector (shows without devices).
    static constexpr size_t kThreads = 2;

    FakeClock clock;
    PlayerMachine machine;
    CShowFile show;
    RecordingEvents events;
    FakeVideoHost* video = nullptr;  // owned by the player
    std::unique_ptr<CShowPlayer> player;
};

TEST_F(ShowPlayerTest, TtlAndDmxEventsGoOutInOrderWhenDueWithTheirValues)
{
    ShowEvents showEvents;
    showEvents.ttl = {{0, 1}, {67, 7}, {133, 2}};  // 7 on a two-pin device is 3
    showEvents.dmx = {{0, {1, 2, 3}}, {100, {4, 5, 6}}};
    Prepare(300, showEvents);
    MakePlayer(false);
    player->SetLaserOutput(true);
    player->Start();
    // The clock, the projector, and each walker until it wrote its last event.
    const auto threads = [&] {
        return size_t{2} + (machine.Calls(Kind::Ttl, 4).size() < 3) + (machine.Calls(Kind::Dmx, 4).size() < 2);
    };
    ASSERT_TRUE(Settle(clock, threads));
    EXPECT_EQ(player->CurrentTime(), -1) << "not started before the clock's first tick";
    EXPECT_TRUE(machine.Calls(Kind::Ttl, 4).empty());

    struct Checkpoint {
        int32_t until, ttlWrites, dmxWrites;
    };
    for (const Checkpoint c : {Checkpoint{60, 1, 1}, Checkpoint{95, 2, 1}, Checkpoint{110, 2, 2}, Checkpoint{200, 3, 2}}) {
        while (player->CurrentTime() < c.until) {
            clock.Advance(1ms);
            ASSERT_TRUE(Settle(clock, threads));
        }
        EXPECT_EQ(machine.Calls(Kind::Ttl, 4).size(), size_t(c.ttlWrites)) << "at " << player->CurrentTime();
        EXPECT_EQ(machine.Calls(Kind::Dmx, 4).size(), size_t(c.dmxWrites)) << "at " << player->CurrentTime();
    }
    std::vector<uint16_t> states;
    for (const FakeDriverCall& call : machine.Calls(Kind::Ttl, 4)) states.push_back(call.ttlState);
    EXPECT_EQ(states, (std::vector<uint16_t>{1 << kTtlStartBit, 3 << kTtlStartBit, 2 << kTtlStartBit}));
    const auto dmx = machine.Calls(Kind::Dmx, 4);
    ASSERT_EQ(dmx.size(), 2u);
    EXPECT_EQ(dmx[0].dmx, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dmx[1].dmx, (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(dmx[1].firstChannel, kDmxStartChannel);

    // The projector shows the frame of the snapped time (frame 0 at its first pass), corrected.
    const auto frames = machine.Calls(Kind::Frame, 1);
    ASSERT_FALSE(frames.empty());
    const CProjectorConfiguration& projector = *CAppConfiguration::Instance()->FindProjectorConfiguration(L"Laser 1");
    EXPECT_EQ(frames.front().points, projector.TransformFrame(FrameNumber(0)));
}

TEST_F(ShowPlayerTest, TheEndRepeatsOnlyWhenAllowedAndSwitchedOn)
{
    struct Case {
        bool allowRepeat, repeatShows, repeats;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "allowRepeat " << c.allowRepeat << " repeatShows " << c.repeatShows);
        events.ended.store(0);
        Prepare(100);
        SetRepeatShows(c.repeatShows);
        MakePlayer(c.allowRepeat);
        const size_t timesBefore = events.Times().size();
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        Step(clock, kThreads, 200ms, 10ms);
        if (c.repeats) {
            EXPECT_EQ(events.ended.load(), 0);
            const auto times = events.Times();
            const auto repeat = std::find_if(times.begin() + timesBefore, times.end(), [](auto t) { return t.first == 0; });
            ASSERT_NE(repeat, times.end());
            EXPECT_GT(repeat->second, 100) << "the time that passed the end";
            Step(clock, kThreads, 1000ms, 10ms);  // the pause
            EXPECT_LT(player->CurrentTime(), 100) << "the show runs again from 0";
            // Stop during the next pause returns without waiting for it. The clock moves only
            // while a single thread waits for it (Stop between its blanks, or a pause that Stop
            // would wait for), never merely because Stop takes real time.
            Step(clock, kThreads, 120ms, 10ms);
            const auto before = clock.Now();
            auto stopped = std::async(std::launch::async, [&] { player->Stop(true); });
            const bool ended = RunClockUntil(clock, 1, [&] { return stopped.wait_for(0ms) == std::future_status::ready; });
            // A Stop that hangs is let go, so that the test can end.
            while (stopped.wait_for(1ms) != std::future_status::ready) clock.Advance(1s);
            stopped.get();
            EXPECT_TRUE(ended) << "Stop hangs";
            EXPECT_LT(clock.Now() - before, 1000ms);
        } else {
            Step(clock, kThreads, 300ms, 10ms);
            EXPECT_EQ(events.ended.load(), 1) << "the end once";
            EXPECT_GT(events.Times().back().first, 300) << "the time keeps coming";
            RunOnClock(clock, [&] { player->Stop(true); });
        }
        player.reset();
    }
}

TEST_F(ShowPlayerTest, WithMediaTheTimeIsTheMediasAndItsEndIsReportedOnce)
{
    Prepare(0, {}, L"Song.wav");
    SetRepeatShows(false);
    MakePlayer(true, true);
    EXPECT_EQ(video->opened, std::vector<std::filesystem::path>{machine.dir.Path() / "Song.wav"});
    EXPECT_EQ(player->Duration(), 0);
    video->media.duration = 500;
    player->LoadShow(show);  // a show without duration takes the media's
    EXPECT_EQ(player->Duration(), 500);
    EXPECT_EQ(video->sink, player.get());

    player->Start();
    ASSERT_TRUE(Settle(clock, kThreads));
    EXPECT_EQ(video->media.Calls(), std::vector<std::wstring>{L"Start 0"});
    video->media.position.store(400);  // the media jumps: the time follows at once and runs on
    Step(clock, kThreads, 10ms, 1ms);
    EXPECT_GE(player->CurrentTime(), 400);
    EXPECT_LE(player->CurrentTime(), 410);
    video->media.position.store(501);
    player->OnMediaPlayerEvent(kMediaEndedCode);
    Step(clock, kThreads, 200ms, 10ms);
    EXPECT_EQ(events.ended.load(), 1);
}

// The sound output reports its position late and in steps of about three frames: every frame
// of the grid still reaches the projector, each in one run and in order.
TEST_F(ShowPlayerTest, MusicWhosePositionStandsStillThenStepsShowsEveryFrameOnceInOrder)
{
    Prepare(60000, {}, L"Song.wav");
    MakePlayer(false, true);
    player->SetLaserOutput(true);
    player->Start();
    ASSERT_TRUE(Settle(clock, kThreads));
    const auto started = clock.Now();
    constexpr int32_t kShown = 2000;  // the first 2 s of the show
    while (player->CurrentTime() < kShown + 50) {
        ASSERT_LT(clock.Now() - started, 10s) << "the show time does not get past " << player->CurrentTime();
        video->media.position.store(WakingSinkPosition((clock.Now() - started) / 1ms));
        clock.Advance(1ms);
        ASSERT_TRUE(Settle(clock, kThreads));
    }

    ExpectEveryFrameShownOnceInOrder(30, kShown);
}

// A sound output that reports in steps from its very start: its first move is a whole step, and
// the first frames are still each shown, each in one run and in order, whether or not the media
// tells the output's intake (here taken steadily from the start, the output not telling what it
// holds).
TEST_F(ShowPlayerTest, MusicWhoseFirstMoveIsAStepShowsEveryFrameOnceInOrder)
{
    struct Case {
        int32_t fps;
        int64_t step;  // the position moves by step ms every step ms
        bool intake;
    };
    for (const Case c : {Case{30, 93, false}, Case{30, 139, false}, Case{60, 46, false}, Case{30, 93, true}, Case{30, 139, true},
                         Case{60, 46, true}}) {
        SCOPED_TRACE(::testing::Message() << c.fps << " fps, steps of " << c.step << " ms" << (c.intake ? ", intake told" : ""));
        machine.family->log.Clear();
        Prepare(60000, {}, L"Song.wav", c.fps);
        MakePlayer(false, true);
        player->SetLaserOutput(true);
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        const auto started = clock.Now();
        constexpr int32_t kShown = 1000;
        while (player->CurrentTime() < kShown + 50) {
            ASSERT_LT(clock.Now() - started, 10s) << "the show time does not get past " << player->CurrentTime();
            const int64_t t = (clock.Now() - started) / 1ms;
            video->media.position.store(static_cast<int32_t>(t / c.step * c.step));
            if (c.intake) video->media.SetIntake(MediaIntake{static_cast<int32_t>(120 + t / 40 * 40), 40, 0, started + t / 40 * 40ms});
            clock.Advance(1ms);
            ASSERT_TRUE(Settle(clock, kThreads));
        }
        ExpectEveryFrameShownOnceInOrder(c.fps, kShown);
        RunOnClock(clock, [&] { player->Stop(true); });
        player.reset();
    }
}

// A PulseAudio sink whose sound starts late (its latency drains, or it wakes from suspend) runs
// its reported position ahead by its fill while nothing is heard and reports that far ahead of
// the sound for as long again: no frame is shown before its music is heard, every frame is shown
// once and in order, and the show is within a frame of the music from a second after it started,
// whether the music comes in pieces of 40 ms (a WAV) or 96 ms (a FLAC), whether the fill's pieces
// come at once or 12 ms apart (a busy machine), and whether the clock's first tick comes on time
// or 10 ms late.
TEST_F(ShowPlayerTest, MusicOnAPulseAudioSinkIsNeverShownBeforeItIsHeard)
{
    struct Case {
        int64_t latency;
        int64_t piece;
        int64_t fillGap;
        bool lateTick;
    };
    for (const Case c : {Case{0, 40, 1, false}, Case{800, 40, 1, false}, Case{1900, 40, 1, false}, Case{1900, 40, 1, true},
                         Case{1900, 40, 12, false}, Case{1900, 40, 12, true}, Case{0, 96, 1, false}, Case{1900, 96, 1, false},
                         Case{1900, 96, 12, true}}) {
        SCOPED_TRACE(::testing::Message() << "the sound starts " << c.latency << " ms after the play, pieces of " << c.piece
                                          << " ms, the fill's " << c.fillGap << " ms apart" << (c.lateTick ? ", the first tick late" : ""));
        machine.family->log.Clear();
        Prepare(60000, {}, L"Song.wav");
        MakePlayer(false, true);
        player->SetLaserOutput(true);
        const PulseSink sink{c.latency, c.piece, c.fillGap};
        auto tell = [&](int64_t t, IClock::TimePoint started) {
            const PulseSink::Piece piece = sink.LastPiece(t);
            video->media.position.store(sink.Position(t));
            video->media.SetIntake(MediaIntake{static_cast<int32_t>(piece.end), static_cast<int32_t>(c.piece),
                                               static_cast<int32_t>(PulseSink::kHeld), started + std::chrono::milliseconds(piece.at)});
        };
        tell(0, clock.Now());
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        const auto started = clock.Now();
        constexpr int32_t kShown = 1500;  // the music's first 1.5 s
        int64_t t = 0;
        while (player->CurrentTime() < kShown + 50) {
            ASSERT_LT(t, sink.SoundAt() + 10000) << "the show time does not get past " << player->CurrentTime();
            // The clock's first tick is due 10 ms after the start: a step of 20 ms makes it 10 ms late.
            const int64_t step = c.lateTick && t == 0 ? 20 : 1;
            t += step;
            // What the media tells when the clock reads it, at the end of the step.
            tell(t, started);
            clock.Advance(std::chrono::milliseconds(step));
            ASSERT_TRUE(Settle(clock, kThreads));
            const int64_t heard = sink.Heard(t);
            const int32_t time = player->CurrentTime();
            ASSERT_LE(time, std::max<int64_t>(heard, 0) + 1) << "ahead of the music at " << t << " ms";
            if (heard >= 1000) {
                ASSERT_GE(time, heard - 33) << "behind the music at " << t << " ms";
            }
        }
        ExpectEveryFrameShownOnceInOrder(30, kShown);
        RunOnClock(clock, [&] { player->Stop(true); });
        player.reset();
    }
}

// A resume or a seek while playing restarts the media from the UI thread, and the clock learns
// of it at its next tick, which on a busy machine comes late, when the music may already be
// heard, or the sink (woken from suspend) may have run its position on while nothing is heard:
// the show holds the restart's first frame, is never ahead of the music and is in step with it
// from a second after it was heard, with the music in pieces of 40 ms (a WAV) or 96 ms (a FLAC).
TEST_F(ShowPlayerTest, AResumeOrASeekThatTheClockSeesLateIsInStepWithTheMusic)
{
    for (const int64_t latency : {0, 1900}) {
        for (const int64_t piece : {40, 96}) {
            for (const bool seek : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (seek ? "a seek" : "a resume") << ", the sound " << latency << " ms later, pieces of "
                                                  << piece << " ms");
                machine.family->log.Clear();
                Prepare(60000, {}, L"Song.wav");
                MakePlayer(false, true);
                player->SetLaserOutput(true);
                // The media plays from the start on an awake sink, then from the restart on one
                // whose sound starts latency ms after it.
                PulseSink sink{0, piece};
                int32_t from = 0;
                IClock::TimePoint playedAt = clock.Now();
                auto tell = [&](IClock::TimePoint now) {
                    const int64_t t = (now - playedAt) / 1ms;
                    const PulseSink::Piece last = sink.LastPiece(t);
                    video->media.position.store(from + sink.Position(t));
                    video->media.SetIntake(MediaIntake{static_cast<int32_t>(from + last.end), static_cast<int32_t>(piece),
                                                       static_cast<int32_t>(PulseSink::kHeld), playedAt + std::chrono::milliseconds(last.at)});
                };
                tell(clock.Now());
                player->Start();
                ASSERT_TRUE(Settle(clock, kThreads));
                playedAt = clock.Now();
                for (int step = 0; step < 500; ++step) {
                    tell(clock.Now() + 1ms);
                    clock.Advance(1ms);
                    ASSERT_TRUE(Settle(clock, kThreads));
                }
                if (!seek) {
                    player->Pause();
                    Step(clock, kThreads, 200ms, 10ms);
                }
                // The restart, and the clock's next tick 80 ms after it.
                sink = PulseSink{latency, piece};
                from = seek ? 20000 : player->StartPosition();
                playedAt = clock.Now();
                video->media.SetIntake(MediaIntake{});
                if (seek) {
                    player->Seek(from, true);
                } else {
                    player->Resume();
                }
                tell(clock.Now() + 80ms);
                clock.Advance(80ms);
                ASSERT_TRUE(Settle(clock, kThreads));
                for (int64_t t = 80; t <= sink.SoundAt() + 2000; ++t) {
                    const int64_t heard = from + std::max<int64_t>(sink.Heard(t), 0);
                    const int32_t time = player->CurrentTime();
                    ASSERT_LE(time, heard + 1) << "ahead of the music " << t << " ms after the restart";
                    if (t >= sink.SoundAt() + 1000) {
                        ASSERT_GE(time, heard - 33) << "behind the music " << t << " ms after the restart";
                    }
                    tell(clock.Now() + 1ms);
                    clock.Advance(1ms);
                    ASSERT_TRUE(Settle(clock, kThreads));
                }
                RunOnClock(clock, [&] { player->Stop(true); });
                player.reset();
            }
        }
    }
}

TEST_F(ShowPlayerTest, MusicThatStandsStillWhilePlayingIsReportedOnceAsAFailure)
{
    const std::wstring notPlaying = L"The music output is not playing.";
    struct Case {
        const char* what;
        std::wstring error;  // what the media reports
        bool moves;          // the position moves 100 ms per step
        bool pauses;         // paused after a second
        bool refuses;        // the media refuses to start
        std::vector<std::wstring> failures;
    };
    const Case cases[] = {
        {"stands still", L"", false, false, false, {notPlaying}},
        {"stands still with an error", L"Output device disconnected", false, false, false,
         {notPlaying + L"\r\n\r\nOutput device disconnected"}},
        {"moves", L"", true, false, false, {}},
        {"paused", L"", false, true, false, {}},
        {"refuses to start", L"Could not open audio device", false, false, true,
         {notPlaying + L"\r\n\r\nCould not open audio device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingEvents caseEvents;
        Prepare(60000, {}, L"Song.wav");
        MakePlayer(false, true);
        player->CreateVideoWindows(&caseEvents);
        video->media.SetErrorText(c.error);
        video->media.startResult = !c.refuses;
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        for (int step = 1; step <= 49; ++step) {
            if (c.moves) video->media.position.fetch_add(100);
            if (c.pauses && step == 10) player->Pause();
            Step(clock, kThreads, 100ms, 100ms);
        }
        if (!c.refuses) EXPECT_TRUE(caseEvents.Failures().empty()) << "not before about 5 s";
        // Standing still since the first tick, 5 s later, and never again in this play.
        for (int step = 0; step < 20; ++step) {
            if (c.moves) video->media.position.fetch_add(100);
            Step(clock, kThreads, 100ms, 100ms);
        }
        EXPECT_EQ(caseEvents.Failures(), c.failures);
        RunOnClock(clock, [&] { player->Stop(true); });
    }
}

// Music whose sound output could not be opened (no sound server) plays on in time, silently:
// the owner is told once, whatever restarts follow; music with a sound output tells nothing.
TEST_F(ShowPlayerTest, MusicWithoutASoundOutputPlaysOnAndTheOwnerIsToldOnce)
{
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "no sound output" : "a sound output");
        RecordingEvents caseEvents;
        Prepare(60000, {}, L"Song.wav");
        MakePlayer(false, true);
        player->CreateVideoWindows(&caseEvents);
        video->media.silent.store(silent);
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        const auto play = [&] {
            for (int step = 0; step < 10; ++step) {
                video->media.position.fetch_add(100);
                Step(clock, kThreads, 100ms, 100ms);
            }
        };
        play();
        player->Pause();
        player->Resume();
        play();
        player->Seek(20000, true);
        play();
        RunOnClock(clock, [&] { player->Stop(true); });
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        play();
        EXPECT_GE(player->CurrentTime(), 900) << "plays on";
        EXPECT_EQ(caseEvents.Warnings(),
                  silent ? std::vector<std::wstring>{L"No sound output could be opened: the music plays silently."} : std::vector<std::wstring>{});
        EXPECT_TRUE(caseEvents.Failures().empty());
        RunOnClock(clock, [&] { player->Stop(true); });
    }
}

// The program's media player with a sound output that prerolls and then never plays, and with
// one that refuses to play: the show player tells, on its clock, with GStreamer's reason.
TEST_F(ShowPlayerTest, TheMediaPlayersSoundOutputThatDoesNotPlayFailsThePlay)
{
    ASSERT_TRUE(StartGStreamer());
    gchar* refusal = gst_error_get_message(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE);
    const std::wstring reason = Utf8ToWide(refusal);
    g_free(refusal);
    struct Case {
        const char* what;
        GstRef<GstElement> sink;
        std::wstring failure;
        bool refuses;
    };
    Case cases[] = {{"stalled", MakeStalledFakeSink(), L"The music output is not playing.", false},
                    {"refusing", MakeSyncFakeSink(), L"The music output is not playing.\r\n\r\n" + reason, true}};
    gst_util_set_object_arg(G_OBJECT(cases[1].sink.get()), "state-error", "paused-to-playing");
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingEvents caseEvents;
        WritePcmWav(machine.dir.Path() / "Song.wav", 20000);
        Prepare(0, {}, L"Song.wav");
        player = std::make_unique<CShowPlayer>(false, std::make_unique<MediaPlayerHost>(c.sink.get()), clock);
        player->CreateVideoWindows(&caseEvents);
        player->LoadShow(show);
        ASSERT_EQ(player->Duration(), 20000);
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        // The sound output refuses in real time, after the Start; the player's clock is the
        // test's and would reach the stall limit first on a busy machine, where the real one never
        // would.
        if (c.refuses) ASSERT_TRUE(static_cast<const MediaPlayerHost*>(player->VideoHost())->Media().WaitForError(kEventLimit));
        // The media plays in real time, the player's clock is the test's: it runs until the
        // failure comes (a media that moved would show in the time). The stalled output's
        // position still creeps over its first buffer, in real time: however much time the
        // player's clock passes meanwhile, the failure comes only once that has stopped.
        const auto limit = std::chrono::steady_clock::now() + kEventLimit;
        while (caseEvents.Failures().empty() && std::chrono::steady_clock::now() < limit) Step(clock, kThreads, 100ms, 100ms);
        IMediaPlayer& media = player->VideoHost()->Player();
        EXPECT_EQ(caseEvents.Failures(), std::vector<std::wstring>{c.failure})
            << "the media " << (media.IsStarted() ? "plays" : "does not play") << " at " << media.PositionMs() << " ms";
        // Between reports the time runs on, at most the music clock's lead past a position that
        // stands still.
        EXPECT_LT(player->CurrentTime(), 100 + MusicClock::kLeadLimit.count()) << "the time stood at the start";
        RunOnClock(clock, [&] { player->Stop(true); });
        player.reset();
    }
}

// The program's media player on a sound output that a flush of a stream it played throws off,
// as PulseAudio's does: a resume where the show paused, one after the slider moved while paused
// and a seek while playing each go on with the music, and the play never fails.
TEST_F(ShowPlayerTest, AResumeOrASeekGoesOnWithTheMusicOnASoundOutputThatAFlushThrowsOff)
{
    GstRef<GstElement> sink = MakeSinkThatAFlushThrowsOff();
    ASSERT_TRUE(sink);
    WritePcmWav(machine.dir.Path() / "Song.wav", 60000, 8000);
    Prepare(0, {}, L"Song.wav");
    player = std::make_unique<CShowPlayer>(false, std::make_unique<MediaPlayerHost>(sink.get()), clock);
    player->CreateVideoWindows(&events);
    player->LoadShow(show);
    player->Start();
    ASSERT_TRUE(Settle(clock, kThreads));
    // The media plays in real time: the player's clock follows it and never runs ahead of it, so
    // the stall rule sees only a media that stood still for as long in real time.
    const auto runUntil = [&](int32_t time) {
        const auto limit = std::chrono::steady_clock::now() + kEventLimit;
        while (player->CurrentTime() < time && events.Failures().empty() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(10ms);
            clock.Advance(10ms);
            if (!Settle(clock, kThreads)) return false;
        }
        return player->CurrentTime() >= time;
    };
    ASSERT_TRUE(runUntil(500));
    struct Case {
        const char* what;
        int32_t sliderTo;  // -1: the slider stays
        bool playing;      // the seek comes while playing
    };
    for (const Case& c : {Case{"resumed where it paused", -1, false}, Case{"the slider moved while paused", 20000, false},
                          Case{"sought while playing", 40000, true}, Case{"resumed where it paused again", -1, false}}) {
        SCOPED_TRACE(c.what);
        int32_t from = 0;
        if (c.playing) {
            from = c.sliderTo;
            player->Seek(from, true);
        } else {
            player->Pause();
            Step(clock, kThreads, 500ms, 10ms);
            if (c.sliderTo >= 0) player->Seek(c.sliderTo, false);
            from = player->StartPosition();
            player->Resume();
        }
        EXPECT_TRUE(runUntil(from + 500)) << "the time stands at " << player->CurrentTime() << " ms";
        EXPECT_EQ(events.Failures(), std::vector<std::wstring>{});
    }
}

TEST_F(ShowPlayerTest, SeekMovesTheStopwatchOrTheMediaAndSurvivesStop)
{
    Prepare(60000);
    MakePlayer(false);
    player->Start();
    ASSERT_TRUE(Settle(clock, kThreads));
    Step(clock, kThreads, 500ms, 10ms);
    player->Seek(30000, true);
    Step(clock, kThreads, 100ms, 10ms);
    EXPECT_NEAR(player->CurrentTime(), 30100, 10);
    EXPECT_GE(events.Times().back().first, 30000) << "posted at once: the time moved by more than 100 ms";

    // Stopped: the offset stays, the next play begins there.
    RunOnClock(clock, [&] { player->Stop(true); });
    player->Seek(40000, false);
    player->Start();
    EXPECT_EQ(player->CurrentTime(), -1) << "re-armed: not the time the last play stopped at";
    ASSERT_TRUE(Settle(clock, kThreads));
    Step(clock, kThreads, 20ms, 10ms);
    EXPECT_NEAR(player->CurrentTime(), 40020, 10);
    RunOnClock(clock, [&] { player->Stop(true); });

    // Media: Seek sets the start position, and while playing moves the media.
    Prepare(60000, {}, L"Song.wav");
    MakePlayer(false, true);
    player->Seek(7000, false);
    EXPECT_EQ(player->StartPosition(), 7000);
    player->Start();
    ASSERT_TRUE(Settle(clock, kThreads));
    player->Seek(2000, true);
    EXPECT_EQ(video->media.Calls(), (std::vector<std::wstring>{L"Start 7000", L"Pause", L"Start 2000"}));
    Step(clock, kThreads, 10ms, 10ms);
    EXPECT_EQ(player->CurrentTime(), 2000);
    // A seek a little way back jumps there as well, rather than waiting for the music.
    video->media.position.store(2100);
    Step(clock, kThreads, 100ms, 10ms);
    ASSERT_GE(player->CurrentTime(), 2100);
    player->Seek(2050, true);
    Step(clock, kThreads, 10ms, 10ms);
    EXPECT_EQ(player->CurrentTime(), 2050);
}

TEST_F(ShowPlayerTest, LaserOffStoresTheLatestFrameAsPreviewWithOneEventUntilFetched)
{
    Prepare(60000);
    MakePlayer(false);
    player->Start();
    ASSERT_TRUE(Settle(clock, kThreads));
    Step(clock, kThreads, 200ms, 10ms);
    EXPECT_TRUE(machine.Calls(Kind::Frame, 1).empty()) << "laser output is off";
    ASSERT_EQ(events.Previews().size(), 1u) << "one event until the frame is fetched";

    int32_t time = 0;
    const std::vector<LaserPoint> points = player->GetPreviewFrame(0, time);
    EXPECT_EQ(time, SnapToFrame(player->CurrentTime())) << "the latest frame, not the announced one";
    EXPECT_EQ(points, FrameNumber(int64_t(std::lround(time * 30 / 1000.0))).points);
    EXPECT_TRUE(player->GetPreviewFrame(0, time).empty());
    EXPECT_EQ(time, -2);
    EXPECT_TRUE(player->GetPreviewFrame(5, time).empty()) << "no such projector";
    Step(clock, kThreads, 10ms, 10ms);
    EXPECT_EQ(events.Previews().size(), 2u);

    player->SetLaserOutput(true);
    Step(clock, kThreads, 20ms, 10ms);
    EXPECT_FALSE(machine.Calls(Kind::Frame, 1).empty());
    player->SetLaserOutput(false);
    Step(clock, kThreads, 10ms, 10ms);  // one frame period
    const auto calls = machine.family->log.Calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const FakeDriverCall& c) { return c.deviceIndex == 1 && c.kind != Kind::Stop; });
    EXPECT_EQ(last->kind, Kind::Blank) << "dark within one frame period";
}

TEST_F(ShowPlayerTest, EveryWayOutputStopsLeavesTheLastPlayedPointDark)
{
    // Every frame of the show ends on a lit point, so only a blank after it leaves the laser dark.
    ASSERT_NE(FrameNumber(3).points.back().colour, 0u);
    enum class Way { LaserOff, Stop, LostDevice };
    for (const Way way : {Way::LaserOff, Way::Stop, Way::LostDevice}) {
        SCOPED_TRACE(static_cast<int>(way));
        machine.family->log.Clear();
        machine.family->throwingWrites = way == Way::LostDevice ? 1 << 30 : 0;
        Prepare(60000);
        MakePlayer(false);
        player->SetLaserOutput(true);
        player->Start();
        ASSERT_TRUE(Settle(clock, kThreads));
        Step(clock, kThreads, 100ms, 10ms);
        if (way == Way::LostDevice) {
            EXPECT_TRUE(machine.Calls(Kind::Frame, 1).empty()) << "every write failed";
            EXPECT_GE(machine.Calls(Kind::Blank, 1).size(), 3u) << "each failure blanks";
        } else {
            ASSERT_FALSE(machine.Calls(Kind::Frame, 1).empty());
        }
        if (way == Way::LaserOff) {
            player->SetLaserOutput(false);
            Step(clock, kThreads, 10ms, 10ms);  // one frame period
            EXPECT_TRUE(EndsDark(machine.family->log.Calls(), 1)) << "dark while still playing";
        }
        RunOnClock(clock, [&] { player->Stop(true); });
        const auto calls = machine.family->log.Calls();
        EXPECT_TRUE(EndsDark(calls, 1));
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].kind, Kind::EndDark) << "released dark";
        EXPECT_EQ(calls.back().kind, Kind::Stop);
        player.reset();
    }
    machine.family->throwingWrites = 0;
}

TEST_F(ShowPlayerTest, LoadFailureLeavesThePlayerAsItWas)
{
    Prepare(1000);
    MakePlayer(false);
    CShowFile broken;
    broken.id = kDocumentId;
    broken.frameFile = L"missing.frames";
    broken.frameRate = 30;
    broken.folder = show.folder;
    broken.ProjectorNames = {L"A", L"B"};
    EXPECT_THROW(player->LoadShow(broken), std::exception);
    EXPECT_EQ(player->Duration(), 1000);
    player->Start();
    ASSERT_TRUE(Settle(clock, kThreads));
    EXPECT_EQ(player->ConfiguredProjectorNames(), std::vector<std::wstring>{L"Laser 1"});
}

}  // namespace
