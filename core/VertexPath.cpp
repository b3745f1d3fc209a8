/*
 * Interpolates coloured vertices between two points and runs lists of movement steps over arrays
 * of vertices. The interpolation functions all end in AppendInterpolatedVertexRange, which appends
 * to the vertex and colour arrays together so that they stay parallel. The step runners take
 * blocks of eight, then of four, then single vertices, each stage carrying on at the index where
 * the one before stopped. FrameToMovedVertices also converts a frame's integer points to floats on
 * the way, and leaves steps beyond kMaxVertexSteps to RunVertexSteps.
 */
#include "core/VertexPath.h"

#include <algorithm>
#include <cmath>

#include "core/LaserColour.h"
#include "core/LaserFrame.h"
#include "core/VertexBlock.h"
#include "platform/Saturate.h"

namespace {

// The most vertices AppendInterpolatedVertexLine puts into one line, which also keeps its
// conversion from double to int in range.
constexpr int kMaxPathInterpolated = 1 << 20;
}  // namespace

void AppendInterpolatedVertices(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n)
{
    AppendInterpolatedVertexRange(out, a, colourA, b, colourB, n, 1, n);
}

// Vertex i lies at a + i * (b - a) / (n + 1), so neither end is included: x from 0 to 100 with n =
// 3 gives 25, 50, 75. The divisor comes from n and not from the range, so a line made in pieces
// matches one made whole.
void AppendInterpolatedVertexRange(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n,
                                   int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, n);
    if (n <= 0 || first > last) return;
    const float divisor = static_cast<float>(n + 1);
    const float dx = (b.x - a.x) / divisor;
    const float dy = (b.y - a.y) / divisor;
    const float dz = (b.z - a.z) / divisor;
    const int ar = ColourRed(colourA), ag = ColourGreen(colourA), ab = ColourBlue(colourA);
    const float dr = static_cast<float>(ColourRed(colourB) - ar) / divisor;
    const float dg = static_cast<float>(ColourGreen(colourB) - ag) / divisor;
    const float db = static_cast<float>(ColourBlue(colourB) - ab) / divisor;
    for (int i = first; i <= last; ++i) {
        // Each vertex is computed from a and i, not from its predecessor, so rounding errors do
        // not build up along the line.
        const float fi = static_cast<float>(i);
        out.vertices.push_back(PathVertex{a.x + fi * dx, a.y + fi * dy, a.z + fi * dz});
        // The colour change is cut towards zero, so results lean towards a: halfway from 255 to 0
        // is 255 - 127 = 128, but from 0 to 255 it is 127.
        out.colours.push_back(MakeColour(static_cast<uint32_t>(ar + TruncSaturate<int>(fi * dr)),
                                         static_cast<uint32_t>(ag + TruncSaturate<int>(fi * dg)),
                                         static_cast<uint32_t>(ab + TruncSaturate<int>(fi * db))));
    }
}

VertexPath InterpolateVertices(PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int n)
{
    VertexPath out;
    // A negative n cast to size_t would ask for a huge reserve.
    if (n > 0) {
        out.vertices.reserve(static_cast<size_t>(n));
        out.colours.reserve(static_cast<size_t>(n));
    }
    AppendInterpolatedVertices(out, a, colourA, b, colourB, n);
    return out;
}

// The length is measured in x and y only; z is interpolated but does not count. Length 110 with
// spacing 25 gives q = 4.4 and n = 3, so the gaps are 27.5: below the cap they are not narrower
// than spacing. A line shorter than two spacings gets no vertices.
void AppendInterpolatedVertexLine(VertexPath& out, PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB,
                                  int spacing)
{
    if (spacing < 1) spacing = 1;
    const float ex = a.x - b.x;
    const float ey = a.y - b.y;
    const float sum = ex * ex + ey * ey;
    const double q = std::sqrt(static_cast<double>(sum)) / spacing;
    // NaN must leave here: it would fail the comparison below and yield the full cap of vertices.
    if (q != q) return;
    const int n = q < kMaxPathInterpolated ? static_cast<int>(q) - 1 : kMaxPathInterpolated;
    if (n < 1) return;
    AppendInterpolatedVertices(out, a, colourA, b, colourB, n);
}

VertexPath InterpolateVertexLine(PathVertex a, uint32_t colourA, PathVertex b, uint32_t colourB, int spacing)
{
    VertexPath out;
    AppendInterpolatedVertexLine(out, a, colourA, b, colourB, spacing);
    return out;
}

// ---- vertex steps ----------------------------------------------------------------------

