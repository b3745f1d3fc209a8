// The fast chain (vertex effects fused into one pass, inside runs clipped in bulk, outputs
// written over, the first joined frame rendered in place) against plain reference copies of
// the per-point code it replaced: every point, colour and count must match bit for bit over
// ordinary and hostile settings and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/LaserClipRect.h"
#include "core/VertexBlock.h"
#include "model/Effect.h"
#include "model/GeometricEffects.h"
#include "model/TimedElement.h"
#include "platform/Saturate.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- reference copies of the plain code --------------------------------------------------

void ReferenceFrameToVertexPath(const LaserFrame& frame, VertexPath& out)
{
    const size_t n = frame.points.size();
    out.vertices.resize(n);
    out.colours.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const LaserPoint& p = frame.points[i];
        // A float holds each int16 value exactly, so nothing is lost here and later results can be
        // compared bit by bit.
        out.vertices[i] = PathVertex{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        out.colours[i] = p.colour;
    }
}

// The bounds are tested before truncation, and hi first: with hi = 1000 both 1000.9 and 5000 give
// 1000, while 999.9 gives 999. NaN fails both comparisons and is left to TruncSaturate.
int16_t ReferenceClampAxis(float v, int16_t lo, int16_t hi)
{
    if (v > hi) return hi;
    if (v < lo) return lo;
    return TruncSaturate<int16_t>(v);
}

// Walks the path and appends to out. Entering the rectangle adds a blanked point on the border and
// then the vertex; leaving it adds a lit border point and then the outer vertex, clamped and
// blanked. Outside, inside, outside therefore gives four points, because a first vertex outside
// has no segment leading to it and adds nothing.
void ReferenceClipInto(const LaserClipRect& rect, const VertexPath& path, std::vector<LaserPoint>& out)
{
    const size_t count = path.vertices.size();
    bool prevInside = false;
    for (size_t i = 0; i < count; ++i) {
        const PathVertex& v = path.vertices[i];
        // Vertices past the end of the colours are blanked instead of reading beyond the array.
        const uint32_t c = i < path.colours.size() ? path.colours[i] : 0;
        const bool inside = rect.Contains(v);
        if (inside) {
            if (i > 0 && !prevInside) {
                // BorderPoint gets the inner vertex first and the outer one second, both here and
                // on leaving below, whichever comes first in the path.
                const BorderCrossing b = rect.BorderPoint(v, path.vertices[i - 1]);
                out.push_back(LaserPoint{TruncSaturate<int16_t>(float(b.x)), TruncSaturate<int16_t>(float(b.y)), 0, 0});
            }
            out.push_back(LaserPoint{TruncSaturate<int16_t>(v.x), TruncSaturate<int16_t>(v.y), 0, c});
        } else if (i > 0) {
            if (prevInside) {
                const BorderCrossing b = rect.BorderPoint(path.vertices[i - 1], v);
                // The border point takes the colour of the outer vertex, because the visible piece
                // belongs to the segment that ends there.
                out.push_back(LaserPoint{TruncSaturate<int16_t>(float(b.x)), TruncSaturate<int16_t>(float(b.y)), 0, c});
            }
            // Each further vertex outside still gives one blanked point, so a run outside keeps
            // its number of points. An axis that is within its bounds keeps its truncated value.
            out.push_back(LaserPoint{ReferenceClampAxis(v.x, rect.minX, rect.maxX), ReferenceClampAxis(v.y, rect.minY, rect.maxY), 0, 0});
        }
        prevInside = inside;
    }
}

constexpr float kDegreesToRadians = 0.017453292f;

// Computes a x b + c in unsigned arithmetic, which wraps modulo 2^32, because overflow of signed
// integers is undefined. INT32_MAX x 2 + 1 gives -1, for example.
int32_t ReferenceWrapMulAdd(int32_t a, int32_t b, int32_t c)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b) + static_cast<uint32_t>(c));
}

