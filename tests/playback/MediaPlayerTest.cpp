#include "playback/MediaPlayer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "playback/MediaDurationProbe.h"
#include "playback/OggChains.h"
#include "tests/playback/FakeSoundCard.h"
#include "tests/playback/FlushedSink.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

using namespace std::chrono_literals;

// The events a host window would receive, as the media thread posts them.
class RecordingPoster : public IMediaEventPoster {
public:
    void PostMediaEvent(MediaEvent event) override
    {
        std::lock_guard lock(m_mutex);
        if (event == MediaEvent::Ended) ++m_ended;
        m_changed.notify_all();
    }
    bool WaitForEnded(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_ended >= count; });
    }
    int Ended()
    {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_ended = 0;
};

// Waits in real time until the published position reaches ms; false after limit.
bool WaitForPosition(const CMFPlayer& player, int32_t ms, std::chrono::milliseconds limit = kEventLimit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (player.PositionMs() < ms) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The real time since it was made, in ms: media that plays cannot have played on for longer.
class PlayTime {
public:
    int32_t Ms() const
    {
        return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
// What a position may run ahead of the real time that passed: the pipeline's clock and the
// published position are not read at the same instant.
constexpr int32_t kPositionSlackMs = 50;

// A sound output that comes back late from its pause, after its sink has paused, as a pausing
// thread that a busy machine holds up there does.
struct SlowToPause {
    GstBin parent;
};
struct SlowToPauseClass {
    GstBinClass parent_class;
};
constexpr std::chrono::milliseconds kPauseHeldUp{300};
G_DEFINE_TYPE(SlowToPause, slow_to_pause, GST_TYPE_BIN)
GstStateChangeReturn SlowToPauseChangeState(GstElement* element, GstStateChange transition)
{
    const GstStateChangeReturn done = GST_ELEMENT_CLASS(slow_to_pause_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) std::this_thread::sleep_for(kPauseHeldUp);
    return done;
}
void slow_to_pause_class_init(SlowToPauseClass* type) { GST_ELEMENT_CLASS(type)->change_state = SlowToPauseChangeState; }
void slow_to_pause_init(SlowToPause*) {}

// A synchronising fake sink in a SlowToPause.
GstRef<GstElement> MakeSlowToPause()
{
    EXPECT_TRUE(StartGStreamer());
    GstRef<GstElement> output(GST_ELEMENT(gst_object_ref_sink(g_object_new(slow_to_pause_get_type(), nullptr))));
    GstRef<GstElement> sink = MakeSyncFakeSink();
    gst_bin_add(GST_BIN(output.get()), GST_ELEMENT(gst_object_ref(sink.get())));
    GstPad* pad = gst_element_get_static_pad(sink.get(), "sink");
    gst_element_add_pad(output.get(), gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    return output;
}

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ForceFakeMediaSinks("audio,video");
        s_dir = new TempDir;
        WritePcmWav(*s_dir / "two-seconds.wav", 2000);
        WritePcmWav(*s_dir / "ten-seconds.wav", 10000);
        WritePcmWav(*s_dir / "a-minute.wav", 60000, 8000);
        ASSERT_TRUE(WriteRawVideoAvi(*s_dir / "one-second.avi", 30, 30, 0xff00ff00u));
        ASSERT_TRUE(WriteAudioWithSubtitles(*s_dir / "subtitled.mkv", *s_dir / "subtitles.srt", 2000));
        ASSERT_TRUE(WriteMp3(*s_dir / "constant.mp3", 3000, false));
        ASSERT_TRUE(WriteMp3(*s_dir / "variable.mp3", 3000, true));
        ASSERT_TRUE(WriteChainedOgg(*s_dir / "chained.ogg", 1500, 1000));
        ASSERT_TRUE(WriteChainedOgg(*s_dir / "three-chains.ogg", {6000, 1000, 1000}));
        ASSERT_TRUE(WriteChainedOgg(*s_dir / "short-chains.ogg", {400, 400, 400, 400, 400, 400}));
        ASSERT_TRUE(WriteOggVorbis(*s_dir / "tone.ogg", 3000));
        std::ofstream(*s_dir / "notes.txt") << "not a media file\n";
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::filesystem::path File(const char* name) { return *s_dir / name; }

    static TempDir* s_dir;
};

TempDir* MediaPlayerTest::s_dir = nullptr;

// A player whose sound goes to sink (referenced by the player).
MediaPlayerSetup SoundTo(GstElement* sink, IMediaEventPoster* events = nullptr)
{
    MediaPlayerSetup setup;
    setup.events = events;
    setup.audioSink = sink;
    return setup;
}

TEST_F(MediaPlayerTest, OpenMeasuresTheDurationAndLeavesThePlayerStopped)
{
    struct Case {
        const char* file;
        int32_t durationMs;
        bool video;
    };
    // The Matroska file carries a subtitle track besides its audio: ignored, not refused.
    for (const Case& c : {Case{"two-seconds.wav", 2000, false}, Case{"one-second.avi", 1000, true},
                          Case{"subtitled.mkv", 2000, false}}) {
        for (bool track : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (track ? " tracked" : " measured"));
            CMFPlayer player;
            ASSERT_TRUE(player.Open(File(c.file), track));
            EXPECT_EQ(player.DurationMs(), c.durationMs);
            EXPECT_EQ(player.HasVideo(), c.video);
            EXPECT_EQ(player.State(), MediaState::Stopped);
            EXPECT_EQ(player.PositionMs(), 0);
            player.Close();
            EXPECT_EQ(player.State(), MediaState::Closed);
            EXPECT_EQ(player.DurationMs(), c.durationMs) << "kept after Close";
        }
    }
}

// Nothing in these files tells their length: GStreamer knows it only once it has read them.
TEST_F(MediaPlayerTest, MusicWithoutALengthInItsHeaderOpensWithTheLengthItPlays)
{
    for (const char* file : {"constant.mp3", "variable.mp3"}) {
        const int played = DecodedLengthMs(File(file));
        ASSERT_GT(played, 2900) << file;
        for (bool track : {true, false}) {
            SCOPED_TRACE(std::string(file) + (track ? " tracked" : " measured"));
            CMFPlayer player;
            ASSERT_TRUE(player.Open(File(file), track)) << WideToUtf8(player.OpenErrorText());
            EXPECT_NEAR(player.DurationMs(), played, 3);
            EXPECT_FALSE(player.HasVideo());
            EXPECT_EQ(player.State(), MediaState::Stopped);
            EXPECT_EQ(player.OpenErrorText(), L"");
        }
        CMediaDurationProbe probe;
        const std::optional<int32_t> probed = probe.Probe(File(file));
        ASSERT_TRUE(probed.has_value()) << file << ": " << WideToUtf8(probe.FailureText());
        EXPECT_NEAR(*probed, played, 3) << file;
    }

    // Played, it ends where its length says.
    RecordingPoster poster;
    MediaPlayerSetup setup;
    setup.events = &poster;
    CMFPlayer player(setup);
    ASSERT_TRUE(player.Open(File("variable.mp3"), true));
    ASSERT_EQ(player.Start(1500), MediaResult::Ok);
    ASSERT_TRUE(poster.WaitForEnded(1, kEventLimit));
    EXPECT_NEAR(player.PositionMs(), player.DurationMs(), 30);
}

TEST_F(MediaPlayerTest, WhatCannotBeOpenedLeavesThePlayerClosedAndStartRefused)
{
    const std::filesystem::path fifo = File("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path :
         {File("notes.txt"), File("missing.wav"), fifo, s_dir->Path(), std::filesystem::path()}) {
        SCOPED_TRACE(path.string());
        CMFPlayer player;
        EXPECT_FALSE(player.Open(path, true, 5s));
        EXPECT_EQ(player.State(), MediaState::Closed);
        EXPECT_EQ(player.Start(0), MediaResult::InvalidRequest);
    }
    std::filesystem::remove(fifo);

    CMFPlayer never;
    EXPECT_EQ(never.Start(0), MediaResult::InvalidRequest);
    EXPECT_EQ(never.Start(-1), MediaResult::InvalidRequest);
    never.Pause();
    never.Stop();
    never.Close();
    EXPECT_EQ(never.State(), MediaState::Closed);

    // A file that fails after a good one: the good one is closed, nothing of it stays.
    CMFPlayer player;
    ASSERT_TRUE(player.Open(File("one-second.avi"), true));
    EXPECT_FALSE(player.Open(File("notes.txt"), true));
    EXPECT_EQ(player.State(), MediaState::Closed);
    EXPECT_EQ(player.DurationMs(), 0);
    EXPECT_FALSE(player.HasVideo());
}

TEST_F(MediaPlayerTest, StartIsRefusedUnlessPausedOrStopped)
{
    CMFPlayer player;
    ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    EXPECT_EQ(player.State(), MediaState::Started);
    EXPECT_EQ(player.Start(0), MediaResult::InvalidRequest);
    player.Pause();
    EXPECT_EQ(player.State(), MediaState::Paused);
    player.Pause();
    EXPECT_EQ(player.State(), MediaState::Paused);
    player.Stop();
    EXPECT_EQ(player.State(), MediaState::Stopped);
    player.Stop();
    EXPECT_EQ(player.State(), MediaState::Stopped);
    EXPECT_EQ(player.Start(0), MediaResult::Ok);
}

TEST_F(MediaPlayerTest, StartSetsItsPositionAtOnceAndPlaysOnFromThere)
{
    CMFPlayer player;
    ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    ASSERT_TRUE(WaitForPosition(player, 600));
    player.Pause();
    for (int32_t start : {1200, 0, 300}) {
        SCOPED_TRACE(start);
        const PlayTime since;
        ASSERT_EQ(player.Start(start), MediaResult::Ok);
        // Read right after Start: the new position (the media may already have played on, at
        // most as long as has passed since), never the one it had before, which lies 100 ms or
        // more away.
        const int32_t first = player.PositionMs();
        EXPECT_GE(first, start);
        EXPECT_LE(first, start + since.Ms() + kPositionSlackMs);
        ASSERT_TRUE(WaitForPosition(player, start + 100));
        EXPECT_LE(player.PositionMs(), start + since.Ms() + kPositionSlackMs) << "plays on from the new position";
        player.Pause();
    }
}

// How far the sound output has taken the music is told in the media's time: from the position
// played from on, ahead of the position by about the output's buffer, moving as it plays; -1
// where there is no sound, and after a Stop until the next play.
TEST_F(MediaPlayerTest, TheSoundOutputsIntakeIsToldInTheMediasTimeAheadOfThePosition)
{
    struct Case {
        const char* file;
        int32_t start;
        bool sound;
    };
    for (const Case c : {Case{"two-seconds.wav", 1200, true}, Case{"tone.ogg", 1234, true}, Case{"chained.ogg", 2300, true},
                         Case{"one-second.avi", 300, false}}) {
        SCOPED_TRACE(::testing::Message() << c.file << " from " << c.start << " ms");
        CMFPlayer player;
        ASSERT_TRUE(player.Open(File(c.file), true));
        EXPECT_EQ(player.TakenMs(), -1) << "nothing taken before the play";
        ASSERT_EQ(player.Start(c.start), MediaResult::Ok);
        ASSERT_TRUE(WaitForPosition(player, c.start + 100));
        const int32_t position = player.PositionMs();
        const int32_t taken = player.TakenMs();
        if (!c.sound) {
            EXPECT_EQ(taken, -1);
            continue;
        }
        EXPECT_GE(taken, position);
        EXPECT_LE(taken, position + 1000);
        const auto limit = std::chrono::steady_clock::now() + kEventLimit;
        while (player.TakenMs() <= taken && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
        EXPECT_GT(player.TakenMs(), taken) << "the intake moves as the music plays";
        player.Stop();
        EXPECT_EQ(player.TakenMs(), -1) << "what was taken went with the output";
    }
}

// What reaches a sound output is noted as it comes, with what the output holds when full (its
// ring buffer): a piece that starts that far past where the play began or more came only once
// the output had played the music in between (but for the segment it plays at a time), whether
// the output is the sink itself or inside a bin, as autoaudiosink holds the system's.
TEST_F(MediaPlayerTest, TheIntakeTellsWhatTheSoundOutputHoldsAndWhenEachPieceCame)
{
    constexpr auto kHeld = 100ms;
    constexpr auto kSegment = 10ms;
    for (const bool inBin : {false, true}) {
        for (const int32_t start : {0, 700}) {
            SCOPED_TRACE(::testing::Message() << (inBin ? "in a bin" : "the sink itself") << ", from " << start << " ms");
            GstRef<GstElement> card = player_test::MakeFakeSoundCard(kHeld, kSegment);
            ASSERT_TRUE(card);
            GstRef<GstElement> output = inBin ? player_test::InBin(card.get()) : GstRef<GstElement>(GST_ELEMENT(gst_object_ref(card.get())));
            MediaPlayerSetup setup;
            setup.audioSink = output.get();
            CMFPlayer player(setup);
            ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
            EXPECT_EQ(player.Intake().takenMs, -1) << "nothing taken before the play";
            const auto before = std::chrono::steady_clock::now();
            ASSERT_EQ(player.Start(start), MediaResult::Ok);
            // A piece well past what the output holds: it came once the card had played.
            const int32_t past = start + static_cast<int32_t>(kHeld.count()) + 50;
            // Looked at again as each piece reaches the card.
            std::mutex mutex;
            std::condition_variable arrived;
            GstRef<GstPad> pad(gst_element_get_static_pad(card.get(), "sink"));
            const gulong probe = gst_pad_add_probe(
                pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad*, GstPadProbeInfo*, gpointer cv) {
                    static_cast<std::condition_variable*>(cv)->notify_all();
                    return GST_PAD_PROBE_OK;
                },
                &arrived, nullptr);
            MediaIntake intake;
            {
                std::unique_lock lock(mutex);
                arrived.wait_for(lock, kEventLimit, [&] {
                    intake = player.Intake();
                    return intake.takenMs - intake.pieceMs >= past;
                });
            }
            gst_pad_remove_probe(pad.get(), probe);
            const auto after = std::chrono::steady_clock::now();
            ASSERT_GE(intake.takenMs - intake.pieceMs, past);
            EXPECT_EQ(intake.heldMs, kHeld.count());
            EXPECT_GT(intake.pieceMs, 0);
            EXPECT_GE(intake.at, before);
            EXPECT_LE(intake.at, after);
            const auto played = std::chrono::milliseconds(intake.takenMs - intake.pieceMs - start) - kHeld;
            const auto firstPlayed = player_test::FirstPlayed(card.get());
            EXPECT_GT(firstPlayed, before) << "the card played";
            EXPECT_GE(intake.at, firstPlayed + played - kSegment) << "a piece came before the output had room for it";
            player.Stop();
            EXPECT_EQ(player.Intake().takenMs, -1) << "what was taken went with the output";
        }
    }
}

// A repeat stops the media and starts it again at once: the seek of the Stop and the seek of the
// Start overlap, and the position must go on moving after both.
TEST_F(MediaPlayerTest, AStartRightAfterAStopPlaysOnFromItsPosition)
{
    CMFPlayer player;
    ASSERT_TRUE(player.Open(File("a-minute.wav"), true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    ASSERT_TRUE(WaitForPosition(player, 300));
    for (int32_t start : {0, 500, 0}) {
        SCOPED_TRACE(start);
        player.Stop();
        ASSERT_EQ(player.Start(start), MediaResult::Ok);
        ASSERT_TRUE(WaitForPosition(player, start + 200));
        EXPECT_EQ(player.State(), MediaState::Started) << "the position moves while it plays, not only at the end";
    }
}

// Pauses the playing player once its position reached ms, where the play goes on from that
// position; returns it, or -1 when no pause came so. A busy machine may hold the sound output's
// streaming thread back: the position then stands at the end of the music the output got while
// the pipeline's clock runs on, and a resume goes on from the clock, as the play would have
// without the pause. At a pause where the music kept up, the output holds a whole piece past the
// position; any other pause is resumed and made again further on.
int32_t PauseWhereTheMusicKeptUp(CMFPlayer& player, int32_t ms)
{
    for (int32_t at = ms; at < player.DurationMs() - 300; at += 100) {
        if (!WaitForPosition(player, at)) return -1;
        player.Pause();
        const int32_t paused = player.PositionMs();
        const MediaIntake intake = player.Intake();
        if (intake.takenMs >= 0 && intake.takenMs - intake.pieceMs > paused) return paused;
        if (player.Start(-1) != MediaResult::Ok) return -1;
    }
    return -1;
}

TEST_F(MediaPlayerTest, StartWithMinusOneResumesWhereItPaused)
{
    for (const auto pausedFor : {150ms, 0ms, 1000ms}) {
        SCOPED_TRACE("paused for " + std::to_string(pausedFor.count()) + " ms");
        CMFPlayer player;
        ASSERT_TRUE(player.Open(File("ten-seconds.wav"), true));
        ASSERT_EQ(player.Start(0), MediaResult::Ok);
        const int32_t paused = PauseWhereTheMusicKeptUp(player, 500);
        ASSERT_GE(paused, 500) << "no pause where the sound output's music kept up";
        std::this_thread::sleep_for(pausedFor);
        EXPECT_EQ(player.PositionMs(), paused) << "kept while paused";

        const PlayTime since;
        ASSERT_EQ(player.Start(-1), MediaResult::Ok);
        std::this_thread::sleep_for(20ms);
        const int32_t resumed = player.PositionMs();
        const int32_t played = since.Ms();
        EXPECT_GE(resumed, paused);
        EXPECT_LE(resumed, paused + played + kPositionSlackMs) << "continues from the pause, does not jump";
        ASSERT_TRUE(WaitForPosition(player, paused + 100));
    }

    // Sought while paused (a start at a position) and paused again at once: the resume goes on
    // from that position, however far the clock got before the pause.
    CMFPlayer player;
    ASSERT_TRUE(player.Open(File("ten-seconds.wav"), true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    ASSERT_TRUE(WaitForPosition(player, 100));
    player.Pause();
    const PlayTime since;
    ASSERT_EQ(player.Start(1200), MediaResult::Ok);
    player.Pause();
    ASSERT_EQ(player.Start(-1), MediaResult::Ok);
    std::this_thread::sleep_for(20ms);
    const int32_t resumed = player.PositionMs();
    const int32_t played = since.Ms();
    EXPECT_GE(resumed, 1200);
    EXPECT_LE(resumed, 1200 + played + kPositionSlackMs) << "continues from the position, does not jump";
    ASSERT_TRUE(WaitForPosition(player, 1300));
}

// The pipeline took the running time to resume from once the pause had come back, and ran that
// much ahead of the music that had stopped.
TEST_F(MediaPlayerTest, APauseThatComesBackLateResumesWhereTheMusicStopped)
{
    GstRef<GstElement> output = MakeSlowToPause();
    CMFPlayer player(SoundTo(output.get()));
    ASSERT_TRUE(player.Open(File("ten-seconds.wav"), true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    const int32_t paused = PauseWhereTheMusicKeptUp(player, 500);
    ASSERT_GE(paused, 500) << "no pause where the sound output's music kept up";

    const PlayTime since;
    ASSERT_EQ(player.Start(-1), MediaResult::Ok);
    std::this_thread::sleep_for(20ms);
    const int32_t resumed = player.PositionMs();
    const int32_t played = since.Ms();
    EXPECT_GE(resumed, paused);
    EXPECT_LE(resumed, paused + played + kPositionSlackMs) << "continues from the pause, does not jump";
    ASSERT_TRUE(WaitForPosition(player, paused + 100));
}

TEST_F(MediaPlayerTest, PlayingToTheEndReportsItOnceAndLeavesThePlayerStopped)
{
    RecordingPoster poster;
    CMFPlayer player(MediaPlayerSetup{&poster});
    ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
    ASSERT_EQ(player.Start(1600), MediaResult::Ok);
    ASSERT_TRUE(poster.WaitForEnded(1, kEventLimit));
    EXPECT_EQ(player.State(), MediaState::Stopped);
    EXPECT_GE(player.PositionMs(), 1950);
    EXPECT_LE(player.PositionMs(), 2000);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(poster.Ended(), 1) << "once";

    // Played again from a position: a second end, reported once more.
    ASSERT_EQ(player.Start(1800), MediaResult::Ok);
    ASSERT_TRUE(poster.WaitForEnded(2, kEventLimit));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(poster.Ended(), 2);

    // The video file ends the same way.
    ASSERT_TRUE(player.Open(File("one-second.avi"), true));
    ASSERT_EQ(player.Start(500), MediaResult::Ok);
    ASSERT_TRUE(poster.WaitForEnded(3, kEventLimit));
    EXPECT_EQ(player.State(), MediaState::Stopped);
}

TEST_F(MediaPlayerTest, ARestartJustBeforeTheEndPlaysOnWithoutAnEnd)
{
    // The show clock restarts the media just as it ends (a repeat): an end that the pipeline
    // reached before the restart belongs to the play before it, and the restarted one plays on.
    RecordingPoster poster;
    CMFPlayer player(MediaPlayerSetup{&poster});
    ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const int before = poster.Ended();
        ASSERT_EQ(player.Start(1995), MediaResult::Ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
        player.Pause();
        // On a busy machine the play may really end before the Pause: that end is reported
        // (the player is stopped by then), and is no part of the restart.
        if (player.State() == MediaState::Stopped) ASSERT_TRUE(poster.WaitForEnded(before + 1, kEventLimit));
        const int ended = poster.Ended();
        ASSERT_EQ(player.Start(0), MediaResult::Ok);
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(player.State(), MediaState::Started);
        EXPECT_EQ(poster.Ended(), ended);
        player.Pause();
    }
}

TEST_F(MediaPlayerTest, CloseFromAnotherThreadWhilePlaying)
{
    RecordingPoster poster;
    CMFPlayer player(MediaPlayerSetup{&poster});
    ASSERT_TRUE(player.Open(File("one-second.avi"), true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    // A clock thread pauses and resumes all the while, as the show clock does.
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop.load()) {
            player.Pause();
            player.Start(-1);
            (void)player.PositionMs();
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(WaitForPosition(player, 100));
    std::thread closer([&] { player.Close(); });
    closer.join();
    EXPECT_EQ(player.State(), MediaState::Closed);
    EXPECT_EQ(player.Start(-1), MediaResult::InvalidRequest);
    stop.store(true);
    clock.join();
    EXPECT_EQ(player.State(), MediaState::Closed);
    EXPECT_EQ(poster.Ended(), 0);

    // And the player opens again afterwards.
    ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
    EXPECT_EQ(player.Start(0), MediaResult::Ok);
}

// A sound server gives a stream that waited paused since the file was opened a clock that ran on
// meanwhile, and the first play then starts as late as it waited: the sound output is taken only
// when play starts, from a fresh preroll.
TEST_F(MediaPlayerTest, TheSoundOutputIsTakenAtTheFirstStartNotAtOpen)
{
    GstRef<GstElement> sink = MakeSyncFakeSink();
    ASSERT_TRUE(sink);
    CMFPlayer player(SoundTo(sink.get()));
    ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
    EXPECT_EQ(player.DurationMs(), 2000);
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(sink.get(), &state, nullptr, 0);
    EXPECT_LT(state, GST_STATE_PAUSED) << "opened, the output is not held";

    for (const int32_t start : {500, -1}) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
        const int32_t from = std::max(start, 0);
        const PlayTime since;
        ASSERT_EQ(player.Start(start), MediaResult::Ok);
        EXPECT_EQ(player.State(), MediaState::Started);
        const int32_t first = player.PositionMs();
        EXPECT_GE(first, from);
        EXPECT_LE(first, from + since.Ms() + kPositionSlackMs) << "plays from where it starts, not from later";
        ASSERT_TRUE(WaitForPosition(player, from + 200));
        const int32_t later = player.PositionMs();
        EXPECT_LE(later, from + since.Ms() + kPositionSlackMs);
        gst_element_get_state(sink.get(), &state, nullptr, 5 * GST_SECOND);
        EXPECT_EQ(state, GST_STATE_PLAYING);
    }
}

// A sound server's clock that runs ahead of a stream flushed after it played leaves the
// position standing at the restart while the music plays: every restart at a position (a
// resume where the show stands, a move of the slider while paused, a seek while playing, a play
// after Stop) plays on from there all the same.
TEST_F(MediaPlayerTest, EveryRestartPlaysOnOnASoundOutputThatAFlushThrowsOff)
{
    GstRef<GstElement> sink = player_test::MakeSinkThatAFlushThrowsOff();
    ASSERT_TRUE(sink);
    CMFPlayer player(SoundTo(sink.get()));
    ASSERT_TRUE(player.Open(File("a-minute.wav"), true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    ASSERT_TRUE(WaitForPosition(player, 300));
    struct Case {
        const char* what;
        bool stop;      // Stop instead of Pause
        int32_t start;  // -2: where it paused
    };
    for (const Case& c : {Case{"resumed where it paused", false, -2}, Case{"the slider moved while paused", false, 20000},
                          Case{"sought back while playing", false, 5000}, Case{"played again after Stop", true, -1},
                          Case{"started at a position after Stop", true, 30000}, Case{"resumed where it paused again", false, -2}}) {
        SCOPED_TRACE(c.what);
        if (c.stop)
            player.Stop();
        else
            player.Pause();
        const int32_t start = c.start == -2 ? player.PositionMs() : c.start;
        ASSERT_EQ(player.Start(start), MediaResult::Ok);
        const int32_t from = std::max(start, 0);
        EXPECT_TRUE(WaitForPosition(player, from + 300)) << "stands at " << player.PositionMs() << " ms";
        EXPECT_EQ(player.State(), MediaState::Started);
    }
}

// Two Ogg streams joined in one file play one after the other to the end, also after a seek
// (a start at 0 after a pause is one) and after a seek into the second.
TEST_F(MediaPlayerTest, AChainedOggPlaysToItsEnd)
{
    RecordingPoster poster;
    CMFPlayer player(MediaPlayerSetup{&poster});
    ASSERT_TRUE(player.Open(File("chained.ogg"), true));
    const int32_t duration = player.DurationMs();
    EXPECT_NEAR(duration, 2500, 30) << "both streams count";
    const std::vector<int64_t> chains = OggChainStarts(File("chained.ogg"), std::chrono::steady_clock::now() + kEventLimit);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_NEAR(static_cast<double>(chains[0]) / GST_MSECOND, 1500, 30) << "where the second stream starts";
    struct Case {
        const char* what;
        int32_t pauseAt;  // -1: started from the stopped player
        int32_t start;
    };
    int ends = 0;
    for (const Case& c : {Case{"from the start", -1, 0}, Case{"from 0 after a pause", 300, 0}, Case{"from the first stream", 300, 1000},
                          Case{"from the second stream's first page", 300, 1600}, Case{"from the second stream", 300, 2100}}) {
        SCOPED_TRACE(c.what);
        if (c.pauseAt >= 0) {
            ASSERT_EQ(player.Start(0), MediaResult::Ok);
            ASSERT_TRUE(WaitForPosition(player, c.pauseAt));
            player.Pause();
        }
        ASSERT_EQ(player.Start(c.start), MediaResult::Ok);
        EXPECT_TRUE(poster.WaitForEnded(++ends, kEventLimit)) << "stands at " << player.PositionMs() << " ms";
        ends = poster.Ended();
        EXPECT_EQ(player.State(), MediaState::Stopped);
        EXPECT_GE(player.PositionMs(), duration - 100);
    }
}

// Makes the Ogg demuxer of the pipeline that sink plays in (once it plays) refuse one buffer as
// not linked once armed, as oggdemux (GStreamer 1.22) does now and then when a chained file's
// play begins on a busy machine (it sends a chain's data before its stream start): the demuxer
// stops with a stream error and the play stands where it began.
class DemuxerRefusal {
public:
    explicit DemuxerRefusal(GstElement* sink)
    {
        GstElement* top = GST_ELEMENT(gst_object_ref(sink));
        while (GstElement* parent = GST_ELEMENT(gst_element_get_parent(top))) {
            gst_object_unref(top);
            top = parent;
        }
        m_pipeline.reset(top);
        // The demuxer and its pads are made afresh as the file prerolls again.
        m_added = g_signal_connect(m_pipeline.get(), "deep-element-added", G_CALLBACK(&DemuxerRefusal::OnElementAdded), this);
        if (GstRef<GstElement> demuxer = FindElementOfFactory(m_pipeline.get(), "oggdemux")) Watch(demuxer.get());
    }
    ~DemuxerRefusal()
    {
        g_signal_handler_disconnect(m_pipeline.get(), m_added);
        for (const auto& [element, handler] : m_demuxers) g_signal_handler_disconnect(element.get(), handler);
    }
    void Arm() { m_armed.store(true); }
    bool Refused() const { return m_refused.load(); }

private:
    static void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self)
    {
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "oggdemux") == 0) static_cast<DemuxerRefusal*>(self)->Watch(element);
    }
    static void OnPadAdded(GstElement*, GstPad* pad, gpointer self)
    {
        if (GST_PAD_IS_SRC(pad)) gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &DemuxerRefusal::Refuse, self, nullptr);
    }
    static GstPadProbeReturn Refuse(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* me = static_cast<DemuxerRefusal*>(self);
        if (!me->m_armed.exchange(false)) return GST_PAD_PROBE_OK;
        me->m_refused.store(true);
        gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_NOT_LINKED;
        return GST_PAD_PROBE_HANDLED;
    }
    void Watch(GstElement* demuxer)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& watched : m_demuxers)
            if (watched.first.get() == demuxer) return;
        m_demuxers.emplace_back(GstRef<GstElement>(GST_ELEMENT(gst_object_ref(demuxer))),
                                g_signal_connect(demuxer, "pad-added", G_CALLBACK(&DemuxerRefusal::OnPadAdded), this));
        GstIterator* pads = gst_element_iterate_src_pads(demuxer);
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
            OnPadAdded(demuxer, GST_PAD(g_value_get_object(&item)), this);
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(pads);
    }

    GstRef<GstElement> m_pipeline;
    gulong m_added = 0;
    std::mutex m_mutex;
    std::vector<std::pair<GstRef<GstElement>, gulong>> m_demuxers;  // guarded by m_mutex
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_refused{false};
};

// Watches the buffers a sink receives, each with the segment it plays in, and its flushes.
class SinkBufferWatch {
public:
    explicit SinkBufferWatch(GstElement* sink) : m_pad(gst_element_get_static_pad(sink, "sink"))
    {
        m_probe = gst_pad_add_probe(m_pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                                    &Probe, this, nullptr);
    }
    virtual ~SinkBufferWatch()
    {
        gst_pad_remove_probe(m_pad, m_probe);
        gst_object_unref(m_pad);
    }
    SinkBufferWatch(const SinkBufferWatch&) = delete;
    SinkBufferWatch& operator=(const SinkBufferWatch&) = delete;

protected:
    // Both with m_mutex held, on the streaming thread.
    virtual void Flushed() = 0;
    virtual void Received(const GstSegment& segment, GstBuffer* buffer) = 0;

    std::mutex m_mutex;

private:
    static GstPadProbeReturn Probe(GstPad* pad, GstPadProbeInfo* info, gpointer self)
    {
        auto* me = static_cast<SinkBufferWatch*>(self);
        std::lock_guard lock(me->m_mutex);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) me->Flushed();
            return GST_PAD_PROBE_OK;
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
        if (event && buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            me->Received(*segment, buffer);
        }
        if (event) gst_event_unref(event);
        return GST_PAD_PROBE_OK;
    }

    GstPad* m_pad;
    gulong m_probe = 0;
};

// The stream time of the first sound a sink receives after each flush or Reset, in ms (-1: none yet).
class FirstSoundAfterFlush final : public SinkBufferWatch {
public:
    using SinkBufferWatch::SinkBufferWatch;
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_firstMs = -1;
    }
    bool WaitForSound(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_firstMs >= 0; });
    }
    double FirstMs()
    {
        std::lock_guard lock(m_mutex);
        return m_firstMs;
    }

private:
    void Flushed() override { m_firstMs = -1; }
    void Received(const GstSegment& segment, GstBuffer* buffer) override
    {
        if (m_firstMs >= 0) return;
        const guint64 time = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (time == GST_CLOCK_TIME_NONE) return;
        m_firstMs = static_cast<double>(time) / GST_MSECOND;
        m_changed.notify_all();
    }

    std::condition_variable m_changed;
    double m_firstMs = -1;  // guarded by m_mutex
};

// A chained file whose demuxer stopped as a play began, after a stop or after a pause (a seek):
// the play goes on from there to the end, with no error left to tell.
TEST_F(MediaPlayerTest, AChainedOggWhoseDemuxerStoppedAsItsPlayBeganPlaysOnToItsEnd)
{
    for (const bool paused : {false, true}) {
        for (const int32_t start : {0, 1000, 2000}) {
            SCOPED_TRACE(::testing::Message() << (paused ? "after a pause, " : "after a stop, ") << start << " ms");
            GstRef<GstElement> sink = MakeSyncFakeSink();
            ASSERT_TRUE(sink);
            RecordingPoster poster;
            CMFPlayer player(SoundTo(sink.get(), &poster));
            ASSERT_TRUE(player.Open(File("chained.ogg"), true));
            ASSERT_EQ(player.Start(0), MediaResult::Ok);
            ASSERT_TRUE(WaitForPosition(player, 300));
            DemuxerRefusal refusal(sink.get());
            FirstSoundAfterFlush sound(sink.get());
            if (paused)
                player.Pause();
            else
                player.Stop();
            refusal.Arm();
            sound.Reset();
            ASSERT_EQ(player.Start(start), MediaResult::Ok);
            ASSERT_TRUE(WaitForPosition(player, start + 100));
            EXPECT_NEAR(sound.FirstMs(), start, 0.05) << "sounds from its position";
            ASSERT_TRUE(poster.WaitForEnded(1, kEventLimit)) << "stands at " << player.PositionMs() << " ms";
            EXPECT_TRUE(refusal.Refused());
            EXPECT_GE(player.PositionMs(), player.DurationMs() - 100);
            EXPECT_EQ(player.ErrorText(), L"");
        }
    }
}

// A start at a position in an Ogg file, in its first stream or a later one of a chained file,
// sounds from that position, not from the page before it nor from the stream's start.
TEST_F(MediaPlayerTest, AStartInAnOggFileSoundsFromItsPosition)
{
    struct Case {
        const char* file;
        int32_t start;
    };
    // The second stream of chained.ogg starts at 1500 ms, its first page of sound ends at 1977 ms.
    for (const Case& c : {Case{"tone.ogg", 1234}, Case{"tone.ogg", 2500}, Case{"chained.ogg", 777}, Case{"chained.ogg", 1500},
                          Case{"chained.ogg", 1501}, Case{"chained.ogg", 1700}, Case{"chained.ogg", 1960}, Case{"chained.ogg", 2100},
                          Case{"chained.ogg", 2300}}) {
        SCOPED_TRACE(::testing::Message() << c.file << " from " << c.start);
        GstRef<GstElement> sink = MakeSyncFakeSink();
        ASSERT_TRUE(sink);
        FirstSoundAfterFlush sound(sink.get());
        CMFPlayer player(SoundTo(sink.get()));
        ASSERT_TRUE(player.Open(File(c.file), true));
        ASSERT_EQ(player.Start(c.start), MediaResult::Ok);
        ASSERT_TRUE(sound.WaitForSound(kEventLimit));
        // A sample of 44.1 kHz either way.
        EXPECT_NEAR(sound.FirstMs(), c.start, 0.05);
        ASSERT_TRUE(WaitForPosition(player, c.start + 100));
    }
}

// The running time at which a sink plays a moment of the media (stream time) by the segment of
// the last buffer it received: two sinks play the same moment together when they agree on it.
class SegmentWatch final : public SinkBufferWatch {
public:
    using SinkBufferWatch::SinkBufferWatch;
    // -1: no segment yet, or the moment lies outside it.
    double RunningMsAt(double streamMs)
    {
        std::lock_guard lock(m_mutex);
        if (!m_known) return -1;
        const guint64 position = gst_segment_position_from_stream_time(&m_segment, GST_FORMAT_TIME, static_cast<guint64>(streamMs * GST_MSECOND));
        const guint64 running = gst_segment_to_running_time(&m_segment, GST_FORMAT_TIME, position);
        return running == GST_CLOCK_TIME_NONE ? -1 : static_cast<double>(running) / GST_MSECOND;
    }

private:
    void Flushed() override { m_known = false; }
    void Received(const GstSegment& segment, GstBuffer*) override
    {
        gst_segment_copy_into(&segment, &m_segment);
        m_known = true;
    }

    GstSegment m_segment{};  // guarded by m_mutex
    bool m_known = false;    // guarded by m_mutex
};

// A file with picture and sound started at a position, in Ogg (whose seeks go to the key frame
// before it, here up to 2 s before; also in a file of two chains) and in the other containers of
// video: picture and sound both start there, and then play each moment together.
TEST_F(MediaPlayerTest, PictureAndSoundStartTogetherAtThePosition)
{
    const ScopedEnv ownVideoSink("KORVANTEL_FAKE_MEDIA_SINKS", "audio");
    struct Case {
        const char* file;
        int32_t start;
    };
    // Key frames every 3 s.
    for (const char* file : {"video.ogg", "video.webm", "video.mov"}) {
        const std::string container = std::filesystem::path(file).extension().string().substr(1);
        if (!std::filesystem::exists(File(file))) {
            ASSERT_TRUE(WriteVideoWithSound(File(file), container, 10000, 3000)) << file;
        }
    }
    // Two such Ogg files joined: the second chain starts at 10 s.
    if (!std::filesystem::exists(File("video-chained.ogg"))) {
        ASSERT_TRUE(WriteVideoWithSound(File("video-second.ogg"), "ogg", 10000, 3000));
        std::ofstream joined(File("video-chained.ogg"), std::ios::binary);
        joined << std::ifstream(File("video.ogg"), std::ios::binary).rdbuf() << std::ifstream(File("video-second.ogg"), std::ios::binary).rdbuf();
        ASSERT_TRUE(joined.flush());
    }
    for (const Case& c : {Case{"video.ogg", 5000}, Case{"video.ogg", 4000}, Case{"video.ogg", 8000}, Case{"video.webm", 5000},
                          Case{"video.mov", 5000}, Case{"video-chained.ogg", 5000}, Case{"video-chained.ogg", 12000},
                          Case{"video-chained.ogg", 15000}}) {
        SCOPED_TRACE(::testing::Message() << c.file << " from " << c.start << " ms");
        GstRef<GstElement> soundSink = MakeSyncFakeSink();
        GstRef<GstElement> pictureSink = MakeSyncFakeSink();
        ASSERT_TRUE(soundSink && pictureSink);
        FirstSoundAfterFlush sound(soundSink.get());
        FirstSoundAfterFlush picture(pictureSink.get());
        SegmentWatch soundTimes(soundSink.get());
        SegmentWatch pictureTimes(pictureSink.get());
        MediaPlayerSetup setup = SoundTo(soundSink.get());
        setup.videoSink = pictureSink.get();
        CMFPlayer player(setup);
        ASSERT_TRUE(player.Open(File(c.file), true)) << WideToUtf8(player.OpenErrorText());
        ASSERT_TRUE(player.HasVideo());
        ASSERT_EQ(player.Start(c.start), MediaResult::Ok);
        ASSERT_TRUE(sound.WaitForSound(kEventLimit));
        ASSERT_TRUE(picture.WaitForSound(kEventLimit));
        // Read once the play is under way: a file prerolled afresh after a demuxer's error hands
        // the sinks its start before the seek flushes it.
        ASSERT_TRUE(WaitForPosition(player, c.start + 600));
        EXPECT_NEAR(sound.FirstMs(), c.start, 0.05) << "the sound";
        // The picture shown at the position: the frame that begins there (30 fps).
        EXPECT_NEAR(picture.FirstMs(), c.start, 1000.0 / 30) << "the picture";
        // Both play the position, and every moment after it, at the same running time: the
        // position read from the pipeline is the picture's and the sound's alike.
        for (const double at : {c.start + 0.0, c.start + 500.0}) {
            const double soundRunning = soundTimes.RunningMsAt(at);
            EXPECT_GE(soundRunning, 0) << at;
            EXPECT_NEAR(soundRunning, pictureTimes.RunningMsAt(at), 0.5) << "the sound against the picture at " << at << " ms";
        }
        EXPECT_EQ(player.ErrorText(), L"");
    }
}

// How long the sound output was kept waiting with nothing to play since Reset or the last flush:
// the running time at which each buffer is due against where the one before it ended (0 for the
// first), the most of it. Running times restart at 0 at a flush and at a fresh preroll.
class SilentWait final : public SinkBufferWatch {
public:
    using SinkBufferWatch::SinkBufferWatch;
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_endNs = 0;
        m_longestNs = 0;
    }
    double LongestMs()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<double>(m_longestNs) / GST_MSECOND;
    }

