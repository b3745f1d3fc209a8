/*
 * Geometry for laser paths: the angle at a corner becomes a dwell value from 1 to 8, and straight
 * lines are filled with interpolated vertices.
 */
#include "drawing/OutputGeometry.h"

#include <cmath>
#include <cstdlib>

int32_t SegmentAngleDegrees(IntPoint p, IntPoint v, IntPoint q)
{
    // Both vectors point towards v, so going straight on gives 180 and turning back gives 0. From
    // (0, 0) over (100, 0) to (100, 100), cross is -10000 and dot 0, giving 90.
    const int64_t ux = static_cast<int64_t>(v.x) - p.x, uy = static_cast<int64_t>(v.y) - p.y;
    const int64_t wx = static_cast<int64_t>(v.x) - q.x, wy = static_cast<int64_t>(v.y) - q.y;
    // Exact in 128 bits: differences of int32 values reach 2^32, their products 2^64. A zero
    // stays +0, so a vertex equal to its neighbour gives 0 rather than atan2(0, -0) = 180.
    const __int128 cross = static_cast<__int128>(ux) * wy - static_cast<__int128>(uy) * wx;
    const __int128 dot = static_cast<__int128>(ux) * wx + static_cast<__int128>(uy) * wy;
    const double degrees = std::floor(std::atan2(static_cast<double>(cross), static_cast<double>(dot)) * 180.0 / 3.141592654 + 0.5);
    return static_cast<int32_t>(std::fabs(degrees));
}

int Dwell(IntPoint p, IntPoint v, IntPoint q)
{
    const float angle = static_cast<float>(std::abs(SegmentAngleDegrees(p, v, q)));
    // The cast truncates: 180 gives 8 - 7 = 1, 179 gives 2, 90 gives 8 - 3 = 5 and 0 gives 8.
    return 8 - static_cast<int>(angle / 180.0f * 7.0f);
}

void AppendInterp(VertexPath& path, IntPoint a, IntPoint b, uint32_t c)
{
    AppendInterpolatedVertexLine(path, PathVertex{static_cast<float>(a.x), static_cast<float>(a.y), 0}, c,
                                 PathVertex{static_cast<float>(b.x), static_cast<float>(b.y), 0}, c, 1024);
}

float LaserPointDistance(const LaserPoint& a, const LaserPoint& b)
{
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
