// The per-projector output correction. Runs on every output thread for every frame: the steps
// append into reused buffers and allocate nothing per point. Every conversion of a computed
// value to an integer truncates and saturates (NaN gives 0), because scales, skews and centres
// come from a file.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// True when AlongAxis gives 0 for every position: an amount of 0, -0 or NaN.
bool NoShare(double amount) { return !(amount > 0) && !(amount < 0); }

// CorrectAxis without keystone and skew. With f = e = 0 it reduces exactly: (1 - 0) * along +
// 0 * 32767.5 is along (an integer), the shear adds 0, and along - 32768 is the coordinate.
int16_t ScaleAxis(int16_t v, double scale, double center)
{
    return TruncSaturate<int16_t>(static_cast<double>(v) * scale + center);
}

// MapColor as lookups: each input channel's scaled value already shifted to the output channel
// it is routed to (0 when routed nowhere), so that OR-ing the three gives the routed channels;
// then each output channel's finish. Built from the same functions, so the values are the same.
struct ColourTables {
    struct Key {
        uint64_t scales[3];
        uint8_t minimums[3];
        bool inverts[3];
        int32_t maps[3];
        int32_t modulations[3];
        bool operator==(const Key&) const = default;
    };
    Key key{};
    bool built = false;
    bool identity = false;  // every entry v << 8i: the mapping keeps the colour's low 24 bits
    uint32_t routed[3][256];
    uint32_t finish[3][256];

    uint32_t Map(uint32_t colour) const
    {
        const uint32_t r = routed[0][colour & 0xFF] | routed[1][colour >> 8 & 0xFF] | routed[2][colour >> 16 & 0xFF];
        return finish[0][r & 0xFF] | finish[1][r >> 8 & 0xFF] | finish[2][r >> 16];
    }
};

// Below this many points a frame maps its colours directly rather than check the tables.
constexpr size_t kColourTableMinimum = 256;

LaserPoint Blanked(LaserPoint p)
{
    p.colour = 0;
    return p;
}

// count copies of p from values held in registers: copying the point object itself made the
// compiler reload it from the stack for every copy.
LaserPoint* FillCopies(LaserPoint* out, size_t count, const LaserPoint& p)
{
    const int16_t x = p.x, y = p.y, z = p.z;
    const uint32_t colour = p.colour;
    size_t k = 0;
#if defined(__SSE2__)
    static_assert(sizeof(LaserPoint) == 12 && offsetof(LaserPoint, x) == 0 && offsetof(LaserPoint, y) == 2 &&
                  offsetof(LaserPoint, z) == 4 && offsetof(LaserPoint, colour) == 8);
    if (count >= 4) {
        // Four copies as three 16-byte pieces built in registers: the point's words are
        // a = x | y << 16, b = z (padding zero) and c = colour, so four points read a b c a,
        // b c a b, c a b c.
        const int a = static_cast<int>(static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
        const int b = static_cast<uint16_t>(z);
        const int c = static_cast<int>(colour);
        const __m128i v0 = _mm_set_epi32(a, c, b, a);
        const __m128i v1 = _mm_set_epi32(b, a, c, b);
        const __m128i v2 = _mm_set_epi32(c, b, a, c);
        for (; k + 4 <= count; k += 4) {
            auto* at = reinterpret_cast<unsigned char*>(out + k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), v1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), v2);
        }
    }
#endif
    for (; k < count; ++k) {
        out[k].x = x;
        out[k].y = y;
        out[k].z = z;
        out[k].colour = colour;
    }
    return out + count;
}

void AppendCopies(std::vector<LaserPoint>& out, int32_t count, const LaserPoint& p)
{
    if (count <= 0) return;
    const LaserPoint copy = p;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(count));
    FillCopies(out.data() + start, static_cast<size_t>(count), copy);
}

// A lit run working[begin, end) and the next lit point (n after the last run), with the number
// of travel points between them.
struct Gap {
    size_t begin, end, next;
    int line;
};