// Builds one matrix from the three angles in degrees and moves each vertex through it. The angles
// are negated first, so az = 90 alone takes (1, 0) to about (0, -1). Keep the order of the
// products and sums: float addition is not associative, and a regrouped formula could differ in
// the last bit that the tests compare.
void ReferenceRotation(float ax, float ay, float az, const VertexPath& input, VertexPath& output)
{
    const float p = -ax * kDegreesToRadians;
    const float y = -ay * kDegreesToRadians;
    const float r = -az * kDegreesToRadians;
    const float sp = std::sin(p);
    const float cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(r), cr = std::cos(r);
    const float m11 = cr * cy + sr * sp * sy;
    const float m21 = cr * sp * sy - sr * cy;
    const float m31 = cp * sy;
    const float m12 = sr * cp;
    const float m22 = cr * cp;
    const float m13 = sr * sp * cy - cr * sy;
    const float m23 = sr * sy + cr * sp * cy;
    const float m33 = cp * cy;
    const size_t n = input.vertices.size();
    output.vertices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const PathVertex v = input.vertices[i];
        output.vertices[i] = PathVertex{v.x * m11 + v.y * m21 + v.z * m31, v.x * m12 + v.y * m22 - v.z * sp,
                                        v.x * m13 + v.y * m23 + v.z * m33};
    }
    // Colours are copied as they are, even when there are fewer of them than vertices.
    output.colours.assign(input.colours.begin(), input.colours.end());
}

void ReferenceRotate(const CRotate& e, const VertexPath& input, VertexPath& output, int32_t frameIndex)
{
    // The angle is step x frame + offset, so 3 a frame from 45 is 75 at frame 10. It wraps as an
    // int32 before it becomes a float; computing in float from the start would give other angles
    // for large steps.
    const int32_t ax = ReferenceWrapMulAdd(e.xDegreesPerFrame, frameIndex, e.xDegreesOffset);
    const int32_t ay = ReferenceWrapMulAdd(e.yDegreesPerFrame, frameIndex, e.yDegreesOffset);
    const int32_t az = ReferenceWrapMulAdd(e.zDegreesPerFrame, frameIndex, e.zDegreesOffset);
    ReferenceRotation(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az), input, output);
}

float ReferenceAngleAt(int32_t finalAngle, int32_t offset, int32_t totalFrames, int32_t frameIndex)
{
    // Without frames there is nothing to divide by, so the element counts as finished and has its
    // final angle.
    if (totalFrames <= 0) return static_cast<float>(finalAngle);
    // The difference is taken unsigned for the same reason as in ReferenceWrapMulAdd: a large
    // final angle and a large negative offset would overflow.
    const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(finalAngle) - static_cast<uint32_t>(offset));
    // Divides before it multiplies, and that order decides the last bits. From 0 to 90 in 300
    // frames, frame 100 gives 0.3 x 100 = 30. The frame index is not limited, so frames outside
    // the element carry on along the same line.
    return static_cast<float>(span) / static_cast<float>(totalFrames) * static_cast<float>(frameIndex) +
           static_cast<float>(offset);
}

void ReferenceRotateToAngle(const CRotateToAngle& e, const VertexPath& input, VertexPath& output, int32_t totalFrames,
                            int32_t frameIndex)
{
    ReferenceRotation(ReferenceAngleAt(e.xDegreesFinal, e.xDegreesOffset, totalFrames, frameIndex),
                      ReferenceAngleAt(e.yDegreesFinal, e.yDegreesOffset, totalFrames, frameIndex),
                      ReferenceAngleAt(e.zDegreesFinal, e.zDegreesOffset, totalFrames, frameIndex), input, output);
}

float ReferenceInterpolate(float a, float b, int32_t totalFrames, int32_t frameIndex)
{
    if (totalFrames <= 0) return b;
    // Goes from a at frame 0 to b at frame totalFrames: 0.5 to 1 over 300 frames gives about 0.667
    // at frame 100. The index is not limited, so frame -9 of 1 gives a - 9 x (b - a).
    return (b - a) / static_cast<float>(totalFrames) * static_cast<float>(frameIndex) + a;
}

