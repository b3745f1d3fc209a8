// The media player against a real PulseAudio server whose sink only the player keeps busy.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "playback/MediaPlayer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

using namespace std::chrono_literals;

bool WaitForPosition(const CMFPlayer& player, int32_t ms)
{
    const auto end = std::chrono::steady_clock::now() + kEventLimit;
    while (player.PositionMs() < ms) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The most the sink runs ahead over a while: a stream that starts then is heard that late.
double MostAheadMs(PrivateSoundServer& server, std::chrono::milliseconds over)
{
    double most = 0;
    const auto end = std::chrono::steady_clock::now() + over;
    while (std::chrono::steady_clock::now() < end) {
        most = std::max(most, server.SinkAheadMs());
        std::this_thread::sleep_for(5ms);
    }
    return most;
}

constexpr double kMostAheadMs = 50;  // what an operator pressing Play on a beat may hear late

// The sink runs no further ahead than that, at last.
bool Drained(PrivateSoundServer& server)
{
    const auto end = std::chrono::steady_clock::now() + kEventLimit;
    while (server.SinkAheadMs() > kMostAheadMs) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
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
    // What the sink rendered before anyone asked, the new server's first 2 s, plays out first.
    ASSERT_TRUE(Drained(server));
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"opened", [] {}},
        {"playing", [&] { ASSERT_EQ(player.Start(0), MediaResult::Ok); }},
        {"paused", [&] {
             ASSERT_TRUE(WaitForPosition(player, 500));
             player.Pause();
         }},
        {"resumed at a position", [&] { ASSERT_EQ(player.Start(8000), MediaResult::Ok); }},
        {"sought while playing", [&] {
             ASSERT_TRUE(WaitForPosition(player, 8300));
             player.Pause();
             ASSERT_EQ(player.Start(3000), MediaResult::Ok);
         }},
        {"stopped", [&] {
             ASSERT_TRUE(WaitForPosition(player, 3300));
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
             ASSERT_TRUE(Drained(server)) << "nobody holds the new server's sink";
         }},
        {"that file played on the new server", [&] { ASSERT_EQ(player.Start(5000), MediaResult::Ok); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (HasFatalFailure()) return;
        EXPECT_LE(MostAheadMs(server, 400ms), kMostAheadMs);
    }
    player.Close();
}

}  // namespace
