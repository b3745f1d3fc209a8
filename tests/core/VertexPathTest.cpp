/*
 * Checks the interpolation of vertices and colours between two end points, which are themselves
 * left out of the result. InterpolateVertices is told how many vertices to make,
 * InterpolateVertexLine derives the number from the distance and a spacing, and
 * AppendInterpolatedVertexRange adds part of such a run to a path. Vertices and colours are
 * parallel lists, so several tests check the length of both.
 */
#include "core/VertexPath.h"

#include <gtest/gtest.h>

#include <vector>
#include "tests/support/TestUtil.h"

namespace {

void ExpectVertex(const PathVertex& got, float x, float y, float z)
{
    // Compared within a few units in the last place, since values such as -1/3 have no exact
    // float.
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, y);
    EXPECT_FLOAT_EQ(got.z, z);
}

}  // namespace

TEST(VertexPath, InterpolateVerticesKeepsFractionsAndTruncatesColours)
{
    // Two vertices make three steps, so they lie at 1/3 and 2/3 of the way.
    const VertexPath path =
        InterpolateVertices(PathVertex{0, 0, 0}, Rgb(0, 100, 7), PathVertex{3, -1, 6}, Rgb(100, 0, 7), 2);
    ASSERT_EQ(path.vertices.size(), 2u);
    ASSERT_EQ(path.colours.size(), 2u);
    ExpectVertex(path.vertices[0], 1.0f, -1.0f / 3.0f, 2.0f);
    ExpectVertex(path.vertices[1], 2.0f, -2.0f / 3.0f, 4.0f);
    // Rising: 33.3 -> 33, 66.7 -> 66; falling: -33.3 -> -33, -66.7 -> -66 (toward zero).
    EXPECT_EQ(path.colours[0], Rgb(33, 67, 7));
    // Green shows that the change is truncated, not the sum: 100 - 66 = 34, where truncating 33.3
    // would give 33.
    EXPECT_EQ(path.colours[1], Rgb(66, 34, 7));
}

TEST(VertexPath, InterpolateVerticesHalfStep)
{
    const VertexPath path = InterpolateVertices(PathVertex{-1, 0, 0}, 0, PathVertex{0, 1, 0}, Rgb(0, 0, 255), 1);
    ASSERT_EQ(path.vertices.size(), 1u);
    ExpectVertex(path.vertices[0], -0.5f, 0.5f, 0.0f);
    EXPECT_EQ(path.colours, (std::vector<uint32_t>{Rgb(0, 0, 127)}));
}

TEST(VertexPath, InterpolateVerticesOfNoneIsEmpty)
{
    const VertexPath path = InterpolateVertices(PathVertex{0, 0, 0}, 0, PathVertex{100, 0, 0}, 0, 0);
    EXPECT_TRUE(path.vertices.empty());
    EXPECT_TRUE(path.colours.empty());
}

// A range of the interpolated vertices is exactly that part of the whole run (same values, bit
// for bit), limited to the run.
TEST(VertexPath, InterpolatedRangeIsThatPartOfTheWholeRun)
{
    const PathVertex a{-1234.5f, 77.25f, 3}, b{98765.0f, -4321.0f, -9};
    const uint32_t ca = Rgb(10, 200, 30), cb = Rgb(250, 0, 31);
    constexpr int n = 997;
    const VertexPath whole = InterpolateVertices(a, ca, b, cb, n);
    // The range counts from 1 and includes both ends, while from is an index: 500..510 gives 11
    // vertices starting at index 499, and -5..3 is cut to 1..3.
    const struct {
        int first, last, from, count;  // the range asked, and the part of whole it gives
    } cases[] = {{1, n, 0, n}, {500, 510, 499, 11}, {-5, 3, 0, 3}, {990, 2000, 989, 8}, {7, 6, 0, 0}, {n + 1, n + 5, 0, 0}};
    for (const auto& c : cases) {
        VertexPath part;
        AppendInterpolatedVertexRange(part, a, ca, b, cb, n, c.first, c.last);
        ASSERT_EQ(part.vertices.size(), size_t(c.count)) << c.first << ".." << c.last;
        ASSERT_EQ(part.colours.size(), size_t(c.count));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(part.vertices[i], whole.vertices[c.from + i]) << c.first << ".." << c.last << " at " << i;
            EXPECT_EQ(part.colours[i], whole.colours[c.from + i]);
        }
    }
}

TEST(VertexPath, InterpolateVertexLineNeedsTwiceTheSpacing)
{
    EXPECT_TRUE(InterpolateVertexLine(PathVertex{0, 0, 0}, 0, PathVertex{4799, 0, 0}, 0, 2400).vertices.empty());
    EXPECT_TRUE(InterpolateVertexLine(PathVertex{0, 0, 0}, 0, PathVertex{4799.9f, 0, 0}, 0, 2400).vertices.empty());
    // z does not count towards the distance.
    EXPECT_TRUE(InterpolateVertexLine(PathVertex{0, 0, 0}, 0, PathVertex{0, 0, 10000}, 0, 1).vertices.empty());

    // At exactly twice the spacing, 4800 / 2400 - 1 = 1 vertex appears. Its z is interpolated too,
    // 0 to 10 giving 5, although z has no part in the distance.
    const VertexPath one = InterpolateVertexLine(PathVertex{0, 0, 0}, 0, PathVertex{4800, 0, 10}, Rgb(0, 200, 0), 2400);
    ASSERT_EQ(one.vertices.size(), 1u);
    ExpectVertex(one.vertices[0], 2400, 0, 5);
    EXPECT_EQ(one.colours, (std::vector<uint32_t>{Rgb(0, 100, 0)}));

    const VertexPath diagonal = InterpolateVertexLine(PathVertex{0, 0, 0}, 0, PathVertex{-30, 40, 0}, 0, 10);
    ASSERT_EQ(diagonal.vertices.size(), 4u);  // 50 / 10 - 1
    ExpectVertex(diagonal.vertices[3], -24, 32, 0);
}

TEST(VertexPath, InterpolateVertexLineWithSpacingBelowOneStaysBounded)
{
    // Dividing by a spacing of 0 gives no finite number of vertices, so the test sets an upper
    // bound instead of an exact count. The length is 65535, for which a spacing of 1 would make
    // 65534.
    const VertexPath path = InterpolateVertexLine(PathVertex{-32768, 0, 0}, 0, PathVertex{32767, 0, 0}, 0, 0);
    EXPECT_EQ(path.vertices.size(), path.colours.size());
    EXPECT_LE(path.vertices.size(), 100000u);
}
