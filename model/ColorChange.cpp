#include "model/ColorChange.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/LaserColour.h"
#include "model/CurrentProject.h"
#include "model/TimedElement.h"
#include "platform/Numbers.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace {

// The element's own span and frame through none of its effects; tests hand in fake elements.
const ColorChangeElementReader kElementItself{
    [](const CEffectsElementBase& e) { return e.startTime; },
    [](const CEffectsElementBase& e) { return e.endTime; },
    [](const CEffectsElementBase& e, int32_t t) { return e.GetFrameAt(t, 0); },
};
ColorChangeElementReader g_elementReader = kElementItself;

constexpr std::wstring_view kSourceTypeNames[] = {L"Source", L"Spectrum", L"Custom"};

// The colours, backAndForth (written only) and the rest of the attributes, in the order written.
using Field = XmlField<CColorChange>;
constexpr Field kColorChangeFields[] = {
    Field::Enum<&CColorChange::startType>(L"startType", kSourceTypeNames).OtherwiseWrite(1),
    Field::Enum<&CColorChange::endType>(L"endType", kSourceTypeNames).OtherwiseWrite(1),
    Field::Bool(L"endIsSameAsStart", &CColorChange::endIsSameAsStart),
    Field::Bool(L"displayByCount", &CColorChange::displayByCount),
    Field::Float(L"displayValue", &CColorChange::displayValue),
    Field::Int(L"startSpectrumCount", &CColorChange::startSpectrumCount),
    Field::Int(L"endSpectrumCount", &CColorChange::endSpectrumCount),
};

// Files keep colours as 0xRRGGBB, frames as 0x00BBGGRR: the same swap both ways.
uint32_t SwapRedBlue(uint32_t colour) { return MakeColour(ColourBlue(colour), ColourGreen(colour), ColourRed(colour)); }

void ReadColour(const XmlReader& reader, std::wstring_view name, uint32_t& colour)
{
    if (const std::optional<std::wstring> text = reader.Attribute(name))
        colour = SwapRedBlue(static_cast<uint32_t>(ParseInt(*text)));
}

std::vector<uint32_t> SpectrumColours(int32_t count)
{
    std::vector<uint32_t> c;
    if (count <= 0) return c;
    constexpr size_t kFull = CColorChange::kPatternPoints;
    c.reserve(kFull);
    // The points per cycle are an integer share of the pattern; more than 1500 cycles make the
    // step infinite, so that every ramp is a single point.
    const float step = 256.0f / (static_cast<float>(kFull / static_cast<uint32_t>(count)) / 6.0f);
    auto room = [&] { return c.size() < kFull; };
    auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int>(v)); };
    for (int32_t cycle = 0; cycle < count && room(); ++cycle) {
        for (float v = 0; v <= 255.0f && room(); v += step) c.push_back(MakeColour(255, byte(v), 0));
        for (float v = 255; v >= 0.0f && room(); v -= step) c.push_back(MakeColour(byte(v), 255, 0));
        for (float v = 0; v <= 255.0f && room(); v += step) c.push_back(MakeColour(0, 255, byte(v)));
        for (float v = 255; v >= 0.0f && room(); v -= step) c.push_back(MakeColour(0, byte(v), 255));
        for (float v = 0; v <= 255.0f && room(); v += step) c.push_back(MakeColour(byte(v), 0, 255));
        // The last cycle's way back to red fills the pattern up with red.
        const bool last = cycle == count - 1;
        for (float v = 255; (last || v >= 0.0f) && room(); v -= step)
            c.push_back(MakeColour(255, 0, byte(std::max(v, 0.0f))));
    }
    return c;
}

size_t HashColours(const std::vector<uint32_t>& colours)
{
    size_t h = 1469598103934665603ull;
    for (uint32_t c : colours) h = (h ^ c) * 1099511628211ull;
    return h;
}

// std::roundf (halves away from zero) to int, without the library call on the per-point path.
inline int RoundToInt(float x)
{
    if (!(std::fabs(x) < 2147483520.0f)) return TruncSaturate<int>(std::roundf(x));
    int r = static_cast<int>(x);
    const float rest = x - static_cast<float>(r);  // exact: x and r are within a factor of 2
    if (rest >= 0.5f) ++r;
    else if (rest <= -0.5f) --r;
    return r;
}