// Working buffers of the calling thread, kept warm between frames.
thread_local std::vector<LaserPoint> t_working;
thread_local std::vector<SpotBounds> t_spots;
thread_local std::vector<int16_t> t_spotLefts;
thread_local std::vector<int16_t> t_spotRights;
thread_local std::vector<Gap> t_gaps;
thread_local ColourTables t_colourTables;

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

namespace {

// The calling thread's tables for p's colour settings, rebuilt when they differ from the last.
const ColourTables& ColourTablesFor(const CProjectorConfiguration& p)
{
    ColourTables& t = t_colourTables;
    ColourTables::Key key{};
    const double scales[3] = {p.GetRedScale(), p.GetGreenScale(), p.GetBlueScale()};
    for (int i = 0; i < 3; ++i) key.scales[i] = std::bit_cast<uint64_t>(scales[i]);
    key.minimums[0] = p.RedMinimum, key.minimums[1] = p.GreenMinimum, key.minimums[2] = p.BlueMinimum;
    key.inverts[0] = p.InvertRedBlanking, key.inverts[1] = p.InvertGreenBlanking, key.inverts[2] = p.InvertBlueBlanking;
    key.maps[0] = p.RedMapColor, key.maps[1] = p.GreenMapColor, key.maps[2] = p.BlueMapColor;
    key.modulations[0] = p.RedModulation, key.modulations[1] = p.GreenModulation, key.modulations[2] = p.BlueModulation;
    if (t.built && t.key == key) return t;
    for (int i = 0; i < 3; ++i) {
        const bool routed = key.maps[i] >= 0 && key.maps[i] <= 2;
        for (uint32_t v = 0; v < 256; ++v) {
            t.routed[i][v] = routed ? ScaleChannel(v, scales[i], key.minimums[i]) << (8 * key.maps[i]) : 0;
            t.finish[i][v] = FinishChannel(v, key.modulations[i], key.inverts[i]) << (8 * i);
        }
    }
    t.identity = true;
    for (int i = 0; i < 3; ++i)
        for (uint32_t v = 0; v < 256; ++v)
            if (t.routed[i][v] != v << (8 * i) || t.finish[i][v] != v << (8 * i)) t.identity = false;
    t.key = key;
    t.built = true;
    return t;
}

// TruncSaturate in the form the vector loops below use (NaN to 0, then clamp, then truncate):
// the bounds are exact doubles, so the value is the same. Returned as a double holding the
// integer.
inline double TruncSaturateInt32(double v)
{
    v = v != v ? 0.0 : v;
    v = v < -2147483648.0 ? -2147483648.0 : v;
    v = v > 2147483647.0 ? 2147483647.0 : v;
    return static_cast<double>(static_cast<int32_t>(v));
}

inline int16_t TruncSaturateInt16(double v)
{
    v = v != v ? 0.0 : v;
    v = v < -32768.0 ? -32768.0 : v;
    v = v > 32767.0 ? 32767.0 : v;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// CorrectAxis over a block of points, the per-frame choices made once. AlongAxis's share is
// the position's fraction (u / 65535, or (65535 - u) / 65535 for a negative amount) times the
// amount's size; an amount of 0, -0 or NaN gives 0, here as a finite fraction times +0. Only the
// fractions the signs need are computed. The shear's sum is formed in double, exact for
// integers this size.
class AxisCorrection {
public:
    AxisCorrection(double keystone, double skew, double scale, float center)
        : keystoneUp_(!(keystone < 0)), skewUp_(!(skew < 0)), keystone_(Size(keystone)), skew_(Size(skew)),
          scale_(scale), center_(center)
    {
    }

    // along and across: the coordinates plus 32768.
    void Apply(const double* along, const double* across, size_t count, int16_t* out) const
    {
        if (keystoneUp_)
            skewUp_ ? Loop<true, true>(along, across, count, out) : Loop<true, false>(along, across, count, out);
        else
            skewUp_ ? Loop<false, true>(along, across, count, out) : Loop<false, false>(along, across, count, out);
    }

private:
    static double Size(double amount) { return amount > 0 ? amount : amount < 0 ? -amount : 0.0; }

    template <bool kKeystoneUp, bool kSkewUp>
    void Loop(const double* along, const double* across, size_t count, int16_t* out) const
    {
        const double keystone = keystone_, skew = skew_, scale = scale_, center = center_;
        size_t k = 0;
#if defined(__x86_64__)
        static const bool hasAvx = __builtin_cpu_supports("avx");
        if (hasAvx) k = LoopAvx<kKeystoneUp, kSkewUp>(along, across, count, out);
#endif
#if defined(__SSE2__)
        // Two points at a time; the same IEEE operations in the same order as below. A NaN is
        // masked to +0 before the clamps, as TruncSaturate gives 0 for it.
        const __m128d vKeystone = _mm_set1_pd(keystone), vSkew = _mm_set1_pd(skew);
        const __m128d vScale = _mm_set1_pd(scale), vCenter = _mm_set1_pd(center);
        const __m128d full = _mm_set1_pd(65535.0), one = _mm_set1_pd(1.0), middle = _mm_set1_pd(32767.5);
        const __m128d offset = _mm_set1_pd(32768.0);
        const __m128d lo32 = _mm_set1_pd(-2147483648.0), hi32 = _mm_set1_pd(2147483647.0);
        const __m128d lo16 = _mm_set1_pd(-32768.0), hi16 = _mm_set1_pd(32767.0);
        const auto truncSaturate = [](__m128d v, __m128d lo, __m128d hi) {
            v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
            v = _mm_min_pd(_mm_max_pd(v, lo), hi);
            return _mm_cvttpd_epi32(v);
        };
        for (; k + 2 <= count; k += 2) {
            const __m128d u = _mm_loadu_pd(across + k);
            const __m128d up = kKeystoneUp || kSkewUp ? _mm_div_pd(u, full) : u;
            const __m128d down = !kKeystoneUp || !kSkewUp ? _mm_div_pd(_mm_sub_pd(full, u), full) : u;
            const __m128d f = _mm_mul_pd(kKeystoneUp ? up : down, vKeystone);
            const __m128d pulledIn = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, f), _mm_loadu_pd(along + k)), _mm_mul_pd(f, middle));
            const __m128d pulled = _mm_cvtepi32_pd(truncSaturate(pulledIn, lo32, hi32));
            const __m128d e = _mm_mul_pd(kSkewUp ? up : down, vSkew);
            const __m128d shear = _mm_cvtepi32_pd(truncSaturate(_mm_mul_pd(full, e), lo32, hi32));
            const __m128d sheared = _mm_sub_pd(_mm_add_pd(pulled, shear), offset);
            const __m128i r = truncSaturate(_mm_add_pd(_mm_mul_pd(sheared, vScale), vCenter), lo16, hi16);
            out[k] = static_cast<int16_t>(_mm_cvtsi128_si32(r));
            out[k + 1] = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(r, 4)));
        }