void ReferenceScaleTranslate(const CScaleTranslate& e, const VertexPath& input, VertexPath& output, int32_t totalFrames,
                             int32_t frameIndex)
{
    const float sx = ReferenceInterpolate(e.x1Scale, e.x2Scale, totalFrames, frameIndex);
    const float sy = ReferenceInterpolate(e.y1Scale, e.y2Scale, totalFrames, frameIndex);
    const float tx = ReferenceInterpolate(e.StartCenter.X, e.EndCenter.X, totalFrames, frameIndex);
    const float ty = ReferenceInterpolate(e.StartCenter.Y, e.EndCenter.Y, totalFrames, frameIndex);
    const size_t n = input.vertices.size();
    output.vertices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const PathVertex v = input.vertices[i];
        // Scales about the origin and then shifts: with scale 0.5 and a centre of -2000, x = 1000
        // goes to -1500. Depth stays unchanged.
        output.vertices[i] = PathVertex{sx * v.x + tx, sy * v.y + ty, v.z};
    }
    output.colours.assign(input.colours.begin(), input.colours.end());
}

// Picks the plain copy by the effect's class. Other classes run their own ApplyInto, so for those
// a comparison tests how the chain treats them and not their arithmetic.
void ReferenceEffect(const CEffect& effect, const VertexPath& input, VertexPath& output, int32_t totalFrames,
                     int32_t frameIndex, int32_t frameRate)
{
    if (const auto* rotate = dynamic_cast<const CRotate*>(&effect)) return ReferenceRotate(*rotate, input, output, frameIndex);
    if (const auto* toAngle = dynamic_cast<const CRotateToAngle*>(&effect))
        return ReferenceRotateToAngle(*toAngle, input, output, totalFrames, frameIndex);
    if (const auto* scale = dynamic_cast<const CScaleTranslate*>(&effect))
        return ReferenceScaleTranslate(*scale, input, output, totalFrames, frameIndex);
    effect.ApplyInto(input, output, totalFrames, frameIndex, frameRate);
}

void ReferenceApplyEffectChain(const LaserFrame& input, const EffectChain& chain, int32_t count, int32_t totalFrames,
                               int32_t frameIndex, int32_t frameRate, LaserFrame& out)
{
    out.reserved0 = input.reserved0;
    out.reserved1 = input.reserved1;
    out.isEmpty = input.isEmpty;
    // An empty chain copies the points untouched, depth included. A chain that holds just a null
    // effect is not empty: it goes on to the clip, which sets each z to 0.
    if (input.points.empty() || chain.empty()) {
        // Assigning a vector from its own iterators is undefined, so a call in place skips the
        // copy.
        if (&out != &input) out.points.assign(input.points.begin(), input.points.end());
        return;
    }
    // The two paths take turns: an effect reads one and writes the other, then current flips. An
    // effect therefore never writes over its own input here.
    VertexPath paths[2];
    int current = 0;
    ReferenceFrameToVertexPath(input, paths[current]);
    // A negative count means the whole chain, and a larger one is cut to its length. Null effects
    // use up the count as well, so a count of 1 on a chain that starts with a null applies
    // nothing.
    const size_t limit = count < 0 ? chain.size() : std::min(chain.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < limit; ++i) {
        if (!chain[i]) continue;
        ReferenceEffect(*chain[i], paths[current], paths[1 - current], totalFrames, frameIndex, frameRate);
        current = 1 - current;
        // Once no vertex is left, the remaining effects are not called and the result has no
        // points.
        if (paths[current].vertices.empty()) break;
    }
    // Cleared after the input was converted, so out and input may be the same frame.
    out.points.clear();
    ReferenceClipInto(FullFrameClip, paths[current], out.points);
}

// ---- inputs -------------------------------------------------------------------------------

