/*
 * Checks what a preview button shows and what can be dropped on it. The first tests cover the
 * tooltip, the cursor that steps through a file's frames, and the picture scaled into the button.
 * The last one covers the current drag: a DragScope makes its data findable by token for as long
 * as it lives, unless a newer scope takes over.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/rules/CurrentDrag.h"
#include "ui/rules/IldaControlModel.h"

namespace {

LaserFrame FrameOf(std::vector<LaserPoint> points)
{
    LaserFrame f;
    // Has to come before the move, which takes the points out of the parameter.
    f.isEmpty = points.empty();
    f.points = std::move(points);
    return f;
}

std::vector<LaserFrame> FramesOfSizes(std::initializer_list<int> sizes)
{
    std::vector<LaserFrame> frames;
    for (const int n : sizes) frames.push_back(FrameOf(std::vector<LaserPoint>(static_cast<size_t>(n))));
    return frames;
}

// The frame is noted after each tick, so the list begins with the frame after the starting one.
std::vector<int32_t> Ticks(IldaFrameCursor& cursor, int n)
{
    std::vector<int32_t> shown;
    for (int i = 0; i < n; ++i) {
        cursor.Tick();
        shown.push_back(cursor.Current());
    }
    return shown;
}

}  // namespace

TEST(IldaControlRules, ToolTipTellsThePointStatistics)
{
    // The frames hold 61 points together; a third of that is 20.33, shown as 20.
    EXPECT_EQ(IldaToolTip(L"/shows/a.ild", FramesOfSizes({10, 20, 31})),
              L"Filename: /shows/a.ild\r\nFrames: 3\r\nMin. Points: 10\r\nMax. Points: 31\r\nAverage Points: 20");
}

TEST(IldaControlRules, CursorCyclesFromTheFirstFrameAndChecksItsRange)
{
    IldaFrameCursor cursor;
    cursor.Reset(10);
    EXPECT_EQ(Ticks(cursor, 11), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    // The frame set here also becomes the one the cursor wraps to: after 9 comes 7, not 0.
    cursor.SetFrame(7);
    EXPECT_EQ(Ticks(cursor, 6), (std::vector<int32_t>{8, 9, 7, 8, 9, 7}));
    try {
        cursor.SetFrame(-1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Must be greather than zero.");
    }
    try {
        // With ten frames the last valid index is 9, so 10 is refused.
        cursor.SetFrame(10);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Must be less than or equal to the number of frames.");
    }
    IldaFrameCursor empty;
    empty.Reset(0);
    // An empty file still accepts frame 0, and ticking stays there instead of dividing by or
    // running past a count of zero.
    EXPECT_NO_THROW(empty.SetFrame(0));
    EXPECT_EQ(Ticks(empty, 2), (std::vector<int32_t>{0, 0}));
}

TEST(IldaControlRules, PictureIsUpRightWithGapsForBlankedMoves)
{
    RgbaRaster out;
    // Top-left to top-right lit, then a blanked move down, then a lit dot.
    RenderIldaControlPicture(FrameOf({{-32768, 32000, 0, 0xFF}, {32000, 32000, 0, 0xFF},
                                      {32000, -32768, 0, 0}, {32000, -32768, 0, 0x00FF00}}),
                             50, 50, out);
    EXPECT_EQ(out.Pixel(10, 0), 0xFF0000FFu);   // +y is up: the top row
    EXPECT_EQ(out.Pixel(49, 25), kOpaqueBlack);  // the blanked move leaves a gap
    EXPECT_EQ(out.Pixel(49, 49), 0xFF00FF00u);   // a pair on one pixel draws that pixel
}

// A desk's clip buttons are wider than high: the picture sits in their middle, not at their left.
TEST(IldaControlRules, PictureIsCentredInAButtonOfAnyShape)
{
    const LaserFrame dot = FrameOf({{0, 0, 0, 0xFF}, {0, 0, 0, 0xFF}});
    // The picture is a square with the shorter side, centred along the longer. For 151 by 40 the
    // side is 40 and the left gap (151 - 40) / 2 = 55, so the dot's column 20 lands at 75, in row
    // 39 - 20 = 19.
    const struct {
        int width, height, x, y;
    } cases[] = {{50, 50, 25, 24}, {150, 50, 75, 24}, {50, 150, 25, 74}, {151, 40, 75, 19}};
    for (const auto& c : cases) {
        RgbaRaster out;
        RenderIldaControlPicture(dot, c.width, c.height, out);
        EXPECT_EQ(out.Pixel(c.x, c.y), 0xFF0000FFu) << c.width << "x" << c.height;
    }
}

TEST(CurrentDrag, OnlyTheWholeTokenOfTheCurrentDragIsFound)
{
    DropData cue;
    cue.kind = DragKind::CueTime;
    cue.cueTime = 1000;
    // Kept outside the block so that the token can be tried again after its drag has ended.
    std::string token;
    {
        const DragScope drag(cue);
        token = drag.Token();
        EXPECT_NE(token.find(":517:1000"), std::string::npos);
        ASSERT_TRUE(CurrentDrag().Find(token));
        EXPECT_EQ(CurrentDrag().Find(token)->cueTime, 1000);
        // Near misses must not match: one character more or less changes the cue time at the end,
        // and "1:1:517:1000" has the right ending behind a different start.
        for (const std::string& bad : std::vector<std::string>{std::string(), token + "0", token.substr(0, token.size() - 1), "1:1:517:1000",
                                      std::string("x") + token})
            EXPECT_FALSE(CurrentDrag().Find(bad)) << bad;
    }
    EXPECT_FALSE(CurrentDrag().Find(token));
    EXPECT_FALSE(CurrentDrag().Active());
    // A newer drag replaces the current one: the old token is stale.
    const DragScope first(cue);
    const DragScope second(cue);
    EXPECT_FALSE(CurrentDrag().Find(first.Token()));
    EXPECT_TRUE(CurrentDrag().Find(second.Token()));
}