#endif
        for (; k < count; ++k) {
            const double up = kKeystoneUp || kSkewUp ? across[k] / 65535.0 : 0.0;
            const double down = !kKeystoneUp || !kSkewUp ? (65535.0 - across[k]) / 65535.0 : 0.0;
            const double f = (kKeystoneUp ? up : down) * keystone;
            const double pulled = TruncSaturateInt32((1.0 - f) * along[k] + f * 32767.5);
            const double e = (kSkewUp ? up : down) * skew;
            const double sheared = pulled + TruncSaturateInt32(65535.0 * e) - 32768.0;
            out[k] = TruncSaturateInt16(sheared * scale + center);
        }
    }

#if defined(__x86_64__)
    static __attribute__((target("avx"))) __m128i TruncSaturateAvx(__m256d v, __m256d lo, __m256d hi)
    {
        v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
        return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, lo), hi));
    }

    // The loop below four points at a time, for processors with AVX; returns how many it did.
    template <bool kKeystoneUp, bool kSkewUp>
    __attribute__((target("avx"))) size_t LoopAvx(const double* along, const double* across, size_t count, int16_t* out) const
    {
        const __m256d vKeystone = _mm256_set1_pd(keystone_), vSkew = _mm256_set1_pd(skew_);
        const __m256d vScale = _mm256_set1_pd(scale_), vCenter = _mm256_set1_pd(center_);
        const __m256d full = _mm256_set1_pd(65535.0), one = _mm256_set1_pd(1.0), middle = _mm256_set1_pd(32767.5);
        const __m256d offset = _mm256_set1_pd(32768.0);
        const __m256d lo32 = _mm256_set1_pd(-2147483648.0), hi32 = _mm256_set1_pd(2147483647.0);
        const __m256d lo16 = _mm256_set1_pd(-32768.0), hi16 = _mm256_set1_pd(32767.0);
        size_t k = 0;
        for (; k + 4 <= count; k += 4) {
            const __m256d u = _mm256_loadu_pd(across + k);
            const __m256d up = kKeystoneUp || kSkewUp ? _mm256_div_pd(u, full) : u;
            const __m256d down = !kKeystoneUp || !kSkewUp ? _mm256_div_pd(_mm256_sub_pd(full, u), full) : u;
            const __m256d f = _mm256_mul_pd(kKeystoneUp ? up : down, vKeystone);
            const __m256d pulledIn =
                _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, f), _mm256_loadu_pd(along + k)), _mm256_mul_pd(f, middle));
            const __m256d pulled = _mm256_cvtepi32_pd(TruncSaturateAvx(pulledIn, lo32, hi32));
            const __m256d e = _mm256_mul_pd(kSkewUp ? up : down, vSkew);
            const __m256d shear = _mm256_cvtepi32_pd(TruncSaturateAvx(_mm256_mul_pd(full, e), lo32, hi32));
            const __m256d sheared = _mm256_sub_pd(_mm256_add_pd(pulled, shear), offset);
            const __m128i r = TruncSaturateAvx(_mm256_add_pd(_mm256_mul_pd(sheared, vScale), vCenter), lo16, hi16);
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), r);
            for (int j = 0; j < 4; ++j) out[k + static_cast<size_t>(j)] = static_cast<int16_t>(lanes[j]);
        }
        return k;
    }
