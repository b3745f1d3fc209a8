// The media player against a real sound server whose sink only the player keeps busy: PulseAudio,
// and PipeWire with its PulseAudio server as a default Debian desktop runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "playback/MediaPlayer.h"
#include "playback/PulseOutput.h"
#include "playback/SinkLatencyHold.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/MonitorRecording.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

constexpr double kMostAheadMs = 50;  // what an operator pressing Play on a beat may hear late

// The most the sink runs ahead over a run of the server's answers: a stream that starts then is
// heard that late.
double MostAheadMs(PrivateSoundServer& server)
{
    double most = 0;
    for (int i = 0; i < 40; ++i) most = std::max(most, server.SinkAheadMs());
    return most;
}

// The streams on the sink that the latency hold plays, by the name sound mixers show for it.
size_t Holds(const std::vector<PrivateSoundServer::Input>& inputs)
{
    return static_cast<size_t>(std::count_if(inputs.begin(), inputs.end(), [](const PrivateSoundServer::Input& input) {
        return input.name == SinkLatencyHold::kStreamName;
    }));
}

std::string Names(const std::vector<PrivateSoundServer::Input>& inputs)
{
    std::string text;
    for (const auto& input : inputs) text += "\"" + input.name + "\" (" + input.application + (input.corked ? ", corked) " : ") ");
    return text;
}

// Every restart from a position ends the player's stream and opens a new one, whose first sound
// is heard only after what the sink has already rendered: the sink must not run far ahead while
// a file is open, whatever the player does, and in the moment between two streams least of all
// (a sink that nobody asks for a latency renders its whole buffer, 2 s here).
TEST(SoundServerTest, ASinkThatOnlyThePlayerUsesNeverRunsFarAheadWhileAFileIsOpen)
{
    TempDir dir;
    PrivateSoundServer server(dir.Path() / "server");
    ASSERT_TRUE(server.Running()) << "see " << server.Log();
    const PlayerSoundOn sound(server);
    WritePcmWav(dir / "music.wav", 20000, 48000);
    WritePcmWav(dir / "next.wav", 5000, 44100);

    CMFPlayer player;
    ASSERT_TRUE(player.Open(dir / "music.wav", true));
    ASSERT_FALSE(player.SoundOutputMissing()) << "the player found the server";
    // What the new server's sink rendered before anyone asked, its first 2 s, goes as an idle
    // card's does.
    ASSERT_TRUE(server.SuspendAndWake());
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"opened", [] {}},
        {"playing", [&] { ASSERT_EQ(player.Start(0), MediaResult::Ok); }},
        {"paused", [&] {
             ASSERT_TRUE(server.WaitForAStreamPlaying());
             player.Pause();
         }},
        {"resumed at a position", [&] { ASSERT_EQ(player.Start(8000), MediaResult::Ok); }},
        {"sought while playing", [&] {
             ASSERT_TRUE(server.WaitForAStreamPlaying());
             player.Pause();
             ASSERT_EQ(player.Start(3000), MediaResult::Ok);
         }},
        {"stopped", [&] {
             ASSERT_TRUE(server.WaitForAStreamPlaying());
             player.Stop();
         }},
        {"played again", [&] { ASSERT_EQ(player.Start(-1), MediaResult::Ok); }},
        // A playlist's next show.
        {"another file opened in its place", [&] { ASSERT_TRUE(player.Open(dir / "next.wav", true)); }},
        {"that file played", [&] { ASSERT_EQ(player.Start(0), MediaResult::Ok); }},
        // What held the server that went away keeps the player from no new one, and the new
        // server's sink, ahead until someone asks, is held and plays out what it rendered.
        {"a file opened after the sound server restarted under the player", [&] {
             server.Restart();
             ASSERT_TRUE(server.Running()) << "see " << server.Log();
             ASSERT_TRUE(player.Open(dir / "music.wav", true));
             ASSERT_FALSE(player.SoundOutputMissing());
             ASSERT_TRUE(server.SuspendAndWake());
         }},
        {"that file played on the new server", [&] { ASSERT_EQ(player.Start(5000), MediaResult::Ok); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (HasFatalFailure()) return;
        EXPECT_LE(MostAheadMs(server), kMostAheadMs);
    }
    player.Close();
}

