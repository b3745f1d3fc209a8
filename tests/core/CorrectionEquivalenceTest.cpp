// The projector correction and the line interpolation against plain implementations kept here
// as the reference: the output pass is tuned for speed, and every point it writes (x, y, z,
// colour) and the point count must stay what the plain code gives, for every setting, including
// the hostile ones a file can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "core/ProjectorConfiguration.h"
#include "platform/Saturate.h"

// Derived values no stored settings produce.
struct ProjectorConfigurationTestAccess {
    // Sets the scales directly instead of deriving them with UpdateColorScales, so that values
    // such as NaN or infinity reach the channel arithmetic.
    static void SetColorScales(CProjectorConfiguration& p, double red, double green, double blue)
    {
        p.RedScale = red, p.GreenScale = green, p.BlueScale = blue;
    }
    // The reference uses the angle only to decide whether to rotate at all. A caller has to pass a
    // nonzero angle, such as 1, for the sine, cosine and fit to take effect.
    static void SetRotationValues(CProjectorConfiguration& p, int32_t angle, double sine, double cosine, double fit)
    {
        p.RotationAngle = angle, p.RotationSine = sine, p.RotationCosine = cosine, p.RotationFit = fit;
    }
};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// ---- The reference: the plain per-point code. ----

int ReferenceLineSteps(double distance, int spacing)
{
    // Zero and negative spacings count as 1, which keeps the division below from dividing by zero
    // or turning the sign.
    if (spacing < 1) spacing = 1;
    const double q = distance / spacing;
    // The negated comparison also catches NaN, which gives 0 steps, while 2^20 and above is capped
    // so the cast stays in range. Otherwise the end point is taken off the whole steps: distance
    // 1000 at spacing 400 gives 2.5, then 2, then 1 point between. A distance shorter than the
    // spacing gives -1, which the caller treats as none.
    if (!(q < (1 << 20))) return q != q ? 0 : (1 << 20);
    return static_cast<int>(q) - 1;
}

// Appends the n points strictly between a and b, with neither end included. From x = 0 to x = 100
// with n = 3 the divisor is 4 and the step 25, giving 25, 50 and 75. Each point is computed from a
// as i times the step, not as a running sum, so rounding doesn't build up. The arithmetic is
// float, and the tuned code has to round the same way to match.
void ReferenceAppendInterpolatedPoints(std::vector<LaserPoint>& out, LaserPoint a, LaserPoint b, int n)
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
        // The colour offset is truncated before it is added to the start channel, which differs
        // from truncating the sum when a channel falls. From 10 to 5 with n = 1 the offset -2.5
        // becomes -2 and the channel 8, where truncating 7.5 would give 7. Only three channels go
        // into the result, so a top byte in a or b isn't carried over.
        p.colour = MakeColour(static_cast<uint32_t>(ar + TruncSaturate<int>(fi * dr)),
                              static_cast<uint32_t>(ag + TruncSaturate<int>(fi * dg)),
                              static_cast<uint32_t>(ab + TruncSaturate<int>(fi * db)));
        out.push_back(p);
    }
}

void ReferenceAppendInterpolatedLine(std::vector<LaserPoint>& out, LaserPoint a, LaserPoint b, int spacing)
{
    // Only x and y count towards the distance, so ends that differ in z alone get no points
    // between them. The differences reach 65535, whose square 4294836225 doesn't fit an int, hence
    // the doubles.
    const double dx = static_cast<double>(a.x - b.x);
    const double dy = static_cast<double>(a.y - b.y);
    const int n = ReferenceLineSteps(std::sqrt(dx * dx + dy * dy), spacing);
    if (n < 1) return;
    ReferenceAppendInterpolatedPoints(out, a, b, n);
}

void ReferenceFrameAppend(LaserFrame& frame, const LaserFrame& other)
{
    // Appending an empty frame changes nothing, isEmpty included. Appending to an empty frame is a
    // plain copy without any travel in front.
    if (other.points.empty()) return;
    if (frame.points.empty()) {
        frame.points = other.points;
        frame.isEmpty = false;
        return;
    }
    // Both ends are blanked copies, so the travel between the frames is dark and the stored points
    // keep their colours. The first point of the other frame then appears twice, once dark on
    // arrival and once with its own colour.
    LaserPoint from = frame.points.back();
    from.colour = 0;
    LaserPoint to = other.points.front();
    to.colour = 0;
    ReferenceAppendInterpolatedLine(frame.points, from, to, kBlankedTravelSpacing);
    frame.points.push_back(to);
    frame.points.insert(frame.points.end(), other.points.begin(), other.points.end());
}

struct ReferenceSpot {
    int16_t left, right, top, bottom;
};

ReferenceSpot ReferenceBounds(const CBlindSpot& spot) { return {spot.Left(), spot.Right(), spot.Top(), spot.Bottom()}; }