#endif

    bool keystoneUp_, skewUp_;
    double keystone_, skew_, scale_, center_;
};

// Colour, geometry, inversion and swap of each point; the blind spots come after.
template <bool kPlainGeometry, bool kTables>
void MapKernel(const CProjectorConfiguration& p, const ColourTables* tables, const LaserPoint* in, size_t count, LaserPoint* out)
{
    constexpr size_t kBlock = 64;
    const AxisCorrection correctX(p.Pitch, p.HSkew, p.XScale, p.CenterX);
    const AxisCorrection correctY(p.Yaw, p.VSkew, p.YScale, p.CenterY);
    const bool invertX = p.InvertX, invertY = p.InvertY, swapXY = p.SwapXY;
    double xs[kBlock], ys[kBlock];
    int16_t xOut[kBlock], yOut[kBlock];
    for (size_t begin = 0; begin < count; begin += kBlock) {
        const size_t m = std::min(kBlock, count - begin);
        const LaserPoint* block = in + begin;
        if constexpr (kPlainGeometry) {
            for (size_t j = 0; j < m; ++j) {
                xOut[j] = ScaleAxis(block[j].x, p.XScale, p.CenterX);
                yOut[j] = ScaleAxis(block[j].y, p.YScale, p.CenterY);
            }
        } else {
            for (size_t j = 0; j < m; ++j) {
                xs[j] = block[j].x + 32768.0;
                ys[j] = block[j].y + 32768.0;
            }
            correctX.Apply(xs, ys, m, xOut);
            correctY.Apply(ys, xs, m, yOut);
        }
        for (size_t j = 0; j < m; ++j) {
            uint32_t c;
            if constexpr (kTables)
                c = tables->Map(block[j].colour);
            else
                c = p.MapColor(block[j].colour);
            int16_t x = xOut[j], y = yOut[j];
            if (invertY) y = static_cast<int16_t>(~y);
            if (invertX) x = static_cast<int16_t>(~x);
            if (swapXY) std::swap(x, y);
            out[begin + j] = LaserPoint{x, y, 0, c};
        }
    }
}

