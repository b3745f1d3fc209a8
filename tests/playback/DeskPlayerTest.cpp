/*
 * Checks the desk's clip player together with its slider mappings, layout and point transform. The
 * player's worker thread hands one frame per clock period to a sink; the fixture gives it a
 * FakeClock and steps it period by period, so the tests can compare exact frame sequences.
 * RecordingSink collects those frames under a lock, because they arrive on the worker's thread.
 * One test runs on the real clock and therefore waits for an outcome and does not count frames.
 */
#include "playback/DeskPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/Waits.h"

namespace {

// The x of the single point serves as the frame's mark, by which the tests recognise it later.
LaserFrame FrameAt(int16_t x, int16_t y = 0) {
    LaserFrame frame;
    frame.isEmpty = false;
    LaserPoint point{};
    point.x = x;
    point.y = y;
    point.colour = 0xFFFFFF;
    frame.points.push_back(point);
    return frame;
}

DeskClip ClipOf(std::initializer_list<int16_t> xs) {
    DeskClip clip;
    for (int16_t x : xs) clip.push_back(FrameAt(x));
    return clip;
}

// Keeps what the worker hands out.
class RecordingSink : public IDeskFrameSink {
public:
    // Runs on the worker's thread. The frame is copied, and the lock is released before the
    // notification so that a woken waiter does not block on it.
    void DeskFrame(const LaserFrame& frame) override {
        {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
        }
        arrived.notify_all();
    }
    std::vector<LaserFrame> Take() {
        std::lock_guard lock(mutex);
        // Leaves the list empty, so each call returns just the frames since the one before.
        return std::exchange(frames, {});
    }
    // True once a frame has come, within limit.
    bool WaitForFrame(std::chrono::milliseconds limit) {
        return WaitForFrame(limit, [](const LaserFrame&) { return true; });
    }
    // True once a frame for which wanted holds has come, within limit.
    template <typename Wanted>
    bool WaitForFrame(std::chrono::milliseconds limit, Wanted wanted) {
        std::unique_lock lock(mutex);
        // Looks at the frames already kept before it sleeps, so one that came earlier counts at
        // once. Call Take first when older frames must not count.
        return arrived.wait_for(lock, limit, [&] { return std::any_of(frames.begin(), frames.end(), wanted); });
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<LaserFrame> frames;
};

// Full size, no pan, no rotation: frames come out as they went in.
struct DeskPlayerFixture : ::testing::Test {
    DeskPlayerFixture() {
        // The default zoom of 0.5 would halve every x, so it is set before the worker starts.
        values.zoom = 1.0f;
        player = std::make_unique<CDeskPlayer>(values, sink, clock);
        // The worker must be waiting on the clock before the first Advance, or the first period
        // would not be a defined step.
        EXPECT_TRUE(clock.WaitForWaiters(1));
    }
    // n periods, each pass done before the next.
    void Run(int n) {
        for (int i = 0; i < n; ++i) {
            // Read before the clock moves; otherwise the pass could finish first and the loop
            // below would wait for one that does not come.
            const uint64_t before = player->Passes();
            clock.Advance(CDeskPlayer::kPeriod);
            while (player->Passes() == before) std::this_thread::yield();
            // The pass count can rise before the worker is back at the clock, so the next Advance
            // waits for that too.
            ASSERT_TRUE(clock.WaitForWaiters(1));
        }
    }
    // Empties the sink. A frame without points shows as -1, so no test clip may use that x.
    std::vector<int16_t> Xs() {
        std::vector<int16_t> xs;
        for (const LaserFrame& f : sink.Take()) xs.push_back(f.points.empty() ? int16_t(-1) : f.points[0].x);
        return xs;
    }
    FakeClock clock;
    DeskControlValues values;
    RecordingSink sink;
    // Declared last and so destroyed first, while the clock, values and sink it was given still
    // exist.
    std::unique_ptr<CDeskPlayer> player;
};

}  // namespace

TEST(DeskSliders, MappingsOfTheControls)
{
    EXPECT_EQ(DeskRotationFromSlider(0), -180);
    EXPECT_EQ(DeskRotationFromSlider(128), 0);
    EXPECT_EQ(DeskRotationFromSlider(255), 180);
    EXPECT_EQ(DeskPanFromSlider(128), 1.0f);
    EXPECT_EQ(DeskPanFromSlider(255), 65025.0f);
    EXPECT_EQ(DeskPanFromSlider(0), -65535.0f);
    // Written as the same float product, since the comparison is exact and need not give a round
    // 1.
    EXPECT_EQ(DeskZoomFromSlider(255), 255.0f * (1.0f / 255.0f));
    EXPECT_EQ(DeskSliderValue(kDeskSliderResetPosition), 128);

    DeskControlValues values;
    EXPECT_EQ(values.zoom.load(), 0.5f);  // before any slider moves, although they show 128
    // Intensity and the unknown id 9 must leave zoom and pan as they were. The ids used after them
    // are 1 for pan x, 2 for pan y, 3 for rotation and 5 for zoom.
    ApplyDeskSlider(values, static_cast<int32_t>(DeskSlider::Intensity), 10);
    ApplyDeskSlider(values, 9, 10);
    EXPECT_EQ(values.zoom.load(), 0.5f);
    EXPECT_EQ(values.panX.load(), 0.0f);
    ApplyDeskSlider(values, 1, 255);
    ApplyDeskSlider(values, 2, 0);
    ApplyDeskSlider(values, 3, 0);
    ApplyDeskSlider(values, 5, 0);
    EXPECT_EQ(values.panX.load(), 65025.0f);
    EXPECT_EQ(values.panY.load(), -65535.0f);
    EXPECT_EQ(values.rotation.load(), -180);
    EXPECT_EQ(values.zoom.load(), 0.0f);
}

TEST(DeskLayout, ClipGridAndSliderControls)
{
    // 1045 x 415 gives 100 x 100 buttons.
    EXPECT_EQ(DeskClipButtonRect(0, 1045, 415), (DeskRect{0, 0, 100, 100}));
    EXPECT_EQ(DeskClipButtonRect(9, 1045, 415), (DeskRect{945, 0, 100, 100}));
    EXPECT_EQ(DeskClipButtonRect(39, 1045, 415), (DeskRect{945, 315, 100, 100}));
    // Button 13 is row 1, column 3 of ten columns and four rows with gaps of 5. The width is (1050
    // - 45) / 10 = 100 and the height (420 - 15) / 4 = 101, both rounded down, so x is 3 * 105 =
    // 315 and y is 106.
    EXPECT_EQ(DeskClipButtonRect(13, 1050, 420), (DeskRect{315, 106, 100, 101}));
    // The track is centred in its control: (105 - 21) / 2 = 42.
    EXPECT_EQ(DeskTrackRect(105, 250, 21), (DeskRect{42, 25, 21, 160}));
    EXPECT_EQ(DeskValueLabelRect(105, 250), (DeskRect{0, 220, 105, 25}));
    // The entries are not in id order, so an id must not be used as an index into this table.
    EXPECT_EQ(kDeskSliders[0].id, 5);
    EXPECT_EQ(kDeskSliders[4].left, 420);
}

TEST(DeskControls, ZoomAndPanMoveThePoints)
{
    DeskControlValues values;
    DeskEffects effects;
    LaserFrame out;
    // With the default zoom of 0.5, 1000 becomes 500. The same out goes into the second call,
    // which has to replace the earlier point: at zoom 1 and pan 100 it becomes 1100.
    ApplyDeskControls(FrameAt(1000, -2000), values, out, effects);
    ASSERT_EQ(out.points.size(), 1u);
    EXPECT_EQ(out.points[0].x, 500);
    EXPECT_EQ(out.points[0].y, -1000);
    values.panX = 100.0f;
    values.zoom = 1.0f;
    ApplyDeskControls(FrameAt(1000, -2000), values, out, effects);
    EXPECT_EQ(out.points[0].x, 1100);
    EXPECT_EQ(out.points[0].y, -2000);
}

TEST_F(DeskPlayerFixture, ClipLoopsAndANewClipStartsAtItsFirstFrame)
{
    Run(2);
    EXPECT_TRUE(Xs().empty());  // nothing selected: nothing handed out
    const DeskClip a = ClipOf({1, 2, 3});
    const DeskClip b = ClipOf({10, 20});
    player->SelectClip(&a);
    Run(5);
    // Five passes over three frames wrap round after the third. Clip b then starts at 10, although
    // a had stopped in the middle.
    EXPECT_EQ(Xs(), (std::vector<int16_t>{1, 2, 3, 1, 2}));
    player->SelectClip(&b);
    Run(3);
    EXPECT_EQ(Xs(), (std::vector<int16_t>{10, 20, 10}));
    const DeskClip empty;
    // An empty clip still hands out a frame, one without points, whereas selecting nullptr hands
    // out nothing at all.
    player->SelectClip(&empty);
    Run(1);
    EXPECT_EQ(Xs(), (std::vector<int16_t>{-1}));
    player->SelectClip(nullptr);
    Run(2);
    EXPECT_TRUE(Xs().empty());
}

TEST_F(DeskPlayerFixture, ReplacedClipIsTakenAndRestartsPastItsEnd)
{
    DeskClip clip = ClipOf({1, 2, 3, 4});
    DeskClip other = ClipOf({7});
    player->SelectClip(&clip);
    Run(3);
    EXPECT_EQ(Xs(), (std::vector<int16_t>{1, 2, 3}));
    clip = ClipOf({5, 6});  // frame index 3 lies past the new end
    player->ClipChanged(&clip);
    player->ClipChanged(&other);  // not playing: ignored
    Run(3);
    EXPECT_EQ(Xs(), (std::vector<int16_t>{5, 6, 5}));
    // Unlike SelectClip, ClipChanged keeps the position where it can. After 5, 6, 5 the next index
    // is 1, so playing goes on with 9 and not 8.
    clip = ClipOf({8, 9, 10});  // index 1 still inside
    player->ClipChanged(&clip);
    Run(2);
    EXPECT_EQ(Xs(), (std::vector<int16_t>{9, 10}));
}

TEST(DeskPlayerThreads, ClipReplacedWhileTheWorkerRunsOnTheSteadyClock)
{
    DeskControlValues values;
    RecordingSink sink;
    DeskClip clip = ClipOf({1, 2, 3});
    // Without a clock argument the worker runs in real time from here on. The values, sink and
    // clip are declared before the player, so they outlive it.
    CDeskPlayer player(values, sink);
    player.SelectClip(&clip);
    for (int i = 0; i < 50; ++i) {
        DeskClip next = ClipOf({static_cast<int16_t>(i), 2});
        // The swap keeps the address of clip, by which ClipChanged knows it, and moves the old
        // frames into next, where they live until the end of the round, past the ClipChanged call.
        clip.swap(next);
        player.ClipChanged(&clip);
        // Changes a control while the worker may be reading it. The last round, i = 49, leaves
        // zoom at 1.
        values.zoom = static_cast<float>(i % 2);
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(35));
    }
    // The worker plays on the last clip set; however slow the machine, a frame of it comes.
    // Only that clip has a frame at x 49 (zoom 1 leaves it there).
    sink.Take();
    const bool played = sink.WaitForFrame(kEventLimit, [](const LaserFrame& f) { return !f.points.empty() && f.points[0].x == 49; });
    player.Stop();
    // Stopping a second time must neither hang nor fail.
    player.Stop();
    EXPECT_TRUE(played);
}
