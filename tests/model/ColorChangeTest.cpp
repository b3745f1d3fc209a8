#include "model/ColorChange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "model/CurrentProject.h"
#include "model/TimedElement.h"
#include "tests/model/ModelTestUtil.h"

namespace colorchangetest {

using namespace modeltest;

namespace {

constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kBlue = Rgb(0, 0, 255);

class PeriodScope {
public:
    explicit PeriodScope(int32_t frameRate) : m_old(g_framePeriodMs.load()) { SetFramePeriodFromRate(frameRate); }
    ~PeriodScope() { g_framePeriodMs.store(m_old); }

private:
    float m_old;
};

// The element's frame at a time: one point whose colour is the time, so that every key frame
// shows which time it was taken at.
struct TimeRecorder {
    std::vector<int32_t> times;
    LaserFrame operator()(int32_t t)
    {
        times.push_back(t);
        return Frame({P(0, 0, 0, static_cast<uint32_t>(t))});
    }
};

std::vector<uint32_t> FirstColours(const CColorChange& effect)
{
    std::vector<uint32_t> out;
    for (const auto& key : effect.keyFrames) out.push_back(key->empty() ? 0xDEAD : key->front());
    return out;
}

CColorChange CustomRedToBlue(float displayValue = 1.0f, bool byCount = true)
{
    CColorChange effect;
    effect.startType = effect.endType = ColorSourceType::Custom;
    effect.startColor = kRed;
    effect.endColor = kBlue;
    effect.displayValue = displayValue;
    effect.displayByCount = byCount;
    effect.BuildKeyFrames(0, 10000, [](int32_t) { return LaserFrame{}; });
    return effect;
}

VertexPath Lit(std::vector<uint32_t> colours)
{
    std::vector<PathVertex> vertices(colours.size(), PathVertex{1, 2, 3});
    return VertexPath(std::move(vertices), std::move(colours));
}

// The written "Effect" element without the writer's indentation.
std::string WriteEffect(const CEffect& effect)
{
    const std::string body = Body(Written([&](XmlWriter& w) {
        w.StartElement(L"Effect");
        effect.WriteXml(w);
        w.EndElement();
    }));
    const size_t first = body.find('<');
    return body.substr(first, body.rfind('>') + 1 - first);
}

std::shared_ptr<CColorChange> ReadEffect(const std::string& body)
{
    auto reader = ReaderOn(body, L"Effect");
    auto effect = std::dynamic_pointer_cast<CColorChange>(CreateEffectFromXml(*reader));
    EXPECT_NE(effect, nullptr) << body;
    return effect;
}

// Elements as the key frames see them; the test element stands in for the element classes.
struct FakeElement {
    int32_t start = 0;
    int32_t end = 0;
    uint32_t colour = 0;
};

CEffectsElementBase* AsElement(FakeElement& e) { return reinterpret_cast<CEffectsElementBase*>(&e); }

const FakeElement& Fake(const CEffectsElementBase& e) { return *reinterpret_cast<const FakeElement*>(&e); }

void InstallFakeReader()
{
    SetColorChangeElementReader({[](const CEffectsElementBase& e) { return Fake(e).start; },
                                 [](const CEffectsElementBase& e) { return Fake(e).end; },
                                 [](const CEffectsElementBase& e, int32_t) { return Frame({P(0, 0, 0, Fake(e).colour)}); }});
}

}  // namespace

TEST(ColorChangeSpectrum, RunsThroughTheHuesCountTimesIn1500Points)
{
    const LaserFrame one = CColorChange::SpectrumFrame(1);
    ASSERT_EQ(one.points.size(), 1500u);
    for (const LaserPoint& p : one.points) ASSERT_EQ((std::tuple(p.x, p.y, p.z)), std::tuple(0, 0, 0));
    const struct {
        size_t index;
        uint32_t colour;
    } ones[] = {
        {0, kRed},   {1, Rgb(255, 1, 0)},  {249, Rgb(255, 254, 0)}, {250, Rgb(255, 255, 0)},
        {500, Rgb(0, 255, 0)}, {750, Rgb(0, 255, 255)}, {1000, kBlue}, {1250, Rgb(255, 0, 255)},
        {1499, kRed},
    };
    for (const auto& c : ones) EXPECT_EQ(one.points[c.index].colour, c.colour) << c.index;

    const LaserFrame two = CColorChange::SpectrumFrame(2);
    ASSERT_EQ(two.points.size(), 1500u);
    EXPECT_EQ(two.points[125].colour, Rgb(255, 255, 0));
    EXPECT_EQ(two.points[750].colour, kRed);
    EXPECT_EQ(two.points[875].colour, Rgb(255, 255, 0));

    // 1500 / 7 is 214 points per cycle, not 214.29: the step is 256 / (214 / 6), so the 36th
    // point of the first ramp is green (int)(35 x 7.1776) = 251 (250 with a true quotient).
    EXPECT_EQ(CColorChange::SpectrumFrame(7).points[35].colour, Rgb(255, 251, 0));
}

TEST(ColorChangeSpectrum, ManyCyclesGiveSinglePointRampsAndTheLastRampFillsWithRed)
{
    const uint32_t hues[] = {kRed, Rgb(255, 255, 0), Rgb(0, 255, 0), Rgb(0, 255, 255), kBlue, Rgb(255, 0, 255)};
    for (int32_t count : {249, 250, 300, std::numeric_limits<int32_t>::max()}) {
        const LaserFrame f = CColorChange::SpectrumFrame(count);
        ASSERT_EQ(f.points.size(), 1500u) << count;
        for (size_t i = 0; i < 6 * 249; ++i) ASSERT_EQ(f.points[i].colour, hues[i % 6]) << count << " " << i;
    }
    // 249 cycles give 1494 points; the last magenta-to-red ramp goes on with red.
    const LaserFrame f = CColorChange::SpectrumFrame(249);
    EXPECT_EQ(f.points[1493].colour, Rgb(255, 0, 255));
    for (size_t i = 1494; i < 1500; ++i) EXPECT_EQ(f.points[i].colour, kRed) << i;
    EXPECT_EQ(CColorChange::SpectrumFrame(250).points[1499].colour, Rgb(255, 0, 255));

    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) EXPECT_TRUE(CColorChange::SpectrumFrame(count).points.empty());
}