class SoundServerTest : public ::testing::TestWithParam<SoundServerKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrivateSoundServer::Installed(GetParam())) << "scripts/install-deps.sh installs " << GetParam();
        m_server = std::make_unique<PrivateSoundServer>(m_dir.Path() / "server", GetParam());
        ASSERT_TRUE(m_server->Running()) << "see " << m_server->Log();
        m_sound = std::make_unique<PlayerSoundOn>(*m_server);
    }

    TempDir m_dir;
    std::unique_ptr<PrivateSoundServer> m_server;
    std::unique_ptr<PlayerSoundOn> m_sound;
};

// What sound mixers list for the hold, a stream of its own beside the player's: what it is; and
// it goes with the file.
TEST_P(SoundServerTest, SoundMixersListTheHoldByWhatItIs)
{
    PrivateSoundServer& server = *m_server;
    // On PipeWire a stream is kept open, corked, for the next restart.
    const size_t spares = GetParam() == SoundServerKind::PipeWire ? 1 : 0;
    WritePcmWav(m_dir / "music.wav", 5000, 48000);
    CMFPlayer player;
    ASSERT_TRUE(player.Open(m_dir / "music.wav", true));
    std::vector<PrivateSoundServer::Input> inputs;
    EXPECT_TRUE(server.WaitForInputs([&](const auto& now) { return Holds(now) == 1 && now.size() == 1 + spares; }, inputs))
        << "opened: " << Names(inputs);
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    EXPECT_TRUE(server.WaitForInputs([&](const auto& now) { return Holds(now) == 1 && now.size() == 2 + spares; }, inputs))
        << "playing: " << Names(inputs);
    player.Close();
    EXPECT_TRUE(server.WaitForInputs([](const auto& now) { return now.empty(); }, inputs)) << "closed: " << Names(inputs);
}

// A sound server restarted under an open file (its user restarts it) takes the hold with it:
// the next start takes it again, and restarts on the new server sound as soon as before (on
// PulseAudio, the sink back at the hold's latency).
TEST_P(SoundServerTest, AServerRestartedUnderAnOpenFileIsHeldAgainFromTheNextStart)
{
    PrivateSoundServer& server = *m_server;
    WritePcmWav(m_dir / "music.wav", 20000, 48000);
    CMFPlayer player;
    ASSERT_TRUE(player.Open(m_dir / "music.wav", true));
    ASSERT_FALSE(player.SoundOutputMissing());
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    ASSERT_TRUE(server.WaitForAStreamPlaying());

    server.Restart();
    ASSERT_TRUE(server.Running()) << "see " << server.Log();
    const bool pulseAudio = GetParam() == SoundServerKind::PulseAudio;
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"paused and sought on the new server", [&] {
             player.Pause();
             ASSERT_EQ(player.Start(12000), MediaResult::Ok);
             // What the new PulseAudio sink rendered before anyone asked for a latency goes as
             // an idle card's does.
             if (pulseAudio) {
                 ASSERT_TRUE(server.SuspendAndWake());
             }
         }},
        {"stopped and played again", [&] {
             ASSERT_TRUE(server.WaitForAStreamPlaying());
             player.Stop();
             ASSERT_EQ(player.Start(-1), MediaResult::Ok);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (HasFatalFailure()) return;
        std::vector<PrivateSoundServer::Input> inputs;
        EXPECT_TRUE(server.WaitForInputs(
            [](const auto& now) {
                return Holds(now) == 1 && std::any_of(now.begin(), now.end(), [](const auto& i) { return !i.corked; });
            },
            inputs))
            << "the hold beside the playing file: " << Names(inputs);
        if (pulseAudio) {
            EXPECT_LE(MostAheadMs(server), kMostAheadMs);
        }
    }
    player.Close();
}

// The player's position once it moves past ms, within the limit; -1 when it does not.
int32_t PositionPast(const CMFPlayer& player, int32_t ms)
{
    int32_t now = -1;
    return WaitUntil([&] { return (now = player.PositionMs()) > ms; }) ? now : -1;
}