// The common case: no keystone or skew, finite gains and centres (so that x * scale + centre is
// finite or infinite, never NaN), colours through the tables.
template <bool kIdentityColour>
void MapScaledKernel(const CProjectorConfiguration& p, const ColourTables& tables, const LaserPoint* in, size_t count, LaserPoint* out)
{
    const double xScale = p.XScale, yScale = p.YScale;
    const double centerX = p.CenterX, centerY = p.CenterY;
    const bool invertX = p.InvertX, invertY = p.InvertY, swapXY = p.SwapXY;
#if defined(__SSE2__)
    // x and y of a point at once, in lanes (x, y); inverting an int16 is flipping its 16 bits.
    const __m128d scale = _mm_set_pd(yScale, xScale);
    const __m128d center = _mm_set_pd(centerY, centerX);
    const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
    const uint32_t flip = (invertX ? 0xFFFFu : 0u) | (invertY ? 0xFFFF0000u : 0u);
    for (size_t k = 0; k < count; ++k) {
        const LaserPoint point = in[k];
        const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_set_pd(point.y, point.x), scale), center);
        const __m128i r = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, lo), hi));
        uint32_t xy = (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(r, r))) ^ flip);
        if (swapXY) xy = xy >> 16 | xy << 16;
        out[k].x = static_cast<int16_t>(xy & 0xFFFF);
        out[k].y = static_cast<int16_t>(xy >> 16);
        out[k].z = 0;
        out[k].colour = kIdentityColour ? point.colour & 0xFFFFFF : tables.Map(point.colour);
    }
#else
    for (size_t k = 0; k < count; ++k) {
        const LaserPoint point = in[k];
        const uint32_t c = kIdentityColour ? point.colour & 0xFFFFFF : tables.Map(point.colour);
        int16_t x = TruncSaturateInt16(static_cast<double>(point.x) * xScale + centerX);
        int16_t y = TruncSaturateInt16(static_cast<double>(point.y) * yScale + centerY);
        if (invertY) y = static_cast<int16_t>(~y);
        if (invertX) x = static_cast<int16_t>(~x);
        if (swapXY) std::swap(x, y);
        out[k].x = x;
        out[k].y = y;
        out[k].z = 0;
        out[k].colour = c;
    }
#endif
}

// A lit point whose segment from the point before touches a spot is blanked. Only colours
// change here, so testing after all points are placed equals testing as each is placed.
void BlankSpotSegments(const std::vector<SpotBounds>& spots, LaserPoint* out, size_t count)
{
    // The spots' horizontal ranges apart, so that the first test of Intersects (do the segment's
    // and the spot's x ranges overlap?) runs over all spots without branches; most segments
    // meet none, and only those that meet one are tested in full.
    // Kept as int16 and padded to whole groups of 8 with ranges that meet nothing (left above
    // right), so that 8 spots are tested at once.
    std::vector<int16_t>& lefts = t_spotLefts;
    std::vector<int16_t>& rights = t_spotRights;
    lefts.clear();
    rights.clear();
    for (const SpotBounds& spot : spots) {
        lefts.push_back(spot.left);
        rights.push_back(spot.right);
    }
    while (lefts.size() % 8 != 0) {
        lefts.push_back(INT16_MAX);
        rights.push_back(INT16_MIN);
    }
    const size_t spotCount = lefts.size();
    const int16_t* left = lefts.data();
    const int16_t* right = rights.data();
    for (size_t k = 1; k < count; ++k) {
        if (out[k].colour == 0) continue;
        const LaserPoint& previous = out[k - 1];
        const int16_t low = std::min(previous.x, out[k].x);
        const int16_t high = std::max(previous.x, out[k].x);
        bool any = false;
#if defined(__SSE2__)
        const __m128i vLow = _mm_set1_epi16(low), vHigh = _mm_set1_epi16(high);
        for (size_t s = 0; s < spotCount && !any; s += 8) {
            const __m128i xa = _mm_max_epi16(vLow, _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + s)));
            const __m128i xb = _mm_min_epi16(vHigh, _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + s)));
            any = _mm_movemask_epi8(_mm_cmpgt_epi16(xa, xb)) != 0xFFFF;
        }