bool ReferenceIntersects(const ReferenceSpot& s, int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    // Clips the segment's x range to the spot, evaluates the line at both clipped ends and tests
    // whether the y ranges overlap; touching an edge counts as a hit. For a spot of -100..100 by
    // -50..50 and a segment from (-200, -200) to (200, 200), x is clipped to -100..100, y runs
    // over the same range, and 50 >= -50 reports a hit.
    const int32_t xa = std::max<int32_t>(std::min(x0, x1), s.left);
    const int32_t xb = std::min<int32_t>(std::max(x0, x1), s.right);
    if (xb < xa) return false;
    int16_t ya = y0;
    int16_t yb = y1;
    // A vertical segment has no slope and would divide by zero. It keeps its full y range instead.
    if (x0 != x1) {
        const double k = static_cast<double>(y1 - y0) / static_cast<double>(x1 - x0);
        const double w = y0 - x0 * k;
        ya = TruncSaturate<int16_t>(xa * k + w);
        yb = TruncSaturate<int16_t>(xb * k + w);
    }
    return std::min<int32_t>(s.top, std::max(ya, yb)) >= std::max<int32_t>(s.bottom, std::min(ya, yb));
}

// A linear ramp over u in 0..65535 whose sign picks the end where it is strongest. An amount of
// 0.1 gives 0 at u = 0 and 0.1 at u = 65535; -0.1 gives the reverse. NaN and both zeros fail the
// two comparisons and give 0. An infinite amount gives NaN at the weak end, because 0 times
// infinity is NaN, and the conversion in the caller has to cope with that.
double ReferenceAlongAxis(double u, double amount)
{
    if (amount > 0) return u / 65535.0 * amount;
    if (amount < 0) return (65535.0 - u) / 65535.0 * -amount;
    return 0.0;
}

int16_t ReferenceCorrectAxis(double along, double across, double keystone, double skew, double scale, float center)
{
    // The keystone share f pulls the coordinate towards the middle of the field, 32767.5. With
    // along = 65535 and f = 0.1 this is 58981.5 + 3276.75, truncated to 62258. Without skew,
    // subtracting 32768 gives 29490 in signed coordinates, and only then do scale and centre
    // apply.
    const double f = ReferenceAlongAxis(across, keystone);
    const int32_t pulled = TruncSaturate<int32_t>((1.0 - f) * along + f * 32767.5);
    const double e = ReferenceAlongAxis(across, skew);
    // Both terms can sit at the limits of int32_t under huge settings, so the sum is made in 64
    // bits.
    const int64_t sheared = int64_t{pulled} + TruncSaturate<int32_t>(65535.0 * e) - 32768;
    return TruncSaturate<int16_t>(static_cast<double>(sheared) * scale + static_cast<double>(center));
}

int16_t ReferenceCorrectX(const CProjectorConfiguration& p, int16_t x, int16_t y)
{
    // Adding 32768 moves the signed coordinate to 0..65535, the range the ramps expect.
    return ReferenceCorrectAxis(x + 32768.0, y + 32768.0, p.Pitch, p.HSkew, p.XScale, p.CenterX);
}

// The same formula with the axes exchanged. It takes the uncorrected x, so neither axis depends on
// the other's result.
int16_t ReferenceCorrectY(const CProjectorConfiguration& p, int16_t x, int16_t y)
{
    return ReferenceCorrectAxis(y + 32768.0, x + 32768.0, p.Yaw, p.VSkew, p.YScale, p.CenterY);
}

uint32_t ReferenceScaleChannel(uint32_t value, double scale, uint8_t minimum)
{
    // The minimum is added after scaling, so an input of 0 gives the minimum itself. The mask
    // wraps instead of clamping: a result of 300 becomes 44, and the tuned code has to wrap in the
    // same way.
    return static_cast<uint32_t>(TruncSaturate<int32_t>(value * scale + minimum)) & 0xFF;
}

uint32_t ReferenceFinishChannel(uint32_t value, int32_t modulation, bool invert)
{
    // The order matters when both apply. A value of 100 becomes 255 and then 0; inverted first it
    // would be 155 and end up as 255. A zero channel is left dark by the modulation but becomes
    // 255 when inverted.
    if (modulation != 0 && value != 0) value = 255;
    if (invert) value = 255 - value;
    return value;
}