private:
    void Flushed() override { m_endNs = 0; }
    void Received(const GstSegment& segment, GstBuffer* buffer) override
    {
        const guint64 due = gst_segment_to_running_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        const guint64 end = gst_segment_to_running_time(
            &segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer) + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0));
        if (GST_CLOCK_TIME_IS_VALID(due) && due > m_endNs) m_longestNs = std::max(m_longestNs, due - m_endNs);
        if (GST_CLOCK_TIME_IS_VALID(end)) m_endNs = std::max(m_endNs, end);
    }

    guint64 m_endNs = 0;      // guarded by m_mutex
    guint64 m_longestNs = 0;  // guarded by m_mutex
};

// Every start, resume after a slider move and seek in a chained Ogg, anywhere in it, plays on at
// once and across the chains after it to the end: the sound output never waits with nothing to
// play (it waited as long as the file had played before the position at the next chain, or
// stood at a chain's end). The chains of three-chains.ogg start at 6 and 7 s; a seek into a
// later chain's first seconds goes into the chain before it. Those of short-chains.ogg last
// 400 ms each: a position in any but the first goes before all of them.
TEST_F(MediaPlayerTest, EveryRestartInAChainedOggPlaysOnAtOnceToItsEnd)
{
    struct Case {
        const char* file;
        const char* how;  // "start": after Stop; "resume": paused, the slider moved; "seek": while playing
        int32_t to;
    };
    const Case cases[] = {{"chained.ogg", "start", 1000},     {"chained.ogg", "resume", 1600},    {"chained.ogg", "seek", 2100},
                          {"three-chains.ogg", "start", 5800}, {"three-chains.ogg", "resume", 6200}, {"three-chains.ogg", "seek", 7300},
                          {"three-chains.ogg", "seek", 6900},  {"short-chains.ogg", "start", 1300}, {"short-chains.ogg", "resume", 2100},
                          {"short-chains.ogg", "seek", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << ", " << c.how << " at " << c.to << " ms");
        GstRef<GstElement> sink = MakeSyncFakeSink();
        ASSERT_TRUE(sink);
        SilentWait wait(sink.get());
        FirstSoundAfterFlush sound(sink.get());
        RecordingPoster poster;
        CMFPlayer player(SoundTo(sink.get(), &poster));
        ASSERT_TRUE(player.Open(File(c.file), true));
        if (std::string(c.how) != "start") {
            ASSERT_EQ(player.Start(std::string(c.how) == "seek" ? 200 : 0), MediaResult::Ok);
            ASSERT_TRUE(WaitForPosition(player, 300));
            player.Pause();
        }
        wait.Reset();
        sound.Reset();
        ASSERT_EQ(player.Start(c.to), MediaResult::Ok);
        ASSERT_TRUE(sound.WaitForSound(kEventLimit));
        // A file prerolled afresh on the media thread (after a demuxer's error) hands the sink a
        // buffer at its start before the seek flushes it, unplayed: the sound is what plays on.
        ASSERT_TRUE(WaitForPosition(player, c.to + 100));
        EXPECT_NEAR(sound.FirstMs(), c.to, 0.05) << "sounds from its position";
        ASSERT_TRUE(poster.WaitForEnded(1, kEventLimit)) << "stands at " << player.PositionMs() << " ms";
        EXPECT_GE(player.PositionMs(), player.DurationMs() - 100);
        EXPECT_LE(wait.LongestMs(), 50.0) << "the output waited with nothing to play";
        EXPECT_EQ(player.ErrorText(), L"");
    }
}