// The share f of a channel difference d (b - a): a channel fades from a to a + ChannelStep(d, f);
// reaching the whole difference wraps back to a.
inline int ChannelStep(int d, float f)
{
    if (d == 0) return 0;
    int r = RoundToInt(static_cast<float>(d) * f);
    // Within one step r stays inside (-|d|, |d|) and the division would change nothing.
    if (r <= -std::abs(d) || r >= std::abs(d)) r %= d;
    return r;
}

// ChannelStep for every difference of two channels, -255 ... 255, at one share f: a step depends
// only on the difference, so per point a channel fade is an addition.
class ChannelSteps {
public:
    explicit ChannelSteps(float f)
    {
        // |f| <= 2^22 keeps |d f| below 2^30, where RoundToInt takes its plain branch for every d
        // (its two corrections never both apply, so they may be added); a loop that vectorises.
        if (!(std::fabs(f) <= 4194304.0f)) {
            for (int d = -255; d <= 255; ++d) m_step[d + 255] = ChannelStep(d, f);
            return;
        }
        for (int k = 0; k < 511; ++k) {
            const float x = static_cast<float>(k - 255) * f;
            const int r = static_cast<int>(x);
            const float rest = x - static_cast<float>(r);
            m_step[k] = r + (rest >= 0.5f ? 1 : 0) - (rest <= -0.5f ? 1 : 0);
        }
        m_step[255] = 0;
        // Steps that reach the whole difference wrap (|f| near 1 or above): the rare slow pass.
        bool wrap = false;
        for (int k = 0; k < 255; ++k) wrap |= std::abs(m_step[k]) >= 255 - k;
        for (int k = 256; k < 511; ++k) wrap |= std::abs(m_step[k]) >= k - 255;
        if (!wrap) return;
        for (int k = 0; k < 511; ++k) {
            const int d = k - 255;
            if (d != 0 && std::abs(m_step[k]) >= std::abs(d)) m_step[k] %= d;
        }
    }
    // The faded channel as MakeColour keeps it (low 8 bits).
    uint32_t operator()(uint32_t a, uint32_t b) const
    {
        return static_cast<uint32_t>(static_cast<int>(a) + m_step[static_cast<int>(b) - static_cast<int>(a) + 255]) & 0xFF;
    }
    // The faded channel for every a (0 ... 255) towards b, or from a to every b, shifted to its
    // place in the colour.
    void TableTo(uint32_t b, int shift, uint32_t* out) const
    {
        const int* step = m_step + 255 + b;  // step[-a] for channel a
        for (int a = 0; a < 256; ++a) out[a] = (static_cast<uint32_t>(a + step[-a]) & 0xFF) << shift;
    }
    void TableFrom(uint32_t a, int shift, uint32_t* out) const
    {
        const int* step = m_step + 255 - a;  // step[b] for channel b
        for (int b = 0; b < 256; ++b) out[b] = (static_cast<uint32_t>(static_cast<int>(a) + step[b]) & 0xFF) << shift;
    }

private:
    int m_step[511];
};

// x / d for x < 2^16 and 1 <= d <= 257 as a multiply: with m = ceil(2^32 / d), m d - 2^32 < d
// <= 2^16, so (x m) >> 32 is the exact quotient (Granlund and Montgomery). The means of the
// averaging windows need three divisions per sample, too slow as real ones on the output path.
constexpr uint32_t kMaxFastDivisor = 257;  // 257 x 255 < 2^16
struct Reciprocals {
    uint64_t m[kMaxFastDivisor + 1] = {};
    constexpr Reciprocals()
    {
        for (uint64_t d = 1; d <= kMaxFastDivisor; ++d) m[d] = ((uint64_t{1} << 32) + d - 1) / d;
    }
};
constexpr Reciprocals kReciprocals;

inline uint32_t DivideSmall(uint32_t x, uint32_t d) { return static_cast<uint32_t>((x * kReciprocals.m[d]) >> 32); }