// Random points over the whole int16 range with the extremes, blanked runs and odd z.
LaserFrame RandomFrame(size_t count, uint32_t seed)
{
    // A fixed seed makes each call with the same arguments return the same frame, so a failure can
    // be repeated.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coordinate(-32768, 32767);
    std::uniform_int_distribution<int> pick(0, 19);
    constexpr int16_t kEdges[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
    LaserFrame frame;
    frame.isEmpty = false;
    // The seed doubles as a mark in the header, so a result that kept the field of an earlier
    // frame shows.
    frame.reserved0 = static_cast<int32_t>(seed);
    int blankRun = 0;
    for (size_t i = 0; i < count; ++i) {
        auto value = [&] {
            const int k = pick(rng);
            // About 3 values in 20 come from the edge list, far more than chance would give over
            // 65536 values. The extremes are where clipping and saturation change their result.
            return k < 3 ? kEdges[static_cast<size_t>(pick(rng)) % std::size(kEdges)] : static_cast<int16_t>(coordinate(rng));
        };
        const int16_t x = value(), y = value(), z = pick(rng) < 15 ? 0 : value();
        // A blanked run starts at about one point in 20 and lasts 1 to 20 points.
        if (blankRun == 0 && pick(rng) == 0) blankRun = 1 + pick(rng);
        uint32_t colour = blankRun > 0 ? 0u : (static_cast<uint32_t>(rng()) & 0x00FFFFFFu);
        if (blankRun > 0) --blankRun;
        frame.points.push_back(LaserPoint{x, y, z, colour});
    }
    return frame;
}

// A small frame well inside the field, as most shows play.
LaserFrame InsideFrame(size_t count, uint32_t seed)
{
    LaserFrame frame = RandomFrame(count, seed);
    for (LaserPoint& p : frame.points) {
        // A quarter of the int16 range is -8192 to 8191, so plain rotations keep the points well
        // within the field and give long runs inside.
        p.x = static_cast<int16_t>(p.x / 4);
        p.y = static_cast<int16_t>(p.y / 4);
    }
    return frame;
}

std::vector<LaserFrame> Frames()
{
    std::vector<LaserFrame> frames;
    frames.push_back(LaserFrame{});                                               // no points
    frames.push_back(LaserFrame{0, 0, false, {LaserPoint{-32768, 32767, 5, 0xFF}}});  // one point
    frames.push_back(RandomFrame(3000, 1));
    frames.push_back(InsideFrame(2500, 2));
    // 17 is a multiple of neither 4 nor 8, so a pass that takes four or eight vertices at a time
    // is left with a remainder.
    frames.push_back(RandomFrame(17, 3));
    return frames;
}

std::shared_ptr<CRotate> Rotate(int32_t x, int32_t y, int32_t z, int32_t ox = 0, int32_t oy = 0, int32_t oz = 0)
{
    auto r = std::make_shared<CRotate>();
    r->xDegreesPerFrame = x;
    r->yDegreesPerFrame = y;
    r->zDegreesPerFrame = z;
    r->xDegreesOffset = ox;
    r->yDegreesOffset = oy;
    r->zDegreesOffset = oz;
    return r;
}

std::shared_ptr<CScaleTranslate> Scale(float x1, float y1, PointF c1, float x2, float y2, PointF c2)
{
    return std::make_shared<CScaleTranslate>(x1, y1, c1, x2, y2, c2, false, RepeatType::None);
}

// Moves nothing and keeps only every other vertex: an effect of the general kind between the
// in-place ones.
class ThinningEffect : public CEffect {
public:
    std::wstring GetName() const override { return L"Thinning"; }
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t, int32_t, int32_t) const override
    {
        output.vertices.clear();
        output.colours.clear();
        // Keeps vertices 0, 2, 4 and so on. Ten vertices with ten colours come out as five
        // vertices with three colours.
        for (size_t i = 0; i < input.vertices.size(); i += 2) output.vertices.push_back(input.vertices[i]);
        // Fewer colours than vertices: the clip draws the rest blanked.
        for (size_t i = 0; i + 4 < input.colours.size(); i += 2) output.colours.push_back(input.colours[i]);
    }
    int32_t GetImageIndex() const override { return 0; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<ThinningEffect>(); }
    void WriteXml(XmlWriter&) const override {}
    void CopyFrom(const CEffect&) override {}
};

struct ChainCase {
    const char* name;
    EffectChain chain;
};