// The stream time of the first buffer a sink receives after Reset, flushes or not (ms; -1: none).
class FirstReceived final : public SinkBufferWatch {
public:
    using SinkBufferWatch::SinkBufferWatch;
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_firstMs = -1;
    }
    bool WaitForOne(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_firstMs >= 0; });
    }
    double Ms()
    {
        std::lock_guard lock(m_mutex);
        return m_firstMs;
    }

private:
    void Flushed() override {}
    void Received(const GstSegment& segment, GstBuffer* buffer) override
    {
        const guint64 time = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (m_firstMs >= 0 || time == GST_CLOCK_TIME_NONE) return;
        m_firstMs = static_cast<double>(time) / GST_MSECOND;
        m_changed.notify_all();
    }

    std::condition_variable m_changed;
    double m_firstMs = -1;  // guarded by m_mutex
};

// A resume after a slider move and a seek into the chain a chained Ogg plays or a later one go on
// from where the play is, as in a file of one chain: the sound output is given nothing before the
// position. The whole file prerolled again from its start first (the output got its first
// samples, then a flush), and on a sound server each such restart sounded 0.1 to 1 s late. The
// chains of long-chains.ogg start at 5 and 10 s (long enough that the demuxer, which reads a
// second or two ahead of the play, is still in the chain played); a position before the end of a
// chain's first page (here half a second) is reached through the chain before it.
TEST_F(MediaPlayerTest, ARestartInTheChainPlayingOrALaterOneGoesOnFromThePlay)
{
    if (!std::filesystem::exists(File("long-chains.ogg"))) {
        ASSERT_TRUE(WriteChainedOgg(File("long-chains.ogg"), {5000, 5000, 2000}));
    }
    struct Case {
        int32_t pauseAt;
        int32_t to;
    };
    for (const Case& c : {Case{300, 2000}, Case{300, 6000}, Case{300, 5100}, Case{300, 10300}, Case{300, 11000}, Case{6000, 7500},
                          Case{6000, 11500}}) {
        SCOPED_TRACE(::testing::Message() << "paused at " << c.pauseAt << " ms, on from " << c.to << " ms");
        GstRef<GstElement> sink = MakeSyncFakeSink();
        ASSERT_TRUE(sink);
        FirstReceived first(sink.get());
        FirstSoundAfterFlush sound(sink.get());
        CMFPlayer player(SoundTo(sink.get()));
        ASSERT_TRUE(player.Open(File("long-chains.ogg"), true));
        ASSERT_EQ(player.Start(c.pauseAt), MediaResult::Ok);
        ASSERT_TRUE(WaitForPosition(player, c.pauseAt + 100));
        player.Pause();
        first.Reset();
        sound.Reset();
        ASSERT_EQ(player.Start(c.to), MediaResult::Ok);
        ASSERT_TRUE(first.WaitForOne(kEventLimit));
        EXPECT_NEAR(first.Ms(), c.to, 0.05) << "the first sound the output was given";
        ASSERT_TRUE(sound.WaitForSound(kEventLimit));
        EXPECT_NEAR(sound.FirstMs(), c.to, 0.05) << "sounds from its position";
        EXPECT_TRUE(WaitForPosition(player, c.to + 200)) << "stands at " << player.PositionMs() << " ms";
        EXPECT_EQ(player.ErrorText(), L"");
    }
}