uint32_t ReferenceMapColor(const CProjectorConfiguration& p, uint32_t colour)
{
    const uint32_t scaled[3] = {
        ReferenceScaleChannel(colour & 0xFF, p.GetRedScale(), p.RedMinimum),
        ReferenceScaleChannel(colour >> 8 & 0xFF, p.GetGreenScale(), p.GreenMinimum),
        ReferenceScaleChannel(colour >> 16 & 0xFF, p.GetBlueScale(), p.BlueMinimum),
    };
    // Each input channel goes to the output channel its map names, and an index outside 0..2 drops
    // it. Channels sent to the same output are combined with a bitwise or, not added: 5 and 3 give
    // 7. The finishing step then uses the settings of the output channel, not of the input one.
    const int32_t map[3] = {p.RedMapColor, p.GreenMapColor, p.BlueMapColor};
    uint32_t routed[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (map[i] >= 0 && map[i] <= 2) routed[map[i]] |= scaled[i];
    const uint32_t red = ReferenceFinishChannel(routed[0], p.RedModulation, p.InvertRedBlanking);
    const uint32_t green = ReferenceFinishChannel(routed[1], p.GreenModulation, p.InvertGreenBlanking);
    const uint32_t blue = ReferenceFinishChannel(routed[2], p.BlueModulation, p.InvertBlueBlanking);
    return red | green << 8 | blue << 16;
}

LaserPoint ReferenceBlanked(LaserPoint p)
{
    p.colour = 0;
    return p;
}

void ReferenceAppendCopies(std::vector<LaserPoint>& out, int32_t count, const LaserPoint& p)
{
    if (count > 0) out.insert(out.end(), static_cast<size_t>(count), p);
}

void ReferenceMapPoints(const CProjectorConfiguration& p, const std::vector<LaserPoint>& input, std::vector<LaserPoint>& output)
{
    std::vector<ReferenceSpot> spots;
    if (p.BlindSpotsEnabled)
        for (const CBlindSpot& spot : p.BlindSpots) spots.push_back(ReferenceBounds(spot));
    // The output may already hold points from before this call. A flag of its own, rather than a
    // test for an empty output, keeps the first new point from being checked against them.
    bool havePrevious = false;
    for (const LaserPoint& in : input) {
        uint32_t c = ReferenceMapColor(p, in.colour);
        int16_t x = ReferenceCorrectX(p, in.x, in.y);
        int16_t y = ReferenceCorrectY(p, in.x, in.y);
        // ~y equals -1 - y, which maps -32768 to 32767 and back, where a negation of -32768 would
        // not fit. The inversions come before the swap, so InvertX acts on the corrected x even
        // when that value ends up as y.
        if (p.InvertY) y = static_cast<int16_t>(~y);
        if (p.InvertX) x = static_cast<int16_t>(~x);
        if (p.SwapXY) std::swap(x, y);
        if (c != 0 && havePrevious) {
            // The previous point is already corrected, inverted and swapped, so the segment is
            // tested in output coordinates, the same ones the spot bounds are compared in. A hit
            // blanks only the point at the segment's end. The reference is used up before
            // push_back, which may move the storage.
            const LaserPoint& previous = output.back();
            for (const ReferenceSpot& spot : spots) {
                if (ReferenceIntersects(spot, previous.x, previous.y, x, y)) {
                    c = 0;
                    break;
                }
            }
        }
        output.push_back(LaserPoint{x, y, 0, c});
        havePrevious = true;
    }
}

void ReferenceAppendBlindSpotOutlines(const CProjectorConfiguration& p, LaserPoint from, std::vector<LaserPoint>& out)
{
    const int spacing = std::max(p.BlankedPointSpacing, 1);
    // Tracks where the beam stands in the dark. The starting point itself is not appended; after
    // each spot this becomes its top left corner, where the closed outline ends and the next
    // travel begins.
    LaserPoint current = ReferenceBlanked(from);
    for (const CBlindSpot& spot : p.BlindSpots) {
        const ReferenceSpot b = ReferenceBounds(spot);
        const LaserPoint c1{b.left, b.top, 0, 0xFFFFFF};
        const LaserPoint c2{b.right, b.top, 0, 0xFFFFFF};
        const LaserPoint c3{b.right, b.bottom, 0, 0xFFFFFF};
        const LaserPoint c4{b.left, b.bottom, 0, 0xFFFFFF};
        // Dark travel to the first corner, one dark point on arrival, then the lit outline. The
        // interpolated lines leave out their ends, so the corners have to be added separately:
        // three copies at each, and a single c1 at the end to close the shape.
        ReferenceAppendInterpolatedLine(out, current, ReferenceBlanked(c1), spacing);
        out.push_back(ReferenceBlanked(c1));
        ReferenceAppendCopies(out, 3, c1);
        ReferenceAppendInterpolatedLine(out, c1, c2, 500);
        ReferenceAppendCopies(out, 3, c2);
        ReferenceAppendInterpolatedLine(out, c2, c3, 500);
        ReferenceAppendCopies(out, 3, c3);
        ReferenceAppendInterpolatedLine(out, c3, c4, 500);
        ReferenceAppendCopies(out, 3, c4);
        ReferenceAppendInterpolatedLine(out, c4, c1, 500);
        out.push_back(c1);
        current = ReferenceBlanked(c1);
    }
}

void ReferenceOptimizeBlankingInto(const CProjectorConfiguration& p, std::vector<LaserPoint>& working, std::vector<LaserPoint>& out)
{
    out.clear();
    if (working.empty()) return;
    // Ends the frame on a dark point, so each lit run, the last one included, is followed by a
    // blanked one. The main loop relies on this to find a departure point after the final run. It
    // changes the caller's working vector.
    if (working.back().colour != 0) working.push_back(ReferenceBlanked(working.back()));

    const size_t n = working.size();
    size_t first = 0;
    while (first < n && working[first].colour == 0) ++first;
    // A frame with no lit point gives an empty output, without even the origin.
    if (first == n) return;

    const int spacing = std::max(p.BlankedPointSpacing, 1);
    // Both dwell counts are held to 0..10000: INT_MIN gives 0 and 10001 gives 10000. That bounds
    // the output size and keeps blankAfter + 1 from overflowing.
    const int32_t lightBefore = std::clamp(p.LightBeforeBlank, 0, 10000);
    const int32_t blankAfter = std::clamp(p.BlankAfterBlank, 0, 10000);
    // The path starts from the place where the correction puts (0, 0). Only the two axis
    // corrections are applied here.
    const LaserPoint origin{ReferenceCorrectX(p, 0, 0), ReferenceCorrectY(p, 0, 0), 0, 0};

    out.push_back(origin);
    // The approach ends at the last dark point before the first lit one. A frame that starts lit
    // has none, so the lit point itself is used, blanked and with z cleared.
    LaserPoint start = ReferenceBlanked(working[first == 0 ? 0 : first - 1]);
    if (first == 0) start.z = 0;
    ReferenceAppendInterpolatedLine(out, origin, start, spacing);
    // One copy more than the dwell, so the start point is present even with a dwell of 0.
    ReferenceAppendCopies(out, blankAfter + 1, start);

    // On each pass i stands on a lit point. For lit A, dark B and C, lit D, the output is A,
    // lightBefore more copies of A, a dark line from B towards D, blankAfter + 1 copies of C, and
    // then D in the next pass. The original dark run is replaced, not copied.
    size_t i = first;
    for (;;) {
        while (i < n && working[i].colour != 0) out.push_back(working[i++]);
        if (i >= n) break;
        const LaserPoint departure = ReferenceBlanked(working[i]);
        ReferenceAppendCopies(out, lightBefore, working[i - 1]);
        size_t next = i + 1;
        while (next < n && working[next].colour == 0) ++next;
        // No lit point follows, so the rest of the dark tail is dropped and only the way home
        // remains.
        if (next >= n) break;
        ReferenceAppendInterpolatedLine(out, departure, ReferenceBlanked(working[next]), spacing);
        ReferenceAppendCopies(out, blankAfter + 1, ReferenceBlanked(working[next - 1]));
        i = next;
    }
    // Dark return from the last point to the origin, at a fixed spacing of 400. The line leaves
    // out its ends, so the origin isn't appended a second time.
    if (!out.empty()) ReferenceAppendInterpolatedLine(out, ReferenceBlanked(out.back()), origin, 400);
}

std::vector<LaserPoint> ReferenceOptimizeBlanking(const CProjectorConfiguration& p, const std::vector<LaserPoint>& points)
{
    if (points.empty() || !p.BlankingOptimizationEnabled) return points;
    // The optimizer may append to its input, so it works on a copy.
    std::vector<LaserPoint> working = points;
    std::vector<LaserPoint> out;
    ReferenceOptimizeBlankingInto(p, working, out);
    return out;
}

std::vector<LaserPoint> ReferenceTransformFrame(const CProjectorConfiguration& p, const std::vector<LaserPoint>& points)
{
    std::vector<LaserPoint> result;
    // The order of the stages is part of what is compared. Outlines are added before the rotation
    // so that they turn with the frame, and the blanking is rebuilt last because its travel lines
    // depend on the final positions.
    ReferenceMapPoints(p, points, result);
    if (p.ShowBlindSpotOutlines && p.BlindSpotsEnabled)
        ReferenceAppendBlindSpotOutlines(p, result.empty() ? LaserPoint{} : result.back(), result);
    if (p.GetRotationAngle() != 0) {
        for (LaserPoint& q : result) {
            // Both coordinates are read before either is written; otherwise the new x would enter
            // the formula for y.
            const double x = q.x;
            const double y = q.y;
            q.x = TruncSaturate<int16_t>((x * p.GetRotationCosine() - y * p.GetRotationSine()) * p.GetRotationFit());
            q.y = TruncSaturate<int16_t>((x * p.GetRotationSine() + y * p.GetRotationCosine()) * p.GetRotationFit());
        }
    }
    if (p.BlankingOptimizationEnabled && !result.empty()) {
        std::vector<LaserPoint> working;
        // The optimizer clears its output first, so input and output must be different vectors.
        working.swap(result);
        ReferenceOptimizeBlankingInto(p, working, result);
    }
    return result;
}

// ---- Inputs. ----

int16_t RandomCoordinate(std::mt19937& rng)
{
    // A quarter of the draws are the two extremes, where saturation and inversion are decided, and
    // an eighth lie in -32..31 around the centre. The rest cover the full range.
    switch (rng() % 8) {
    case 0: return 32767;
    case 1: return -32768;
    case 2: return static_cast<int16_t>(static_cast<int>(rng() % 64) - 32);
    default: return static_cast<int16_t>(rng() & 0xFFFF);
    }
}

// Lit stretches and blanked runs of random lengths, with points at the field's edges, random z
// and colours (some with the unused top byte set).
std::vector<LaserPoint> RandomPoints(uint32_t seed, size_t count)
{
    std::mt19937 rng(seed);
    std::vector<LaserPoint> points;
    bool lit = rng() % 2 == 0;
    while (points.size() < count) {
        const size_t run = lit ? 1 + rng() % 60 : 1 + rng() % 12;
        for (size_t k = 0; k < run && points.size() < count; ++k) {
            LaserPoint p;
            p.x = RandomCoordinate(rng);
            p.y = RandomCoordinate(rng);
            p.z = static_cast<int16_t>(rng() % 4 == 0 ? rng() & 0xFFFF : 0);
            // Lit means a nonzero colour. The lower bound of 1 keeps a random 0 from splitting a
            // lit run.
            if (lit)
                p.colour = rng() % 16 == 0 ? 0xFF000000u | (rng() & 0xFFFFFF) : std::max<uint32_t>(rng() & 0xFFFFFF, 1);
            points.push_back(p);
        }
        lit = !lit;
    }
    return points;
}

std::vector<std::vector<LaserPoint>> Frames(size_t randomCount)
{
    // Small frames for the edge cases: no points, one lit or one dark point, a full diagonal, only
    // dark points, and a mix with z values. The four random frames use fixed seeds, so a failure
    // can be repeated.
    std::vector<std::vector<LaserPoint>> frames = {
        {},
        {LaserPoint{100, -200, 5, 0xFF}},
        {LaserPoint{100, -200, 5, 0}},
        {LaserPoint{32767, 32767, 0, 0xFFFFFF}, LaserPoint{-32768, -32768, 0, 0xFFFFFF}},
        {LaserPoint{-32768, 32767, 0, 0}, LaserPoint{32767, -32768, 0, 0}, LaserPoint{0, 0, 0, 0}},
        {LaserPoint{0, 0, 0, 0}, LaserPoint{32767, 0, 7, 0x10}, LaserPoint{32767, 0, 7, 0}, LaserPoint{-32768, 0, -7, 0x100}},
    };
    for (uint32_t seed = 1; seed <= 4; ++seed) frames.push_back(RandomPoints(seed, randomCount));
    return frames;
}

// One named change to a default configuration. The tests apply it to a fresh object each time, so
// settings don't build up on one another.
struct Setting {
    std::string name;
    std::function<void(CProjectorConfiguration&)> apply;
    size_t randomCount = 3000;  // fewer points where the spacing makes every gap long
};

std::vector<Setting> Settings()
{
    using P = CProjectorConfiguration;
    return {
        {"defaults", [](P&) {}},
        {"unit gain", [](P& p) { p.XScale = p.YScale = 1.0; }},
        {"every correction", [](P& p) {
             p.XScale = 0.9, p.YScale = 0.8, p.Pitch = 0.1, p.Yaw = -0.05, p.HSkew = 0.02, p.VSkew = -0.01;
             p.CenterX = 120.5f, p.CenterY = -80.25f;
             p.RedMinimum = 10, p.GreenMaximum = 200, p.BlueMinimum = 5, p.GreenModulation = 1, p.InvertY = true;
             // The reference never reads the maxima itself; they act only through the colour
             // scales. These have to be derived again after the limits change.
             p.UpdateColorScales();
             p.SetRotation(120);
             p.BlindSpotsEnabled = true;
             // Eight spots along a falling diagonal, from (-28000, 20000) to (28000, -15000), so
             // that many segments meet more than one.
             for (int i = 0; i < 8; ++i) p.BlindSpots.emplace_back(-28000.0f + 8000.0f * i, 20000.0f - 5000.0f * i, 0.03, 0.05);
         }},
        {"outlines shown", [](P& p) {
             p.BlindSpotsEnabled = p.ShowBlindSpotOutlines = true;
             p.BlindSpots = {CBlindSpot(100, 100, 0.1, 0.2), CBlindSpot(-30000, 30000, 0.5, 0.5), CBlindSpot(0, 0, 0, 0)};
         }},
        {"spots off with outlines flag", [](P& p) {
             p.ShowBlindSpotOutlines = true;
             p.BlindSpots = {CBlindSpot(100, 100, 0.1, 0.2)};
         }},
        {"hostile spots", [](P& p) {
             p.BlindSpotsEnabled = p.ShowBlindSpotOutlines = true;
             p.BlindSpots = {CBlindSpot(kNaNf, 0, 0.1, 0.1), CBlindSpot(0, kInff, kInf, -kInf), CBlindSpot(1e30f, -1e30f, kNaN, 1e300)};
         }},
        {"keystone and skew of each sign", [](P& p) { p.Pitch = -0.3, p.Yaw = 0.4, p.HSkew = -0.2, p.VSkew = 0.25; }},
        {"huge keystone and skew", [](P& p) { p.Pitch = 1e300, p.Yaw = -1e300, p.HSkew = 7.5, p.VSkew = -1e9; }},
        {"infinite keystone and skew", [](P& p) { p.Pitch = kInf, p.Yaw = -kInf, p.HSkew = -kInf, p.VSkew = kInf; }},
        {"NaN keystone and skew", [](P& p) { p.Pitch = p.Yaw = p.HSkew = p.VSkew = kNaN; }},
        {"negative zero keystone", [](P& p) { p.Pitch = p.Yaw = p.HSkew = p.VSkew = -0.0; }},
        {"NaN and infinite scales", [](P& p) { p.XScale = kNaN, p.YScale = kInf; }},
        {"huge and negative scales", [](P& p) { p.XScale = -1e300, p.YScale = -3.5; }},
        {"zero scales", [](P& p) { p.XScale = 0.0, p.YScale = -0.0; }},
        {"hostile centres", [](P& p) { p.CenterX = kNaNf, p.CenterY = -kInff; }},
        {"huge centres", [](P& p) { p.CenterX = 3e38f, p.CenterY = 40000.5f, p.XScale = p.YScale = 1.0; }},
        {"inverted and swapped", [](P& p) { p.InvertX = p.InvertY = p.SwapXY = true, p.XScale = 1.0; }},
        {"colour limits", [](P& p) {
             p.RedMinimum = 40, p.RedMaximum = 10, p.GreenMinimum = 255, p.BlueMaximum = 0;
             p.UpdateColorScales();
         }},
        {"TTL and inverted blanking", [](P& p) {
             p.RedModulation = 1, p.BlueModulation = -4, p.InvertGreenBlanking = p.InvertBlueBlanking = true;
             p.RedMinimum = 1;
             p.UpdateColorScales();
         }},
        {"channels routed together", [](P& p) { p.RedMapColor = 2, p.GreenMapColor = 2, p.BlueMapColor = 0, p.GreenMinimum = 3, p.UpdateColorScales(); }},
        {"channels routed nowhere", [](P& p) { p.RedMapColor = -1, p.GreenMapColor = 3, p.BlueMapColor = INT_MIN, p.InvertRedBlanking = true; }},
        {"channels swapped", [](P& p) { p.RedMapColor = 1, p.GreenMapColor = 0, p.BlueMapColor = 2, p.RedMinimum = 7, p.UpdateColorScales(); }},
        {"hostile colour scales", [](P& p) { ProjectorConfigurationTestAccess::SetColorScales(p, kNaN, kInf, -1e12); }},
        {"odd colour scales", [](P& p) { ProjectorConfigurationTestAccess::SetColorScales(p, 0.3333, -0.5, 1e-300); p.BlueMinimum = 200; }},
        {"rotation", [](P& p) { p.SetRotation(-450); }},
        {"rotation past the quarter", [](P& p) { p.SetRotation(1750); p.XScale = p.YScale = 1.0; }},
        {"hostile rotation values", [](P& p) { ProjectorConfigurationTestAccess::SetRotationValues(p, 1, kNaN, kInf, 1e300); }},
        {"no blanking rebuild", [](P& p) { p.BlankingOptimizationEnabled = false; }},
        {"no dwell", [](P& p) { p.LightBeforeBlank = p.BlankAfterBlank = 0; }},
        {"negative dwell", [](P& p) { p.LightBeforeBlank = INT_MIN, p.BlankAfterBlank = -1; }},
        {"huge dwell", [](P& p) { p.LightBeforeBlank = INT_MAX, p.BlankAfterBlank = 10001; }, 300},
        {"spacing 1", [](P& p) { p.BlankedPointSpacing = 1, p.XScale = p.YScale = 1.0; }, 200},
        {"spacing 0", [](P& p) { p.BlankedPointSpacing = 0; }, 200},
        {"negative spacing", [](P& p) { p.BlankedPointSpacing = INT_MIN; }, 200},
        {"spacing 7", [](P& p) { p.BlankedPointSpacing = 7; }, 500},
        {"huge spacing", [](P& p) { p.BlankedPointSpacing = INT_MAX; }},
    };
}

void ExpectSamePoints(const std::vector<LaserPoint>& actual, const std::vector<LaserPoint>& expected, const std::string& what)
{
    // The size is compared first so that the loop can index both vectors. A failed ASSERT leaves
    // only this helper, not the calling test, and stops at the first differing point.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        const LaserPoint& a = actual[i];
        const LaserPoint& e = expected[i];
        ASSERT_TRUE(a == e) << what << ": point " << i << " is (" << a.x << ", " << a.y << ", " << a.z << ", " << std::hex
                            << a.colour << std::dec << "), expected (" << e.x << ", " << e.y << ", " << e.z << ", "
                            << std::hex << e.colour << ")";
    }
}

