// The media player against a PulseAudio server that stops answering (SIGSTOP) and later answers
// again: GStreamer's PulseAudio sink waits up to 30 s for such a server, the open only as long as
// its limit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "playback/MediaPlayer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

using namespace std::chrono_literals;

// An open on a server that stopped answering waits for it until its limit passes on its clock or
// it is cancelled, and then returns at once with the reason, the player closed, whether the file
// open before (one that played: its stream takes a minute to stop there) or the new one holds it
// up; what GStreamer still holds of them is let go once the server answers again, and the player
// opens and plays on that server as before.
TEST(FrozenSoundServerTest, AnOpenEndsAtItsLimitOrCancelWhileTheServerDoesNotAnswerAndLeavesNothingBroken)
{
    TempDir dir;
    PrivateSoundServer server(dir.Path() / "server");
    ASSERT_TRUE(server.Running()) << "see " << server.Log();
    const PlayerSoundOn sound(server);
    WritePcmWav(dir / "music.wav", 20000, 48000);

    CMFPlayer player;
    // A file that played and paused before the server stopped: the open closes it first.
    ASSERT_TRUE(player.Open(dir / "music.wav", true));
    ASSERT_EQ(player.Start(0), MediaResult::Ok);
    ASSERT_TRUE(server.WaitForAStreamPlaying());
    player.Pause();
    server.Freeze();
    struct Case {
        const char* what;
        bool cancel;
        std::wstring text;
    };
    for (const Case& c : {Case{"the limit passes while the file that played closes", false, L"The file did not open within 10 seconds."},
                          Case{"the limit passes", false, L"The file did not open within 10 seconds."},
                          Case{"cancelled", true, Utf8ToWide(kOpenCancelledText)},
                          Case{"again, the first still left behind", false, L"The file did not open within 10 seconds."}}) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        MediaLengthSearch search(CMFPlayer::kDefaultOpenLimit, clock);
        std::atomic<bool> returned{false};
        bool opened = true;
        std::thread opener([&] {
            opened = player.Open(dir / "music.wav", true, search);
            returned.store(true);
        });
        // The close or the preroll waits for the server, which does not answer.
        ASSERT_TRUE(WaitUntil([&] {
            const MediaState state = player.State();
            return state == MediaState::Closing || state == MediaState::Ready || returned.load();
        }));
        if (c.cancel)
            search.Cancel();
        else
            clock.Advance(CMFPlayer::kDefaultOpenLimit);
        const bool ended = WaitUntil([&] { return returned.load(); });
        if (!ended) server.Thaw();  // else the open never ends and the test hangs at the join
        opener.join();
        ASSERT_TRUE(ended) << "the open waited past its limit";
        EXPECT_FALSE(opened);
        EXPECT_EQ(player.OpenErrorText(), c.text);
        EXPECT_EQ(player.State(), MediaState::Closed);
        EXPECT_EQ(player.DurationMs(), 0);
    }
    EXPECT_GE(CMFPlayer::PipelinesLeftBehind(), 1);

    server.Thaw();
    EXPECT_TRUE(WaitUntil([] { return CMFPlayer::PipelinesLeftBehind() == 0; })) << "GStreamer let go of what the opens left behind";
    ASSERT_TRUE(player.Open(dir / "music.wav", true)) << WideToUtf8(player.OpenErrorText());
    EXPECT_FALSE(player.SoundOutputMissing());
    ASSERT_EQ(player.Start(2000), MediaResult::Ok);
    EXPECT_TRUE(server.WaitForAStreamPlaying());
    ASSERT_TRUE(WaitUntil([&] { return player.PositionMs() >= 2500; })) << "the music plays on";
    player.Close();
    EXPECT_TRUE(server.WaitForNoStream()) << "no stream of the opens left behind stays on the server";
}

}  // namespace