// The rates of the formats a sink was given, one for each change, and the stream time where
// its last buffer ends (ms).
class FormatWatch {
public:
    explicit FormatWatch(GstElement* sink) : m_pad(gst_element_get_static_pad(sink, "sink"))
    {
        m_probe = gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Probe, this, nullptr);
    }
    ~FormatWatch()
    {
        gst_pad_remove_probe(m_pad, m_probe);
        gst_object_unref(m_pad);
    }
    FormatWatch(const FormatWatch&) = delete;
    FormatWatch& operator=(const FormatWatch&) = delete;
    std::vector<int> Rates()
    {
        std::lock_guard lock(m_mutex);
        return m_rates;
    }

private:
    static GstPadProbeReturn Probe(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        int rate = 0;
        if (caps && gst_caps_get_size(caps) > 0) gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
        auto* me = static_cast<FormatWatch*>(self);
        std::lock_guard lock(me->m_mutex);
        if (me->m_rates.empty() || me->m_rates.back() != rate) me->m_rates.push_back(rate);
        return GST_PAD_PROBE_OK;
    }

    GstPad* m_pad;
    gulong m_probe = 0;
    std::mutex m_mutex;
    std::vector<int> m_rates;  // guarded by m_mutex
};

// A chained Ogg file whose chains play at different rates goes on from one chain into the next
// at one rate, the highest, from every start: a sound output with a ring buffer (pulsesink,
// alsasink) that is given a new rate drops what it holds, and on a sound server 20 to 60 ms of
// the music went unheard where the chains met (the real-sink check measures it).
TEST_F(MediaPlayerTest, ChainsOfDifferentRatesReachTheSoundOutputAtOneRate)
{
    // First chains longer than what the demuxer reads ahead as the file prerolls.
    ASSERT_TRUE(WriteChainedOgg(File("rates.ogg"), {3000, 1000}, {44100, 48000}));
    ASSERT_TRUE(WriteChainedOgg(File("rates-down.ogg"), {3000, 1000}, {48000, 44100}));
    struct Case {
        const char* file;
        int32_t pauseAt;  // -1: started from the stopped player
        int32_t start;
    };
    for (const Case& c : {Case{"rates.ogg", -1, 0}, Case{"rates.ogg", -1, 2700}, Case{"rates.ogg", 300, 3600}, Case{"rates-down.ogg", -1, 2700}}) {
        SCOPED_TRACE(::testing::Message() << c.file << " from " << c.start << " ms" << (c.pauseAt >= 0 ? ", paused before" : ""));
        GstRef<GstElement> card = player_test::MakeFakeSoundCard(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
        ASSERT_TRUE(card);
        RecordingPoster poster;
        CMFPlayer player(SoundTo(card.get(), &poster));
        ASSERT_TRUE(player.Open(File(c.file), true));
        EXPECT_EQ(player.DurationMs(), 4000);
        if (c.pauseAt >= 0) {
            ASSERT_EQ(player.Start(0), MediaResult::Ok);
            ASSERT_TRUE(WaitForPosition(player, c.pauseAt));
            player.Pause();
        }
        FormatWatch formats(card.get());
        ASSERT_EQ(player.Start(c.start), MediaResult::Ok);
        ASSERT_TRUE(poster.WaitForEnded(1, kEventLimit)) << "stands at " << player.PositionMs() << " ms";
        EXPECT_EQ(formats.Rates(), std::vector<int>{48000});
        EXPECT_EQ(player.ErrorText(), L"");
    }
}

// A file of chains shorter than what a preroll takes moves on to its next chain while it opens,
// and the play is between two chains for a moment: the file still opens with its sound, and
// every start sounds from its position. The demuxer stopped between two chains as the open
// releases the outputs leaves no error behind.
TEST_F(MediaPlayerTest, AFileOfShortChainsOpensWithItsSoundWhereverItsChainsHadGot)
{
    for (int i = 0; i < 40; ++i) {
        const int32_t at = i % 2 == 0 ? 0 : 1300;
        SCOPED_TRACE(::testing::Message() << "open " << i << ", start at " << at << " ms");
        GstRef<GstElement> sink = MakeSyncFakeSink();
        ASSERT_TRUE(sink);
        FirstSoundAfterFlush sound(sink.get());
        CMFPlayer player(SoundTo(sink.get()));
        ASSERT_TRUE(player.Open(File("short-chains.ogg"), true));
        EXPECT_EQ(player.ErrorText(), L"") << "opened";
        sound.Reset();
        ASSERT_EQ(player.Start(at), MediaResult::Ok);
        ASSERT_TRUE(sound.WaitForSound(kEventLimit));
        EXPECT_NEAR(sound.FirstMs(), at, 0.05);
        EXPECT_EQ(player.ErrorText(), L"");
    }
}

// The pipeline refuses the play after Start returned (its state change completes later): the
// position stands still and the reason stays for the report.
TEST_F(MediaPlayerTest, APlayThatTheOutputRefusesKeepsGStreamersReason)
{
    GstRef<GstElement> sink = MakeSyncFakeSink();
    ASSERT_TRUE(sink);
    gst_util_set_object_arg(G_OBJECT(sink.get()), "state-error", "paused-to-playing");
    CMFPlayer player(SoundTo(sink.get()));
    ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
    EXPECT_EQ(player.ErrorText(), L"");
    player.Start(0);
    gchar* text = gst_error_get_message(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE);
    const std::wstring reason = Utf8ToWide(text);
    g_free(text);
    EXPECT_TRUE(player.WaitForError(kEventLimit));
    EXPECT_EQ(player.ErrorText(), reason);
    EXPECT_EQ(player.PositionMs(), 0);
}

// With no sound server the system's sound output falls back to a silent one: the player says
// so, and the file plays in time all the same. A sound output of the player's own never does.
TEST_F(MediaPlayerTest, WithNoSoundServerTheMusicPlaysSilentlyAndThePlayerSaysSo)
{
    const NoSoundServer noServer(s_dir->Path());
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "a sound output of its own" : "the system's sound output");
        GstRef<GstElement> sink = MakeSyncFakeSink();
        MediaPlayerSetup setup;
        if (own) setup.audioSink = sink.get();
        CMFPlayer player(setup);
        ASSERT_TRUE(player.Open(File("two-seconds.wav"), true));
        EXPECT_EQ(player.SoundOutputMissing(), !own);
        const PlayTime since;
        ASSERT_EQ(player.Start(0), MediaResult::Ok);
        ASSERT_TRUE(WaitForPosition(player, 300));
        EXPECT_LE(player.PositionMs(), since.Ms() + kPositionSlackMs) << "in time";
        ASSERT_TRUE(player.Open(File("one-second.avi"), true));
        EXPECT_FALSE(player.SoundOutputMissing()) << "a file without sound";
    }
}

