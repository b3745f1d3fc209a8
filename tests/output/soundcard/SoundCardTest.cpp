// The sound-card family: the renderer's sample tables, and the driver streaming halves into the
// fake sound system (frame hand-over at frame ends, blank looping, the silent tail that ends
// the thread, no card).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/AppConfiguration.h"
#include "output/soundcard/SoundCardDriver.h"
#include "output/soundcard/SoundCardDriverManager.h"
#include "tests/fakes/FakeAudioOutput.h"

namespace {

// The sample frames of a rendering, each as its six samples.
std::vector<std::array<int16_t, 6>> Frames(const SoundFrameRenderer& r)
{
    // SampleCount counts single samples, six to a sample frame, so 54 samples make 9 frames.
    std::vector<std::array<int16_t, 6>> frames(static_cast<size_t>(r.SampleCount() / 6));
    for (size_t f = 0; f < frames.size(); ++f) std::copy_n(r.Samples() + f * 6, 6, frames[f].begin());
    return frames;
}

TEST(SoundFrameRenderer, RampsBetweenPointsInTheNextPointsColour)
{
    SoundFrameRenderer r;
    const std::vector<LaserPoint> points = {{0, 0, 0, 0x000000}, {400, -400, 0, 0x0000FF}, {400, 400, 0, 0x00FF00}};
    // 48000 / 12000 gives four sample frames for each step between points. The first point has no
    // step before it and takes one frame, so three points make 1 + 2 * 4 = 9.
    r.Render(points, 12000);
    using F = std::array<int16_t, 6>;
    // The position moves in quarters while the colour changes at the first frame of the step, so
    // the way to a point is drawn in that point's colour. A full 255 becomes 255 * 128 = 32640.
    EXPECT_EQ(Frames(r), (std::vector<F>{{0, 0, 0, 0, 0, 0},
                                        {100, -100, 32640, 0, 0, 0},
                                        {200, -200, 32640, 0, 0, 0},
                                        {300, -300, 32640, 0, 0, 0},
                                        {400, -400, 32640, 0, 0, 0},
                                        {400, -200, 0, 32640, 0, 0},
                                        {400, 0, 0, 32640, 0, 0},
                                        {400, 200, 0, 32640, 0, 0},
                                        {400, 400, 0, 32640, 0, 0}}));
    EXPECT_EQ(r.SampleCount(), 54);

    r.Render(points, 48000);
    EXPECT_EQ(r.SampleCount(), 18) << "one sample frame per point at 48000";
    // A ramp rounds halves away from zero: 1/3 and 2/3 of 1 are 0 and 1; of -1, 0 and -1.
    r.Render(std::vector<LaserPoint>{{0, 0, 0, 0}, {1, -1, 0, 0}}, 16000);
    EXPECT_EQ(Frames(r), (std::vector<F>{{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}}));
}

TEST(SoundFrameRenderer, LargeFramesAreSqueezedAndCut)
{
    SoundFrameRenderer r;
    struct Case {
        size_t points;
        int32_t rate;
        int32_t samples;
    };
    // The limit is 864000 samples, or 144000 sample frames. The squeezed step is that limit
    // divided by the points and by six, rounded down: for 100000 points 1.44 becomes 1. With a
    // step of 2, 50000 points make 1 + 49999 * 2 = 99999 frames, or 599994 samples.
    const Case cases[] = {
        {100000, 30000, 600000},  // 1.6 frames per point would need 960000 samples: one each
        {50000, 12000, 599994},   // 4 per point would overflow: floor(864000 / 50000 / 6) = 2, the last point ends it
        {144000, 1000, 864000},
        {200000, 48000, 864000},  // cut to 144000 points
        {0, 30000, 0},
    };
    for (const Case& c : cases) {
        std::vector<LaserPoint> points(c.points, LaserPoint{1, 2, 0, 0x010203});
        r.Render(points, c.rate);
        EXPECT_EQ(r.SampleCount(), c.samples) << c.points << " at " << c.rate;
    }
}

TEST(SoundFrameRenderer, ChannelMapAndSigns)
{
    struct Case {
        SoundChannelMap map;
        int32_t signRed;
        std::array<int16_t, 6> frame;
    };
    // x 1000, y -2000, red 255, green 1, blue 128.
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, 1, {1000, -2000, 32640, 128, 16384, 0}},
        {{0, 1, 2, 3, 4, 5}, -1, {1000, -2000, -32640, 128, 16384, 0}},
        {{5, 4, 3, 2, 1, 0}, 1, {0, 16384, 128, 32640, -2000, 1000}},
        {{0, 1, 2, 3, 4, 0}, 1, {0, -2000, 32640, 128, 16384, 0}},     // x and intensity share: intensity (0) wins; 5 is unmapped
        {{0, 1, 6, 3, 4, 5}, -1, {1000, -2000, -32640, 128, 16384, 0}}, // a channel outside 0..5: the default map
        {{0, 1, 2, 3, 4, -1}, 1, {1000, -2000, 32640, 128, 16384, 0}},
    };
    // One renderer serves the cases in turn, so a bad map must lead to the default and not to the
    // map set before it. The signs still apply when the map is replaced: red stays negative in the
    // fifth case.
    SoundFrameRenderer r;
    for (const Case& c : cases) {
        r.SetMapping(c.map, c.signRed, 1, 1, -1);
        r.Render(std::vector<LaserPoint>{{1000, -2000, 0, 0x8001FF}}, 48000);
        ASSERT_EQ(r.SampleCount(), 6);
        EXPECT_EQ(Frames(r)[0], c.frame) << c.map[0] << c.map[5] << c.map[2];
    }
}

class SoundCardDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto configuration = std::make_shared<CAppConfiguration>();
        // The driver looks its card up by this name, so the text has to match an entry of the
        // fake's list exactly.
        configuration->soundCardConfig.CardName = L"Six Out";
        configuration->soundCardConfig.invertedRed = configuration->soundCardConfig.invertedGreen = false;
        configuration->soundCardConfig.invertedBlue = configuration->soundCardConfig.invertedIntensity = false;
        CAppConfiguration::SetInstance(configuration);
    }
    void TearDown() override
    {
        audio.FreeRun();
        // The configuration is shared by the whole process, so it is taken away again for the
        // tests that follow.
        CAppConfiguration::SetInstance(nullptr);
    }

    // A half of 2400 sample frames that plays samples over and over from its start.
    static std::vector<int16_t> Looped(const std::vector<int16_t>& frame)
    {
        // The frame must not be empty, or the loop below would not end.
        std::vector<int16_t> half;
        while (half.size() < kSoundHalfSamples) half.insert(half.end(), frame.begin(), frame.end());
        // Cuts a last repeat that runs over the end of the half.
        half.resize(kSoundHalfSamples);
        return half;
    }

    // A member of the fixture, so it outlives the drivers that the test bodies create on it.
    FakeAudioOutput audio{{{L"Stereo", 2}, {L"Six Out", 6}, {L"Eight Out", 8}}};
};

TEST_F(SoundCardDriverTest, ListsCardsWithSixChannelsAndOpensTheConfiguredOne)
{
    CSoundCardDriverManager manager(audio);
    const auto list = manager.ListDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].data, L"Six Out");
    EXPECT_EQ(list[1].data, L"Eight Out");
    // The number is the place among the listed cards. The stereo card is left out before counting,
    // so the third card gets 1 and not 2.
    EXPECT_EQ(list[1].instanceNumber, 1);

    DriverLease lease = manager.OpenDriver(2, L"");
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease.FrameDevice()->RepeatsFrame());
    ASSERT_EQ(audio.OpenedStreams().size(), 1u);
    const auto opened = audio.OpenedStreams()[0];
    EXPECT_EQ(opened.name, L"Six Out") << "the configured card plays, whichever entry was opened";
    EXPECT_EQ(opened.channels, 6);
    EXPECT_EQ(opened.rate, 48000);
    // 2400 sample frames at 48000 are 50 ms of sound for each half.
    EXPECT_EQ(opened.framesPerWrite, 2400u);
    // The lease ends with the test, and stopping the driver waits for its thread. A writer still
    // blocked in the fake would hold that up.
    audio.FreeRun();
}

