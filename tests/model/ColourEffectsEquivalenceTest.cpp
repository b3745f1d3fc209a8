// Color Change and Fade against plain per-point forms of the same formulas: the effects' fast
// paths (tables, uniform keys, precomputed key places) must give every colour bit for bit, for
// every timing and every key, hostile ones included, since the output reaches lasers and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/LaserColour.h"
#include "model/ColorChange.h"
#include "model/DrawFadeStrobe.h"
#include "platform/Saturate.h"

namespace {

// The plain per-point forms, kept as the effects computed them before their fast paths.

int ReferenceRoundToInt(float x)
{
    // 2147483520 is the largest float below 2^31, so beneath it the int cast is defined. The
    // negated comparison is also true for NaN, which goes with the large values to the saturating
    // conversion.
    if (!(std::fabs(x) < 2147483520.0f)) return TruncSaturate<int>(std::roundf(x));
    // The cast cuts towards zero, so the remainder has the sign of x and the two tests round
    // halves away from zero, as roundf does: 2.5 gives 2 and rest 0.5, hence 3, and -2.5 gives -3.
    int r = static_cast<int>(x);
    const float rest = x - static_cast<float>(r);
    if (rest >= 0.5f) ++r;
    else if (rest <= -0.5f) --r;
    return r;
}

uint32_t ReferenceChannel(uint32_t a, uint32_t b, float f)
{
    const int d = static_cast<int>(b) - static_cast<int>(a);
    // Equal channels must leave here: with d = 0 the range test below would hold for r = 0 and the
    // remainder would divide by zero.
    if (d == 0) return a;
    int r = ReferenceRoundToInt(static_cast<float>(d) * f);
    // A step that reaches or passes the whole distance wraps by remainder instead of stopping at
    // b. From 10 to 20, f = 1.25 gives 12.5, rounded to 13, wrapped to 3, so the result is 13; f =
    // 1 gives 10, wrapped to 0, so it is a again.
    if (r <= -std::abs(d) || r >= std::abs(d)) r %= d;
    return static_cast<uint32_t>(static_cast<int>(a) + r);
}

// Colour of the key for point i of a path of n points. The key is stretched over the path: a key
// no longer than the path gives single points, a longer one the mean of the points around the
// place.
uint32_t ReferenceSample(std::span<const uint32_t> key, int32_t i, int32_t n)
{
    const int32_t m = static_cast<int32_t>(std::min<size_t>(key.size(), INT32_MAX));
    // An empty key gives 0, and the test keeps n = 0 out of the divisions below.
    if (m == 0 || n <= 0) return 0;
    const float h = static_cast<float>(m) / static_cast<float>(n) * 0.5f;
    // The division by n comes before the multiplication by m. Another order can round differently
    // in float and move the place across a whole number, which picks another key point.
    const float p = std::min(static_cast<float>(m - 1), static_cast<float>(i) / static_cast<float>(n) * static_cast<float>(m));
    // The place is cut, not rounded: a key of 2 points on a path of 4 has places 0, 0.5, 1 and
    // 1.5, the last held to 1, and so gives points 0, 0, 1, 1.
    if (m <= n) return key[static_cast<size_t>(std::max(0, TruncSaturate<int32_t>(p)))];
    // The window reaches h to both sides of the place. With 1500 key points on 1000 path points, h
    // is 0.75; point 500 lies at place 750, so the window runs from 749.25 to 750.75 and takes
    // points 749 and 750.
    const int32_t lo = std::max(0, TruncSaturate<int32_t>(p - h));
    // The upper end is limited to m - 1 as an integer, since the window of the last points reaches
    // past the key, and is held at lo or above so that the window has at least one point.
    const int32_t hi = std::max(lo, std::min(TruncSaturate<int32_t>(p + h), m - 1));
    // A single point is returned as stored, with its bits above the channels, while a mean is put
    // together from the three channels only.
    if (lo == hi) return key[static_cast<size_t>(lo)];
    // The sums are 64 bits wide because a key may have up to INT32_MAX points, and about 16.8
    // million points at 255 already fill 32 bits.
    uint64_t red = 0, green = 0, blue = 0;
    for (int32_t j = lo; j <= hi; ++j) {
        // Blanked points count as black in the mean, so a window half blanked gives half the
        // brightness.
        const uint32_t c = key[static_cast<size_t>(j)];
        red += ColourRed(c);
        green += ColourGreen(c);
        blue += ColourBlue(c);
    }
    // Both ends belong to the window, hence the + 1. The divisions below cut: channels 10 and 15
    // give 12.
    const uint64_t points = static_cast<uint64_t>(hi - lo + 1);
    return MakeColour(static_cast<uint32_t>(red / points), static_cast<uint32_t>(green / points),
                      static_cast<uint32_t>(blue / points));
}

// Finds the two key frames around the frame and the share f between them, then recolours each lit
// point from both keys. Vertices and blanked points stay as in the input, and fewer than two key
// frames change nothing.
VertexPath ReferenceColorChange(const CColorChange& e, const VertexPath& input, int32_t totalFrames, int32_t frameIndex,
                                int32_t frameRate)
{
    VertexPath output = input;
    const size_t count = e.keyFrames.size();
    if (count < 2) return output;
    // By count, the total is divided into displayValue steps, fractions kept: 301 frames by 3 give
    // 100.33. By time, displayValue is in seconds and the step is rounded to whole frames: 0.5 s
    // at 25 frames a second give 12.5, hence 13.
    const float framesPerStep = e.displayByCount ? static_cast<float>(totalFrames) / e.displayValue
                                                 : std::roundf(static_cast<float>(frameRate) * e.displayValue);
    const float steps = static_cast<float>(frameIndex) / framesPerStep;
    // The last key is the default for cases that match no step; a == b marks a steady colour, for
    // which f is not used.
    const std::vector<uint32_t>* a = e.keyFrames.back().get();
    const std::vector<uint32_t>* b = a;
    float f = 0;
    // Both tests are negated so that NaN lands here too. A step length of zero or below, or a
    // frame at or past the last key, holds that key: with three keys and 100 frames a step, frame
    // 200 is at step 2 and holds the third.
    if (!(framesPerStep > 0.0f) || !(steps < static_cast<float>(count - 1))) {
    } else if (steps < 0.0f) {
        a = b = e.keyFrames.front().get();
    } else {
        // Here steps is at least 0 and below count - 1, so the cast is defined and key k + 1
        // exists.
        const int32_t k = static_cast<int32_t>(steps);
        // The step's start is cut to a whole frame: at 100.33 frames a step, step 1 starts at
        // frame 100, so frame 150 is 50 frames in and f is 50 / 100.33. The difference is taken in
        // 64 bits because the index and a saturated start can be far apart.
        const int64_t local = int64_t{frameIndex} - TruncSaturate<int32_t>(static_cast<float>(k) * framesPerStep);
        f = static_cast<float>(local) / framesPerStep;
        a = e.keyFrames[static_cast<size_t>(k)].get();
        b = e.keyFrames[static_cast<size_t>(k) + 1].get();
    }
    const int32_t n = static_cast<int32_t>(std::min<size_t>(output.colours.size(), INT32_MAX));
    for (int32_t i = 0; i < n; ++i) {
        uint32_t& colour = output.colours[static_cast<size_t>(i)];
        // Only a colour of exactly 0 counts as blanked. One with nothing but bits above the
        // channels is lit and takes the key's colour.
        if (colour == 0) continue;
        const uint32_t ca = ReferenceSample(*a, i, n);
        // This compares the key objects, not their contents. Neighbouring steps that share one key
        // take its colour whole, high bits included, while two equal but separate keys go through
        // the channel blend.
        if (a == b) {
            colour = ca;
            continue;
        }
        const uint32_t cb = ReferenceSample(*b, i, n);
        colour = MakeColour(ReferenceChannel(ColourRed(ca), ColourRed(cb), f),
                            ReferenceChannel(ColourGreen(ca), ColourGreen(cb), f),
                            ReferenceChannel(ColourBlue(ca), ColourBlue(cb), f));
    }
    return output;
}

float ReferenceFadeFrames(float length, bool byTime, int32_t totalFrames, int32_t frameRate)
{
    // The negated test gives NaN no fade, as it does zero and negative lengths.
    if (!(length > 0.0f)) return 0.0f;
    // By time the length is in seconds, otherwise in percent of the total, and part frames are
    // dropped: 50 percent of 7 frames is 3.5, hence 3.
    return std::trunc(byTime ? length * static_cast<float>(frameRate) : length / 100.0f * static_cast<float>(totalFrames));
}

VertexPath ReferenceFade(const CFade& e, const VertexPath& input, int32_t totalFrames, int32_t frameIndex, int32_t frameRate)
{
    const float fin = ReferenceFadeFrames(e.fadeIn, e.fadeInByTime, totalFrames, frameRate);
    const float fout = ReferenceFadeFrames(e.fadeOut, e.fadeOutByTime, totalFrames, frameRate);
    const float inStep = fin != 0.0f ? 1.0f / fin : 0.0f;
    const float outStep = fout != 0.0f ? 1.0f / fout : 0.0f;
    const float index = static_cast<float>(frameIndex);
    // Counts the frames left including this one, so the last frame has 1. Taken in 64 bits, since
    // an index of INT32_MIN would overflow the int32 difference.
    const float rem = static_cast<float>(int64_t{totalFrames} - frameIndex);
    float level = fin > 0.0f && index < fin ? std::min(index * inStep, 1.0f) : 1.0f;
    // The - 1 makes the last frame fully dark: with a fade-out of 60 in 300 frames, frame 240 has
    // 59/60 and frame 299 has 0. Where the two fades overlap, the darker level counts.
    if (fout > 0.0f && rem <= fout) level = std::min((rem - 1.0f) * outStep, level);
    if (totalFrames <= 0) level = fout > 0.0f ? 0.0f : 1.0f;
    // Frames past the end come out below 0 and are dark here; the form of the test turns NaN into
    // 0 as well.
    level = level > 0.0f ? std::min(level, 1.0f) : 0.0f;
    VertexPath output = input;
    // The product is cut, not rounded: 255 at level 0.5 is 127.5 and gives 127.
    auto scale = [level](uint8_t channel) { return static_cast<uint32_t>(static_cast<int>(static_cast<float>(channel) * level)); };
    for (uint32_t& c : output.colours) c = MakeColour(scale(ColourRed(c)), scale(ColourGreen(c)), scale(ColourBlue(c)));
    return output;
}

// Fixtures: paths and keys with blanked runs, colours with bits above the channels, every
// channel value, and vertices at the int16 limits.

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t RandomColour(std::mt19937& rng)
{
    // Of eight draws, two are blanked, one is lit without any channel, one has random high bits
    // and four are ordinary 24-bit colours.
    switch (rng() % 8) {
    case 0:
    case 1: return 0;  // blanked
    case 2: return 0xFF000000u;  // lit by bits above the channels only
    case 3: return rng();        // with bits above the channels
    default: return rng() & 0xFFFFFFu;
    }
}

VertexPath RandomPath(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    VertexPath path;
    const float edges[] = {32767.0f, -32768.0f, 0.0f, -1.5f};
    // The factor takes coordinates past the int16 range, up to 40958.75, and gives them fractions.
    auto coordinate = [&] { return static_cast<float>(static_cast<int16_t>(rng())) * 1.25f; };
    for (size_t i = 0; i < n; ++i) {
        const bool edge = rng() % 4 == 0;
        path.vertices.push_back({edge ? edges[rng() % 4] : coordinate(), coordinate(), static_cast<float>(rng() % 3)});
        // Runs of blanked points as the players' paths have them between figures.
        path.colours.push_back((i + 40) % 97 < 9 ? 0u : RandomColour(rng));
    }
    return path;
}

std::vector<uint32_t> RandomKey(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> key(n);
    for (uint32_t& c : key) c = RandomColour(rng);
    return key;
}

// Every value of each channel: red rising, green falling, blue rising twice as slowly.
std::vector<uint32_t> Ramp(bool reversed)
{
    std::vector<uint32_t> key;
    for (uint32_t x = 0; x < 256; ++x) {
        const uint32_t v = reversed ? 255 - x : x;
        key.push_back(MakeColour(v, 255 - v, v / 2) | (x % 3 == 0 ? 0x7F000000u : 0u));
    }
    return key;
}

CColorChange::KeyFrame Key(std::vector<uint32_t> colours)
{
    return std::make_shared<const std::vector<uint32_t>>(std::move(colours));
}

// Key frame lists as BuildKeyFrames makes them and as a hostile document could give them.
std::vector<std::pair<const char*, std::vector<CColorChange::KeyFrame>>> KeySets()
{
    // Only the key frames are kept from this effect; the tests put them into a fresh one with
    // timings of their own. The frame source returns empty frames.
    auto built = [](ColorSourceType start, ColorSourceType end, int32_t startCount, int32_t endCount, uint32_t colour) {
        CColorChange e;
        e.startType = start;
        e.endType = end;
        e.startSpectrumCount = startCount;
        e.endSpectrumCount = endCount;
        e.endColor = colour;
        e.displayValue = 3;
        e.BuildKeyFrames(0, 10000, [](int32_t) { return LaserFrame{}; });
        return e.keyFrames;
    };
    using enum ColorSourceType;
    // The same pointer stands on all steps of one set below, so that both ends of a step are one
    // object and the steady case is met between lit keys.
    const CColorChange::KeyFrame shared = Key(RandomKey(1500, 7));
    return {
        {"spectrum to custom (the players' reference chain)", built(Spectrum, Custom, 1, 1, 0x00FF00)},
        {"custom to spectrum of 3 cycles", built(Custom, Spectrum, 1, 3, 0x00FF00)},
        {"spectrum to spectrum of 7 cycles", built(Spectrum, Spectrum, 1, 7, 0)},
        {"many-cycle spectrum to a custom colour with high bits", built(Spectrum, Custom, 2000, 1, 0xAB123456)},
        {"custom red to custom blue", built(Custom, Custom, 1, 1, 0xFF0000)},
        {"random source keys of odd sizes",
         {Key(RandomKey(1500, 1)), Key(RandomKey(7, 2)), Key(RandomKey(4000, 3)), Key(RandomKey(1, 4)), Key(RandomKey(2, 5)),
          Key(RandomKey(999, 6))}},
        {"uniform source key with high bits, then random", {Key(std::vector<uint32_t>(333, 0xFF102030u)), Key(RandomKey(333, 8))}},
        {"empty keys between lit ones", {Key({}), Key(RandomKey(10, 9)), Key({}), Key({})}},
        {"one shared key on every step", {shared, shared, shared}},
        {"ramps both ways", {Key(Ramp(false)), Key(Ramp(true)), Key(Ramp(false))}},
    };
}

// The value is a number of steps when byCount is set, otherwise seconds for each step.
struct Timing {
    bool byCount;
    float value;
    int32_t totalFrames;
    int32_t frameRate;
};

// Defaults, uneven steps (f a little off whole fractions, even below 0), hostile values.
constexpr Timing kTimings[] = {
    {true, 1, 300, 30},        {true, 3, 300, 30},      {true, 3, 301, 30},         {true, 7, 1000003, 30},
    {true, 3.3f, 1001, 30},    {true, 0.7f, 333, 30},   {false, 2, 300, 30},        {false, 0.5f, 300, 25},
    {true, 0, 300, 30},        {true, -1, 300, 30},     {true, kNaN, 300, 30},      {true, kInf, 300, 30},
    {true, 1e-30f, 300, 30},   {true, 1e30f, 300, 30},  {false, 1e-30f, 300, 30},   {true, 3, 0, 30},
    {true, 3, -5, 30},         {true, 3, INT32_MAX, 30}, {false, 2, 300, 0},        {false, 2, 300, -30},
    {false, 2, 300, INT32_MAX}, {true, 1, 1000, 30},
};

std::vector<int32_t> FrameIndices(int32_t totalFrames)
{
    std::vector<int32_t> out = {INT32_MIN, -1, 0, 1, 2, 50, 99, 100, 101, 149, 150, 199, 250, 299, 300, 301, 100000,
                                INT32_MAX - 1, INT32_MAX};
    // The bound of 1000 keeps this to 17 more frames even for a total of INT32_MAX.
    for (int32_t i = 3; i < 1000 && i < totalFrames; i += 61) out.push_back(i);
    return out;
}

::testing::AssertionResult SamePath(const VertexPath& expected, const VertexPath& actual)
{
    if (expected.vertices != actual.vertices) return ::testing::AssertionFailure() << "vertices differ";
    // Must come before the loop, which reads both lists by the expected size.
    if (expected.colours.size() != actual.colours.size())
        return ::testing::AssertionFailure() << expected.colours.size() << " colours expected, " << actual.colours.size() << " given";
    for (size_t i = 0; i < expected.colours.size(); ++i) {
        if (expected.colours[i] != actual.colours[i]) {
            // The hex manipulator stays in force for what follows it, so the index and size are
            // written first, in decimal.
            return ::testing::AssertionFailure() << "colour " << i << " of " << expected.colours.size() << ": expected " << std::hex
                                                 << expected.colours[i] << ", given " << actual.colours[i];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ColorChangeEquivalence, EveryColourAsThePlainFormForEveryKeyTimingAndPath)
{
    // Sizes just below, at and above 1500 lie on both sides of the key length where sampling
    // changes from means to single points.
    const size_t sizes[] = {0, 1, 2, 3, 1000, 1001, 1499, 1500, 1501, 4001};
    std::vector<VertexPath> paths;
    for (size_t n : sizes) paths.push_back(RandomPath(n, static_cast<uint32_t>(n) + 11));
    // One output buffer reused as the players do: the effect must keep nothing of its last content.
    VertexPath out = RandomPath(77, 99);
    for (const auto& [what, keys] : KeySets()) {
        for (const Timing& t : kTimings) {
            CColorChange effect;
            effect.keyFrames = keys;
            effect.displayByCount = t.byCount;
            effect.displayValue = t.value;
            for (int32_t index : FrameIndices(t.totalFrames)) {
                for (const VertexPath& path : paths) {
                    // One effect serves all frames and paths of a timing, so a result that
                    // depended on the call before would show here.
                    effect.ApplyInto(path, out, t.totalFrames, index, t.frameRate);
                    ASSERT_TRUE(SamePath(ReferenceColorChange(effect, path, t.totalFrames, index, t.frameRate), out))
                        << what << ", by count " << t.byCount << ", value " << t.value << ", total " << t.totalFrames
                        << ", rate " << t.frameRate << ", frame " << index << ", path of " << path.colours.size();
                }
            }
        }
    }
}

TEST(ColorChangeEquivalence, EveryChannelPairAtEveryShareOfAStep)
{
    // Paths of 256 colours read the ramps point by point, so that every pair of channel values
    // meets at each of a thousand shares of the step.
    VertexPath path(std::vector<PathVertex>(256, PathVertex{-32768, 32767, 0}), std::vector<uint32_t>(256, 1));
    for (bool reversed : {false, true}) {
        CColorChange effect;
        // The keys have as many points as the path, so point i reads key point i without a mean.
        // With reversed false the first two keys are equal in content but separate objects, so the
        // blend runs with no distance between channels.
        effect.keyFrames = {Key(Ramp(false)), Key(Ramp(reversed)), Key(std::vector<uint32_t>(256, 0x00808080u))};
        for (int32_t index = 0; index < 2000; ++index) {
            VertexPath out;
            effect.ApplyInto(path, out, 1000, index, 30);
            ASSERT_TRUE(SamePath(ReferenceColorChange(effect, path, 1000, index, 30), out)) << reversed << " " << index;
        }
    }
}

TEST(FadeEquivalence, EveryColourAsThePlainFormForEveryLevel)
{
    VertexPath path = RandomPath(3000, 5);
    // XOR with a constant maps 0 to 255 one to one, so blue also takes every value, paired
    // differently with red than green is.
    for (uint32_t x = 0; x < 256; ++x) {  // every channel value, with and without bits above them
        path.vertices.push_back({32767, -32768, 1});
        path.colours.push_back(MakeColour(x, 255 - x, x ^ 0x5A) | (x % 2 ? 0xFF000000u : 0u));
    }
    const struct {
        bool inByTime, outByTime;
        float in, out;
        int32_t totalFrames, frameRate;
    } cases[] = {
        {true, true, 2, 2, 300, 30},         {false, false, 20, 20, 300, 30},   {true, true, 0, 0, 300, 30},
        {true, false, 1, 50, 7, 30},         {true, true, kNaN, kNaN, 300, 30}, {true, true, kInf, kInf, 300, 30},
        {true, true, -1, -1, 300, 30},       {true, true, 1e30f, 1e-30f, 300, 30}, {false, false, 1e30f, 1e30f, 300, 30},
        {true, true, 2, 2, 0, 30},           {true, true, 2, 2, -5, 30},        {true, true, 2, 0, 300, 0},
        {true, true, 2, 2, 300, -30},        {true, true, 1, 1, INT32_MAX, INT32_MAX}, {false, false, 150, 150, 300, 30},
        {true, true, 0.37f, 3.3f, 1000, 29},
    };
    for (const auto& c : cases) {
        CFade fade;
        fade.fadeInByTime = c.inByTime;
        fade.fadeOutByTime = c.outByTime;
        fade.fadeIn = c.in;
        fade.fadeOut = c.out;
        std::vector<int32_t> indices = FrameIndices(c.totalFrames);
        for (int32_t i = 0; i < 310; i += 3) indices.push_back(i);
        // The last frame, the first past the end, and the frame where a fade-out of 60 frames
        // begins, as 2 seconds at 30 frames a second give.
        for (int32_t i : {c.totalFrames - 1, c.totalFrames, c.totalFrames - 60}) indices.push_back(i);
        for (int32_t index : indices) {
            // The output starts with 17 unrelated points, which must be replaced and resized to
            // the path.
            VertexPath out = RandomPath(17, 3);
            fade.ApplyInto(path, out, c.totalFrames, index, c.frameRate);
            ASSERT_TRUE(SamePath(ReferenceFade(fade, path, c.totalFrames, index, c.frameRate), out))
                << c.in << " " << c.out << " " << c.totalFrames << " " << c.frameRate << " frame " << index;
        }
    }
    // An empty path stays empty.
    VertexPath out = RandomPath(5, 1);
    CFade().ApplyInto(VertexPath{}, out, 300, 10, 30);
    EXPECT_TRUE(out.vertices.empty() && out.colours.empty());
}

TEST(ColorChangeEquivalence, KeysOfMoreThan2To24PointsTakeThePlainForm)
{
    // Places in such keys leave the range where float places convert plainly.
    std::vector<uint32_t> huge((size_t{1} << 24) + 3);
    // The multiplier is odd, so the low 24 bits differ between any two points less than 2^24
    // apart, and a place off by one reads another colour.
    for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    CColorChange effect;
    effect.keyFrames = {Key(std::move(huge)), Key(RandomKey(5, 1))};
    // So few points make each window millions of key points wide: with one point the place is 0
    // and the window covers about the first half of the key.
    for (size_t n : {1u, 3u}) {
        VertexPath path = RandomPath(n, 21);
        path.colours.back() = 0x123456;  // at least one lit colour
        for (int32_t index : {0, 150, 299}) {
            VertexPath out;
            effect.ApplyInto(path, out, 300, index, 30);
            ASSERT_TRUE(SamePath(ReferenceColorChange(effect, path, 300, index, 30), out)) << n << " " << index;
        }
    }
}
