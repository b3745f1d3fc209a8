// The per-projector output correction. Runs on every output thread for every frame: the steps
// append into reused buffers and allocate nothing per point. Every conversion of a computed
// value to an integer truncates and saturates (NaN gives 0), because scales, skews and centres
// come from a file.
#include <algorithm>
#include <cmath>

#include "core/ProjectorConfiguration.h"
#include "platform/Saturate.h"

namespace {

// Dwell counts from a file are held to this; more points than that hold no useful meaning.
constexpr int32_t kMaxDwellPoints = 10000;
// Spacing of the outline edges and of the travel back to the centre, in laser units.
constexpr int kOutlineSpacing = 500;
constexpr int kReturnSpacing = 400;
constexpr uint32_t kWhite = 0xFFFFFF;

struct SpotBounds {
    int16_t left, right, top, bottom;
};

SpotBounds BoundsOf(const CBlindSpot& spot) { return {spot.Left(), spot.Right(), spot.Top(), spot.Bottom()}; }

bool Intersects(const SpotBounds& s, int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    const int32_t xa = std::max<int32_t>(std::min(x0, x1), s.left);
    const int32_t xb = std::min<int32_t>(std::max(x0, x1), s.right);
    if (xb < xa) return false;
    int16_t ya = y0;
    int16_t yb = y1;
    if (x0 != x1) {
        const double k = static_cast<double>(y1 - y0) / static_cast<double>(x1 - x0);
        const double w = y0 - x0 * k;
        ya = TruncSaturate<int16_t>(xa * k + w);
        yb = TruncSaturate<int16_t>(xb * k + w);
    }
    return std::min<int32_t>(s.top, std::max(ya, yb)) >= std::max<int32_t>(s.bottom, std::min(ya, yb));
}

// The share of a keystone or skew at position u (0 ... 65535) along the other axis.
double AlongAxis(double u, double amount)
{
    if (amount > 0) return u / 65535.0 * amount;
    if (amount < 0) return (65535.0 - u) / 65535.0 * -amount;
    return 0.0;
}

// One axis of the geometric correction: keystone toward the centre, shear, scale and centre.
int16_t CorrectAxis(double along, double across, double keystone, double skew, double scale, float center)
{
    const double f = AlongAxis(across, keystone);
    const int32_t pulled = TruncSaturate<int32_t>((1.0 - f) * along + f * 32767.5);
    const double e = AlongAxis(across, skew);
    const int64_t sheared = int64_t{pulled} + TruncSaturate<int32_t>(65535.0 * e) - 32768;
    return TruncSaturate<int16_t>(static_cast<double>(sheared) * scale + static_cast<double>(center));
}

uint32_t ScaleChannel(uint32_t value, double scale, uint8_t minimum)
{
    return static_cast<uint32_t>(TruncSaturate<int32_t>(value * scale + minimum)) & 0xFF;
}

uint32_t FinishChannel(uint32_t value, int32_t modulation, bool invert)
{
    if (modulation != 0 && value != 0) value = 255;  // TTL: on or off
    if (invert) value = 255 - value;
    return value;
}

LaserPoint Blanked(LaserPoint p)
{
    p.colour = 0;
    return p;
}

void AppendCopies(std::vector<LaserPoint>& out, int32_t count, const LaserPoint& p)
{
    if (count > 0) out.insert(out.end(), static_cast<size_t>(count), p);
}

// Working buffers of the calling thread, kept warm between frames.
thread_local std::vector<LaserPoint> t_input;
thread_local std::vector<LaserPoint> t_working;
thread_local std::vector<SpotBounds> t_spots;

}  // namespace

bool CBlindSpot::Intersects(int16_t x0, int16_t y0, int16_t x1, int16_t y1) const
{
    return ::Intersects(BoundsOf(*this), x0, y0, x1, y1);
}