std::vector<ChainCase> Chains()
{
    // The extreme rows aim at single hazards. Angles near the int32 limits have to wrap; a centre
    // of 40000 lies beyond int16; 1e-40 is below the smallest normal float and would be lost if
    // such values were flushed to zero; NaN and infinity have to pass through the same operations.
    // The long row puts ten vertex effects in succession without a general one between them.
    return {
        {"no effect but a null one", {nullptr}},
        {"reference show chain", {Rotate(1, 0, 3), Scale(0.5f, 0.5f, {-2000, 1000}, 1, 1, {3000, 0})}},
        {"rotate only", {Rotate(0, 0, 5)}},
        {"all axes with offsets", {Rotate(7, -11, 13, 45, 90, -180)}},
        {"wrapping angles", {Rotate(INT32_MAX, INT32_MIN, 1 << 30, INT32_MAX, -1, INT32_MIN)}},
        {"rotate to angle", {std::make_shared<CRotateToAngle>(90, -45, 720)}},
        {"zero scale", {Scale(0, 0, {0, 0}, 0, 0, {0, 0})}},
        {"mirror and overflow", {Scale(-1, -1, {0, 0}, 3, -3, {40000, -40000})}},
        {"huge scale", {Scale(1e30f, -1e30f, {1e30f, 0}, 2, 2, {0, 0})}},
        {"NaN and inf", {Scale(kNaN, 1, {0, kInf}, 1, kNaN, {-kInf, 0}), Rotate(0, 0, 1)}},
        {"denormal scale", {Scale(1e-40f, 1e-40f, {-0.0f, 0.0f}, 1, 1, {0, 0})}},
        {"null effects skipped", {nullptr, Rotate(0, 3, 0), nullptr}},
        {"general effect between", {Rotate(0, 0, 30), std::make_shared<ThinningEffect>(), Scale(2, 2, {0, 0}, 4, 4, {100, 100})}},
        {"more vertex effects than one pass takes",
         {Rotate(1, 2, 3), Scale(1.5f, 0.5f, {10, -10}, 1, 1, {0, 0}), Rotate(0, 0, 7), Rotate(3, 0, 0), Rotate(0, 5, 0),
          Scale(-1, 1, {0, 0}, 1, 1, {0, 0}), Rotate(0, 0, -9), Rotate(11, 0, 0), Rotate(0, 0, 1), Scale(0.9f, 0.9f, {5, 5}, 1, 1, {0, 0})}},
        {"general effect first and last", {std::make_shared<ThinningEffect>(), Rotate(1, 1, 1), std::make_shared<ThinningEffect>()}},
    };
}

struct Timing {
    // Limits how many chain entries run, with -1 for no limit. CheckChains alone uses it; the
    // check of single effects reads just the other two.
    int32_t count;
    int32_t totalFrames;
    int32_t frameIndex;
};

// Besides ordinary frames these cover the first frame, the frame just past the end, totals of 0
// and below, where the end value applies, a negative index, and the largest int32 for both. Counts
// of 1 and 2 cut chains short, and 100 exceeds the length of each.
constexpr Timing kTimings[] = {
    {-1, 300, 0}, {-1, 300, 17}, {-1, 300, 300}, {-1, 0, 5},           {-1, -4, 3},
    {-1, 1, -9},  {-1, INT32_MAX, INT32_MAX},    {1, 300, 100},         {2, 60, 59},  {100, 30, 7},
};