// Samples one key frame for a path of n colours; the per-path values are worked out once.
class KeySampler {
public:
    KeySampler(std::span<const uint32_t> key, int32_t n)
        : m_key(key), m_m(static_cast<int32_t>(std::min<size_t>(key.size(), INT32_MAX))), m_n(n),
          m_h(static_cast<float>(m_m) / static_cast<float>(n) * 0.5f)
    {
    }

    uint32_t operator()(int32_t i) const
    {
        if (m_m == 0 || m_n <= 0) return 0;
        const float p = std::min(static_cast<float>(m_m - 1),
                                 static_cast<float>(i) / static_cast<float>(m_n) * static_cast<float>(m_m));
        if (m_m <= m_n) return m_key[static_cast<size_t>(std::max(0, TruncSaturate<int32_t>(p)))];
        const int32_t lo = std::max(0, TruncSaturate<int32_t>(p - m_h));
        const int32_t hi = std::max(lo, std::min(TruncSaturate<int32_t>(p + m_h), m_m - 1));
        return Mean(m_key, lo, hi);
    }

    // The colour of the window of key points [lo, hi]: the point itself, or the channels' means.
    static uint32_t Mean(std::span<const uint32_t> key, int32_t lo, int32_t hi)
    {
        if (hi - lo <= 1) {
            // Windows of one or two points alternate along a path shrunk less than twice: both
            // results, then a select, cheaper than a branch that guesses wrong half the time.
            const uint32_t c0 = key[static_cast<size_t>(lo)], c1 = key[static_cast<size_t>(hi)];
            const uint32_t pair = MakeColour((ColourRed(c0) + ColourRed(c1)) >> 1, (ColourGreen(c0) + ColourGreen(c1)) >> 1,
                                             (ColourBlue(c0) + ColourBlue(c1)) >> 1);
            return lo == hi ? c0 : pair;
        }
        uint64_t red = 0, green = 0, blue = 0;
        for (int32_t j = lo; j <= hi; ++j) {
            const uint32_t c = key[static_cast<size_t>(j)];
            red += ColourRed(c);
            green += ColourGreen(c);
            blue += ColourBlue(c);
        }
        const uint32_t points = static_cast<uint32_t>(hi - lo + 1);
        if (points <= kMaxFastDivisor) {
            return MakeColour(DivideSmall(static_cast<uint32_t>(red), points), DivideSmall(static_cast<uint32_t>(green), points),
                              DivideSmall(static_cast<uint32_t>(blue), points));
        }
        return MakeColour(static_cast<uint32_t>(red / points), static_cast<uint32_t>(green / points),
                          static_cast<uint32_t>(blue / points));
    }

private:
    std::span<const uint32_t> m_key;
    int32_t m_m;  // key points
    int32_t m_n;  // path colours
    float m_h;    // half the window of key points per path colour
};

// The key places of every colour of a path, kept per output thread so that a warm thread
// allocates nothing.
struct PlaceScratch {
    std::vector<int32_t> lo, hi;
    std::vector<uint32_t> colours;  // the sampled colours, when both sides of a fade need them
};

// KeySampler over a whole path: the same float expressions per colour, worked out in loops the
// compiler vectorises before the colours are read, and a key of one colour is that colour.
class PathSampler {
public:
    // Keys up to 2^24 points: every place p is then in [0, m - 1] and p +- h in (-2^24, 2^25),
    // where TruncSaturate never saturates and is the plain conversion.
    static constexpr int32_t kMaxFastKey = 1 << 24;