// ---- The comparisons. ----

TEST(CorrectionEquivalence, TransformFrameMatchesThePlainCorrection)
{
    for (const Setting& setting : Settings()) {
        CProjectorConfiguration p;
        setting.apply(p);
        const std::vector<std::vector<LaserPoint>> frames = Frames(setting.randomCount);
        // Starts with a leftover point, which the first, empty frame must already clear. The
        // buffer then goes through all frames without being reset, so stale points from a longer
        // result would show.
        std::vector<LaserPoint> reused = {LaserPoint{1, 2, 3, 4}};
        for (size_t f = 0; f < frames.size(); ++f) {
            const std::string what = setting.name + ", frame " + std::to_string(f);
            const std::vector<LaserPoint> expected = ReferenceTransformFrame(p, frames[f]);
            p.TransformFrame(frames[f], reused);
            ExpectSamePoints(reused, expected, what + " (reused buffer)");
            LaserFrame frame;
            frame.points = frames[f];
            ExpectSamePoints(p.TransformFrame(frame), expected, what);
            std::vector<LaserPoint> inPlace = frames[f];
            // Input and output are the same vector here, so the input must not be overwritten
            // before it has been read.
            p.TransformFrame(inPlace, inPlace);
            ExpectSamePoints(inPlace, expected, what + " (in place)");
        }
    }
}

