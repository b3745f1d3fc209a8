/*
 * Checks the frame viewer's model and its window layout without a window. Setting several frames
 * starts playing, ticks then move the current frame round the sequence, and the toolbar commands
 * and the slider move it by hand. Commands that can't act return false and leave the frame as it
 * is. The layout test checks how the bars and the preview divide the window's height.
 */
#include <gtest/gtest.h>

#include "ui/rules/ViewerModel.h"

namespace {

// Each frame's only point has the frame's index as its x, so a test can tell which frame is shown.
std::vector<LaserFrame> Frames(int n)
{
    std::vector<LaserFrame> frames(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        frames[static_cast<size_t>(i)].isEmpty = false;
        frames[static_cast<size_t>(i)].points.push_back({static_cast<int16_t>(i), 0, 0, 0xFF});
    }
    return frames;
}

// Gives -1 without a current frame, which is no index Frames() can produce.
int Shown(const ViewerModel& m) { return m.Current() ? m.Current()->points[0].x : -1; }

}  // namespace

TEST(ViewerModel, ASequenceAnimatesAndWrapsAndTheSliderCountsFromOne)
{
    ViewerModel m;
    m.SetFrames(Frames(3));
    EXPECT_TRUE(m.Playing());
    EXPECT_EQ(m.LastIndex(), 2);
    std::vector<int> seen{Shown(m)};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(m.Tick());
        seen.push_back(Shown(m));
        // The slider counts from 1 and the index from 0, also after the wrap to the first frame.
        EXPECT_EQ(m.SliderPosition(), m.CurrentIndex() + 1);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST(ViewerModel, ToolbarCommandsFollowTheirEnableRules)
{
    ViewerModel m;
    m.SetFrames(Frames(3));
    // While playing only Rewind and Pause are enabled; stepping does nothing.
    EXPECT_TRUE(m.CanRewind());
    EXPECT_TRUE(m.CanPause());
    EXPECT_FALSE(m.CanPlay());
    EXPECT_FALSE(m.CanBack());
    EXPECT_FALSE(m.CanForward());
    EXPECT_FALSE(m.Back());
    EXPECT_EQ(m.CurrentIndex(), 0);

    m.Pause();
    EXPECT_FALSE(m.CanPause());
    EXPECT_TRUE(m.CanPlay() && m.CanBack() && m.CanForward());
    ASSERT_TRUE(m.Back());  // from frame 0 to the last
    EXPECT_EQ(m.CurrentIndex(), 2);
    ASSERT_TRUE(m.Forward());  // from the last to frame 0
    EXPECT_EQ(m.CurrentIndex(), 0);
    ASSERT_TRUE(m.Forward());
    ASSERT_TRUE(m.Rewind());
    EXPECT_EQ(m.CurrentIndex(), 0);

    // Slider position 3 is index 2, the last of three frames.
    ASSERT_TRUE(m.SliderMoved(3));
    EXPECT_EQ(Shown(m), 2);
    ASSERT_TRUE(m.SliderMoved(99));  // never past the last frame
    EXPECT_EQ(m.CurrentIndex(), 2);

    m.Play();
    EXPECT_TRUE(m.Playing());
}

TEST(ViewerModel, WithoutFramesNothingPlaysOrSteps)
{
    ViewerModel m;
    m.SetFrames(Frames(2));
    // Replacing a playing sequence with an empty one has to stop it and drop the old frame, not
    // just leave a fresh model idle.
    m.SetFrames({});
    EXPECT_FALSE(m.Playing());
    EXPECT_FALSE(m.HasFrames());
    EXPECT_EQ(m.Current(), nullptr);
    m.Play();
    EXPECT_FALSE(m.Playing());
    EXPECT_FALSE(m.Tick());
    EXPECT_FALSE(m.Rewind());
    EXPECT_FALSE(m.Forward());
    EXPECT_FALSE(m.SliderMoved(1));
}

TEST(ViewerModel, AppendedFramesExtendTheSequenceWithoutStoppingIt)
{
    ViewerModel m;
    m.SetFrames(Frames(2));
    m.Tick();
    std::vector<LaserFrame> more = Frames(3);
    // Two frames and three more make five. The current index stays 1, so three ticks reach index 4
    // and the next one wraps by the new count.
    m.AppendFrames(std::move(more));
    EXPECT_EQ(m.FrameCount(), 5);
    EXPECT_EQ(m.LastIndex(), 4);
    EXPECT_EQ(m.CurrentIndex(), 1);
    EXPECT_TRUE(m.Playing());
    m.Tick();
    m.Tick();
    m.Tick();
    EXPECT_EQ(m.CurrentIndex(), 4);
    m.Tick();
    EXPECT_EQ(m.CurrentIndex(), 0);
}

TEST(ViewerLayout, BarsStackAboveTheProjectorListOnlyWithFrames)
{
    // Stacked from the bottom of 400: the list takes 25 and starts at 375, the slider takes 30 and
    // starts at 345, the toolbar takes 28 and starts at 317. The preview gets the 317 pixels left
    // above them.
    const ViewerLayout with = ComputeViewerLayout(300, 400, 25, 28, true);
    EXPECT_TRUE(with.barsShown);
    EXPECT_EQ(with.combo, (ViewerRect{0, 375, 300, 25}));
    EXPECT_EQ(with.slider, (ViewerRect{0, 345, 300, 30}));
    EXPECT_EQ(with.toolbar, (ViewerRect{0, 317, 300, 28}));
    EXPECT_EQ(with.preview, (ViewerRect{0, 0, 300, 317}));

    const ViewerLayout without = ComputeViewerLayout(300, 400, 25, 28, false);
    EXPECT_FALSE(without.barsShown);
    // Without the bars the preview reaches down to the list, at 375.
    EXPECT_EQ(without.preview, (ViewerRect{0, 0, 300, 375}));
    EXPECT_EQ(without.combo, (ViewerRect{0, 375, 300, 25}));

    // Too small a window never gives a negative preview.
    EXPECT_EQ(ComputeViewerLayout(10, 20, 25, 28, true).preview.height, 0);
}
