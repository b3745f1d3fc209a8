#include "core/LaserFrame.h"

#include <cmath>

#include "platform/Saturate.h"

namespace {

// More points than any scan-field line at spacing 1 could need; bounds hostile input.
constexpr int kMaxInterpolated = 1 << 20;

int LineSteps(double distance, int spacing)
{
    if (spacing < 1) spacing = 1;
    const double q = distance / spacing;
    if (!(q < kMaxInterpolated)) return q != q ? 0 : kMaxInterpolated;
    return static_cast<int>(q) - 1;
}
}  // namespace

void AppendInterpolatedPoints(std::vector<LaserPoint>& out, LaserPoint a, LaserPoint b, int n)
{
    if (n <= 0) return;
    const float divisor = static_cast<float>(n + 1);
    const float dx = static_cast<float>(b.x - a.x) / divisor;
    const float dy = static_cast<float>(b.y - a.y) / divisor;
    const float dz = static_cast<float>(b.z - a.z) / divisor;
    const int ar = ColourRed(a.colour), ag = ColourGreen(a.colour), ab = ColourBlue(a.colour);
    const float dr = static_cast<float>(ColourRed(b.colour) - ar) / divisor;
    const float dg = static_cast<float>(ColourGreen(b.colour) - ag) / divisor;
    const float db = static_cast<float>(ColourBlue(b.colour) - ab) / divisor;
    for (int i = 1; i <= n; ++i) {
        const float fi = static_cast<float>(i);
        LaserPoint p;
        p.x = TruncSaturate<int16_t>(a.x + fi * dx);
        p.y = TruncSaturate<int16_t>(a.y + fi * dy);
        p.z = TruncSaturate<int16_t>(a.z + fi * dz);
        p.colour = MakeColour(static_cast<uint32_t>(ar + TruncSaturate<int>(fi * dr)),
                              static_cast<uint32_t>(ag + TruncSaturate<int>(fi * dg)),
                              static_cast<uint32_t>(ab + TruncSaturate<int>(fi * db)));
        out.push_back(p);
    }
}

std::vector<LaserPoint> InterpolatePoints(const LaserPoint& a, const LaserPoint& b, int n)
{
    std::vector<LaserPoint> out;
    if (n > 0) out.reserve(static_cast<size_t>(n));
    AppendInterpolatedPoints(out, a, b, n);
    return out;
}

void AppendInterpolatedLine(std::vector<LaserPoint>& out, LaserPoint a, LaserPoint b, int spacing)
{
    const double dx = static_cast<double>(a.x - b.x);
    const double dy = static_cast<double>(a.y - b.y);
    const int n = LineSteps(std::sqrt(dx * dx + dy * dy), spacing);
    if (n < 1) return;
    AppendInterpolatedPoints(out, a, b, n);
}

std::vector<LaserPoint> InterpolateLine(const LaserPoint& a, const LaserPoint& b, int spacing)
{
    std::vector<LaserPoint> out;
    AppendInterpolatedLine(out, a, b, spacing);
    return out;
}

void LaserFrame::Append(const LaserFrame& other)
{
    if (other.points.empty()) return;
    if (points.empty()) {
        points = other.points;
        isEmpty = false;
        return;
    }
    LaserPoint from = points.back();
    from.colour = 0;
    LaserPoint to = other.points.front();
    to.colour = 0;
    AppendInterpolatedLine(points, from, to, kBlankedTravelSpacing);
    points.push_back(to);
    points.insert(points.end(), other.points.begin(), other.points.end());
}