TEST(CorrectionEquivalence, StepsMatchThePlainCorrection)
{
    for (const Setting& setting : Settings()) {
        CProjectorConfiguration p;
        setting.apply(p);
        for (const std::vector<LaserPoint>& points : Frames(setting.randomCount)) {
            // MapPoints appends, unlike TransformFrame. The point already present must survive and
            // must not count as the previous point of the first segment.
            std::vector<LaserPoint> expected = {LaserPoint{9, 9, 9, 9}};
            std::vector<LaserPoint> actual = expected;
            ReferenceMapPoints(p, points, expected);
            p.MapPoints(points, actual);
            ExpectSamePoints(actual, expected, setting.name + ": mapped points appended");
            ExpectSamePoints(p.OptimizeBlanking(points), ReferenceOptimizeBlanking(p, points), setting.name + ": blanking");
            for (const LaserPoint& q : points) {
                ASSERT_EQ(p.MapColor(q.colour), ReferenceMapColor(p, q.colour)) << setting.name << ", colour " << q.colour;
                ASSERT_EQ(p.CorrectX(q.x, q.y), ReferenceCorrectX(p, q.x, q.y)) << setting.name << " at " << q.x << ", " << q.y;
                ASSERT_EQ(p.CorrectY(q.x, q.y), ReferenceCorrectY(p, q.x, q.y)) << setting.name << " at " << q.x << ", " << q.y;
            }
        }
        std::vector<LaserPoint> expected;
        // The reference output holds the outlines alone, without the starting point. The
        // comparison therefore also requires that AddBlindSpotOutlines leaves its input point out
        // of what it returns. It runs for each setting, whether or not the spots are enabled.
        ReferenceAppendBlindSpotOutlines(p, LaserPoint{-5, 7, 3, 0xFF}, expected);
        ExpectSamePoints(p.AddBlindSpotOutlines({LaserPoint{-5, 7, 3, 0xFF}}), expected, setting.name + ": outlines");
    }
}

