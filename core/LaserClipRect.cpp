#include "core/LaserClipRect.h"

#include <utility>

#include "platform/Saturate.h"

namespace {

int16_t ClampAxis(float v, int16_t lo, int16_t hi)
{
    if (v > hi) return hi;
    if (v < lo) return lo;
    return TruncSaturate<int16_t>(v);
}

}  // namespace

BorderCrossing LaserClipRect::BorderPoint(PathVertex p, PathVertex q) const
{
    const float x0 = minX, x1 = maxX, y0 = minY, y1 = maxY;
    auto horizontal = [&](float e) {
        const float x = p.x == q.x ? p.x : p.x + (e - p.y) * (p.x - q.x) / (p.y - q.y);
        return std::pair<float, float>{x, e};
    };
    auto vertical = [&](float e) {
        const float y = p.y == q.y ? p.y : p.y + (p.y - q.y) / (p.x - q.x) * (e - p.x);
        return std::pair<float, float>{e, y};
    };
    std::pair<float, float> hit;
    if (x0 <= q.x && q.x <= x1) {
        hit = horizontal(q.y > y1 ? y1 : y0);
    } else if (y0 <= q.y && q.y <= y1) {
        // Inclusive at both edges: a q level with the bottom edge would otherwise reach the
        // horizontal formula with p.y == q.y and divide 0 by 0.
        hit = vertical(q.x > x1 ? x1 : x0);
    } else {
        hit = horizontal(q.y > y1 ? y1 : y0);
        if (hit.first < x0 || hit.first > x1) hit = vertical(q.x > x1 ? x1 : x0);
    }
    return BorderCrossing{TruncSaturate<int>(hit.first), TruncSaturate<int>(hit.second)};
}

void LaserClipRect::ClipInto(const VertexPath& path, std::vector<LaserPoint>& out) const
{
    const size_t count = path.vertices.size();
    bool prevInside = false;
    for (size_t i = 0; i < count; ++i) {
        const PathVertex& v = path.vertices[i];
        // A path with fewer colours than vertices draws the rest blanked.
        const uint32_t c = i < path.colours.size() ? path.colours[i] : 0;
        const bool inside = Contains(v);
        if (inside) {
            if (i > 0 && !prevInside) {
                const BorderCrossing b = BorderPoint(v, path.vertices[i - 1]);
                out.push_back(LaserPoint{TruncSaturate<int16_t>(float(b.x)), TruncSaturate<int16_t>(float(b.y)), 0, 0});
            }
            out.push_back(LaserPoint{TruncSaturate<int16_t>(v.x), TruncSaturate<int16_t>(v.y), 0, c});
        } else if (i > 0) {
            if (prevInside) {
                const BorderCrossing b = BorderPoint(path.vertices[i - 1], v);
                out.push_back(LaserPoint{TruncSaturate<int16_t>(float(b.x)), TruncSaturate<int16_t>(float(b.y)), 0, c});
            }
            out.push_back(LaserPoint{ClampAxis(v.x, minX, maxX), ClampAxis(v.y, minY, maxY), 0, 0});
        }
        prevInside = inside;
    }
}

std::vector<LaserPoint> LaserClipRect::Clip(const VertexPath& path) const
{
    std::vector<LaserPoint> out;
    out.reserve(path.vertices.size() + path.vertices.size() / 4);
    ClipInto(path, out);
    return out;
}
