#include "platform/TextPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

PathPointF Bezier(PathPointF p0, PathPointF p1, PathPointF p2, PathPointF p3, double t)
{
    const double u = 1 - t;
    const auto at = [&](double a, double b, double c, double d) { return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d; };
    return {float(at(p0.x, p1.x, p2.x, p3.x)), float(at(p0.y, p1.y, p2.y, p3.y))};
}

double DistanceToSegment(PathPointF p, PathPointF a, PathPointF b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

TEST(TextPathTest, FlatteningStaysWithinTheToleranceAndKeepsFigures)
{
    const PathPointF p0{0, 0}, p1{0, -80}, p2{100, -80}, p3{100, 0};
    TextPath path;
    path.StartFigure(p0);
    path.CubicTo(p1, p2, p3);
    path.LineTo({50, 40});
    path.CloseFigure();
    path.StartFigure({200, 0});
    path.LineTo({210, 0});
    path.LineTo({200, 0});  // back onto the start: the close flag covers it
    path.CloseFigure();

    const TextPath flat = FlattenPath(path, 0.25f);
    int starts = 0, closes = 0;
    for (uint8_t type : flat.types) {
        EXPECT_NE(PointTypeOf(type), PathPointType::Cubic);
        starts += PointTypeOf(type) == PathPointType::Start;
        closes += ClosesFigure(type);
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(flat.points.back(), (PathPointF{210, 0}));

    // The first figure's curve part: every curve point lies within 0.25 of the polyline.
    size_t end = 1;
    while (!(flat.points[end] == p3)) ++end;
    EXPECT_GT(end, 8u) << "a curve this bent needs many lines";
    for (int k = 0; k <= 200; ++k) {
        const PathPointF q = Bezier(p0, p1, p2, p3, k / 200.0);
        double best = 1e9;
        for (size_t i = 0; i < end; ++i) best = std::min(best, DistanceToSegment(q, flat.points[i], flat.points[i + 1]));
        EXPECT_LE(best, 0.25 + 1e-4) << "t = " << k / 200.0;
    }
}

TEST(TextPathTest, BoundsAndTransform)
{
    TextPath path;
    EXPECT_EQ(PathBounds(path).width, 0.0f);
    path.StartFigure({-1, 2});
    path.LineTo({3, -4});
    TransformPath(path, 2, 10, 1);
    const RectF b = PathBounds(path);
    EXPECT_EQ(b.x, 8.0f);
    EXPECT_EQ(b.y, -7.0f);
    EXPECT_EQ(b.width, 8.0f);
    EXPECT_EQ(b.height, 12.0f);
}

// A text's path is built glyph by glyph: each append must not copy the whole path built so
// far (that made long texts take quadratic time), and each glyph lands moved by its offset.
TEST(TextPathTest, AppendingGlyphByGlyphGrowsTheStorageGeometrically)
{
    TextPath glyph;
    glyph.StartFigure({0, 0});
    glyph.LineTo({10, 0});
    glyph.LineTo({10, -20});
    glyph.CloseFigure();

    constexpr int kGlyphs = 20000;
    TextPath text;
    int pointMoves = 0, typeMoves = 0;
    for (int i = 0; i < kGlyphs; ++i) {
        const PathPointF* points = text.points.data();
        const uint8_t* types = text.types.data();
        text.Append(glyph, 12.0f * i, 3);
        pointMoves += text.points.data() != points;
        typeMoves += text.types.data() != types;
    }
    // Doubling storage moves about log2(60000) = 16 times; copying per glyph moves every time.
    EXPECT_LE(pointMoves, 40);
    EXPECT_LE(typeMoves, 40);
    ASSERT_EQ(text.points.size(), size_t{3} * kGlyphs);
    ASSERT_EQ(text.types.size(), text.points.size());
    const size_t last = text.points.size() - 3;
    EXPECT_EQ(text.points[last + 1], (PathPointF{12.0f * (kGlyphs - 1) + 10, 3}));
    EXPECT_EQ(text.types[last], glyph.types[0]);
    EXPECT_EQ(text.types[last + 2], glyph.types[2]);
}