TEST(ColorChangeSample, PicksKeyPointsOrAveragesAroundThePlace)
{
    std::vector<uint32_t> key(1500);
    for (size_t j = 0; j < key.size(); ++j) key[j] = Rgb(j % 200, 10, 255 - j % 100);
    // 100 colours over 1500 key points: about 15 key points each, means truncated.
    EXPECT_EQ(CColorChange::SampleColor(key, 0, 100), Rgb(3, 10, 251));     // points 0-7
    EXPECT_EQ(CColorChange::SampleColor(key, 50, 100), Rgb(149, 10, 205));  // points 742-757
    EXPECT_EQ(CColorChange::SampleColor(key, 99, 100), Rgb(84, 10, 170));   // points 1477-1492
    // 3000 colours over 1500 key points pick a key point directly.
    EXPECT_EQ(CColorChange::SampleColor(key, 1001, 3000), key[500]);
    EXPECT_EQ(CColorChange::SampleColor(key, 2999, 3000), key[1499]);
    EXPECT_EQ(CColorChange::SampleColor({}, 0, 10), 0u);
}

TEST(ColorChangeKeyFrames, StepsAlternateStartAndEndOverTheElement)
{
    const PeriodScope period(30);
    const struct {
        const char* what;
        bool byCount;
        float value;
        int32_t start, end;
        std::vector<int32_t> times;
    } cases[] = {
        {"count 1: start and end", true, 1, 1000, 4000, {1000, 3967}},
        {"count 3", true, 3, 0, 3000, {0, 1000, 2000, 2967}},
        {"count 2.5 rounds the step to frames", true, 2.5f, 0, 1000, {0, 400, 800}},
        {"by time 2 s over 5 s", false, 2, 0, 5000, {0, 2000, 4000, 4967}},
        {"by time, one step longer than the element", false, 1e30f, 100, 200, {100, 167}},
        {"count 0: one key frame", true, 0, 0, 1000, {0}},
        {"negative count: none", true, -3, 0, 1000, {}},
        {"NaN count: one", true, std::nanf(""), 0, 1000, {0}},
    };
    for (const auto& c : cases) {
        CColorChange effect;
        effect.displayByCount = c.byCount;
        effect.displayValue = c.value;
        TimeRecorder recorder;
        effect.BuildKeyFrames(c.start, c.end, std::ref(recorder));
        EXPECT_EQ(recorder.times, c.times) << c.what;
        std::vector<uint32_t> expected(c.times.begin(), c.times.end());
        EXPECT_EQ(FirstColours(effect), expected) << c.what;
    }

    // Spectrum and Custom sides: one pattern per side, shared by its steps.
    CColorChange mixed;
    mixed.displayValue = 3;
    mixed.startType = ColorSourceType::Spectrum;
    mixed.startSpectrumCount = 2;
    mixed.endType = ColorSourceType::Custom;
    mixed.endColor = kBlue;
    mixed.BuildKeyFrames(0, 3000, [](int32_t) -> LaserFrame {
        ADD_FAILURE() << "no Source side";
        return {};
    });
    ASSERT_EQ(mixed.keyFrames.size(), 4u);
    std::vector<uint32_t> spectrum;
    for (const LaserPoint& p : CColorChange::SpectrumFrame(2).points) spectrum.push_back(p.colour);
    EXPECT_EQ(*mixed.keyFrames[0], spectrum);
    EXPECT_EQ(*mixed.keyFrames[1], std::vector<uint32_t>(1500, kBlue));
    EXPECT_EQ(mixed.keyFrames[0], mixed.keyFrames[2]);
    EXPECT_EQ(mixed.keyFrames[1], mixed.keyFrames[3]);
}

