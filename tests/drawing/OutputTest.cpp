/*
 * Checks how shapes become the points a laser scanner follows. Angles at a vertex decide how many
 * copies of it are output, shapes are put in order by their nearest end, and each kind of shape is
 * turned into a path of points and colours with blanked moves. The link between ordering and
 * output is nearEndId, which tells a shape where to start; tests that call GetPoints or
 * SampleOutline directly set it themselves where the start matters. The last tests cover whole
 * frames, clipping and the distance between points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "drawing/BoxShapes.h"
#include "drawing/OutputGeometry.h"
#include "drawing/Segments.h"
#include "tests/drawing/DrawingTestUtil.h"

namespace {

TEST(SegmentAngle, DegreesBetweenIncomingAndOutgoingLines)
{
    // The angle is taken at v, between the lines to p and to q: 180 is straight on, 0 is doubling
    // back. Dwell is the number of copies of v, more for a sharper turn.
    struct Case {
        IntPoint p, v, q;
        int degrees;
        int dwell;
    };
    // Coinciding points have no direction and count as the sharpest turn, 0 degrees. In the last
    // case the x difference is 4294967294, which does not fit in 32 bits.
    const Case cases[] = {
        {{0, 0}, {100, 0}, {200, 0}, 180, 1},
        {{0, 0}, {100, 0}, {100, 100}, 90, 5},
        {{0, 0}, {100, 0}, {0, 0}, 0, 8},
        {{-30000, 0}, {30000, 0}, {-30000, 0}, 0, 8},
        {{0, 0}, {0, 0}, {5, 5}, 0, 8},  // v equals p
        {{-2147483647, 0}, {2147483647, 0}, {2147483647, 2147483647}, 90, 5},  // no overflow
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentAngleDegrees(c.p, c.v, c.q), c.degrees);
        EXPECT_EQ(Dwell(c.p, c.v, c.q), c.dwell);
    }
    // The dwell steps of whole-degree angles.
    const std::pair<int, int> steps[] = {{25, 8}, {26, 7}, {51, 7}, {52, 6}, {103, 4}, {154, 3}, {155, 2}, {179, 2}};
    // The pairs fit 8 minus angle * 7 / 180 rounded down, which changes about every 25.7 degrees:
    // 25 gives 8 - 0, 26 gives 8 - 1, and 103 gives 8 - 4 = 4.
    for (const auto& [angle, copies] : steps) {
        const double r = angle * 3.141592653589793 / 180;
        // From v at (100, 0) the way back to p is along negative x, so q is placed at the angle
        // from that direction. The radius of 100000 keeps the rounding to whole units far below
        // one degree.
        const IntPoint q{100 + static_cast<int32_t>(std::lround(-std::cos(r) * 100000)), static_cast<int32_t>(std::lround(std::sin(r) * 100000))};
        // Confirms that q really makes the intended angle, otherwise the copies below would be
        // checked for another step.
        ASSERT_EQ(SegmentAngleDegrees({0, 0}, {100, 0}, q), angle);
        EXPECT_EQ(Dwell({0, 0}, {100, 0}, q), copies) << angle;
    }
}

TEST(Ordering, NearestShapeFirstTiesInFrameOrder)
{
    // From the origin both points are 100 away, the rectangle's corner (150, 150) about 212 and
    // the ellipse's nearest side middle about 7433. The ellipse is pushed before the rectangle, so
    // frame order alone would fail.
    DrawingFrame frame;
    frame.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{100, 0}, 0xFFFFFFFF));
    frame.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{0, 100}, 0xFFFFFFFF));
    frame.shapes.push_back(std::make_unique<CEllipse>(IntPoint{5000, 5000}, IntPoint{6000, 6000}, 0xFFFFFFFF));
    frame.shapes.push_back(std::make_unique<CRectangle>(IntPoint{150, 150}, IntPoint{400, 400}, 0xFFFFFFFF));
    const auto order = OrderShapesForOutput(frame);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], frame.shapes[0].get());  // equal distance: frame order
    EXPECT_EQ(order[1], frame.shapes[1].get());
    EXPECT_EQ(order[2], frame.shapes[3].get());  // the rectangle is nearer than the ellipse
    // Ordering also writes the chosen end into the shape. Here it is 4, the corner (startX,
    // startY), from which GetPoints later starts.
    EXPECT_EQ(frame.shapes[3]->nearEndId, 4u);
    EXPECT_EQ(order[3], frame.shapes[2].get());
}

TEST(FrameOutput, SinglePointIsFourCopiesFirstBlanked)
{
    DrawingFrame frame;
    frame.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{100, 100}, StoredColour(0x00FF00)));
    EXPECT_NEAR(frame.shapes[0]->NearestEnd({0, 0}).distance, 141.42, 0.01);
    const LaserFrame out = FrameToLaserFrame(frame, false);
    ASSERT_EQ(out.points.size(), 4u);
    EXPECT_EQ(out.points[0], (LaserPoint{100, 100, 0, 0xFF000000}));
    EXPECT_EQ(out.points[3], (LaserPoint{100, 100, 0, 0x00FF00}));
    // A frame without shapes gives no points at all, not even a blanked one. The dereferenced
    // unique_ptr provides an lvalue that lives until the end of the statement.
    EXPECT_TRUE(FrameToLaserFrame(*std::make_unique<DrawingFrame>(), false).points.empty());
}

TEST(FrameOutput, RectangleFromItsNearCorner)
{
    CRectangle r({0, 0}, {4096, 4096}, StoredColour(0x0000FF));
    r.nearEndId = 4;
    const VertexPath path = r.GetPoints(false);
    // The sum is 36. The seven copies of a corner are more than the five that Dwell gives for 90
    // degrees.
    const auto points = PointsOf(path);
    // blank, lit, 3 between, 7 copies of each of three corners, 3 between each, end once.
    ASSERT_EQ(points.size(), 2u + 3 + 7 + 3 + 7 + 3 + 7 + 3 + 1);
    EXPECT_EQ(path.colours[0], 0xFF000000u);
    EXPECT_EQ(path.colours[1], 0x0000FFu);
    // Three points between corners divide a side into quarters: 1024, 2048 and 3072 at indices 2
    // to 4, so the copies of the next corner begin at index 5.
    EXPECT_EQ(points[2], (IntPoint{1024, 0}));
    for (int i = 5; i < 12; ++i) EXPECT_EQ(points[i], (IntPoint{4096, 0}));
    EXPECT_EQ(points.back(), (IntPoint{0, 0}));

    r.nearEndId = 6;  // starts at corner (startX, endY)
    EXPECT_EQ(PointsOf(r.GetPoints(false))[0], (IntPoint{0, 4096}));
}

TEST(FrameOutput, EllipseStartsAtTheChosenSideMiddle)
{
    CEllipse upward({0, 100}, {200, -100}, 0xFFFFFFFF);  // startY above endY
    CEllipse downward({0, -100}, {200, 100}, 0xFFFFFFFF);
    for (CEllipse* e : {&upward, &downward}) {
        const auto near = e->NearestEnd({100, 1000});
        e->nearEndId = near.nearEndId;
        const VertexPath path = e->SampleOutline();
        // The outline has 128 steps and one closing point that repeats the first.
        ASSERT_EQ(path.vertices.size(), 129u);
        // Blanked starts come in two forms, 0 here and 0xFF000000 for rectangles and points. Both
        // have no colour in the low 24 bits.
        EXPECT_EQ(path.colours[0], 0u);
        EXPECT_EQ(path.vertices[0], path.vertices[128]);
    }
    // Id 0 is (cx, startY) and starts at 90 degrees: the top for a box drawn downward in y.
    EXPECT_EQ(upward.nearEndId, 0u);
    EXPECT_EQ(PointsOf(upward.SampleOutline())[0], (IntPoint{100, 100}));
    EXPECT_EQ(downward.nearEndId, 1u);
    EXPECT_EQ(PointsOf(downward.SampleOutline())[0], (IntPoint{100, -100}));
}

TEST(FrameOutput, TriangleRingDwellsOnInnerVertices)
{
    CCustomShape ring({-1000, -1000}, {1000, 1000}, StoredColour(0x00FF00));
    const auto v = ring.GetRingVertices(0);
    const VertexPath path = ring.GetPoints(false);
    const auto points = PointsOf(path);
    EXPECT_EQ(points.front(), v[0]);
    EXPECT_EQ(points.back(), v[0]);
    EXPECT_EQ(path.colours[0], 0u);
    // The expected counts come from Dwell itself, so the literal 6 below pins them: 60 * 7 / 180
    // is 2.33, and 8 - 2 = 6.
    const int dwell1 = Dwell(v[0], v[1], v[2]);
    const int dwell2 = Dwell(v[1], v[2], v[0]);
    EXPECT_EQ(dwell1, 6);  // the 60 degrees of an equilateral corner
    EXPECT_EQ(std::count(points.begin(), points.end(), v[1]), dwell1);
    EXPECT_EQ(std::count(points.begin(), points.end(), v[2]), dwell2);
    // The starting vertex gets no dwell, although its corner is as sharp as the other two.
    EXPECT_EQ(std::count(points.begin(), points.end(), v[0]), 2);  // blank start and the end
}

TEST(FrameOutput, LineListColourRunsHoldTheBeamAtEachChange)
{
    auto list = std::make_unique<CLineList>(std::make_unique<CLine>(IntPoint{0, 0}, IntPoint{100, 0}, StoredColour(0x0000FF)));
    list->Append(std::make_unique<CLine>(IntPoint{100, 0}, IntPoint{100, 100}, StoredColour(0x00FF00)));
    list->nearEndId = 8;
    const VertexPath path = list->GetPoints(false);
    const auto points = PointsOf(path);
    // Seven copies of the start, seven of the corner and one of the end make 15. Index 7 is the
    // first at (100, 0) and carries 0x0000FF, so a line is drawn in the colour of the point it
    // leads to.
    const std::vector<IntPoint> expectedPoints{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 0},
                                               {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 100}};
    const std::vector<uint32_t> expectedColours{0xFF000000, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00,
                                                0x0000FF,   0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x00FF00};
    EXPECT_EQ(points, expectedPoints);
    EXPECT_EQ(path.colours, expectedColours);

    // Vertices only: the first start blanked, then every end.
    list->nearEndId = 8;
    // Passing true leaves out the holding copies: two segments give three points instead of
    // fifteen.
    const VertexPath bare = list->GetPoints(true);
    EXPECT_EQ(PointsOf(bare), (std::vector<IntPoint>{{0, 0}, {100, 0}, {100, 100}}));
    EXPECT_EQ(bare.colours, (std::vector<uint32_t>{0, 0x0000FF, 0x00FF00}));
}

TEST(FrameOutput, ListChosenAtItsEndIsReversedAndStays)
{
    DrawingFrame frame;
    frame.shapes.push_back(std::make_unique<CLineList>(std::make_unique<CLine>(IntPoint{5000, 0}, IntPoint{10, 0}, 0xFFFFFFFF)));
    auto* list = static_cast<CLineList*>(frame.shapes[0].get());
    // The list runs from 5000 to 10, so its end is nearer to the origin. Output turns the stored
    // list round, which changes the shape in the frame and not just the points returned.
    const LaserFrame first = FrameToLaserFrame(frame, false);
    EXPECT_EQ(list->Start(), (IntPoint{10, 0}));
    EXPECT_EQ(first.points.front().x, 10);
    const LaserFrame again = FrameToLaserFrame(frame, false);
    // The second run finds the start nearest and has nothing to turn round. Without this, repeated
    // output of an unchanged frame would alternate between directions.
    EXPECT_EQ(list->nearEndId, 8u);
    EXPECT_EQ(again.points, first.points);
}

TEST(FrameOutput, BezierRunsStayWithinTheFlatnessAndKeepKnots)
{
    auto bezier = std::make_unique<CBezier>(IntPoint{-20000, 0}, IntPoint{20000, 0}, StoredColour(0xFFFFFF));
    bezier->knot1X = -7000;
    bezier->knot1Y = 15000;
    bezier->knot2X = 7000;
    bezier->knot2Y = -15000;
    // Taken before the move below, after which bezier is null.
    const auto controls = bezier->GetControlPoints();
    CLineList list(std::move(bezier));
    list.nearEndId = 8;
    const auto points = PointsOf(list.GetPoints(false));
    for (const IntPoint knot : {IntPoint{-20000, 0}, IntPoint{-7000, 15000}, IntPoint{7000, -15000}, IntPoint{20000, 0}})
        EXPECT_NE(std::find(points.begin(), points.end(), knot), points.end());
    // Every point of the fine curve lies within 512 units of the output polyline.
    const auto fine = shapegeo::FlattenBeziers(controls, 0.5);
    // The fine curve is measured against the output, not the other way round, so a piece of curve
    // that the output cuts off shows up as fine points far away from it.
    std::vector<std::pair<double, double>> coarse;
    for (const IntPoint p : points) coarse.emplace_back(p.x, p.y);
    for (const auto& [x, y] : fine)
        EXPECT_LE(shapegeo::PolylineDistance({static_cast<int32_t>(x), static_cast<int32_t>(y)}, coarse, false), 513.0);
}

TEST(FrameOutput, ClippedToTheScanField)
{
    DrawingFrame frame;
    frame.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{40000, 0}, 0xFFFFFFFF));
    frame.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{0, -32768}, 0xFFFFFFFF));
    const LaserFrame out = FrameToLaserFrame(frame, false);
    // Holds whether the point at 40000 is dropped or brought back to the edge.
    for (const LaserPoint& p : out.points) EXPECT_LE(p.x, 32767);
    // The field runs from -32768 to 32767, so this point lies exactly on its edge and must come
    // through unmoved. Its colour 0xFFFFFFFF is output with the top byte cleared.
    EXPECT_NE(std::find(out.points.begin(), out.points.end(), LaserPoint{0, -32768, 0, 0x00FFFFFF}), out.points.end());
}

TEST(FrameOutput, LaserPointDistanceWithoutOverflow)
{
    // Both differences are 65535 and their squares add up to 8589672450, more than 32 bits hold.
    EXPECT_FLOAT_EQ(LaserPointDistance({-32768, -32768, 0, 0}, {32767, 32767, 0, 0}), 92680.484f);
    EXPECT_FLOAT_EQ(LaserPointDistance({0, 0, 0, 0}, {3, 4, 0, 0}), 5.0f);
}

}  // namespace