TEST_F(SoundCardDriverTest, TwoFramesInOneHalfPlayOnlyTheSecondAndANewFrameWaitsForTheEndOfTheOld)
{
    CSoundCardDriver driver(1, audio);
    ASSERT_TRUE(driver.HasCard());
    // The driver's thread now waits inside its first write. What is written from here on can first
    // appear in the next half, which makes the order below certain.
    ASSERT_TRUE(audio.WaitForBlockedWriter(1));
    EXPECT_EQ(audio.Writes()[0], std::vector<int16_t>(kSoundHalfSamples, 0)) << "nothing written yet: silence";

    EXPECT_TRUE(driver.WriteFrame({{{100, 0, 0, 0xFF}}, 48000, nullptr}));
    EXPECT_TRUE(driver.WriteFrame({{{200, 0, 0, 0xFF}, {300, 0, 0, 0xFF}}, 48000, nullptr}));
    // Lets one write finish; the thread then fills the next half and blocks on it. The second
    // frame has replaced the first by then.
    audio.Permit(1);
    ASSERT_TRUE(audio.WaitForBlockedWriter(2));
    const std::vector<int16_t> second = {200, 0, 32640, 0, 0, 0, 300, 0, 32640, 0, 0, 0};
    EXPECT_EQ(audio.Writes()[1], Looped(second));

    // A frame of 1600 sample frames: the next frame starts where it ends, inside the half.
    std::vector<LaserPoint> long1(1600, LaserPoint{7, 7, 0, 0});
    // The half just played holds 1200 whole repeats of the two-point frame, so this one starts at
    // the beginning of the third half: 1600 frames, then the first 800 of its repeat.
    EXPECT_TRUE(driver.WriteFrame({long1, 48000, nullptr}));
    audio.Permit(1);
    ASSERT_TRUE(audio.WaitForBlockedWriter(3));
    // Comes after the third half was filled in the middle of a repeat. The new frame has to wait
    // for the remaining 800 sample frames.
    EXPECT_TRUE(driver.WriteFrame({{{9, 9, 0, 0}}, 48000, nullptr}));
    audio.Permit(1);
    ASSERT_TRUE(audio.WaitForBlockedWriter(4));
    const auto writes = audio.Writes();
    std::vector<int16_t> expected;
    for (int i = 0; i < 1600; ++i) expected.insert(expected.end(), {7, 7, 0, 0, 0, 0});
    for (int i = 0; i < 800; ++i) expected.insert(expected.end(), {7, 7, 0, 0, 0, 0});  // the frame loops on...
    EXPECT_EQ(writes[2], expected);
    expected.clear();
    for (int i = 0; i < 800; ++i) expected.insert(expected.end(), {7, 7, 0, 0, 0, 0});  // ...to its end
    for (int i = 0; i < 1600; ++i) expected.insert(expected.end(), {9, 9, 0, 0, 0, 0});
    EXPECT_EQ(writes[3], expected);
    audio.FreeRun();
    driver.Stop();
}