TEST(ColorChangeKeyFrames, HostileTimingStaysBoundedInCountAndTime)
{
    const PeriodScope period(30);
    // Steps below 1 ms use 1 ms, and no more than 10000 key frames are built.
    CColorChange tiny;
    tiny.displayByCount = false;
    tiny.displayValue = 0.0001f;
    TimeRecorder recorder;
    tiny.BuildKeyFrames(0, 60000, std::ref(recorder));
    ASSERT_EQ(tiny.keyFrames.size(), 10000u);
    EXPECT_EQ(recorder.times[1], 1);
    EXPECT_EQ(recorder.times.back(), 9999);

    // A huge count: capped, every step at the start; equal Source patterns are shared.
    CColorChange huge;
    huge.displayValue = 1e30f;
    int calls = 0;
    huge.BuildKeyFrames(INT32_MAX - 10, INT32_MAX, [&](int32_t t) {
        ++calls;
        EXPECT_EQ(t, INT32_MAX - 33);  // the start lies past end - period
        return Frame({P(0, 0, 0, kRed)});
    });
    ASSERT_EQ(huge.keyFrames.size(), 10000u);
    EXPECT_EQ(calls, 10000);
    EXPECT_EQ(huge.keyFrames.front(), huge.keyFrames.back());

    // Steps over a long element: the step times the index does not wrap.
    CColorChange wide;
    wide.displayValue = 3;
    TimeRecorder far;
    wide.BuildKeyFrames(0, INT32_MAX, std::ref(far));
    ASSERT_EQ(far.times.size(), 4u);
    EXPECT_GT(far.times[2], far.times[1]);
    EXPECT_EQ(far.times[3], INT32_MAX - 33);
}

