/*
 * Checks how a path is cut to a rectangle: Clip turns float vertices and their colours into
 * integer laser points, and BorderPoint finds where a line leaves the rectangle. Parts outside are
 * not simply dropped, since the beam still has to travel; they become points of colour 0 held on
 * the border. Most cases use a small box around the origin so that crossings can be worked out by
 * hand, and one uses the full field to reach the limits of int16. Coordinates are truncated toward
 * zero throughout.
 */
#include "core/LaserClipRect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/support/TestUtil.h"

namespace lasercliprecttest {

namespace {

// Red sits in the low byte. None of the three is 0, which marks a blanked point in the expected
// lists.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

// maxX, maxY, minX, minY
constexpr LaserClipRect kBox{100, 100, -100, -100};

// The casts narrow without a check, so x and y must fit int16.
LaserPoint P(int x, int y, uint32_t colour)
{
    return LaserPoint{static_cast<int16_t>(x), static_cast<int16_t>(y), 0, colour};
}

PathVertex V(float x, float y) { return PathVertex{x, y, 5.0f}; }  // z is dropped by clipping

// Colours run parallel to the vertices, and a vertex's colour is that of the line leading to it.
// This is why a border point on the way out takes the colour of the outside vertex.
struct ClipCase {
    const char* name;
    std::vector<PathVertex> vertices;
    std::vector<uint32_t> colours;
    std::vector<LaserPoint> expected;
};

// The inside point may lie on the border itself; the outside one must be past at least one edge.
struct BorderCase {
    const char* name;
    PathVertex inside;
    PathVertex outside;
    BorderCrossing expected;
};

}  // namespace

TEST(LaserClipRect, FullFrameClipCoversTheScanField)
{
    EXPECT_EQ(FullFrameClip.maxX, 32767);
    EXPECT_EQ(FullFrameClip.maxY, 32767);
    EXPECT_EQ(FullFrameClip.minX, -32768);
    EXPECT_EQ(FullFrameClip.minY, -32768);
}

// In the re-entering case the line from (0, 300) to (50, 50) meets y = 100 after 200 / 250 of its
// length, so x = 40. That point is blanked, and only the line from there to (50, 50) is lit. An
// outside first vertex adds no point by itself, so a lone one gives an empty result. The test for
// outside must use the float value: 100.5 truncated first would be 100 and count as inside.
TEST(LaserClipRect, ClipReplacesOutsidePartsWithBlankedBorderTravel)
{
    const ClipCase cases[] = {
        {"inside, truncated toward zero, z dropped", {V(10.9f, 20), V(30, -40.7f)}, {kRed, kGreen},
         {P(10, 20, kRed), P(30, -40, kGreen)}},
        {"border is inside", {V(100, 100), V(-100, -100), V(100, -100)}, {kRed, kGreen, kBlue},
         {P(100, 100, kRed), P(-100, -100, kGreen), P(100, -100, kBlue)}},
        {"first outside, second inside: blanked border point first", {V(200, 0), V(50, 0)}, {kRed, kGreen},
         {P(100, 0, 0), P(50, 0, kGreen)}},
        {"first and second outside: blanked clamped copy first", {V(200, 0), V(-30.9f, 300), V(0, 0)},
         {kRed, kGreen, kBlue}, {P(-30, 100, 0), P(-10, 100, 0), P(0, 0, kBlue)}},
        {"leaving: lit border point, then blanked clamped point", {V(0, 0), V(200, 0)}, {kRed, kGreen},
         {P(0, 0, kRed), P(100, 0, kGreen), P(100, 0, 0)}},
        {"leaving and re-entering", {V(0, 0), V(0, 300), V(50, 50)}, {kRed, kGreen, kBlue},
         {P(0, 0, kRed), P(0, 100, kGreen), P(0, 100, 0), P(40, 100, 0), P(50, 50, kBlue)}},
        {"just past the border is outside", {V(0, 0), V(100.5f, 0)}, {kRed, kGreen},
         {P(0, 0, kRed), P(100, 0, kGreen), P(100, 0, 0)}},
        {"leaving through a corner region", {V(0, 0), V(-250.5f, -300)}, {kRed, kGreen},
         {P(0, 0, kRed), P(-83, -100, kGreen), P(-100, -100, 0)}},
        {"travel outside stays clamped", {V(0, 0), V(300, 50), V(300, -500), V(-20, -50)},
         {kRed, kGreen, kBlue, kRed},
         {P(0, 0, kRed), P(100, 16, kGreen), P(100, 50, 0), P(100, -100, 0), P(15, -100, 0), P(-20, -50, kRed)}},
        {"first vertex alone outside", {V(500, 500)}, {kRed}, {}},
        {"empty path", {}, {}, {}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LaserPoint> got = kBox.Clip(VertexPath(c.vertices, c.colours));
        // The whole list is compared, so a missing, extra or reordered blanked point fails too.
        EXPECT_EQ(got, c.expected) << Describe(got);
    }
}

// 40000 does not fit int16, so clamping has to come before the conversion. The lit line ends at
// 32767, and the last vertex becomes the blanked corner (32767, -32768). Blue does not appear, as
// its line runs wholly outside.
TEST(LaserClipRect, ClipToFullFieldClampsToInt16Range)
{
    const std::vector<LaserPoint> got =
        FullFrameClip.Clip(VertexPath({V(0, 0), V(40000, 0), V(40000, -40000)}, {kRed, kGreen, kBlue}));
    EXPECT_EQ(got, (std::vector<LaserPoint>{P(0, 0, kRed), P(32767, 0, kGreen), P(32767, 0, 0),
                                            P(32767, -32768, 0)}))
        << Describe(got);
}

// Two vertices have no colour here. The points must all survive and the first keeps its red; the
// colours of the other two are left open.
TEST(LaserClipRect, ClipWithFewerColoursThanVerticesDoesNotFail)
{
    const std::vector<LaserPoint> got = kBox.Clip(VertexPath({V(0, 0), V(10, 0), V(20, 0)}, {kRed}));
    // Stops the test on a wrong count, so that got[0] is not read from an empty vector.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], P(0, 0, kRed));
}

// Towards a corner region a line meets two edge lines, and the answer is the meeting point that
// lies on the box. For (300, 200) the top is reached at x = 150, beyond the right edge, so the
// right edge counts: y = 200 * 100 / 300 = 66.6, cut to 66. For (150, 200) the top is reached at x
// = 75, which is on the box.
TEST(LaserClipRect, BorderPointFindsTheCrossing)
{
    const BorderCase cases[] = {
        {"vertical through the top", V(10, 0), V(10, 500), {10, 100}},
        {"vertical through the bottom", V(-10, 0), V(-10, -500), {-10, -100}},
        {"slanted through the top", V(0, 0), V(50, 200), {25, 100}},
        {"through the bottom, truncated toward zero", V(0, 0), V(-10, -300), {-3, -100}},
        {"through the right edge", V(0, 0), V(200, 50), {100, 25}},
        {"through the left edge", V(0, 0), V(-200, 50), {-100, 25}},
        {"horizontal through the left edge", V(0, 60), V(-500, 60), {-100, 60}},
        {"corner region, top crossing inside the edge", V(0, 0), V(150, 200), {75, 100}},
        {"corner region, top crossing beyond it: right edge", V(0, 0), V(300, 200), {100, 66}},
        {"corner region, bottom-left: left edge", V(0, 0), V(-300, -200), {-100, -66}},
        {"level with the bottom edge, beyond the right", V(0, -50), V(200, -100), {100, -75}},
        {"level with the top edge, beyond the left", V(0, 50), V(-200, 100), {-100, 75}},
        // p on the top or bottom border, q level with it outside to the side: the crossing
        // is on the vertical edge at p's height, not a division of 0 by 0.
        {"along the bottom border to the right", V(0, -100), V(200, -100), {100, -100}},
        {"along the top border to the left", V(30, 100), V(-300, 100), {-100, 100}},
        {"along the top border to the right", V(-30, 100), V(101, 100), {100, 100}},
    };
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BorderCrossing got = kBox.BorderPoint(c.inside, c.outside);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

// The start counts as inside because the border does. Crossing and clamped point then coincide at
// (100, -100), and both are kept: the first ends the lit line, the second turns the beam off.
TEST(LaserClipRect, ClipAlongTheBorderLeavesAtTheCorner)
{
    const std::vector<LaserPoint> got = kBox.Clip(VertexPath({V(0, -100), V(200, -100)}, {kRed, kGreen}));
    EXPECT_EQ(got, (std::vector<LaserPoint>{P(0, -100, kRed), P(100, -100, kGreen), P(100, -100, 0)}))
        << Describe(got);
}

}  // namespace lasercliprecttest
