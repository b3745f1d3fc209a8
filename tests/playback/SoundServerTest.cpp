// The media player against a real PulseAudio server whose sink only the player keeps busy.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "playback/MediaPlayer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TempDir.h"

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

// Every restart from a position ends the player's stream and opens a new one, whose first sound
// is heard only after what the sink has already rendered: the sink must not run far ahead while
// a file is open, whatever the player does, and in the moment between two streams least of all
// (a sink that nobody asks for a latency renders its whole buffer, 2 s here).
TEST(SoundServerTest, ASinkThatOnlyThePlayerUsesNeverRunsFarAheadWhileAFileIsOpen)
{
    TempDir dir;
    PrivateSoundServer server(dir.Path() / "server");
    ASSERT_TRUE(server.Running()) << "see " << server.Log();
    const ScopedEnv pulse("PULSE_SERVER", server.Address().c_str());
    const ScopedEnv sinks("KORVANTEL_FAKE_MEDIA_SINKS", "video");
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

}  // namespace