TEST(ColorChangeApply, FadesLitColoursBetweenKeyFramesAcrossEachStep)
{
    const struct {
        const char* what;
        float value;
        bool byCount;
        int32_t totalFrames, frameIndex, frameRate;
        uint32_t expected;
    } cases[] = {
        {"frame 0 is the start pattern", 1, true, 10, 0, 30, kRed},
        // 255 + roundf(-255 x 0.5) % -255 = 127; 0 + 128.
        {"half way", 1, true, 10, 5, 30, Rgb(127, 0, 128)},
        {"nine tenths", 1, true, 10, 9, 30, Rgb(25, 0, 230)},
        {"by time: 2 s steps at 30 fps, second step half way", 2, false, 300, 90, 30, Rgb(128, 0, 127)},
        {"count 1.5: past the last step the end holds", 1.5f, true, 30, 25, 30, kBlue},
        {"no frames: the end", 1, true, 0, 0, 30, kBlue},
        {"the desk's form", 1, true, 1, 1, 30, kBlue},
        {"by time at rate 0: the end", 2, false, 300, 10, 0, kBlue},
        {"negative frame: the start", 1, true, 10, -4, 30, kRed},
        {"count 3, third step", 3, true, 30, 25, 30, Rgb(127, 0, 128)},
    };
    for (const auto& c : cases) {
        const CColorChange effect = CustomRedToBlue(c.value, c.byCount);
        const VertexPath out = effect.Apply(Lit({Rgb(9, 9, 9), 0, Rgb(1, 2, 3)}), c.totalFrames, c.frameIndex, c.frameRate);
        ASSERT_EQ(out.colours.size(), 3u) << c.what;
        EXPECT_EQ(out.colours[0], c.expected) << c.what;
        EXPECT_EQ(out.colours[1], 0u) << c.what << ": blanked stays blanked";
        EXPECT_EQ(out.colours[2], c.expected) << c.what;
        EXPECT_EQ(out.vertices, std::vector<PathVertex>(3, PathVertex{1, 2, 3})) << c.what;
    }

    // Fewer than two key frames (never built, or a count of 0): the input unchanged.
    CColorChange unbuilt;
    EXPECT_EQ(unbuilt.Apply(Lit({Rgb(9, 9, 9)}), 10, 3, 30).colours, std::vector<uint32_t>{Rgb(9, 9, 9)});
    const CColorChange single = CustomRedToBlue(0);
    ASSERT_EQ(single.keyFrames.size(), 1u);
    EXPECT_EQ(single.Apply(Lit({Rgb(9, 9, 9)}), 10, 3, 30).colours, std::vector<uint32_t>{Rgb(9, 9, 9)});

    // Source key frames: the element's own colours, sampled along the path.
    CColorChange source;
    source.BuildKeyFrames(0, 1000, [](int32_t t) {
        return t == 0 ? Frame({P(0, 0, 0, kRed), P(0, 0, 0, Rgb(0, 255, 0))}) : Frame({P(0, 0, 0, kBlue)});
    });
    EXPECT_EQ(source.Apply(Lit({1, 1, 1, 1}), 10, 0, 30).colours,
              (std::vector<uint32_t>{kRed, kRed, Rgb(0, 255, 0), Rgb(0, 255, 0)}));
}

TEST(ColorChangeXml, ColoursAreStoredAsRgbAndTheAttributesKeepTheirOrder)
{
    CColorChange fresh;
    EXPECT_EQ(WriteEffect(fresh),
              "<Effect xsi:type=\"ColorChange\" backAndForth=\"true\" startColor=\"16711680\" endColor=\"16711680\" "
              "startType=\"Source\" endType=\"Source\" endIsSameAsStart=\"true\" displayByCount=\"true\" "
              "displayValue=\"1.000000\" startSpectrumCount=\"1\" endSpectrumCount=\"1\"/>");

    // Read from a file, the colours start black; backAndForth is not read.
    const auto empty = ReadEffect("<Effect xsi:type=\"ColorChange\" backAndForth=\"false\"/>");
    EXPECT_EQ(empty->startColor, 0u);
    EXPECT_EQ(empty->endColor, 0u);
    EXPECT_TRUE(empty->backAndForth);
    EXPECT_TRUE(empty->keyFrames.empty());

    const std::string text =
        "<Effect xsi:type=\"ColorChange\" backAndForth=\"true\" startColor=\"16711680\" endColor=\"255\" "
        "startType=\"Spectrum\" endType=\"Custom\" endIsSameAsStart=\"false\" displayByCount=\"false\" "
        "displayValue=\"2.500000\" startSpectrumCount=\"3\" endSpectrumCount=\"-4\"/>";
    const auto read = ReadEffect(text);
    EXPECT_EQ(read->startColor, kRed);
    EXPECT_EQ(read->endColor, kBlue);
    EXPECT_EQ(read->startType, ColorSourceType::Spectrum);
    EXPECT_EQ(read->endType, ColorSourceType::Custom);
    EXPECT_FALSE(read->endIsSameAsStart);
    EXPECT_FALSE(read->displayByCount);
    EXPECT_EQ(read->displayValue, 2.5f);
    EXPECT_EQ(read->startSpectrumCount, 3);
    EXPECT_EQ(read->endSpectrumCount, -4);
    EXPECT_EQ(WriteEffect(*read), text);

    // Unknown kind names leave the member; bits above the colour are dropped; a kind without a
    // name is written as Spectrum.
    const auto odd = ReadEffect("<Effect xsi:type=\"ColorChange\" startType=\"custom\" endType=\"Custom\" "
                                "startColor=\"-1\" endColor=\" +65280junk\"/>");
    EXPECT_EQ(odd->startType, ColorSourceType::Source);
    EXPECT_EQ(odd->startColor, 0xFFFFFFu);
    EXPECT_EQ(odd->endColor, Rgb(0, 255, 0));
    odd->endType = static_cast<ColorSourceType>(7);
    EXPECT_NE(WriteEffect(*odd).find("startColor=\"16777215\" endColor=\"65280\" startType=\"Source\" endType=\"Spectrum\""),
              std::string::npos);
}