// A sound server restarted under an open file, at any moment (its user restarts it; a volume
// applet listing the streams meanwhile), leaves the file to play at the next action from where it
// was, with the hold taken again: opened and not played yet, playing, paused and stopped.
TEST_P(SoundServerTest, AfterAServerRestartTheNextActionPlaysFromWhereTheFileWas)
{
    PrivateSoundServer& server = *m_server;
    WritePcmWav(m_dir / "music.wav", 60000, 48000);
    enum class At { Opened, Playing, Paused, Stopped };
    struct Case {
        const char* what;
        At at;
    };
    for (const Case& c : {Case{"opened, not played yet", At::Opened}, Case{"playing, then paused and resumed", At::Playing},
                          Case{"paused", At::Paused}, Case{"stopped", At::Stopped}}) {
        SCOPED_TRACE(c.what);
        CMFPlayer player;
        ASSERT_TRUE(player.Open(m_dir / "music.wav", true));
        ASSERT_FALSE(player.SoundOutputMissing());
        int32_t was = 0;
        if (c.at != At::Opened) {
            ASSERT_EQ(player.Start(1000), MediaResult::Ok);
            ASSERT_TRUE(server.WaitForAStreamPlaying());
            was = PositionPast(player, 2500);
            ASSERT_GT(was, 2500);
            if (c.at == At::Paused) player.Pause();
            if (c.at == At::Stopped) player.Stop();
            if (c.at != At::Playing) was = player.PositionMs();
        }
        std::vector<PrivateSoundServer::Input> inputs;
        ASSERT_TRUE(server.ListInputs(inputs));
        server.Restart();
        ASSERT_TRUE(server.Running()) << "see " << server.Log();
        ASSERT_TRUE(server.ListInputs(inputs));
        if (c.at == At::Playing) {
            // The music went away with the server: the file neither runs on to its end nor goes
            // back to its start; the next action finds it about where the music stopped.
            ASSERT_TRUE(player.WaitForError(PrivateSoundServer::kLimit)) << "the lost server is told";
            player.Pause();
            const int32_t paused = player.PositionMs();
            EXPECT_GE(paused, was - 200) << "went back";
            EXPECT_LE(paused, was + 1000) << "ran on without its music";
            EXPECT_EQ(player.State(), MediaState::Paused);
            was = paused;
        }
        ASSERT_EQ(player.Start(-1), MediaResult::Ok) << "the next action";
        EXPECT_TRUE(server.WaitForInputs(
            [](const auto& now) { return Holds(now) == 1 && std::any_of(now.begin(), now.end(), [](const auto& i) { return !i.corked; }); },
            inputs))
            << "the hold beside the playing file: " << Names(inputs);
        // A stop rewinds; the rest goes on from where the file was.
        const int32_t from = c.at == At::Stopped || c.at == At::Opened ? 0 : was;
        const int32_t playing = PositionPast(player, from + 500);
        EXPECT_GT(playing, from + 500) << "the music plays on the new server";
        EXPECT_LT(playing, from + 5000) << "from where the file was";
        EXPECT_EQ(player.ErrorText(), L"");
        player.Close();
    }
}

// A seek while the server is slow to run (stopped for a moment as the player pauses and seeks,
// as a loaded machine does to it), one at once after another too (the next restart's stream not
// open yet): the sink plays the music from before the seek only until the music of the new
// position begins, never the two at once. On PipeWire the new position plays on a stream other
// than the one that played, over a connection of its own, which the server may serve first: the
// restart gives it its sound only once the server has taken the old stream's flush.
TEST_P(SoundServerTest, ASeekOnASlowServerNeverPlaysTheMusicFromBeforeItAfterTheNew)
{
    PrivateSoundServer& server = *m_server;
    const bool ours = GetParam() == SoundServerKind::PipeWire;
    WriteNumberedWav(m_dir / "numbered.wav", 60000);
    MonitorRecording recording(server.Address());
    ASSERT_TRUE(recording.Recording());
    CMFPlayer player;
    ASSERT_TRUE(player.Open(m_dir / "numbered.wav", true));
    ASSERT_FALSE(player.SoundOutputMissing());
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    const int64_t kMs = MonitorRecording::kRate / 1000;
    struct Case {
        int32_t to;
        bool twice;  // another seek just before, to 7 s further on
    };
    for (const Case c : {Case{30000, false}, Case{8000, true}, Case{45000, false}, Case{20000, true}, Case{52000, false}, Case{3000, true}}) {
        SCOPED_TRACE(::testing::Message() << c.to << (c.twice ? ", twice" : ""));
        ASSERT_TRUE(server.WaitForAStreamPlaying());
        ASSERT_GT(PositionPast(player, player.PositionMs() + 1500), 0);
        const int64_t mark = recording.Frames();
        std::atomic<bool> thawing{false};
        server.Freeze();
        std::thread thaw([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            thawing.store(true);
            server.Thaw();
        });
        player.Pause();
        MediaResult started = MediaResult::Ok;
        if (c.twice) {
            started = player.Start(c.to + 7000);
            player.Pause();
        }
        if (started == MediaResult::Ok) started = player.Start(c.to);
        const bool waited = thawing.load();
        thaw.join();
        ASSERT_EQ(started, MediaResult::Ok);
        if (ours) {
            EXPECT_TRUE(waited) << "the restart went on before the server took the flush of the stream that played";
        }
        ASSERT_GT(PositionPast(player, c.to + 1500), 0);
        // Heard from the mark on: the music from before the seek, then the new position's.
        const auto runs = recording.RunsSince(mark);
        size_t newAt = runs.size();
        for (size_t i = 0; i < runs.size() && newAt == runs.size(); ++i)
            if (runs[i].first >= (c.to - 100) * kMs && runs[i].first < (c.to + 1000) * kMs) newAt = i;
        ASSERT_LT(newAt, runs.size()) << "the new position was never heard";
        for (size_t i = newAt; i < runs.size(); ++i) {
            // Music that lost a channel tells no position. It is the server's doing as it
            // catches up after the stop: the player writes the two channels together.
            if (runs[i].first == MonitorRecording::kHalf) continue;
            EXPECT_NE(runs[i].first, MonitorRecording::kNoise) << runs[i].count << " frames of two musics at once, " << i - newAt << " runs after the new began";
            EXPECT_FALSE(runs[i].first >= 0 && runs[i].first < (c.to - 100) * kMs)
                << runs[i].count << " frames of the music from " << runs[i].first / kMs << " ms, " << i - newAt << " runs after the new began";
        }
    }
    player.Close();
}