#else
        for (size_t s = 0; s < spotCount; ++s) any |= std::min(high, right[s]) >= std::max(low, left[s]);
#endif
        if (!any) continue;
        for (const SpotBounds& spot : spots) {
            if (Intersects(spot, previous.x, previous.y, out[k].x, out[k].y)) {
                out[k].colour = 0;
                break;
            }
        }
    }
}

// Each point turned about the centre and scaled by the fit:
// x' = (x cos - y sin) fit, y' = (x sin + y cos) fit, truncated and saturated.
void Rotate(std::vector<LaserPoint>& points, double cosine, double sine, double fit)
{
#if defined(__SSE2__)
    // Both coordinates of a point at once. x cos - y sin is formed as x cos + -(y sin), which
    // IEEE defines as the same value; NaN is masked to +0 before the clamps, as TruncSaturate
    // gives 0 for it.
    const __m128d bySin = _mm_set_pd(cosine, sine);  // lanes (sin, cos) for y
    const __m128d byCos = _mm_set_pd(sine, cosine);  // lanes (cos, sin) for x
    const __m128d negateLow = _mm_set_pd(0.0, -0.0);
    const __m128d vFit = _mm_set1_pd(fit);
    const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
    for (LaserPoint& p : points) {
        const __m128d a = _mm_mul_pd(_mm_set1_pd(p.x), byCos);
        const __m128d b = _mm_xor_pd(_mm_mul_pd(_mm_set1_pd(p.y), bySin), negateLow);
        __m128d v = _mm_mul_pd(_mm_add_pd(a, b), vFit);
        v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
        v = _mm_min_pd(_mm_max_pd(v, lo), hi);
        const __m128i r = _mm_cvttpd_epi32(v);
        p.x = static_cast<int16_t>(_mm_cvtsi128_si32(r));
        p.y = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(r, 4)));
    }
#else
    for (LaserPoint& p : points) {
        const double x = p.x;
        const double y = p.y;
        p.x = TruncSaturate<int16_t>((x * cosine - y * sine) * fit);
        p.y = TruncSaturate<int16_t>((x * sine + y * cosine) * fit);
    }
#endif
}

// MapPoints into out[0 ... count-1]; in and out may be the same points.
void MapInto(const CProjectorConfiguration& p, const LaserPoint* in, size_t count, LaserPoint* out)
{
    const bool plain = NoShare(p.Pitch) && NoShare(p.HSkew) && NoShare(p.Yaw) && NoShare(p.VSkew);
    const bool finite = std::isfinite(p.XScale) && std::isfinite(p.YScale) && std::isfinite(p.CenterX) && std::isfinite(p.CenterY);
    if (count >= kColourTableMinimum) {
        const ColourTables& tables = ColourTablesFor(p);
        if (plain && finite && tables.identity)
            MapScaledKernel<true>(p, tables, in, count, out);
        else if (plain && finite)
            MapScaledKernel<false>(p, tables, in, count, out);
        else if (plain)
            MapKernel<true, true>(p, &tables, in, count, out);
        else
            MapKernel<false, true>(p, &tables, in, count, out);
    } else {
        if (plain)
            MapKernel<true, false>(p, nullptr, in, count, out);
        else
            MapKernel<false, false>(p, nullptr, in, count, out);
    }

    if (p.BlindSpotsEnabled && !p.BlindSpots.empty()) {
        t_spots.clear();
        for (const CBlindSpot& spot : p.BlindSpots) t_spots.push_back(BoundsOf(spot));
        BlankSpotSegments(t_spots, out, count);
    }
}

}  // namespace

