#include "platform/TextPath.h"

#include <algorithm>
#include <cmath>

namespace {

// Segments per cubic are bounded so that a hostile control point cannot exhaust memory.
constexpr int kMaxCurveSegments = 1024;

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

void TextPath::CubicTo(PathPointF c1, PathPointF c2, PathPointF end)
{
    Add(c1, PathPointType::Cubic);
    Add(c2, PathPointType::Cubic);
    Add(end, PathPointType::Cubic);
}

void TextPath::CloseFigure()
{
    if (types.empty() || ClosesFigure(types.back())) return;
    size_t start = types.size() - 1;
    while (start > 0 && PointTypeOf(types[start]) != PathPointType::Start) --start;
    const size_t last = types.size() - 1;
    // A closing line back onto the start is implied by the flag; keeping it would trace a
    // zero-length step.
    if (last > start + 1 && PointTypeOf(types[last]) == PathPointType::Line && points[last] == points[start]) {
        points.pop_back();
        types.pop_back();
    }
    types.back() = static_cast<uint8_t>(types.back() | kPathCloseFlag);
}

void TextPath::Append(const TextPath& other, float dx, float dy)
{
    // Room grows geometrically: a text appends glyph after glyph, and room for exactly one more
    // glyph each time would copy the whole path per glyph.
    const size_t needed = points.size() + other.points.size();
    if (needed > points.capacity()) points.reserve(std::max(needed, points.capacity() * 2));
    for (const PathPointF& p : other.points) points.push_back({p.x + dx, p.y + dy});
    types.insert(types.end(), other.types.begin(), other.types.end());
}

TextPath FlattenPath(const TextPath& path, float tolerance)
{
    TextPath out;
    out.points.reserve(path.points.size() * 2);
    out.types.reserve(path.points.size() * 2);
    const size_t count = std::min(path.points.size(), path.types.size());
    PathPointF current;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t type = path.types[i];
        switch (PointTypeOf(type)) {
        case PathPointType::Start:
            out.StartFigure(path.points[i]);
            break;
        case PathPointType::Cubic: {
            if (i + 2 >= count) {
                // A truncated curve (never made by our layouts): its end as a line.
                out.LineTo(path.points[count - 1]);
                i = count - 1;
                break;
            }
            const PathPointF p0 = current, p1 = path.points[i], p2 = path.points[i + 1], p3 = path.points[i + 2];
            // The distance of a cubic from its chords with n uniform steps is at most
            // 3/4 * max|p0 - 2p1 + p2|, |p1 - 2p2 + p3| / n^2.
            const float dd = std::max(Length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                      Length(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
            const double wanted = std::ceil(std::sqrt(0.75 * double(dd) / double(tolerance)));
            const int n = wanted >= 1 ? static_cast<int>(std::min<double>(wanted, kMaxCurveSegments)) : 1;
            for (int k = 1; k < n; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(n);
                const float u = 1 - t;
                const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                out.LineTo({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
            }
            out.LineTo(p3);
            i += 2;
            break;
        }
        default:
            out.LineTo(path.points[i]);
            break;
        }
        current = path.points[i];
        if (ClosesFigure(path.types[i])) out.CloseFigure();
    }
    return out;
}

RectF PathBounds(const TextPath& path)
{
    if (path.points.empty()) return {};
    float minX = path.points[0].x, maxX = minX, minY = path.points[0].y, maxY = minY;
    for (const PathPointF& p : path.points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void TransformPath(TextPath& path, float scale, float dx, float dy)
{
    for (PathPointF& p : path.points) {
        p.x = p.x * scale + dx;
        p.y = p.y * scale + dy;
    }
}