// Equal bits, any NaN equal to any NaN: which NaN an operation returns depends on the order the
// compiler gives the operands of + and *, and no later step tells NaNs apart.
bool SameBits(float a, float b)
{
    // a != a holds for NaN alone. The bytes are compared because == would treat 0 and -0 as equal.
    return (a != a && b != b) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameBits(const std::vector<PathVertex>& a, const std::vector<PathVertex>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameBits(a[i].x, b[i].x) || !SameBits(a[i].y, b[i].y) || !SameBits(a[i].z, b[i].z)) {
            // Names the first differing vertex here, because the caller's ASSERT_TRUE sees no more
            // than false.
            ADD_FAILURE() << "vertex " << i << ": " << a[i].x << " " << a[i].y << " " << a[i].z << " against " << b[i].x
                          << " " << b[i].y << " " << b[i].z;
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

void CheckChains()
{
    // Shared by all cases on purpose: whatever a larger frame or a longer chain left in the
    // buffers or in out must not reach the next result.
    EffectChainBuffers buffers;
    LaserFrame out;  // reused, as the players reuse it
    for (const ChainCase& c : Chains()) {
        for (const Timing& timing : kTimings) {
            for (const LaserFrame& frame : Frames()) {
                SCOPED_TRACE(std::string(c.name) + " count " + std::to_string(timing.count) + " total " +
                             std::to_string(timing.totalFrames) + " index " + std::to_string(timing.frameIndex) +
                             " points " + std::to_string(frame.points.size()));
                LaserFrame expected;
                // The reference writes to a fresh frame, so it cannot inherit anything from an
                // earlier case.
                ReferenceApplyEffectChain(frame, c.chain, timing.count, timing.totalFrames, timing.frameIndex, 30, expected);
                ApplyEffectChain(frame, c.chain, timing.count, timing.totalFrames, timing.frameIndex, 30, out, buffers);
                ASSERT_EQ(out.points, expected.points);
                EXPECT_EQ(out.isEmpty, expected.isEmpty);
                EXPECT_EQ(out.reserved0, expected.reserved0);
                // In place (out is the input).
                LaserFrame inPlace = frame;
                // The input is overwritten while it is the source, so the chain must be done
                // reading the points and header before it replaces them.
                ApplyEffectChain(inPlace, c.chain, timing.count, timing.totalFrames, timing.frameIndex, 30, inPlace, buffers);
                ASSERT_EQ(inPlace.points, expected.points);
            }
        }
    }
}

void CheckVertexEffects()
{
    VertexPath input;
    ReferenceFrameToVertexPath(RandomFrame(2000, 9), input);
    // Converted int16 points can hold no NaN, infinity or -0, so these are put in by hand.
    input.vertices[3] = PathVertex{kNaN, kInf, -kInf};
    input.vertices[4] = PathVertex{-0.0f, 1e38f, -1e38f};
    input.colours.resize(1500);  // fewer colours than vertices pass through unchanged
    for (const ChainCase& c : Chains()) {
        for (const Timing& timing : kTimings) {
            // Each effect runs alone and without the clip, so the raw floats are compared.
            // Differences below one unit, which truncation to int16 would hide in the chain test,
            // show here.
            for (const auto& effect : c.chain) {
                if (!effect) continue;
                SCOPED_TRACE(std::string(c.name) + " total " + std::to_string(timing.totalFrames) + " index " +
                             std::to_string(timing.frameIndex));
                VertexPath expected, actual;
                actual.vertices.assign(7, PathVertex{1, 2, 3});  // stale contents are replaced
                ReferenceEffect(*effect, input, expected, timing.totalFrames, timing.frameIndex, 30);
                effect->ApplyInto(input, actual, timing.totalFrames, timing.frameIndex, 30);
                ASSERT_TRUE(SameBits(actual.vertices, expected.vertices));
                ASSERT_EQ(actual.colours, expected.colours);
            }
        }
    }
}

// A chain's vertex effects as steps, run in as many passes as they take, on a frame's conversion.
void CheckVertexSteps()
{
    // 1003 leaves a remainder of 3 for both four and eight vertices at a time.
    const LaserFrame frame = RandomFrame(1003, 11);
    for (const ChainCase& c : Chains()) {
        std::vector<VertexStep> steps;
        VertexPath expected, next;
        ReferenceFrameToVertexPath(frame, expected);
        for (const auto& effect : c.chain) {
            VertexStep step;
            // An effect that offers no step is left out on both sides, so expected and steps stay
            // in line. Chains without any step still check the plain conversion.
            if (!effect || !effect->GetVertexStep(step, 300, 17, 30)) continue;
            steps.push_back(step);
            ReferenceEffect(*effect, expected, next, 300, 17, 30);
            // The swap makes the newest result the input of the next effect and gives the older
            // path back as its output.
            std::swap(expected, next);
        }
        SCOPED_TRACE(std::string(c.name) + ", steps " + std::to_string(steps.size()));
        VertexPath actual;
        // The steps are checked in two ways: here converting and moving happen together, and below
        // the steps run on a path converted beforehand, with source and target the same array.
        FrameToMovedVertices(steps, frame, actual);
        ASSERT_TRUE(SameBits(actual.vertices, expected.vertices));
        ASSERT_EQ(actual.colours, expected.colours);
        VertexPath converted;
        ReferenceFrameToVertexPath(frame, converted);
        RunVertexSteps(steps, converted.vertices.data(), converted.vertices.data(), converted.vertices.size());
        ASSERT_TRUE(SameBits(converted.vertices, expected.vertices));
    }
}

void CheckClipping()
{
    // maxX, maxY, minX, minY
    const LaserClipRect rects[] = {FullFrameClip, {1000, 2000, -3000, -500}, {0, 0, 0, 0}, {-10, -10, 10, 10}};
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> wide(-50000.0f, 50000.0f);
    std::uniform_int_distribution<int> pick(0, 29);
    // Values on, just inside and just outside the int16 limits, and the same around the x bounds
    // 1000 and -3000 of the second rectangle.
    const float special[] = {kNaN, kInf, -kInf, 32767.0f, 32767.5f, 32768.0f, -32768.0f, -32768.5f, -32769.0f,
                             1000.0f,  1000.9f, -3000.0f, -0.0f, 0.4f,  -0.4f,  1e30f,  -1e30f};
    for (int round = 0; round < 6; ++round) {
        VertexPath path;
        const size_t n = round == 0 ? 1 : 3000;
        for (size_t i = 0; i < n; ++i) {
            // Long runs of ordinary points with edge values and jumps between them.
            auto value = [&] {
                const int k = pick(rng);
                if (k == 0) return special[static_cast<size_t>(pick(rng)) % std::size(special)];
                // Two thirds or so of the coordinates stay within 2500 and the rest reach 50000,
                // so the path crosses borders often. Round 5 stays within 500 apart from the
                // special values, which gives the long inside runs that are copied in bulk.
                return round == 5 ? wide(rng) * 0.01f : (k < 20 ? wide(rng) * 0.05f : wide(rng));
            };
            path.vertices.push_back(PathVertex{value(), value(), value()});
            path.colours.push_back(static_cast<uint32_t>(rng()) & 0x00FFFFFFu);
        }
        if (round == 2) path.colours.resize(n - 50);  // the rest blanked
        if (round == 3) path.colours.clear();
        // Ten colours too many: the surplus has no vertices and must add no points.
        if (round == 4) path.colours.resize(n + 10, 0xABCDEFu);
        for (const LaserClipRect& rect : rects) {
            SCOPED_TRACE("round " + std::to_string(round) + " rect " + std::to_string(rect.maxX));
            // Appends after what out holds.
            std::vector<LaserPoint> expected = {LaserPoint{1, 2, 3, 4}}, actual = expected;
            ReferenceClipInto(rect, path, expected);
            rect.ClipInto(path, actual);
            ASSERT_EQ(actual, expected);
        }
    }
    // Long runs on the bounds themselves, broken now and then by a vertex just outside.
    for (const LaserClipRect& rect : rects) {
        SCOPED_TRACE("bounds of rect " + std::to_string(rect.maxX));
        // In the second rectangle 1000, -3000, 999.5 and -2999.25 all count as inside, so an error
        // of one comparison, < for <=, breaks the run. In the single-point one the fractions fall
        // outside.
        const float xs[] = {float(rect.minX), float(rect.maxX), float(rect.maxX) - 0.5f, float(rect.minX) + 0.75f};
        const float ys[] = {float(rect.minY), float(rect.maxY), float(rect.maxY) - 0.25f, float(rect.minY) + 0.5f};
        const float beyond[] = {float(rect.maxX) + 0.5f, float(rect.minX) - 0.5f, kNaN};
        VertexPath path;
        for (size_t i = 0; i < 3000; ++i) {
            const float x = pick(rng) == 0 ? beyond[i % 3] : xs[static_cast<size_t>(pick(rng)) % 4];
            path.vertices.push_back(PathVertex{x, ys[static_cast<size_t>(pick(rng)) % 4], 0});
            // The index as colour ties each output point to its vertex, so a skipped or doubled
            // one shows.
            path.colours.push_back(static_cast<uint32_t>(i));
        }
        std::vector<LaserPoint> expected, actual;
        ReferenceClipInto(rect, path, expected);
        rect.ClipInto(path, actual);
        ASSERT_EQ(actual, expected);
    }
}

}  // namespace

TEST(EffectChainEquivalence, ChainsGiveTheReferencePointsForEverySettingAndFrame) { CheckChains(); }

TEST(EffectChainEquivalence, VertexEffectsGiveTheReferenceBits)
{
    // A failed ASSERT leaves just the helper it is in, so the second check runs even when the
    // first one failed.
    CheckVertexEffects();
    CheckVertexSteps();
}

TEST(EffectChainEquivalence, ClippingGivesTheReferencePointsForEveryRectangleAndPath) { CheckClipping(); }

#if defined(__SSE2__)
// Where the processor has AVX2 the runs above take the eight-wide forms; the four-wide ones
// serve the others.
TEST(EffectChainEquivalence, TheFourWideFormsGiveTheReferencePointsToo)
{
    // exchange switches the wide forms off and returns the former setting in one step. The last
    // line puts it back, also after a failed check, because an ASSERT in a helper returns to this
    // function; otherwise later tests would silently run the narrow forms.
    const bool avx2 = vertexblock::g_useAvx2.exchange(false);
    CheckChains();
    CheckVertexEffects();
    CheckVertexSteps();
    CheckClipping();
    vertexblock::g_useAvx2 = avx2;
}
#endif

TEST(EffectChainEquivalence, JoiningGivesTheFrameOfClearAndAppend)
{
    // Gives each frame its own pair of reserved values, so the header of the result tells which
    // frame it came from.
    auto frame = [](size_t points, uint32_t seed, bool isEmpty, int32_t reserved) {
        LaserFrame f = RandomFrame(points, seed);
        f.isEmpty = isEmpty;
        f.reserved0 = reserved;
        f.reserved1 = reserved + 1;
        return f;
    };
    const LaserFrame none = frame(0, 1, true, 0);
    const LaserFrame noneMarked = frame(0, 1, false, 7);  // no points, yet not marked empty
    const LaserFrame one = frame(1, 2, false, 3);
    const LaserFrame many = frame(500, 3, false, 9);
    const LaserFrame manyMarked = frame(40, 4, true, -2);
    // Covers joining nothing, frames without points before, between and after others, and the same
    // frame twice. The first case never calls Next, so Finish alone has to clear what out held.
    const std::vector<std::vector<const LaserFrame*>> cases = {
        {},
        {&none},
        {&noneMarked},
        {&noneMarked, &many},
        {&many},
        {&one, &one},
        {&none, &manyMarked, &noneMarked, &many, &one},
        {&many, &none, &many},
    };
    // Starts with a filled frame and is kept for all cases, so the joiner has to cope with parts
    // left by earlier use.
    std::vector<LaserFrame> parts = {frame(20, 6, false, 4)};
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        LaserFrame out = frame(30 + c, 5, false, 4);  // stale contents
        // The expected frame also starts with old contents, but of another size and mark than out,
        // so leftovers on either side would differ.
        LaserFrame expected = frame(10, 7, false, 5);
        ClearFrame(expected);
        for (const LaserFrame* f : cases[c]) expected.Append(*f);
        FrameJoiner joined(out, parts);
        for (const LaserFrame* f : cases[c]) {
            // For each frame, Next hands out the place to write to and Add joins what was written
            // there. The result is read only after Finish.
            joined.Next() = *f;
            joined.Add();
        }
        joined.Finish();
        EXPECT_EQ(out.points, expected.points);
        EXPECT_EQ(out.isEmpty, expected.isEmpty);
        EXPECT_EQ(out.reserved0, expected.reserved0);
        EXPECT_EQ(out.reserved1, expected.reserved1);
    }
}