TEST(ColorChangeElement, AttachCloneCopyAndLengthChangesFollowTheElement)
{
    const PeriodScope period(30);
    InstallFakeReader();
    FakeElement first{0, 2000, kRed};
    FakeElement second{0, 6000, kBlue};

    CColorChange effect;
    effect.displayValue = 3;
    effect.Attach(AsElement(first));
    EXPECT_EQ(effect.element, AsElement(first));
    EXPECT_EQ(FirstColours(effect), std::vector<uint32_t>(4, kRed));

    // A clone is built for its own element; the original keeps its key frames.
    const auto clone = std::unique_ptr<CColorChange>(static_cast<CColorChange*>(effect.Clone(AsElement(second)).release()));
    EXPECT_EQ(clone->element, AsElement(second));
    EXPECT_EQ(FirstColours(*clone), std::vector<uint32_t>(4, kBlue));
    EXPECT_EQ(FirstColours(effect), std::vector<uint32_t>(4, kRed));
    // Without an element the copied key frames stay.
    const auto loose = effect.Clone(nullptr);
    EXPECT_EQ(FirstColours(static_cast<const CColorChange&>(*loose)), std::vector<uint32_t>(4, kRed));

    // A length change returns to one step and keeps the key frames until the next rebuild.
    effect.displayByCount = false;
    effect.OnElementLengthChanged();
    EXPECT_TRUE(effect.displayByCount);
    EXPECT_EQ(effect.displayValue, 1.0f);
    EXPECT_EQ(effect.keyFrames.size(), 4u);
    effect.BuildKeyFrames();
    EXPECT_EQ(effect.keyFrames.size(), 2u);

    // CopyFrom takes the parameters but not the element, key frames or backAndForth.
    CColorChange other;
    other.startColor = Rgb(1, 2, 3);
    other.endColor = Rgb(4, 5, 6);
    other.startType = ColorSourceType::Custom;
    other.endType = ColorSourceType::Spectrum;
    other.displayByCount = false;
    other.displayValue = 7;
    other.endIsSameAsStart = false;
    other.backAndForth = false;
    other.startSpectrumCount = 8;
    other.endSpectrumCount = 9;
    effect.CopyFrom(other);
    EXPECT_EQ(WriteEffect(effect), [&] {
        other.backAndForth = true;
        return WriteEffect(other);
    }());
    EXPECT_EQ(effect.element, AsElement(first));
    EXPECT_EQ(effect.keyFrames.size(), 2u);
    SetColorChangeElementReader({});
}

TEST(ColorChangeElement, KeyFramesFollowARealElementsSpan)
{
    const PeriodScope period(30);
    SetColorChangeElementReader({});
    CAnimation animation;
    animation.startTime = 0;
    animation.endTime = 2000;
    auto effect = std::make_shared<CColorChange>();
    effect->startType = ColorSourceType::Custom;
    effect->endType = ColorSourceType::Custom;
    effect->displayValue = 3;
    animation.AddEffect(effect);
    effect->Attach(&animation);
    EXPECT_EQ(effect->keyFrames.size(), 4u);
}

TEST(ColorChangeSample, MeansOfEveryWindowSizeAreTruncated)
{
    // Windows of 2 to 300 key points of one grey level each: the mean is the level, and one
    // point brighter by the window size minus one still truncates down to it.
    for (int32_t window = 2; window <= 300; ++window) {
        for (uint32_t level : {0u, 1u, 127u, 254u}) {
            // One path colour over 2 (window - 1) key points: the window is points 0 .. window - 1.
            std::vector<uint32_t> key(static_cast<size_t>(2 * (window - 1)), Rgb(level, level, level));
            key[0] = Rgb(level + 1, level, 255);
            const uint32_t mean = CColorChange::SampleColor(key, 0, 1);
            const uint32_t expectedBlue = (255 + level * static_cast<uint32_t>(window - 1)) / static_cast<uint32_t>(window);
            ASSERT_EQ(mean, Rgb(level, level, expectedBlue)) << window << " " << level;
        }
    }
}

}  // namespace colorchangetest