    PathSampler(std::span<const uint32_t> key, int32_t n, PlaceScratch& scratch) : m_plain(key, n), m_key(key)
    {
        const int32_t m = static_cast<int32_t>(std::min<size_t>(key.size(), INT32_MAX));
        if (m == 0 || n <= 0) {
            m_kind = Kind::Uniform;  // KeySampler gives 0 for every colour
            return;
        }
        uint32_t differ = 0;
        for (uint32_t c : key) differ |= c ^ key[0];
        // Every colour is a key point or the mean of equal key points, so the key's colour; but
        // a mean keeps only the channels, so with bits above them only when no colour averages.
        if (differ == 0 && (m <= n || key[0] >> 24 == 0)) {
            m_kind = Kind::Uniform;
            m_uniform = key[0];
            return;
        }
        if (m > kMaxFastKey) {
            m_kind = Kind::Plain;
            return;
        }
        const size_t count = static_cast<size_t>(n);
        if (scratch.lo.size() < count) scratch.lo.resize(count);
        m_lo = scratch.lo.data();
        const float fn = static_cast<float>(n), fm = static_cast<float>(m), last = static_cast<float>(m - 1);
        if (m <= n) {
            m_kind = Kind::Direct;
            for (int32_t i = 0; i < n; ++i)
                m_lo[i] = static_cast<int32_t>(std::min(last, static_cast<float>(i) / fn * fm));
            return;
        }
        m_kind = Kind::Window;
        if (scratch.hi.size() < count) scratch.hi.resize(count);
        m_hi = scratch.hi.data();
        const float h = fm / fn * 0.5f;
        for (int32_t i = 0; i < n; ++i) {
            const float p = std::min(last, static_cast<float>(i) / fn * fm);
            const int32_t lo = std::max(0, static_cast<int32_t>(p - h));
            m_lo[i] = lo;
            m_hi[i] = std::max(lo, std::min(static_cast<int32_t>(p + h), m - 1));
        }
    }

    // Every colour of the path is UniformColour().
    bool Uniform() const { return m_kind == Kind::Uniform; }
    uint32_t UniformColour() const { return m_uniform; }

    // Calls fn(i, colour i) for every lit colour of the path (colours[i] != 0), the kind of
    // sampling chosen once for the whole loop.
    template <typename Fn>
    void ForEachLit(const uint32_t* colours, int32_t n, Fn&& fn) const
    {
        // Locals, not members: the stores into colours could otherwise alias them for the compiler.
        const std::span<const uint32_t> key = m_key;
        const int32_t* lo = m_lo;
        const int32_t* hi = m_hi;
        const uint32_t uniform = m_uniform;
        switch (m_kind) {
        case Kind::Uniform: return Loop(colours, n, fn, [uniform](int32_t) { return uniform; });
        case Kind::Direct: return Loop(colours, n, fn, [key, lo](int32_t i) { return key[static_cast<size_t>(lo[i])]; });
        case Kind::Window: return Loop(colours, n, fn, [key, lo, hi](int32_t i) { return KeySampler::Mean(key, lo[i], hi[i]); });
        case Kind::Plain: return Loop(colours, n, fn, m_plain);
        }
    }

    // The sampled colours of the lit colours of the path; the others are left as they were.
    void Fill(const uint32_t* colours, int32_t n, uint32_t* out) const
    {
        ForEachLit(colours, n, [out](int32_t i, uint32_t c) { out[i] = c; });
    }

private:
    enum class Kind { Uniform, Direct, Window, Plain };

    template <typename Fn, typename Sample>
    static void Loop(const uint32_t* colours, int32_t n, Fn& fn, const Sample& sample)
    {
        for (int32_t i = 0; i < n; ++i) {
            if (colours[i] != 0) fn(i, sample(i));
        }
    }

    KeySampler m_plain;
    std::span<const uint32_t> m_key;
    Kind m_kind = Kind::Plain;
    uint32_t m_uniform = 0;
    int32_t* m_lo = nullptr;
    int32_t* m_hi = nullptr;
};

}  // namespace

void SetColorChangeElementReader(const ColorChangeElementReader& reader)
{
    g_elementReader = reader.startTime && reader.endTime && reader.frameAt ? reader : kElementItself;
}

CColorChange::CColorChange(XmlReader& reader) : startColor(0), endColor(0)
{
    ReadColour(reader, L"startColor", startColor);
    ReadColour(reader, L"endColor", endColor);
    ReadXmlFields(reader, kColorChangeFields, *this);
}

