#include "drawing/OutputGeometry.h"

#include <cmath>
#include <cstdlib>

int32_t SegmentAngleDegrees(IntPoint p, IntPoint v, IntPoint q)
{
    const int64_t ux = static_cast<int64_t>(v.x) - p.x, uy = static_cast<int64_t>(v.y) - p.y;
    const int64_t wx = static_cast<int64_t>(v.x) - q.x, wy = static_cast<int64_t>(v.y) - q.y;
    // Products of differences of int32 values fit in double without loss up to 2^53 each; the
    // sum is formed in double so that it cannot overflow.
    const double cross = static_cast<double>(ux) * static_cast<double>(wy) - static_cast<double>(uy) * static_cast<double>(wx);
    const double dot = static_cast<double>(ux) * static_cast<double>(wx) + static_cast<double>(uy) * static_cast<double>(wy);
    const double degrees = std::floor(std::atan2(cross, dot) * 180.0 / 3.141592654 + 0.5);
    return static_cast<int32_t>(std::fabs(degrees));
}

int Dwell(IntPoint p, IntPoint v, IntPoint q)
{
    const float angle = static_cast<float>(std::abs(SegmentAngleDegrees(p, v, q)));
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
