/*
 * Pins down how a laser frame is filled, how intermediate points between two positions are
 * computed, and how one frame is joined to another. InterpolatePoints takes the number of points
 * to insert, InterpolateLine derives that number from a distance and a spacing, and Append is
 * expected to bridge two frames with the same kind of evenly stepped points, at a spacing of 2400
 * and with colour 0. Expected values are written out as exact integers, so a change in rounding
 * shows up here first. Each test builds its own frames, so the tests share no state and can run in
 * any order.
 */
#include "core/LaserFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include "tests/support/TestUtil.h"

namespace {

// One row of the interpolation table: expected holds only the points strictly between a and b, so
// its size equals n.
struct InterpolateCase {
    const char* name;
    LaserPoint a;
    LaserPoint b;
    int n;
    std::vector<LaserPoint> expected;
};

}  // namespace

TEST(LaserFrame, DefaultFrameIsEmptyWithZeroedValues)
{
    const LaserFrame frame;
    EXPECT_TRUE(frame.isEmpty);
    EXPECT_EQ(frame.reserved0, 0);
    EXPECT_EQ(frame.reserved1, 0);
    EXPECT_TRUE(frame.points.empty());
}

TEST(LaserFrame, InterpolatePointsStepsPositionAndColourTruncatingTowardZero)
{
    // With n points the line is cut into n + 1 equal parts, and point k lies k parts from a.
    // Position and colour truncate differently: in "whole field" the sum -32768 + 32767.5 = -0.5
    // becomes 0, whereas a colour channel truncates its change before adding it, so 100 - 33 gives
    // 67.
    const InterpolateCase cases[] = {
        {"red ramp", P(0, 0, 0, Rgb(0, 0, 0)), P(10, 0, 0, Rgb(100, 0, 0)), 4,
         {P(2, 0, 0, Rgb(20, 0, 0)), P(4, 0, 0, Rgb(40, 0, 0)), P(6, 0, 0, Rgb(60, 0, 0)), P(8, 0, 0, Rgb(80, 0, 0))}},
        {"negative step", P(0, 0, 0, 0), P(-3, 0, 0, 0), 1, {P(-1, 0, 0, 0)}},
        {"y, z, green and blue step too", P(0, 0, 0, 0), P(0, 30, -30, Rgb(0, 90, 30)), 2,
         {P(0, 10, -10, Rgb(0, 30, 10)), P(0, 20, -20, Rgb(0, 60, 20))}},
        // -33.3 and -66.7 truncate to -33 and -66: rounding down would give 66 and 33.
        {"falling colour", P(0, 0, 0, Rgb(100, 100, 100)), P(0, 0, 0, Rgb(0, 0, 0)), 2,
         {P(0, 0, 0, Rgb(67, 67, 67)), P(0, 0, 0, Rgb(34, 34, 34))}},
        {"negative coordinates", P(-100, -7, 5, 0), P(-200, 7, -5, 0), 1, {P(-150, 0, 0, 0)}},
        {"whole field", P(-32768, 32767, 0, 0), P(32767, -32768, 0, 0), 1, {P(0, 0, 0, 0)}},
        {"none", P(0, 0, 0, 0), P(10, 10, 10, 0), 0, {}},
    };
    for (const InterpolateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LaserPoint> got = InterpolatePoints(c.a, c.b, c.n);
        EXPECT_EQ(got, c.expected) << Describe(got);
    }
}

TEST(LaserFrame, InterpolateLineNeedsTwiceTheSpacing)
{
    // 4799 / 2400 truncates to 1: no room for a point; 4800 gives one at the middle.
    EXPECT_TRUE(InterpolateLine(P(0, 0, 0, 0), P(4799, 0, 0, 0), 2400).empty());
    // The count is the truncated quotient less one, since the far end is not part of the result:
    // 4800 / 2400 = 2 gives one point, 7200 / 2400 = 3 gives two.
    EXPECT_EQ(InterpolateLine(P(0, 0, 0, 0), P(4800, 0, 0, 0), 2400), (std::vector<LaserPoint>{P(2400, 0, 0, 0)}));
    // The distance is measured in x and y (3-4-5 triangle), z does not count.
    EXPECT_EQ(InterpolateLine(P(0, 0, 0, 0), P(3000, 4000, 200, 0), 2400),
              (std::vector<LaserPoint>{P(1500, 2000, 100, 0)}));
    // Here the x/y distance is 0, so the quotient less one is -1, which must yield no points
    // rather than a negative count.
    EXPECT_TRUE(InterpolateLine(P(0, 0, 0, 0), P(0, 0, 30000, 0), 1).empty());
    EXPECT_EQ(InterpolateLine(P(0, 0, 0, 0), P(7200, 0, 0, 0), 2400),
              (std::vector<LaserPoint>{P(2400, 0, 0, 0), P(4800, 0, 0, 0)}));
    EXPECT_TRUE(InterpolateLine(P(5, 5, 0, 0), P(5, 5, 0, 0), 2400).empty());
}

TEST(LaserFrame, InterpolateLineAcrossTheWholeFieldStaysBetweenItsEnds)
{
    const std::vector<LaserPoint> got = InterpolateLine(P(-32768, 0, 0, 0), P(32767, 0, 0, 0), 2400);
    ASSERT_EQ(got.size(), 26u);  // 65535 / 2400 = 27.3
    // Starting from the line's own start makes the first comparison strict too, so neither end may
    // be repeated.
    int previous = -32768;
    for (const LaserPoint& p : got) {
        EXPECT_GT(p.x, previous);
        EXPECT_LT(p.x, 32767);
        previous = p.x;
    }
}

