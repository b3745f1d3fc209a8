#include "core/LaserClipRect.h"

#include <algorithm>
#include <utility>

#include "core/VertexBlock.h"
#include "platform/Saturate.h"

static_assert(sizeof(LaserPoint) == 12 && sizeof(PathVertex) == 12, "vertex blocks move 12-byte records");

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

namespace {

// out[pos] = p, growing out only past its end.
void Put(std::vector<LaserPoint>& out, size_t& pos, const LaserPoint& p)
{
    if (pos < out.size()) out[pos] = p;
    else out.push_back(p);
    ++pos;
}

#if defined(__SSE2__)
// Points first..end-1 of an inside run written as ClipFrom's four-at-a-time loop does, eight at
// a time while all eight are inside; o holds the point of vertex first. Returns where it stopped.
__attribute__((target("avx2"))) size_t InsideRun8(const PathVertex* v, const uint32_t* colours, size_t first, size_t end,
                                                  LaserPoint* o, float x0, float x1, float y0, float y1)
{
    const __m256 bx0 = _mm256_set1_ps(x0), bx1 = _mm256_set1_ps(x1), by0 = _mm256_set1_ps(y0), by1 = _mm256_set1_ps(y1);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    size_t k = first;
    for (; k + 8 <= end; k += 8) {
        const vertexblock::Fields8 f = vertexblock::Load8(v + k);
        const __m256 in = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(bx0, f.a, _CMP_LE_OQ), _mm256_cmp_ps(f.a, bx1, _CMP_LE_OQ)),
                                        _mm256_and_ps(_mm256_cmp_ps(by0, f.b, _CMP_LE_OQ), _mm256_cmp_ps(f.b, by1, _CMP_LE_OQ)));
        if (_mm256_movemask_ps(in) != 0xFF) break;
        const __m256i xy = _mm256_or_si256(_mm256_and_si256(_mm256_cvttps_epi32(f.a), low16),
                                           _mm256_slli_epi32(_mm256_cvttps_epi32(f.b), 16));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + k));
        vertexblock::Store8(o + (k - first), vertexblock::Fields8{_mm256_castsi256_ps(xy), _mm256_setzero_ps(), _mm256_castsi256_ps(c)});
    }
    return k;
}
#endif

}  // namespace

void LaserClipRect::ClipFrom(const VertexPath& path, std::vector<LaserPoint>& out, size_t pos) const
{
    const size_t count = path.vertices.size();
    const PathVertex* v = path.vertices.data();
    const uint32_t* colours = path.colours.data();
    // A path with fewer colours than vertices draws the rest blanked.
    const size_t coloured = std::min(count, path.colours.size());
    // The bounds as Contains compares them (int16 to float is exact).
    const float x0 = minX, x1 = maxX, y0 = minY, y1 = maxY;
    auto inside = [&](const PathVertex& p) { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; };
    size_t i = 0;
    bool prevInside = false;
    while (i < count) {
        if (inside(v[i])) {
            // Runs are maximal, so a run that does not start the path follows an outside vertex.
            if (i > 0) {
                const BorderCrossing b = BorderPoint(v[i], v[i - 1]);
                Put(out, pos, LaserPoint{TruncSaturate<int16_t>(float(b.x)), TruncSaturate<int16_t>(float(b.y)), 0, 0});
            }
            // Room for the longest run; what the run does not use is written over or cut below.
            if (out.size() < pos + (count - i)) out.resize(pos + (count - i));
            LaserPoint* o = out.data() + pos;
            // Inside the bounds (int16 values) truncation cannot leave the int16 range, so
            // TruncSaturate is the plain conversion here.
            size_t k = i;
#if defined(__SSE2__)
            // Four at a time while all four are inside and coloured; the same comparisons.
            const __m128 bx0 = _mm_set1_ps(x0), bx1 = _mm_set1_ps(x1), by0 = _mm_set1_ps(y0), by1 = _mm_set1_ps(y1);
            const __m128i low16 = _mm_set1_epi32(0xFFFF);
            if (vertexblock::HasAvx2()) k = InsideRun8(v, colours, k, coloured, o, x0, x1, y0, y1);
            for (; k + 4 <= coloured; k += 4) {
                const vertexblock::Fields f = vertexblock::Load(v + k);
                const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(bx0, f.a), _mm_cmple_ps(f.a, bx1)),
                                             _mm_and_ps(_mm_cmple_ps(by0, f.b), _mm_cmple_ps(f.b, by1)));
                if (_mm_movemask_ps(in) != 0xF) break;
                // A point is x | y << 16, z with its padding (0), colour.
                const __m128i xy = _mm_or_si128(_mm_and_si128(_mm_cvttps_epi32(f.a), low16),
                                                _mm_slli_epi32(_mm_cvttps_epi32(f.b), 16));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + k));
                vertexblock::Store(o + (k - i), vertexblock::Fields{_mm_castsi128_ps(xy), _mm_setzero_ps(), _mm_castsi128_ps(c)});
            }
#endif
            for (; k < coloured && inside(v[k]); ++k)
                o[k - i] = LaserPoint{static_cast<int16_t>(static_cast<int32_t>(v[k].x)),
                                      static_cast<int16_t>(static_cast<int32_t>(v[k].y)), 0, colours[k]};
            if (k >= coloured)
                for (; k < count && inside(v[k]); ++k)
                    o[k - i] = LaserPoint{static_cast<int16_t>(static_cast<int32_t>(v[k].x)),
                                          static_cast<int16_t>(static_cast<int32_t>(v[k].y)), 0, 0};
            pos += k - i;
            i = k;
            prevInside = true;
            if (i == count) break;
        }
        // v[i] is outside.
        if (i > 0) {
            const uint32_t c = i < coloured ? colours[i] : 0;
            if (prevInside) {
                const BorderCrossing b = BorderPoint(v[i - 1], v[i]);
                Put(out, pos, LaserPoint{TruncSaturate<int16_t>(float(b.x)), TruncSaturate<int16_t>(float(b.y)), 0, c});
            }
            Put(out, pos, LaserPoint{ClampAxis(v[i].x, minX, maxX), ClampAxis(v[i].y, minY, maxY), 0, 0});
        }
        prevInside = false;
        ++i;
    }
    out.resize(pos);
}

void LaserClipRect::ClipInto(const VertexPath& path, std::vector<LaserPoint>& out) const { ClipFrom(path, out, out.size()); }

void LaserClipRect::ClipOver(const VertexPath& path, std::vector<LaserPoint>& out) const { ClipFrom(path, out, 0); }

std::vector<LaserPoint> LaserClipRect::Clip(const VertexPath& path) const
{
    std::vector<LaserPoint> out;
    out.reserve(path.vertices.size() + path.vertices.size() / 4);
    ClipInto(path, out);
    return out;
}