namespace {

// Any kind but Rotation scales and shifts x and y and leaves z alone: c = {2, 3, 10, 20} takes (1,
// 1, 5) to (12, 23, 5). In a rotation the c[5] term is subtracted.
PathVertex Move(const VertexStep& s, PathVertex v)
{
    const float* c = s.c;
    if (s.kind == VertexStep::Kind::Rotation)
        return PathVertex{v.x * c[0] + v.y * c[1] + v.z * c[2], v.x * c[3] + v.y * c[4] - v.z * c[5],
                          v.x * c[6] + v.y * c[7] + v.z * c[8]};
    return PathVertex{c[0] * v.x + c[2], c[1] * v.y + c[3], v.z};
}

#if defined(__SSE2__)
// A step's coefficients, each in all four lanes.
struct WideStep {
    VertexStep::Kind kind;
    __m128 c[9];
};

// At most kMaxVertexSteps steps.
size_t Widen(std::span<const VertexStep> steps, WideStep* wide)
{
    for (size_t s = 0; s < steps.size(); ++s) {
        wide[s].kind = steps[s].kind;
        for (int k = 0; k < 9; ++k) wide[s].c[k] = _mm_set1_ps(steps[s].c[k]);
    }
    return steps.size();
}

// Move lane by lane: the scalar operations of Move in the same order.
vertexblock::Fields Move(const WideStep& s, vertexblock::Fields v)
{
    // Reordering or fusing these operations could change the rounding, and a vertex's result would
    // then depend on whether it fell into a block or into the scalar rest.
    const __m128* c = s.c;
    if (s.kind == VertexStep::Kind::Rotation)
        return vertexblock::Fields{
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.a, c[0]), _mm_mul_ps(v.b, c[1])), _mm_mul_ps(v.c, c[2])),
            _mm_sub_ps(_mm_add_ps(_mm_mul_ps(v.a, c[3]), _mm_mul_ps(v.b, c[4])), _mm_mul_ps(v.c, c[5])),
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.a, c[6]), _mm_mul_ps(v.b, c[7])), _mm_mul_ps(v.c, c[8]))};
    return vertexblock::Fields{_mm_add_ps(_mm_mul_ps(c[0], v.a), c[2]), _mm_add_ps(_mm_mul_ps(c[1], v.b), c[3]), v.c};
}

// The same in eight lanes.
struct WideStep8 {
    VertexStep::Kind kind;
    __m256 c[9];
};

// Move lane by lane: the scalar operations of Move in the same order.
__attribute__((target("avx2"))) vertexblock::Fields8 Move8(const WideStep8& s, vertexblock::Fields8 v)
{
    const __m256* c = s.c;
    if (s.kind == VertexStep::Kind::Rotation)
        return vertexblock::Fields8{
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v.a, c[0]), _mm256_mul_ps(v.b, c[1])), _mm256_mul_ps(v.c, c[2])),
            _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(v.a, c[3]), _mm256_mul_ps(v.b, c[4])), _mm256_mul_ps(v.c, c[5])),
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v.a, c[6]), _mm256_mul_ps(v.b, c[7])), _mm256_mul_ps(v.c, c[8]))};
    return vertexblock::Fields8{_mm256_add_ps(_mm256_mul_ps(c[0], v.a), c[2]), _mm256_add_ps(_mm256_mul_ps(c[1], v.b), c[3]), v.c};
}

// At most kMaxVertexSteps steps.
__attribute__((target("avx2"))) void Widen8(std::span<const VertexStep> steps, WideStep8* wide)
{
    for (size_t s = 0; s < steps.size(); ++s) {
        wide[s].kind = steps[s].kind;
        for (int k = 0; k < 9; ++k) wide[s].c[k] = _mm256_set1_ps(steps[s].c[k]);
    }
}

// The first vertices of RunVertexSteps eight at a time; returns how many it did.
__attribute__((target("avx2"))) size_t RunVertexSteps8(std::span<const VertexStep> steps, const PathVertex* in,
                                                       PathVertex* out, size_t n)
{
    // Fixed room for kMaxVertexSteps, so the caller must cut longer lists first.
    WideStep8 wide[kMaxVertexSteps];
    Widen8(steps, wide);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // A whole block is loaded before any of it is stored, so in and out may be the same array.
        vertexblock::Fields8 v = vertexblock::Load8(in + i);
        for (size_t s = 0; s < steps.size(); ++s) v = Move8(wide[s], v);
        vertexblock::Store8(out + i, v);
    }
    return i;
}