TEST(LaserFrame, InterpolateLineWithSpacingBelowOneStaysBounded)
{
    // Zero cannot be divided by, and a negative spacing gives a negative quotient. The bound
    // leaves room for a spacing of 1: this diagonal is about 92680 long, which makes 92679 points.
    for (int spacing : {0, -1, -2400}) {
        SCOPED_TRACE(spacing);
        const std::vector<LaserPoint> got = InterpolateLine(P(-32768, -32768, 0, 0), P(32767, 32767, 0, 0), spacing);
        EXPECT_LE(got.size(), 100000u);
    }
}

TEST(LaserFrame, AppendToFrameWithoutPointsCopiesTheOther)
{
    LaserFrame other;
    other.isEmpty = false;
    other.points = {P(1, 2, 3, Rgb(255, 0, 0)), P(4, 5, 6, 0)};

    // With no last point to travel from, no blanked points may be put in front of the copy.
    LaserFrame frame;
    frame.Append(other);
    EXPECT_FALSE(frame.isEmpty);
    EXPECT_EQ(frame.points, other.points);
}

TEST(LaserFrame, AppendingFrameWithoutPointsChangesNothing)
{
    LaserFrame empty;
    empty.isEmpty = false;  // even a frame marked as filled adds nothing without points

    LaserFrame fresh;
    fresh.Append(empty);
    EXPECT_TRUE(fresh.isEmpty);
    EXPECT_TRUE(fresh.points.empty());

    LaserFrame filled;
    filled.isEmpty = false;
    filled.points = {P(7, 8, 9, Rgb(0, 255, 0))};
    // The argument's isEmpty is true here and must not overwrite the flag of a frame that has
    // points.
    filled.Append(LaserFrame{});
    EXPECT_FALSE(filled.isEmpty);
    EXPECT_EQ(filled.points, (std::vector<LaserPoint>{P(7, 8, 9, Rgb(0, 255, 0))}));
}

TEST(LaserFrame, AppendFarAwayAddsBlankedTravelThenTheOtherFrame)
{
    LaserFrame frame;
    frame.isEmpty = false;
    // Travel starts at the last point, not the first: from x = -500 the first travel point would
    // be at 2066 instead of 2400.
    frame.points = {P(-500, 0, 0, Rgb(0, 0, 255)), P(0, 0, 0, Rgb(255, 0, 0))};
    LaserFrame other;
    other.isEmpty = false;
    other.points = {P(7200, 300, 300, Rgb(0, 255, 0)), P(7200, 1000, 0, Rgb(0, 0, 255))};

    frame.Append(other);

    // Distance 7206: two travel points, x, y and z all stepped, none lit; then the other's first
    // position blanked; then the other frame unchanged (its first point again, lit).
    const std::vector<LaserPoint> expected = {
        P(-500, 0, 0, Rgb(0, 0, 255)), P(0, 0, 0, Rgb(255, 0, 0)),  //
        P(2400, 100, 100, 0),          P(4800, 200, 200, 0),        //
        P(7200, 300, 300, 0),                                       //
        P(7200, 300, 300, Rgb(0, 255, 0)), P(7200, 1000, 0, Rgb(0, 0, 255)),
    };
    EXPECT_EQ(frame.points, expected) << Describe(frame.points);
    EXPECT_FALSE(frame.isEmpty);
}

TEST(LaserFrame, AppendNearbyAddsOnlyTheBlankedStart)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {P(0, 0, 0, Rgb(255, 0, 0))};
    LaserFrame other;
    other.isEmpty = false;
    // The distance of about 141 is far below the spacing, so there are no travel points, yet the
    // blanked start is still required before the lit point.
    other.points = {P(100, -100, 0, Rgb(0, 255, 0))};

    frame.Append(other);
    EXPECT_EQ(frame.points,
              (std::vector<LaserPoint>{P(0, 0, 0, Rgb(255, 0, 0)), P(100, -100, 0, 0), P(100, -100, 0, Rgb(0, 255, 0))}));
}

TEST(LaserFrame, AppendAcrossTheWholeFieldTravelsBlankedInEvenSteps)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {P(-32768, -32768, 0, Rgb(255, 255, 255))};
    LaserFrame other;
    other.isEmpty = false;
    other.points = {P(32767, 32767, 0, Rgb(255, 255, 255))};

    frame.Append(other);
    // 92680 units of travel at 2400: 37 intermediate points, the blanked start, the point itself.
    ASSERT_EQ(frame.points.size(), 1u + 37u + 1u + 1u);
    // Covers the 37 travel points and the blanked start; the last point is left out because it is
    // lit.
    for (size_t i = 1; i + 1 < frame.points.size(); ++i) {
        EXPECT_EQ(frame.points[i].colour, 0u) << i;
        // The 38 steps average 1724.6, so truncated positions lie 1724 or 1725 apart, including
        // the step onto the blanked start.
        const int step = frame.points[i].x - frame.points[i - 1].x;
        EXPECT_TRUE(step == 1724 || step == 1725) << i << ": " << step;  // 65535 / 38
        EXPECT_EQ(frame.points[i].y, frame.points[i].x) << i;
    }
    EXPECT_EQ(frame.points.back(), P(32767, 32767, 0, Rgb(255, 255, 255)));
}