void CProjectorConfiguration::MapPoints(const std::vector<LaserPoint>& input, std::vector<LaserPoint>& output) const
{
    const size_t count = input.size();
    const size_t start = output.size();
    output.resize(start + count);
    MapInto(*this, input.data(), count, output.data() + start);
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
    if (working.empty()) {
        out.clear();
        return;
    }
    if (working.back().colour != 0) working.push_back(Blanked(working.back()));

    const LaserPoint* w = working.data();
    const size_t n = working.size();
    size_t first = 0;
    while (first < n && w[first].colour == 0) ++first;
    if (first == n) {
        out.clear();
        return;
    }

    const int spacing = std::max(BlankedPointSpacing, 1);
    const size_t lightBefore = static_cast<size_t>(std::clamp(LightBeforeBlank, 0, kMaxDwellPoints));
    const size_t blankAfter = static_cast<size_t>(std::clamp(BlankAfterBlank, 0, kMaxDwellPoints));
    const LaserPoint origin{CorrectX(0, 0), CorrectY(0, 0), 0, 0};
    LaserPoint start = Blanked(w[first == 0 ? 0 : first - 1]);
    if (first == 0) start.z = 0;

    // Counted first, so that the points are written once into storage of the final size. The
    // travel counts of all gaps are independent of each other, which keeps the square roots and
    // divisions off the chain of writes.
    const int startLine = InterpolatedLineCount(origin, start, spacing);
    size_t total = 1 + static_cast<size_t>(startLine) + blankAfter + 1;
    t_gaps.clear();
    size_t i = first;
    for (;;) {
        size_t end = i;  // the last working point is blanked, so every lit run ends before n
        while (end < n && w[end].colour != 0) ++end;
        total += end - i + lightBefore;
        size_t next = end + 1;
        while (next < n && w[next].colour == 0) ++next;
        if (next >= n) {
            t_gaps.push_back(Gap{i, end, n, 0});
            break;
        }
        const int line = InterpolatedLineCount(w[end], w[next], spacing);  // the count ignores colour
        total += static_cast<size_t>(line) + blankAfter + 1;
        t_gaps.push_back(Gap{i, end, next, line});
        i = next;
    }
    // The return starts from the last point written: the last lit point or its held copies.
    const LaserPoint last = Blanked(w[t_gaps.back().end - 1]);
    const int returnLine = InterpolatedLineCount(last, origin, kReturnSpacing);
    total += static_cast<size_t>(returnLine);

    out.resize(total);
    LaserPoint* o = out.data();
    *o++ = origin;
    o = WriteInterpolatedPoints(o, origin, start, startLine);
    o = FillCopies(o, blankAfter + 1, start);
    for (const Gap& gap : t_gaps) {
        o = std::copy(w + gap.begin, w + gap.end, o);
        o = FillCopies(o, lightBefore, w[gap.end - 1]);
        if (gap.next >= n) break;
        o = WriteInterpolatedPoints(o, Blanked(w[gap.end]), Blanked(w[gap.next]), gap.line);
        o = FillCopies(o, blankAfter + 1, Blanked(w[gap.next - 1]));
    }
    WriteInterpolatedPoints(o, last, origin, returnLine);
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
    // The corrected points go to a buffer of this thread (never the input, which may be result);
    // its size only follows the frames', so once warm nothing is allocated or cleared here.
    std::vector<LaserPoint>& working = t_working;
    working.resize(points.size());
    MapInto(*this, points.data(), points.size(), working.data());

    // The frame stays visible under its outlines, so the user sees what the spots darken.
    if (ShowBlindSpotOutlines && BlindSpotsEnabled)
        AppendBlindSpotOutlines(working.empty() ? LaserPoint{} : working.back(), working);

    if (RotationAngle != 0) Rotate(working, RotationCosine, RotationSine, RotationFit);

    if (BlankingOptimizationEnabled && !working.empty())
        OptimizeBlankingInto(working, result);
    else
        result.assign(working.begin(), working.end());
}

std::vector<LaserPoint> CProjectorConfiguration::TransformFrame(const LaserFrame& frame) const
{
    std::vector<LaserPoint> result;
    TransformFrame(frame.points, result);
    return result;
}