TEST_F(SoundCardDriverTest, BlankLoopsASilentCentreAndTheSilentTailEndsTheThread)
{
    CSoundCardDriverManager manager(audio);
    DriverLease lease = manager.OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_TRUE(audio.WaitForBlockedWriter(1));
    EXPECT_TRUE(lease.FrameDevice()->WriteFrame({{{1000, 1000, 0, 0xFFFFFF}}, 1000, nullptr}));
    audio.Permit(1);
    ASSERT_TRUE(audio.WaitForBlockedWriter(2));
    EXPECT_NE(audio.Writes()[1], std::vector<int16_t>(kSoundHalfSamples, 0));
    EXPECT_TRUE(lease.FrameDevice()->Blank());
    audio.Permit(3);
    ASSERT_TRUE(audio.WaitForBlockedWriter(5));
    // The lit frame plays to its end (48 sample frames at rate 1000), then the blank loops.
    const auto writes = audio.Writes();
    EXPECT_EQ(writes[3], std::vector<int16_t>(kSoundHalfSamples, 0));
    EXPECT_EQ(writes[4], std::vector<int16_t>(kSoundHalfSamples, 0));

    // The last release stops the driver: silence until 100 silent halves have been counted (the
    // first silent fill of each half is not), then the thread ends and the card is closed.
    audio.FreeRun();
    lease.Release();
    const auto all = audio.Writes();
    for (size_t i = 3; i < all.size(); ++i) EXPECT_EQ(all[i], std::vector<int16_t>(kSoundHalfSamples, 0)) << "nothing lit after the blank: " << i;
    // Five halves were seen before the release. The 102 are the 100 counted ones and one uncounted
    // silent fill for each of the two halves.
    EXPECT_GE(all.size(), 5u + 102u);
    EXPECT_EQ(audio.ClosedStreams(), 1u);
}

TEST_F(SoundCardDriverTest, StopEndsDarkEvenWhenTheLastFrameWasLit)
{
    CSoundCardDriver driver(1, audio);
    ASSERT_TRUE(audio.WaitForBlockedWriter(1));
    driver.WriteFrame({{{5000, 5000, 0, 0x00FF00}}, 48000, nullptr});
    // Must come before Stop, which would otherwise wait for a thread that is blocked in its write.
    audio.FreeRun();
    driver.Stop();
    const auto writes = audio.Writes();
    ASSERT_GE(writes.size(), 102u);
    // Counted from the end, since the number of lit halves played before the stop depends on the
    // timing of the thread.
    for (size_t i = writes.size() - 100; i < writes.size(); ++i) EXPECT_EQ(writes[i], std::vector<int16_t>(kSoundHalfSamples, 0)) << i;
}

TEST_F(SoundCardDriverTest, WithoutTheCardFramesSucceedAndNothingPlays)
{
    // This card exists but has two channels, which is not enough for the six that the driver
    // opens.
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.soundCardConfig.CardName = L"Stereo"; });
    CSoundCardDriver noSixChannels(1, audio);
    EXPECT_FALSE(noSixChannels.HasCard());
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.soundCardConfig.CardName = L"six out"; });
    CSoundCardDriver otherCase(1, audio);
    EXPECT_FALSE(otherCase.HasCard()) << "card names compare exactly";
    // Without a card there is no thread to take the frame, and still the caller is told of
    // success, so a missing card does not look like a failing device.
    EXPECT_TRUE(otherCase.DoWriteFrame({{{1, 1, 0, 1}}, 30000, nullptr}));
    EXPECT_TRUE(otherCase.DoBlank());
    otherCase.Stop();
    EXPECT_TRUE(audio.Writes().empty());
}

TEST_F(SoundCardDriverTest, WithoutConfigurationTheOpenFails)
{
    CAppConfiguration::SetInstance(nullptr);
    CSoundCardDriverManager manager(audio);
    try {
        manager.OpenDriver(1, L"");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Instance not set.");
    }
    // The error leaves the open before a driver is kept, so the manager holds no half-made entry.
    EXPECT_TRUE(manager.drivers.empty());
}

TEST_F(SoundCardDriverTest, AFailedWriteEndsTheThread)
{
    CSoundCardDriver driver(1, audio);
    ASSERT_TRUE(audio.WaitForBlockedWriter(1));
    // The thread is blocked in its first write at this point, and that write now fails.
    audio.FailWrites();
    driver.Stop();  // returns: the thread has ended
    // A failed write skips the silent tail. Waiting for 100 silent halves on a card that takes
    // none would keep Stop from returning.
    EXPECT_EQ(audio.Writes().size(), 1u);
}

}  // namespace