// Every colour, for the colour settings where channels interact.
TEST(CorrectionEquivalence, MapColorMatchesForEveryColour)
{
    for (const Setting& setting : Settings()) {
        if (setting.name != "TTL and inverted blanking" && setting.name != "channels routed together" &&
            setting.name != "hostile colour scales" && setting.name != "odd colour scales")
            continue;
        CProjectorConfiguration p;
        setting.apply(p);
        // A step of 3 shares no factor with 256, so each channel still takes all its 256 values,
        // in about 5.6 million colours per setting.
        for (uint32_t colour = 0; colour < (1u << 24); colour += 3) {
            // Some colours carry a set top byte, which the mapping must ignore and leave out of
            // its result.
            const uint32_t c = colour | (colour % 7 == 0 ? 0xAB000000u : 0u);
            ASSERT_EQ(p.MapColor(c), ReferenceMapColor(p, c)) << setting.name << ", colour " << c;
        }
    }
}

// Every point of the field's edges against a few values across.
TEST(CorrectionEquivalence, GeometryMatchesAlongTheEdges)
{
    const std::vector<int16_t> across = {-32768, -32767, -1, 0, 1, 12345, 32766, 32767};
    std::vector<LaserPoint> edges;  // also as one frame, for the per-frame path
    // v is an int because an int16_t could never exceed 32767 and end the loop. 65535 is a
    // multiple of 3, so both ends of the range are hit exactly.
    for (int v = -32768; v <= 32767; v += 3) {
        for (int16_t w : across) {
            edges.push_back(LaserPoint{static_cast<int16_t>(v), w, 0, 0xFF});
            edges.push_back(LaserPoint{w, static_cast<int16_t>(v), 0, 0});
        }
    }
    for (const Setting& setting : Settings()) {
        CProjectorConfiguration p;
        setting.apply(p);
        for (const LaserPoint& q : edges) {
            ASSERT_EQ(p.CorrectX(q.x, q.y), ReferenceCorrectX(p, q.x, q.y)) << setting.name << " at " << q.x << ", " << q.y;
            ASSERT_EQ(p.CorrectY(q.x, q.y), ReferenceCorrectY(p, q.x, q.y)) << setting.name << " at " << q.x << ", " << q.y;
        }
        // The same points again as a single frame, where lit and dark ones alternate and the blind
        // spot test between neighbours comes into play.
        std::vector<LaserPoint> expected, actual;
        ReferenceMapPoints(p, edges, expected);
        p.MapPoints(edges, actual);
        ExpectSamePoints(actual, expected, setting.name + ": the edges mapped as one frame");
    }
}