// The first points of FrameToMovedVertices eight at a time; returns how many it did.
__attribute__((target("avx2"))) size_t FrameToMovedVertices8(std::span<const VertexStep> steps, const LaserPoint* in,
                                                             PathVertex* vertices, uint32_t* colours, size_t n)
{
    WideStep8 wide[kMaxVertexSteps];
    Widen8(steps, wide);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const vertexblock::Fields8 f = vertexblock::Load8(in + i);
        const __m256i xy = _mm256_castps_si256(f.a), zp = _mm256_castps_si256(f.b);
        // Shifting left and then arithmetically right sign-extends the low half. For x = -2, y = 3
        // the word is 0x0003FFFE: the two shifts give -2, and the right shift alone gives 3. The
        // same pair of shifts drops the padding above z.
        vertexblock::Fields8 v{_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(xy, 16), 16)),
                               _mm256_cvtepi32_ps(_mm256_srai_epi32(xy, 16)),
                               _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(zp, 16), 16))};
        for (size_t s = 0; s < steps.size(); ++s) v = Move8(wide[s], v);
        vertexblock::Store8(vertices + i, v);
        // The colours only passed through float registers by shuffles, so their bits are
        // unchanged.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colours + i), _mm256_castps_si256(f.c));
    }
    return i;
}
#endif

PathVertex MoveAll(std::span<const VertexStep> steps, PathVertex v)
{
    for (const VertexStep& s : steps) v = Move(s, v);
    return v;
}

}  // namespace

void RunVertexSteps(std::span<const VertexStep> steps, const PathVertex* in, PathVertex* out, size_t n)
{
    // Longer lists go over the whole array in batches; after the first, in = out makes each batch
    // continue from the previous result. Two full batches plus one step make three passes.
    for (; steps.size() > kMaxVertexSteps; steps = steps.subspan(kMaxVertexSteps), in = out)
        RunVertexSteps(steps.first(kMaxVertexSteps), in, out, n);
    size_t i = 0;
#if defined(__SSE2__)
    // With n = 23 this does 16 vertices, the loop of four does 4 more and the scalar loop the last
    // 3.
    if (vertexblock::HasAvx2()) i = RunVertexSteps8(steps, in, out, n);
    WideStep wide[kMaxVertexSteps];
    const size_t count = Widen(steps, wide);
    for (; i + 4 <= n; i += 4) {
        vertexblock::Fields v = vertexblock::Load(in + i);
        for (size_t s = 0; s < count; ++s) v = Move(wide[s], v);
        vertexblock::Store(out + i, v);
    }
#endif
    for (; i < n; ++i) out[i] = MoveAll(steps, in[i]);
}

void FrameToMovedVertices(std::span<const VertexStep> steps, const LaserFrame& frame, VertexPath& out)
{
    const std::span<const VertexStep> later = steps.size() > kMaxVertexSteps ? steps.subspan(kMaxVertexSteps) : steps.last(0);
    steps = steps.first(steps.size() - later.size());
    const size_t n = frame.points.size();
    out.vertices.resize(n);
    out.colours.resize(n);
    const LaserPoint* in = frame.points.data();
    // Taken after the resizes, which may move the storage.
    PathVertex* vertices = out.vertices.data();
    uint32_t* colours = out.colours.data();
    size_t i = 0;
#if defined(__SSE2__)
    if (vertexblock::HasAvx2()) i = FrameToMovedVertices8(steps, in, vertices, colours, n);
    WideStep wide[kMaxVertexSteps];
    const size_t count = Widen(steps, wide);
    // Four points at a time: x | y << 16, z with its padding, colour; int16 to float is exact.
    for (; i + 4 <= n; i += 4) {
        const vertexblock::Fields f = vertexblock::Load(in + i);
        const __m128i xy = _mm_castps_si128(f.a), zp = _mm_castps_si128(f.b);
        vertexblock::Fields v{_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(xy, 16), 16)),
                              _mm_cvtepi32_ps(_mm_srai_epi32(xy, 16)),
                              _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(zp, 16), 16))};
        for (size_t s = 0; s < count; ++s) v = Move(wide[s], v);
        vertexblock::Store(vertices + i, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + i), _mm_castps_si128(f.c));
    }
#endif
    for (; i < n; ++i) {
        const LaserPoint p = in[i];
        vertices[i] = MoveAll(steps, PathVertex{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
        colours[i] = p.colour;
    }
    // The remaining steps run in place on the floats already written, so the points are converted
    // just once.
    if (!later.empty()) RunVertexSteps(later, vertices, vertices, n);
}