void CColorChange::ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                             int32_t frameRate) const
{
    output.vertices.assign(input.vertices.begin(), input.vertices.end());
    output.colours.assign(input.colours.begin(), input.colours.end());
    const size_t count = keyFrames.size();
    if (count < 2) return;

    const float framesPerStep = displayByCount ? static_cast<float>(totalFrames) / displayValue
                                               : std::roundf(static_cast<float>(frameRate) * displayValue);
    const float steps = static_cast<float>(frameIndex) / framesPerStep;
    const std::vector<uint32_t>* a = keyFrames.back().get();
    const std::vector<uint32_t>* b = a;
    float f = 0;
    if (!(framesPerStep > 0.0f) || !(steps < static_cast<float>(count - 1))) {
        // No step left (or none defined): the last key frame holds.
    } else if (steps < 0.0f) {
        a = b = keyFrames.front().get();
    } else {
        const int32_t k = static_cast<int32_t>(steps);
        const int64_t local =
            int64_t{frameIndex} - TruncSaturate<int32_t>(static_cast<float>(k) * framesPerStep);
        f = static_cast<float>(local) / framesPerStep;
        a = keyFrames[static_cast<size_t>(k)].get();
        b = keyFrames[static_cast<size_t>(k) + 1].get();
    }

    const int32_t n = static_cast<int32_t>(std::min<size_t>(output.colours.size(), INT32_MAX));
    thread_local PlaceScratch scratchA, scratchB;
    const PathSampler sampleA(*a, n, scratchA);
    uint32_t* colours = output.colours.data();
    if (a == b) {
        sampleA.ForEachLit(colours, n, [colours](int32_t i, uint32_t c) { colours[i] = c; });
        return;
    }
    const PathSampler sampleB(*b, n, scratchB);
    const ChannelSteps fade(f);
    if (sampleA.Uniform() || sampleB.Uniform()) {
        // One side is one colour: each channel of the result depends on one channel of the other
        // side only, so three tables of 256 replace the fades.
        uint32_t red[256], green[256], blue[256];
        const bool fixedA = sampleA.Uniform();
        const uint32_t fixed = fixedA ? sampleA.UniformColour() : sampleB.UniformColour();
        if (fixedA) {
            fade.TableFrom(ColourRed(fixed), 0, red);
            fade.TableFrom(ColourGreen(fixed), 8, green);
            fade.TableFrom(ColourBlue(fixed), 16, blue);
        } else {
            fade.TableTo(ColourRed(fixed), 0, red);
            fade.TableTo(ColourGreen(fixed), 8, green);
            fade.TableTo(ColourBlue(fixed), 16, blue);
        }
        (fixedA ? sampleB : sampleA).ForEachLit(colours, n, [&](int32_t i, uint32_t c) {
            colours[i] = red[ColourRed(c)] | green[ColourGreen(c)] | blue[ColourBlue(c)];
        });
        return;
    }
    // Both sides sampled first, each in a loop of its own kind, then faded in a plain loop.
    if (scratchB.colours.size() < static_cast<size_t>(n)) scratchB.colours.resize(static_cast<size_t>(n));
    uint32_t* sampledB = scratchB.colours.data();
    sampleB.Fill(colours, n, sampledB);
    sampleA.ForEachLit(colours, n, [colours, sampledB, &fade](int32_t i, uint32_t ca) {
        const uint32_t cb = sampledB[i];
        colours[i] = fade(ColourRed(ca), ColourRed(cb)) | fade(ColourGreen(ca), ColourGreen(cb)) << 8 |
                     fade(ColourBlue(ca), ColourBlue(cb)) << 16;
    });
}

std::unique_ptr<CEffect> CColorChange::Clone(CEffectsElementBase* target) const
{
    auto copy = std::make_unique<CColorChange>(*this);
    copy->Attach(target);
    return copy;
}

void CColorChange::Attach(CEffectsElementBase* target)
{
    element = target;
    BuildKeyFrames();
}

void CColorChange::OnElementLengthChanged()
{
    displayByCount = true;
    displayValue = 1.0f;
}

void CColorChange::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"ColorChange");
    writer.AttributeBool(L"backAndForth", backAndForth);
    writer.AttributeInt(L"startColor", SwapRedBlue(startColor));
    writer.AttributeInt(L"endColor", SwapRedBlue(endColor));
    WriteXmlFields(writer, kColorChangeFields, *this);
}

