/*
 * Fills the stretch between two laser points with evenly spaced ones, and joins frames with such a
 * stretch. The line functions turn a distance into a point count, the point functions take the
 * count as given, and both end in WriteInterpolatedPoints, which does the arithmetic. Nothing is
 * kept between calls.
 */
#include "core/LaserFrame.h"

#include <algorithm>
#include <cmath>

#include "platform/Saturate.h"

namespace {

// More points than any scan-field line at spacing 1 could need; bounds hostile input.
constexpr int kMaxInterpolated = 1 << 20;

// Whole spacings in the distance, less one because the end point is not counted: 10000 at 2400
// gives 4 - 1 = 3 points, so gaps of 2500. Below one spacing the result is -1, which the caller
// raises to 0.
int LineSteps(double distance, int spacing)
{
    if (spacing < 1) spacing = 1;
    const double q = distance / spacing;
    // Written as a negated comparison so that NaN lands here too, before the cast to int.
    if (!(q < kMaxInterpolated)) return q != q ? 0 : kMaxInterpolated;
    return static_cast<int>(q) - 1;
}

// TruncSaturate<int16_t> for a step that is never NaN (finite ends over a divisor of at least 2):
// both bounds are exact in float, so clamping in float then truncating gives the same value.
inline int16_t StepToInt16(float v)
{
    return static_cast<int16_t>(static_cast<int>(std::min(std::max(v, -32768.0f), 32767.0f)));
}
}  // namespace

LaserPoint* WriteInterpolatedPoints(LaserPoint* out, const LaserPoint& aIn, const LaserPoint& bIn, int n)
{
    if (n <= 0) return out;
    const LaserPoint a = aIn, b = bIn;
    // n points make n + 1 gaps: from x = 0 to 100 with n = 3 the step is 25, giving 25, 50 and 75.
    const float divisor = static_cast<float>(n + 1);
    const float ax = a.x, ay = a.y, az = a.z;
    const float dx = static_cast<float>(b.x - a.x) / divisor;
    const float dy = static_cast<float>(b.y - a.y) / divisor;
    const float dz = static_cast<float>(b.z - a.z) / divisor;
    const int ar = ColourRed(a.colour), ag = ColourGreen(a.colour), ab = ColourBlue(a.colour);
    const int br = ColourRed(b.colour), bg = ColourGreen(b.colour), bb = ColourBlue(b.colour);
    const float dr = static_cast<float>(br - ar) / divisor;
    const float dg = static_cast<float>(bg - ag) / divisor;
    const float db = static_cast<float>(bb - ab) / divisor;

    LaserPoint* p = out;
    if (a.z == b.z && ar == br && ag == bg && ab == bb) {
        // Equal ends give steps of +0, and v + i * 0 is v: z and colour are those of a.
        const int16_t z = a.z;
        // Rebuilt from the channels so that the top byte comes out 0, as in the general loop
        // below.
        const uint32_t colour = MakeColour(ar, ag, ab);
        for (int i = 1; i <= n; ++i, ++p) {
            const float fi = static_cast<float>(i);
            p->x = StepToInt16(ax + fi * dx);
            p->y = StepToInt16(ay + fi * dy);
            p->z = z;
            p->colour = colour;
        }
        return p;
    }
    // Each point is computed from a, not from the one before, so rounding does not add up.
    // Positions truncate the sum, colours only the offset: red 255 to 0 with n = 3 starts at 255 -
    // 63 = 192, not 191.
    for (int i = 1; i <= n; ++i, ++p) {
        const float fi = static_cast<float>(i);
        p->x = StepToInt16(ax + fi * dx);
        p->y = StepToInt16(ay + fi * dy);
        p->z = StepToInt16(az + fi * dz);
        p->colour = MakeColour(static_cast<uint32_t>(ar + TruncSaturate<int>(fi * dr)),
                               static_cast<uint32_t>(ag + TruncSaturate<int>(fi * dg)),
                               static_cast<uint32_t>(ab + TruncSaturate<int>(fi * db)));
    }
    return p;
}

void AppendInterpolatedPoints(std::vector<LaserPoint>& out, const LaserPoint& aIn, const LaserPoint& bIn, int n)
{
    if (n <= 0) return;
    const LaserPoint a = aIn, b = bIn;  // copies: out grows below, and the ends may be its points
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(n));
    WriteInterpolatedPoints(out.data() + start, a, b, n);
}

std::vector<LaserPoint> InterpolatePoints(const LaserPoint& a, const LaserPoint& b, int n)
{
    std::vector<LaserPoint> out;
    // A negative n cast to size_t would ask for an enormous block and make reserve throw.
    if (n > 0) out.reserve(static_cast<size_t>(n));
    AppendInterpolatedPoints(out, a, b, n);
    return out;
}

int InterpolatedLineCount(const LaserPoint& a, const LaserPoint& b, int spacing)
{
    const double dx = static_cast<double>(a.x - b.x);
    const double dy = static_cast<double>(a.y - b.y);
    return std::max(LineSteps(std::sqrt(dx * dx + dy * dy), spacing), 0);
}

void AppendInterpolatedLine(std::vector<LaserPoint>& out, const LaserPoint& a, const LaserPoint& b, int spacing)
{
    AppendInterpolatedPoints(out, a, b, InterpolatedLineCount(a, b, spacing));
}

std::vector<LaserPoint> InterpolateLine(const LaserPoint& a, const LaserPoint& b, int spacing)
{
    std::vector<LaserPoint> out;
    AppendInterpolatedLine(out, a, b, spacing);
    return out;
}

// An empty other changes nothing, and an empty frame takes over other's points without travel.
// other must be a different frame, since insert may not read from the vector it grows.
void LaserFrame::Append(const LaserFrame& other)
{
    if (other.points.empty()) return;
    if (points.empty()) {
        points = other.points;
        isEmpty = false;
        return;
    }
    LaserPoint from = points.back();
    // Both ends are blanked copies, so every interpolated colour is 0 and the stored points keep
    // theirs.
    from.colour = 0;
    LaserPoint to = other.points.front();
    to.colour = 0;
    AppendInterpolatedLine(points, from, to, kBlankedTravelSpacing);
    // The beam must arrive dark before other's first point, which follows at the same place in its
    // own colour; without this point a lit one would draw the last step of the travel.
    points.push_back(to);
    points.insert(points.end(), other.points.begin(), other.points.end());
}