uint32_t CProjectorConfiguration::MapColor(uint32_t colour) const
{
    const uint32_t scaled[3] = {
        ScaleChannel(colour & 0xFF, RedScale, RedMinimum),
        ScaleChannel(colour >> 8 & 0xFF, GreenScale, GreenMinimum),
        ScaleChannel(colour >> 16 & 0xFF, BlueScale, BlueMinimum),
    };
    const int32_t map[3] = {RedMapColor, GreenMapColor, BlueMapColor};
    uint32_t routed[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (map[i] >= 0 && map[i] <= 2) routed[map[i]] |= scaled[i];
    const uint32_t red = FinishChannel(routed[0], RedModulation, InvertRedBlanking);
    const uint32_t green = FinishChannel(routed[1], GreenModulation, InvertGreenBlanking);
    const uint32_t blue = FinishChannel(routed[2], BlueModulation, InvertBlueBlanking);
    return red | green << 8 | blue << 16;
}

int16_t CProjectorConfiguration::CorrectX(int16_t x, int16_t y) const
{
    return CorrectAxis(x + 32768.0, y + 32768.0, Pitch, HSkew, XScale, CenterX);
}

int16_t CProjectorConfiguration::CorrectY(int16_t x, int16_t y) const
{
    return CorrectAxis(y + 32768.0, x + 32768.0, Yaw, VSkew, YScale, CenterY);
}

void CProjectorConfiguration::MapPoints(const std::vector<LaserPoint>& input, std::vector<LaserPoint>& output) const
{
    t_spots.clear();
    if (BlindSpotsEnabled)
        for (const CBlindSpot& spot : BlindSpots) t_spots.push_back(BoundsOf(spot));

    output.reserve(output.size() + input.size());
    bool havePrevious = false;  // the first point of a frame is never tested against the spots
    for (const LaserPoint& in : input) {
        uint32_t c = MapColor(in.colour);
        int16_t x = CorrectX(in.x, in.y);
        int16_t y = CorrectY(in.x, in.y);
        if (InvertY) y = static_cast<int16_t>(~y);
        if (InvertX) x = static_cast<int16_t>(~x);
        if (SwapXY) std::swap(x, y);
        if (c != 0 && havePrevious) {
            const LaserPoint& previous = output.back();
            for (const SpotBounds& spot : t_spots) {
                if (Intersects(spot, previous.x, previous.y, x, y)) {
                    c = 0;
                    break;
                }
            }
        }
        output.push_back(LaserPoint{x, y, 0, c});
        havePrevious = true;
    }
}

void CProjectorConfiguration::AppendBlindSpotOutlines(LaserPoint from, std::vector<LaserPoint>& out) const
{
    const int spacing = std::max(BlankedPointSpacing, 1);
    LaserPoint current = Blanked(from);
    for (const CBlindSpot& spot : BlindSpots) {
        const SpotBounds b = BoundsOf(spot);
        const LaserPoint c1{b.left, b.top, 0, kWhite};
        const LaserPoint c2{b.right, b.top, 0, kWhite};
        const LaserPoint c3{b.right, b.bottom, 0, kWhite};
        const LaserPoint c4{b.left, b.bottom, 0, kWhite};
        AppendInterpolatedLine(out, current, Blanked(c1), spacing);
        out.push_back(Blanked(c1));
        AppendCopies(out, 3, c1);
        AppendInterpolatedLine(out, c1, c2, kOutlineSpacing);
        AppendCopies(out, 3, c2);
        AppendInterpolatedLine(out, c2, c3, kOutlineSpacing);
        AppendCopies(out, 3, c3);
        AppendInterpolatedLine(out, c3, c4, kOutlineSpacing);
        AppendCopies(out, 3, c4);
        AppendInterpolatedLine(out, c4, c1, kOutlineSpacing);
        out.push_back(c1);
        current = Blanked(c1);
    }
}

std::vector<LaserPoint> CProjectorConfiguration::AddBlindSpotOutlines(const std::vector<LaserPoint>& points) const
{
    std::vector<LaserPoint> outlines;
    AppendBlindSpotOutlines(points.empty() ? LaserPoint{} : points.back(), outlines);
    return outlines;
}

void CProjectorConfiguration::OptimizeBlankingInto(std::vector<LaserPoint>& working, std::vector<LaserPoint>& out) const
{
    out.clear();
    if (working.empty()) return;
    if (working.back().colour != 0) working.push_back(Blanked(working.back()));

    const size_t n = working.size();
    size_t first = 0;
    while (first < n && working[first].colour == 0) ++first;
    if (first == n) return;

    const int spacing = std::max(BlankedPointSpacing, 1);
    const int32_t lightBefore = std::clamp(LightBeforeBlank, 0, kMaxDwellPoints);
    const int32_t blankAfter = std::clamp(BlankAfterBlank, 0, kMaxDwellPoints);
    const LaserPoint origin{CorrectX(0, 0), CorrectY(0, 0), 0, 0};

    out.push_back(origin);
    LaserPoint start = Blanked(working[first == 0 ? 0 : first - 1]);
    if (first == 0) start.z = 0;
    AppendInterpolatedLine(out, origin, start, spacing);
    AppendCopies(out, blankAfter + 1, start);

    size_t i = first;
    for (;;) {
        while (i < n && working[i].colour != 0) out.push_back(working[i++]);
        if (i >= n) break;  // not reached: the last working point is blanked
        const LaserPoint departure = Blanked(working[i]);
        AppendCopies(out, lightBefore, working[i - 1]);
        size_t next = i + 1;
        while (next < n && working[next].colour == 0) ++next;
        if (next >= n) break;
        AppendInterpolatedLine(out, departure, Blanked(working[next]), spacing);
        AppendCopies(out, blankAfter + 1, Blanked(working[next - 1]));
        i = next;
    }
    if (!out.empty()) AppendInterpolatedLine(out, Blanked(out.back()), origin, kReturnSpacing);
}

std::vector<LaserPoint> CProjectorConfiguration::OptimizeBlanking(const std::vector<LaserPoint>& points) const
{
    if (points.empty() || !BlankingOptimizationEnabled) return points;
    std::vector<LaserPoint> working = points;
    std::vector<LaserPoint> out;
    OptimizeBlankingInto(working, out);
    return out;
}

void CProjectorConfiguration::TransformFrame(const std::vector<LaserPoint>& points, std::vector<LaserPoint>& result) const
{
    const std::vector<LaserPoint>* input = &points;
    if (input == &result) {
        t_input.assign(points.begin(), points.end());
        input = &t_input;
    }
    result.clear();
    MapPoints(*input, result);

    // The frame stays visible under its outlines, so the user sees what the spots darken.
    if (ShowBlindSpotOutlines && BlindSpotsEnabled)
        AppendBlindSpotOutlines(result.empty() ? LaserPoint{} : result.back(), result);

    if (RotationAngle != 0) {
        for (LaserPoint& p : result) {
            const double x = p.x;
            const double y = p.y;
            p.x = TruncSaturate<int16_t>((x * RotationCosine - y * RotationSine) * RotationFit);
            p.y = TruncSaturate<int16_t>((x * RotationSine + y * RotationCosine) * RotationFit);
        }
    }

    if (BlankingOptimizationEnabled && !result.empty()) {
        t_working.swap(result);
        OptimizeBlankingInto(t_working, result);
    }
}

std::vector<LaserPoint> CProjectorConfiguration::TransformFrame(const LaserFrame& frame) const
{
    std::vector<LaserPoint> result;
    TransformFrame(frame.points, result);
    return result;
}
