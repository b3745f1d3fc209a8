/*
 * Checks how lists of laser points become vertices for a flat view and for a beam view. The
 * builders walk neighbouring points in pairs: the second point's colour decides whether a pair is
 * drawn and in what colour, and two points at one position make a dot or a single beam instead of
 * a line or a triangle. The vertex object is passed in and refilled, so some tests build into the
 * same object again. The last test projects world positions to pixels and compares them with
 * numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include "ui/rules/ViewerVertices.h"

namespace viewerverticestest {

namespace {

// Red sits in the lowest byte and blue in the third; the r, g and b checks below depend on this
// order.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

// Coordinates must lie in -32768..32767, as the cast to int16_t would change larger ones without a
// word.
LaserPoint P(int x, int y, uint32_t colour) { return {static_cast<int16_t>(x), static_cast<int16_t>(y), 0, colour}; }

struct Counts {
    size_t lines, dots;
};

Counts Build2D(const std::vector<LaserPoint>& points, int w = 400, int h = 400)
{
    ViewerVertices2D v;
    BuildVertices2D(points, w, h, v);
    // A line takes two vertices and a dot takes one.
    return {v.Lines().size() / 2, v.Dots().size()};
}

}  // namespace

// Pixel centres lie on whole numbers: the field's corners are the centres of the square's corner
// pixels, inside the window.
TEST(ViewerVertices2D, CornersMapToTheCornerPixelsOfTheCentredSquare)
{
    // The square's side is the shorter window side: at 400x200 the left margin is (400 - 200) / 2
    // = 100 and x runs to 100 + 199 = 299. Laser y points up and pixel y down, so 32767 is the top
    // row. At 300x300 the point (0, 0) gives x = 32768 * 299 / 65535 = 149.50228 but y = 32767 *
    // 299 / 65535 = 149.49771, since the 16-bit range has no exact middle.
    struct Case {
        int w, h;
        LaserPoint p;
        float x, y;
    } cases[] = {
        {400, 200, P(-32768, 32767, kRed), 100.0f, 0.0f},
        {400, 200, P(32767, -32768, kRed), 299.0f, 199.0f},
        {200, 400, P(-32768, 32767, kRed), 0.0f, 100.0f},
        {200, 400, P(32767, -32768, kRed), 199.0f, 299.0f},
        {300, 300, P(32767, 32767, kRed), 299.0f, 0.0f},
        {300, 300, P(-32768, -32768, kRed), 0.0f, 299.0f},
        {300, 300, P(0, 0, kRed), 149.50228f, 149.49771f},
        {1, 1, P(32767, -32768, kRed), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ViewerVertices2D v;
        // The point is drawn as the end of a line from a point elsewhere.
        BuildVertices2D(std::vector<LaserPoint>{P(1, 1, 0), c.p}, c.w, c.h, v);
        ASSERT_EQ(v.Lines().size(), 2u);
        EXPECT_NEAR(v.Lines()[1].x, c.x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(v.Lines()[1].y, c.y, 1e-3) << c.w << "x" << c.h;
        EXPECT_EQ(v.Lines()[1].z, 0.0f);
        EXPECT_EQ(v.Lines()[1].rhw, 1.0f);
    }
}

TEST(ViewerVertices2D, LitPointsMakeLinesAndDotsInTheSecondPointsColour)
{
    // In the square, five points give four neighbouring pairs. The blanked first point serves only
    // as a start, and the four lit points after it make four lines.
    struct Case {
        const char* what;
        std::vector<LaserPoint> points;
        size_t lines, dots;
    } cases[] = {
        {"empty", {}, 0, 0},
        {"one lit point", {P(10, 10, kRed)}, 0, 0},
        {"two equal lit points", {P(10, 10, kRed), P(10, 10, kGreen)}, 0, 1},
        {"two different lit points", {P(10, 10, kRed), P(500, 10, kGreen)}, 1, 0},
        {"blanked then lit", {P(10, 10, 0), P(500, 10, kGreen)}, 1, 0},
        {"lit then blanked", {P(10, 10, kRed), P(500, 10, 0)}, 0, 0},
        {"square", {P(0, 0, 0), P(100, 0, kRed), P(100, 100, kRed), P(0, 100, kRed), P(0, 0, kRed)}, 4, 0},
    };
    for (const Case& c : cases) {
        const Counts n = Build2D(c.points);
        EXPECT_EQ(n.lines, c.lines) << c.what;
        EXPECT_EQ(n.dots, c.dots) << c.what;
    }

    ViewerVertices2D v;
    BuildVertices2D(std::vector<LaserPoint>{P(10, 10, 0), P(500, 10, kBlue)}, 400, 400, v);
    for (const ViewerVertex2D& vertex : v.Lines()) {
        EXPECT_EQ(vertex.r, 0);
        EXPECT_EQ(vertex.g, 0);
        EXPECT_EQ(vertex.b, 0xFF);
        EXPECT_EQ(vertex.a, 0xFF);
    }
    // The line starts where the blanked point is.
    EXPECT_NEAR(v.Lines()[0].x, (10 + 32768) * (399 / 65535.0f), 1e-3);
}

TEST(ViewerVertices2D, OnlyTheFirst10000PointsAreDrawnAndRebuildingReusesTheBuffer)
{
    std::vector<LaserPoint> points;
    // x alternates, so no two neighbours are equal and the pairs give lines, not dots. The limit
    // counts points here: 10000 points make 9999 pairs.
    for (int i = 0; i < 12000; ++i) points.push_back(P(i % 2 ? 1000 : -1000, i, kRed));
    ViewerVertices2D v;
    BuildVertices2D(points, 400, 400, v);
    EXPECT_EQ(v.Lines().size(), 2u * 9999);
    EXPECT_EQ(v.Dots().size(), 0u);
    const ViewerVertex2D* data = v.Lines().data();

    std::vector<LaserPoint> dots(12000, P(5, 5, kGreen));
    BuildVertices2D(dots, 400, 400, v);
    EXPECT_EQ(v.Lines().size(), 0u);
    EXPECT_EQ(v.Dots().size(), 9999u);
    // The line list is empty now, yet its address is unchanged, which shows that the storage was
    // kept.
    EXPECT_EQ(v.Lines().data(), data);

    // A window without width must also clear the 9999 dots left from the build before.
    BuildVertices2D(dots, 0, 400, v);
    EXPECT_EQ(v.Dots().size(), 0u);
}

TEST(ViewerVertices3D, PairsBecomeBeamTrianglesBeamLinesAndScreenLines)
{
    // Three pairs: different positions lit red give a triangle, equal positions lit green give a
    // beam line, and the blanked last point gives nothing.
    const std::vector<LaserPoint> points{P(100, 200, 0), P(300, 400, kRed), P(300, 400, kGreen), P(0, 0, 0)};
    ViewerVertices3D v;
    BuildVertices3D(points, false, v);
    ASSERT_EQ(v.Triangles().size(), 3u);
    ASSERT_EQ(v.BeamLines().size(), 2u);
    EXPECT_EQ(v.ScreenLines().size(), 0u);

    // Vertex 0 is the projector, 1 and 2 are the far ends in point order. Mirroring is -1 - x, so
    // 100 becomes -101 and the 16-bit range maps onto itself.
    const ViewerVertex3D* t = v.Triangles().data();
    EXPECT_EQ(t[0].x, 0.0f);
    EXPECT_EQ(t[0].z, 327680.0f);
    EXPECT_EQ(t[0].a, 0x60);
    EXPECT_EQ(t[0].r, 0xFF);
    // x mirrored, as seen facing the projector.
    EXPECT_EQ(t[1].x, -101.0f);
    EXPECT_EQ(t[1].y, 200.0f);
    EXPECT_EQ(t[1].z, -32768.0f);
    EXPECT_EQ(t[1].a, 0x10);
    EXPECT_EQ(t[2].x, -301.0f);
    EXPECT_EQ(t[2].y, 400.0f);

    const ViewerVertex3D* b = v.BeamLines().data();
    EXPECT_EQ(b[0].z, 327680.0f);
    EXPECT_EQ(b[0].g, 0xFF);
    EXPECT_EQ(b[0].a, 0x60);
    EXPECT_EQ(b[1].x, -301.0f);
    EXPECT_EQ(b[1].z, -32768.0f);
    EXPECT_EQ(b[1].a, 0x10);

    BuildVertices3D(points, true, v);
    // Both lit pairs, the one with equal positions included, leave two vertices each on the screen
    // plane.
    ASSERT_EQ(v.ScreenLines().size(), 4u);
    EXPECT_EQ(v.ScreenLines()[0].z, 65535.0f);
    EXPECT_EQ(v.ScreenLines()[0].a, 0xFF);
    EXPECT_EQ(v.ScreenLines()[0].x, -101.0f);
    EXPECT_EQ(v.ScreenLines()[1].x, -301.0f);
}

TEST(ViewerVertices3D, OnlyTheFirst10000PairsAreDrawn)
{
    std::vector<LaserPoint> points;
    // x grows with each point, so no pair collapses to a single beam. Here the limit counts pairs,
    // not points.
    for (int i = 0; i < 12000; ++i) points.push_back(P(i, i % 3, kRed));
    ViewerVertices3D v;
    BuildVertices3D(points, true, v);
    EXPECT_EQ(v.Triangles().size(), 3u * 10000);
    EXPECT_EQ(v.ScreenLines().size(), 2u * 10000);
    EXPECT_EQ(v.BeamLines().size(), 0u);
}

TEST(BeamView, TheProjectorSitsInTheMiddleAndLaserRightShowsOnTheLeft)
{
    const int w = 400, h = 300;
    const auto m = BeamViewMatrix(w, h);
    float px = 0, py = 0;
    ASSERT_TRUE(ProjectBeamView(m, w, h, 0.0f, 0.0f, kProjectorZ, px, py));
    // In pixel coordinates with pixel centres on whole numbers, as the views were designed.
    EXPECT_NEAR(px, 200.0f, 1e-3);
    EXPECT_NEAR(py, 150.0f, 1e-3);

    // A point on the screen plane: laser +x (mirrored to world -x) is left of centre, +y above.
    ASSERT_TRUE(ProjectBeamView(m, w, h, -10001.0f, 10000.0f, kScreenZ, px, py));
    EXPECT_LT(px, 200.0f);
    EXPECT_LT(py, 150.0f);
    // Hand-computed: depth 65535 + 32700, x scale 0.99999994 / (4 / 3).
    const float depth = 65535.0f + 32700.0f;
    EXPECT_NEAR(px, ((-10001.0f * 0.99999994f * 0.75f) / depth + 1.0f) * 200.0f, 1e-2);
    EXPECT_NEAR(py, 300.0f - ((10000.0f * 0.99999994f) / depth + 1.0f) * 150.0f, 1e-2);

    // The audience plane lies behind the eye.
    EXPECT_FALSE(ProjectBeamView(m, w, h, 0.0f, 0.0f, kBeamEndZ, px, py));
}

}  // namespace viewerverticestest