void CColorChange::CopyFrom(const CEffect& other)
{
    const auto* o = dynamic_cast<const CColorChange*>(&other);
    if (!o) return;
    startColor = o->startColor;
    endColor = o->endColor;
    CopyXmlFields(kColorChangeFields, *o, *this);
}

void CColorChange::BuildKeyFrames()
{
    const ColorChangeElementReader reader = g_elementReader;
    if (!element || !reader.startTime || !reader.endTime || !reader.frameAt) return;
    const CEffectsElementBase& e = *element;
    BuildKeyFrames(reader.startTime(e), reader.endTime(e), [&](int32_t t) { return reader.frameAt(e, t); });
}

void CColorChange::BuildKeyFrames(int32_t startTime, int32_t endTime, const std::function<LaserFrame(int32_t)>& frameAt)
{
    keyFrames.clear();
    // Times in 64 bits: a hostile count or step times the step index leaves int32.
    const int64_t length = int64_t{endTime} - startTime;
    int64_t count = 0;
    int64_t step = 0;
    if (displayByCount) {
        count = int64_t{TruncSaturate<int32_t>(displayValue)} + 1;
        step = SnapToFrame(TruncSaturate<int32_t>(std::roundf(static_cast<float>(length) / displayValue)));
    } else {
        // A step below 1 ms would divide by zero or make a key frame per fraction of a ms.
        step = std::max(1, TruncSaturate<int32_t>(displayValue * 1000.0f));
        count = length / step + (length % step > 0 ? 1 : 0) + 1;
    }
    count = std::min<int64_t>(count, kMaxKeyFrames);
    if (count <= 0) return;
    keyFrames.reserve(static_cast<size_t>(count));

    const int64_t lastTime = int64_t{endTime} - TruncSaturate<int32_t>(g_framePeriodMs.load());
    // Spectrum and Custom patterns are the same on every step of their side; equal Source
    // patterns (a looping animation) are shared too.
    KeyFrame fixedPatterns[2];
    std::unordered_multimap<size_t, KeyFrame> sourcePatterns;
    for (int64_t k = 0; k < count; ++k) {
        const bool start = k % 2 == 0;
        const ColorSourceType type = start ? startType : endType;
        if (type == ColorSourceType::Spectrum || type == ColorSourceType::Custom) {
            KeyFrame& pattern = fixedPatterns[start ? 0 : 1];
            if (!pattern) {
                if (type == ColorSourceType::Spectrum) {
                    pattern = std::make_shared<const std::vector<uint32_t>>(
                        SpectrumColours(start ? startSpectrumCount : endSpectrumCount));
                } else {
                    pattern = std::make_shared<const std::vector<uint32_t>>(static_cast<size_t>(kPatternPoints),
                                                                            start ? startColor : endColor);
                }
            }
            keyFrames.push_back(pattern);
            continue;
        }
        const int64_t time = std::min(int64_t{startTime} + k * step, lastTime);
        const LaserFrame frame =
            frameAt(static_cast<int32_t>(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX)));
        std::vector<uint32_t> colours(frame.points.size());
        std::transform(frame.points.begin(), frame.points.end(), colours.begin(),
                       [](const LaserPoint& p) { return p.colour; });
        const size_t hash = HashColours(colours);
        KeyFrame shared;
        for (auto [it, end] = sourcePatterns.equal_range(hash); it != end && !shared; ++it) {
            if (*it->second == colours) shared = it->second;
        }
        if (!shared) {
            shared = std::make_shared<const std::vector<uint32_t>>(std::move(colours));
            sourcePatterns.emplace(hash, shared);
        }
        keyFrames.push_back(std::move(shared));
    }
}

LaserFrame CColorChange::SpectrumFrame(int32_t count)
{
    LaserFrame frame;
    for (uint32_t colour : SpectrumColours(count)) frame.points.push_back(LaserPoint{0, 0, 0, colour});
    frame.isEmpty = frame.points.empty();
    return frame;
}

uint32_t CColorChange::SampleColor(std::span<const uint32_t> key, int32_t i, int32_t n) { return KeySampler(key, n)(i); }