LaserPoint RandomPoint(std::mt19937& rng)
{
    // Braces evaluate their elements from left to right, so the order of the random draws is
    // fixed.
    return LaserPoint{RandomCoordinate(rng), RandomCoordinate(rng), RandomCoordinate(rng),
                      rng() % 3 == 0 ? 0u : static_cast<uint32_t>(rng())};
}

TEST(CorrectionEquivalence, InterpolationMatchesThePlainSteps)
{
    std::mt19937 rng(7);
    const std::vector<int> counts = {INT_MIN, -1, 0, 1, 2, 3, 7, 16, 255, 1000, 65535};
    const std::vector<int> spacings = {INT_MIN, -5, 0, 1, 2, 7, 400, 500, 1000, 2400, 65535, INT_MAX};
    for (int round = 0; round < 60; ++round) {
        LaserPoint a = RandomPoint(rng);
        LaserPoint b = RandomPoint(rng);
        switch (round % 6) {  // ends that share some of z and the channels
        case 1: b.colour = a.colour, b.z = a.z; break;
        case 2: a.colour = b.colour = 0, a.z = b.z = 0; break;  // blanked travel
        // b takes red and blue from a and keeps its own green, so a single channel changes along
        // the line.
        case 3: b.z = a.z, b.colour = (a.colour & 0xFF00FF) | (b.colour & 0xFF00); break;
        case 4: b.colour = a.colour; break;
        // The colours differ only in the unused top byte, so the three channels are equal although
        // the values are not.
        case 5: b.z = a.z, b.colour = a.colour ^ 0xFF000000; break;
        default: break;
        }
        // Points already in the vector must stay untouched, also where nothing is added because n
        // or the line's step count is below 1.
        const std::vector<LaserPoint> prefix = {LaserPoint{1, 1, 1, 1}, LaserPoint{2, 2, 2, 2}};
        for (int n : counts) {
            std::vector<LaserPoint> expected = prefix, actual = prefix;
            ReferenceAppendInterpolatedPoints(expected, a, b, n);
            AppendInterpolatedPoints(actual, a, b, n);
            ExpectSamePoints(actual, expected, "points, n " + std::to_string(n));
            std::vector<LaserPoint> alone;
            ReferenceAppendInterpolatedPoints(alone, a, b, n);
            ExpectSamePoints(InterpolatePoints(a, b, n), alone, "returned points, n " + std::to_string(n));
        }
        for (int spacing : spacings) {
            std::vector<LaserPoint> expected = prefix, actual = prefix;
            ReferenceAppendInterpolatedLine(expected, a, b, spacing);
            AppendInterpolatedLine(actual, a, b, spacing);
            ExpectSamePoints(actual, expected, "line, spacing " + std::to_string(spacing));
            std::vector<LaserPoint> alone;
            ReferenceAppendInterpolatedLine(alone, a, b, spacing);
            ExpectSamePoints(InterpolateLine(a, b, spacing), alone, "returned line, spacing " + std::to_string(spacing));
        }
    }
}

TEST(CorrectionEquivalence, FrameAppendMatchesThePlainJoin)
{
    // Ten frames joined in all pairs give 100 cases, with empty frames on either side or both. The
    // append works on copies, so a frame is also joined with its own content without sharing a
    // vector.
    const std::vector<std::vector<LaserPoint>> frames = Frames(500);
    for (size_t i = 0; i < frames.size(); ++i) {
        for (size_t j = 0; j < frames.size(); ++j) {
            LaserFrame expected, actual, other;
            expected.points = actual.points = frames[i];
            expected.isEmpty = actual.isEmpty = frames[i].empty();
            other.points = frames[j];
            other.isEmpty = frames[j].empty();
            ReferenceFrameAppend(expected, other);
            actual.Append(other);
            ExpectSamePoints(actual.points, expected.points, "frames " + std::to_string(i) + " + " + std::to_string(j));
            // The flag is compared too, because an append into an empty frame has to clear it,
            // while an append of an empty frame has to leave it alone.
            EXPECT_EQ(actual.isEmpty, expected.isEmpty);
        }
    }
}

}  // namespace