// PipeWire runs its sink at the shortest period that a playing stream asks, 43 ms for the
// player's own, and leaves that period out of the time it reports for each stream: the show ran
// that far ahead of the music, and each restart's new stream opened slower. While a file plays,
// and through a seek, the sink runs at a short period; once the player pauses or stops, the sink
// suspends as an idle sound card does.
TEST(PipeWireTest, WhileAFilePlaysTheSinkRunsAtAShortPeriodAndWhenItPausesTheSinkSuspends)
{
    ASSERT_TRUE(PrivateSoundServer::Installed(SoundServerKind::PipeWire)) << "scripts/install-deps.sh installs PipeWire";
    TempDir dir;
    PrivateSoundServer server(dir.Path() / "server", SoundServerKind::PipeWire, std::chrono::seconds(1));
    ASSERT_TRUE(server.Running()) << "see " << server.Log();
    const PlayerSoundOn sound(server);
    WritePcmWav(dir / "music.wav", 20000, 48000);
    WritePcmWav(dir / "next.wav", 5000, 44100);
    constexpr double kShortPeriodMs = 11;  // 512 samples at 48 kHz

    CMFPlayer player;
    ASSERT_TRUE(player.Open(dir / "music.wav", true));
    ASSERT_FALSE(player.SoundOutputMissing()) << "the player found the server";
    struct Step {
        const char* what;
        std::function<void()> act;
        bool plays;
    };
    const std::vector<Step> steps = {
        {"playing", [&] { ASSERT_EQ(player.Start(0), MediaResult::Ok); }, true},
        {"sought while playing", [&] {
             player.Pause();
             ASSERT_EQ(player.Start(9000), MediaResult::Ok);
         }, true},
        {"paused", [&] { player.Pause(); }, false},
        {"resumed", [&] { ASSERT_EQ(player.Start(-1), MediaResult::Ok); }, true},
        {"stopped", [&] { player.Stop(); }, false},
        {"played again", [&] { ASSERT_EQ(player.Start(3000), MediaResult::Ok); }, true},
        // A playlist's next show, while the file before plays.
        {"another file opened in its place", [&] { ASSERT_TRUE(player.Open(dir / "next.wav", true)); }, false},
        {"that file played", [&] { ASSERT_EQ(player.Start(0), MediaResult::Ok); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (HasFatalFailure()) return;
        if (step.plays) {
            ASSERT_TRUE(server.WaitForAStreamPlaying());
            const double period = server.GraphPeriodMs();
            ASSERT_GT(period, 0) << "pw-profiler reported no cycles";
            EXPECT_LE(period, kShortPeriodMs);
        } else {
            EXPECT_TRUE(server.WaitForSinkSuspended(true));
        }
    }
    player.Close();
}

// PipeWire answers a new stream only once its session manager has linked it, 25-50 ms later,
// and a restart from a position played on a new stream: each restart waited that long before it
// sounded. While a file plays, a spare stream is open, corked; a restart plays on it, or on the
// stream that played.
// A chained file of two rates plays at the higher: the spare must be opened in the format the
// output takes, not in the first chain's.
TEST(PipeWireTest, ARestartPlaysOnAStreamOpenedBeforeIt)
{
    ASSERT_TRUE(PrivateSoundServer::Installed(SoundServerKind::PipeWire)) << "scripts/install-deps.sh installs PipeWire";
    TempDir dir;
    PrivateSoundServer server(dir.Path() / "server", SoundServerKind::PipeWire);
    ASSERT_TRUE(server.Running()) << "see " << server.Log();
    const PlayerSoundOn sound(server);
    WritePcmWav(dir / "music.wav", 20000, 48000);
    ASSERT_TRUE(WriteChainedOgg(dir / "chained.ogg", {10000, 10000}, {44100, 48000}));
    const auto players = [](const std::vector<PrivateSoundServer::Input>& inputs) {
        std::vector<PrivateSoundServer::Input> found;
        std::copy_if(inputs.begin(), inputs.end(), std::back_inserter(found), [](const auto& i) { return i.name != SinkLatencyHold::kStreamName; });
        return found;
    };
    // A spare is open once the server linked its stream (it lists it before that).
    const auto corked = [](const std::vector<PrivateSoundServer::Input>& inputs) {
        return std::count_if(inputs.begin(), inputs.end(), [](const auto& i) { return i.corked && i.linked; });
    };
    struct Step {
        const char* what;
        int32_t to;  // -1: resumed where it paused
    };
    for (const char* file : {"music.wav", "chained.ogg"}) {
        SCOPED_TRACE(file);
        CMFPlayer player;
        ASSERT_TRUE(player.Open(dir / file, true));
        ASSERT_FALSE(player.SoundOutputMissing());
        ASSERT_EQ(player.Start(0), MediaResult::Ok);
        for (const Step& step : {Step{"sought while playing", 15000}, Step{"resumed after a slider move", 4000}, Step{"resumed", -1},
                                 Step{"sought again", 12000}}) {
            SCOPED_TRACE(step.what);
            // The player says its spare is open first: from then on the server lists the spare's
            // stream. Listed before that, the two streams could be the one that plays and the
            // one that played before the last restart, let go but not yet gone from the server.
            ASSERT_TRUE(WaitUntil([&] { return player.RestartStreamReady(); }));
            std::vector<PrivateSoundServer::Input> inputs;
            // Playing, with the spare beside it, open, and none of the player's streams besides.
            ASSERT_TRUE(server.WaitForInputs([&](const auto& now) {
                const auto mine = players(now);
                return mine.size() == 2 && corked(mine) == 1;
            }, inputs)) << Names(inputs);
            // The spare, or (when a restart comes before the next spare is open) the stream that
            // played, kept: either way none opened for the restart.
            std::vector<uint32_t> before;
            for (const auto& input : players(inputs)) before.push_back(input.index);
            player.Pause();
            ASSERT_EQ(player.Start(step.to), MediaResult::Ok);
            ASSERT_TRUE(server.WaitForInputs([&](const auto& now) {
                const auto mine = players(now);
                return std::any_of(mine.begin(), mine.end(), [](const auto& i) { return !i.corked; });
            }, inputs)) << Names(inputs);
            for (const auto& input : players(inputs))
                if (!input.corked) {
                    EXPECT_TRUE(std::find(before.begin(), before.end(), input.index) != before.end())
                        << "stream " << input.index << ", which plays, opened for the restart";
                }
        }
        player.Close();
    }
}

// An output whose open fails is never closed by GStreamer: it lets go of its connection and its
// loop's thread itself.
TEST(PulseOutputTest, AnOutputThatFindsNoServerKeepsNoThread)
{
    ASSERT_TRUE(StartGStreamer());
    ASSERT_TRUE(RegisterPulseOutput());
    TempDir dir;
    const ScopedEnv nowhere("PULSE_SERVER", ("unix:" + (dir.Path() / "no-server").string()).c_str());
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
    };
    const auto before = threads();
    constexpr int kOpens = 5;
    for (int i = 0; i < kOpens; ++i) {
        GstRef<GstElement> output = MakeElement(kPulseOutputFactory);
        ASSERT_TRUE(output);
        EXPECT_EQ(gst_element_set_state(output.get(), GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
        gst_element_set_state(output.get(), GST_STATE_NULL);
    }
    EXPECT_LT(threads() - before, kOpens) << "each failed open left a thread running";
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerTest, ::testing::Values(SoundServerKind::PulseAudio, SoundServerKind::PipeWire),
                         [](const ::testing::TestParamInfo<SoundServerKind>& info) { return std::string(SoundServerName(info.param)); });

}  // namespace