TEST_F(MediaPlayerTest, TheProbeMeasuresWhatOpensAndAnswersNothingOtherwise)
{
    CMediaDurationProbe probe;
    EXPECT_EQ(probe.Probe(File("two-seconds.wav")), 2000);
    EXPECT_EQ(probe.Probe(File("one-second.avi")), 1000);
    EXPECT_EQ(probe.Probe(File("subtitled.mkv")), 2000);
    EXPECT_EQ(probe.FailureText(), L"");
    EXPECT_EQ(probe.Probe(File("notes.txt")), std::nullopt);
    EXPECT_EQ(probe.Probe(File("missing.wav")), std::nullopt);
}

TEST_F(MediaPlayerTest, AnOpenThatFailsSaysWhy)
{
    gchar* text = gst_error_get_message(GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND);
    const std::wstring notMedia = Utf8ToWide(text);
    g_free(text);
    struct Case {
        std::filesystem::path path;
        std::wstring why;
    };
    for (const Case& c : {Case{File("notes.txt"), notMedia}, Case{File("missing.wav"), L"No such file or directory"},
                          Case{s_dir->Path(), L"Is a directory"}}) {
        SCOPED_TRACE(c.path.string());
        CMFPlayer player;
        ASSERT_FALSE(player.Open(c.path, false));
        EXPECT_EQ(player.OpenErrorText(), c.why);
        CMediaDurationProbe probe;
        EXPECT_EQ(probe.Probe(c.path), std::nullopt);
        EXPECT_EQ(probe.FailureText(), c.why);
        EXPECT_EQ(probe.Probe(File("two-seconds.wav")), 2000);
        EXPECT_EQ(probe.FailureText(), L"") << "a probe that measures forgets the failure before";
        // A player that opens again forgets it too.
        ASSERT_TRUE(player.Open(File("two-seconds.wav"), false));
        EXPECT_EQ(player.OpenErrorText(), L"");
    }
}

}  // namespace
