/*
 * Checks how the geometric effects move a path of vertices and how they are stored as XML. The
 * first tests call Apply with a path, the element's number of frames and the index of the current
 * one, and compare the result with values worked out by hand. The XML tests write an effect into
 * an Effect element, compare the text literally, and read it back through CreateEffectFromXml,
 * which picks the class from xsi:type. The last test covers CopyFrom, where the classes differ in
 * what they take over. Each test builds its own effects, so their order does not matter.
 */
#include "model/GeometricEffects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/model/ModelTestUtil.h"

using namespace modeltest;

namespace {

// A path of a single vertex lets a case compare its result as one vertex. The default colour is
// the value that the Rotate and ScaleTranslate tests expect to get back unchanged.
VertexPath One(float x, float y, float z, uint32_t colour = 0x123456)
{
    return VertexPath({PathVertex{x, y, z}}, {colour});
}

// Sines and cosines of right angles are not exactly 0 or 1 in floating point, and expected values
// such as 707.107 are rounded, so a difference of 0.01 is accepted.
void ExpectNear(const PathVertex& v, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(v.x, x, 0.01f) << what;
    EXPECT_NEAR(v.y, y, 0.01f) << what;
    EXPECT_NEAR(v.z, z, 0.01f) << what;
}

// WriteXml only adds attributes and children to an element that is already open, so the Effect
// element is opened and closed around it here. The returned string can be given straight to
// ReadEffect.
std::string WriteEffect(const CEffect& effect)
{
    return Body(Written([&](XmlWriter& w) {
        w.StartElement(L"Effect");
        effect.WriteXml(w);
        w.EndElement();
    }));
}

// The class is chosen by the xsi:type in the text, not by the template argument. If another class
// or nothing comes back, the cast gives null and the failure prints the XML.
template <typename Effect>
std::shared_ptr<Effect> ReadEffect(const std::string& body)
{
    auto reader = ReaderOn(body, L"Effect");
    auto effect = std::dynamic_pointer_cast<Effect>(CreateEffectFromXml(*reader));
    EXPECT_NE(effect, nullptr) << body;
    return effect;
}

}  // namespace

// Each angle is perFrame x frameIndex + offset, in degrees. A positive roll turns the x axis
// towards negative y: 90 x 1 + 0 takes (1000, 0, 0) to (0, -1000, 0), and the 450 degrees of frame
// 5 end at the same place.
TEST(Rotate, TurnsByAnglesThatGrowEveryFrame)
{
    const struct {
        const char* what;
        int32_t perFrame[3];
        int32_t offset[3];
        int32_t frameIndex;
        PathVertex in;
        PathVertex expected;
    } cases[] = {
        {"frame 0 unchanged", {0, 0, 90}, {0, 0, 0}, 0, {1000, 0, 0}, {1000, 0, 0}},
        {"roll -90", {0, 0, 90}, {0, 0, 0}, 1, {1000, 0, 0}, {0, -1000, 0}},
        {"not reduced modulo 360", {0, 0, 90}, {0, 0, 0}, 5, {1000, 0, 0}, {0, -1000, 0}},
        {"offset only", {0, 0, 0}, {0, 0, 90}, 7, {1000, 0, 0}, {0, -1000, 0}},
        {"pitch", {90, 0, 0}, {0, 0, 0}, 1, {0, 1000, 0}, {0, 0, -1000}},
        {"yaw", {0, 90, 0}, {0, 0, 0}, 1, {1000, 0, 0}, {0, 0, 1000}},
        {"half turn about z", {0, 0, 0}, {0, 0, 180}, 0, {300, -200, 50}, {-300, 200, 50}},
    };
    for (const auto& c : cases) {
        CRotate rotate;
        rotate.xDegreesPerFrame = c.perFrame[0];
        rotate.yDegreesPerFrame = c.perFrame[1];
        rotate.zDegreesPerFrame = c.perFrame[2];
        rotate.xDegreesOffset = c.offset[0];
        rotate.yDegreesOffset = c.offset[1];
        rotate.zDegreesOffset = c.offset[2];
        const VertexPath out = rotate.Apply(One(c.in.x, c.in.y, c.in.z), 100, c.frameIndex, 30);
        ASSERT_EQ(out.vertices.size(), 1u);
        ExpectNear(out.vertices[0], c.expected.x, c.expected.y, c.expected.z, c.what);
        EXPECT_EQ(out.colours, std::vector<uint32_t>{0x123456}) << c.what;
    }
    // Products beyond int32 wrap instead of failing.
    CRotate huge;
    // INT32_MAX x 3 does not fit in 32 bits. Only a finite x is asked for; the angle left after
    // wrapping is not checked.
    huge.zDegreesPerFrame = INT32_MAX;
    const VertexPath out = huge.Apply(One(1000, 0, 0), 100, 3, 30);
    EXPECT_TRUE(std::isfinite(out.vertices[0].x));
}

TEST(RotateToAngle, MovesFromTheOffsetToTheFinalAngleOverTheElement)
{
    // The angle runs in a straight line by index / total: 5 of 10 frames towards 90 gives 45
    // degrees, so x becomes 1000 cos 45 = 707.107 and y its negative.
    CRotateToAngle rotate(0, 0, 90);
    ExpectNear(rotate.Apply(One(1000, 0, 0), 10, 0, 30).vertices[0], 1000, 0, 0, "start");
    ExpectNear(rotate.Apply(One(1000, 0, 0), 10, 5, 30).vertices[0], 707.107f, -707.107f, 0, "halfway is 45 degrees");
    ExpectNear(rotate.Apply(One(1000, 0, 0), 1, 1, 30).vertices[0], 0, -1000, 0, "the desk's end values");
    // With a total of 0 there is no index / total to form, so the effect has to go to the final
    // angle without dividing.
    ExpectNear(rotate.Apply(One(1000, 0, 0), 0, 0, 30).vertices[0], 0, -1000, 0, "no frames: the final angle");
    rotate.zDegreesOffset = 90;
    rotate.zDegreesFinal = 0;
    ExpectNear(rotate.Apply(One(1000, 0, 0), 4, 0, 30).vertices[0], 0, -1000, 0, "from the offset");
}

TEST(ScaleTranslate, ScalesAboutTheCentreThenShiftsFromStartToEnd)
{
    // The constructor takes the start scales and centre, the end scales and centre, keepSameSize
    // and repeatType. Scales and centres are interpolated by index / total: in "offset moving", 1
    // of 4 frames gives x = 100 + 200 / 4 = 150 and y = 0 + 200 / 4 = 50.
    const struct {
        const char* what;
        CScaleTranslate effect;
        int32_t total, index;
        PathVertex in, expected;
    } cases[] = {
        {"same region every frame",
         CScaleTranslate(2, 3, {10, 20}, 2, 3, {10, 20}, true, RepeatType::None), 9, 4, {100, -100, 7}, {210, -280, 7}},
        {"halved", CScaleTranslate(0.5f, 0.5f, {}, 0.5f, 0.5f, {}, true, RepeatType::None), 9, 4, {1000, -600, 5},
         {500, -300, 5}},
        {"line at the end", CScaleTranslate(1, 1, {}, 0, 1, {}, false, RepeatType::None), 4, 4, {1000, 600, 0},
         {0, 600, 0}},
        {"offset moving", CScaleTranslate(1, 1, {100, 0}, 1, 1, {300, 200}, false, RepeatType::None), 4, 1, {0, 0, 0},
         {150, 50, 0}},
        {"no frames: end values", CScaleTranslate(1, 1, {100, 0}, 2, 2, {300, 200}, false, RepeatType::None), 0, 0,
         {10, 10, 0}, {320, 220, 0}},
    };
    for (const auto& c : cases) {
        const VertexPath out = c.effect.Apply(One(c.in.x, c.in.y, c.in.z), c.total, c.index, 30);
        // The order of scaling and shifting shows in the first case: 100 x 2 + 10 = 210, where
        // shifting first would give 220. z passes through untouched.
        EXPECT_EQ(out.vertices[0], c.expected) << c.what;
        EXPECT_EQ(out.colours, std::vector<uint32_t>{0x123456}) << c.what;
    }
}

TEST(Perspective, ProjectsWithDepthAndKeepsVerticesAtThePole)
{
    CPerspective perspective;
    // x and y are multiplied by 79108 / (z + 111876) and z becomes 0. The first vertex has z +
    // 111876 = 79108, a factor of exactly 1; the third makes the divisor 0 and must come back
    // whole, its z included.
    const VertexPath path({{100, -200, -32768}, {1000, 1000, 0}, {5, 6, -111876}}, {1, 2, 3});
    const VertexPath out = perspective.Apply(path, 1, 0, 30);
    EXPECT_EQ(out.vertices[0], (PathVertex{100, -200, 0}));
    ExpectNear(out.vertices[1], 707.1f, 707.1f, 0, "z 0 is scaled by 79108 / 111876");
    EXPECT_EQ(out.vertices[2], (PathVertex{5, 6, -111876}));
    EXPECT_EQ(out.colours, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(Waves, DisplacesByTruncatedSinesOfThePosition)
{
    CWaves waves;
    const VertexPath in({{0, 0, 0}, {-32768, 32767, 10}}, {7, 8});
    EXPECT_EQ(waves.Apply(in, 10, 3, 30).vertices, in.vertices) << "no amplitude, no change";

    waves.xAmplitude = 1;
    waves.xFrequency = 2;
    waves.yAmplitude = 2;
    waves.yFrequency = 4;
    waves.zAmplitude = -1;
    waves.zPhaseSpeed = 450;
    // x: 200 sin(0.5) = 95.9; y: 400 sin(1) = 336.6; z: -200 sin(2 x 450 / 900) = -168.3.
    const VertexPath out = waves.Apply(in, 10, 2, 30);
    // Displacements are cut towards zero, not rounded: 95.9 gives 95, and -168.3 gives -168 where
    // rounding down would give -169.
    EXPECT_EQ(out.vertices[0], (PathVertex{95, 336, -168}));
    EXPECT_EQ(out.colours, in.colours);
    // Without phase speeds x and y stand still from frame to frame.
    waves.zPhaseSpeed = 0;
    EXPECT_EQ(waves.Apply(in, 10, 2, 30).vertices, waves.Apply(in, 10, 9, 30).vertices);
}

TEST(GeometricEffectsXml, NewAndEmptyEffectsHaveTheirDefaults)
{
    // Attributes that are absent must leave the fields at their defaults, so an element with
    // nothing but its type still gives a usable effect.
    auto rotateTo = ReadEffect<CRotateToAngle>("<Effect xsi:type=\"RotateToAngle\"/>");
    EXPECT_EQ(rotateTo->xDegreesFinal, 0);
    EXPECT_FALSE(rotateTo->backAndForth);
    EXPECT_TRUE(rotateTo->displayByCount);
    EXPECT_EQ(rotateTo->displayValue, 1.0f);

    auto scale = ReadEffect<CScaleTranslate>("<Effect xsi:type=\"ScaleTranslate\"/>");
    EXPECT_EQ(scale->x1Scale, 1.0f);
    EXPECT_EQ(scale->y2Scale, 1.0f);
    EXPECT_TRUE(scale->keepSameSize);
    EXPECT_TRUE(scale->displayByCount);
    EXPECT_EQ(scale->StartCenter, PointF{});
    EXPECT_EQ(scale->repeatType, RepeatType::None);

    // Perspective has no parameters to read, so extra attributes are ignored, even one that would
    // not parse as a number.
    EXPECT_NE(ReadEffect<CPerspective>("<Effect xsi:type=\"Perspective\" x=\"nonsense\" y=\"1\"/>"), nullptr);
}

TEST(GeometricEffectsXml, EveryKindWritesItsAttributesInOrderAndReadsBack)
{
    CRotate rotate;
    rotate.xDegreesPerFrame = 1, rotate.yDegreesPerFrame = -2, rotate.zDegreesPerFrame = 3;
    rotate.xDegreesOffset = 4, rotate.yDegreesOffset = 5, rotate.zDegreesOffset = -6;
    const std::string rotateXml = WriteEffect(rotate);
    // The whole start tag is compared as text, so a changed attribute order fails here even though
    // reading back would not notice it.
    EXPECT_NE(rotateXml.find("<Effect xsi:type=\"Rotate\" xDegreesPerFrame=\"1\" yDegreesPerFrame=\"-2\" "
                             "zDegreesPerFrame=\"3\" xDegreesOffset=\"4\" yDegreesOffset=\"5\" zDegreesOffset=\"-6\"/>"),
              std::string::npos)
        << rotateXml;
    auto rotateBack = ReadEffect<CRotate>(rotateXml);
    EXPECT_EQ(rotateBack->yDegreesPerFrame, -2);
    EXPECT_EQ(rotateBack->zDegreesOffset, -6);

    CRotateToAngle to(10, 20, 30);
    to.xDegreesOffset = -1, to.backAndForth = true, to.displayByCount = false, to.displayValue = 2.5f;
    const std::string toXml = WriteEffect(to);
    EXPECT_NE(toXml.find("<Effect xsi:type=\"RotateToAngle\" xDegreesFinal=\"10\" yDegreesFinal=\"20\" "
                         "zDegreesFinal=\"30\" xDegreesOffset=\"-1\" yDegreesOffset=\"0\" zDegreesOffset=\"0\" "
                         "backAndForth=\"true\" displayByCount=\"false\" displayValue=\"2.500000\"/>"),
              std::string::npos)
        << toXml;
    auto toBack = ReadEffect<CRotateToAngle>(toXml);
    EXPECT_EQ(toBack->zDegreesFinal, 30);
    EXPECT_TRUE(toBack->backAndForth);
    EXPECT_FALSE(toBack->displayByCount);
    EXPECT_EQ(toBack->displayValue, 2.5f);

    CScaleTranslate scale(0.25f, 2, {-100.5f, 7}, 3, 0.1f, {8, -9.25f}, false, RepeatType::Frames);
    scale.backAndForth = true;
    const std::string scaleXml = WriteEffect(scale);
    // The tag ends in > and not in />, because the two centres follow as child elements, each with
    // X and Y children, instead of as attributes.
    EXPECT_NE(scaleXml.find("<Effect xsi:type=\"ScaleTranslate\" x1Scale=\"0.250000\" y1Scale=\"2.000000\" "
                            "x2Scale=\"3.000000\" y2Scale=\"0.100000\" keepSameSize=\"false\" backAndForth=\"true\" "
                            "displayByCount=\"true\" displayValue=\"1.000000\" repeatType=\"Frames\">"),
              std::string::npos)
        << scaleXml;
    EXPECT_NE(scaleXml.find("<StartCenter>"), std::string::npos);
    EXPECT_NE(scaleXml.find("<X>-100.500000</X>"), std::string::npos);
    auto scaleBack = ReadEffect<CScaleTranslate>(scaleXml + "<Next/>");
    EXPECT_EQ(scaleBack->x1Scale, 0.25f);
    // Floats are written with six decimals, and 0.100000 parses to the same float as 0.1f, so
    // exact equality holds. A value that needs more decimals would not come back unchanged.
    EXPECT_EQ(scaleBack->y2Scale, 0.1f);
    EXPECT_EQ(scaleBack->StartCenter, (PointF{-100.5f, 7}));
    EXPECT_EQ(scaleBack->EndCenter, (PointF{8, -9.25f}));
    EXPECT_FALSE(scaleBack->keepSameSize);
    EXPECT_TRUE(scaleBack->backAndForth);
    EXPECT_EQ(scaleBack->repeatType, RepeatType::Frames);

    CWaves waves;
    waves.xAmplitude = 1, waves.yAmplitude = 2, waves.zAmplitude = 3, waves.xFrequency = 4, waves.yFrequency = 5;
    waves.zFrequency = 6, waves.xPhaseSpeed = 7, waves.yPhaseSpeed = 8, waves.zPhaseSpeed = -9;
    const std::string wavesXml = WriteEffect(waves);
    EXPECT_NE(wavesXml.find("<Effect xsi:type=\"Waves\" xAmplitude=\"1\" yAmplitude=\"2\" zAmplitude=\"3\" "
                            "xFrequency=\"4\" yFrequency=\"5\" zFrequency=\"6\" xPhaseSpeed=\"7\" yPhaseSpeed=\"8\" "
                            "zPhaseSpeed=\"-9\"/>"),
              std::string::npos)
        << wavesXml;
    EXPECT_EQ(ReadEffect<CWaves>(wavesXml)->zPhaseSpeed, -9);

    EXPECT_NE(WriteEffect(CPerspective()).find("<Effect xsi:type=\"Perspective\"/>"), std::string::npos);
}

TEST(GeometricEffectsXml, ScaleTranslateReadsItsCentresNodeByNode)
{
    // A coordinate that is missing or empty stays at 0, X and Y may come in either order, and a
    // number is read as far as it parses: 2abc gives 2.
    const struct {
        const char* children;
        PointF start, end;
    } cases[] = {
        {"<StartCenter><X>5.5</X></StartCenter>", {5.5f, 0}, {0, 0}},
        {"<EndCenter><Y> -3</Y><X>2abc</X></EndCenter>", {0, 0}, {2, -3}},
        {"<StartCenter><X>1</X><Y>2</Y></StartCenter><EndCenter><X>3</X></EndCenter>", {1, 2}, {3, 0}},
        {"<StartCenter><X/><Y>4</Y></StartCenter>", {0, 4}, {0, 0}},
        {"<Other><Effect/></Other><StartCenter><X>9</X></StartCenter>", {9, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto reader = ReaderOn(std::string("<Effect xsi:type=\"ScaleTranslate\">") + c.children + "</Effect><Next/>", L"Effect");
        auto effect = std::dynamic_pointer_cast<CScaleTranslate>(CreateEffectFromXml(*reader));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->StartCenter, c.start) << c.children;
        EXPECT_EQ(effect->EndCenter, c.end) << c.children;
        // The reader must stop on the effect's own end tag. The Effect nested in Other must not
        // end the reading early, or the StartCenter behind it would be lost.
        EXPECT_TRUE(reader->IsEnd(L"Effect")) << c.children;
    }
    // A coordinate with no number at its start is an error, not 0, and the exception leaves
    // CreateEffectFromXml.
    auto bad = ReaderOn("<Effect xsi:type=\"ScaleTranslate\"><StartCenter><X>x</X></StartCenter></Effect>", L"Effect");
    EXPECT_THROW(CreateEffectFromXml(*bad), std::invalid_argument);
    // Names of repeat types are compared with their case, and an unknown one falls back to None.
    // As keepSameSize defaults to true, the false read here shows that a present attribute
    // overrides the default even when its text is not recognised.
    auto unknownRepeat = ReadEffect<CScaleTranslate>("<Effect xsi:type=\"ScaleTranslate\" repeatType=\"frames\" "
                                                     "keepSameSize=\"True\"/>");
    EXPECT_EQ(unknownRepeat->repeatType, RepeatType::None);
    EXPECT_FALSE(unknownRepeat->keepSameSize) << "only \"true\" is true";
}

TEST(GeometricEffects, CopyFromTakesOverParameters)
{
    CScaleTranslate scale;
    CScaleTranslate other(2, 3, {4, 5}, 6, 7, {8, 9}, false, RepeatType::Milliseconds);
    other.backAndForth = true;
    other.displayByCount = false;
    other.displayValue = 5;
    // These two are set away from their defaults on the target, so that the checks below can tell
    // a reset from fields left alone. The displayValue of 5 in other shows that the timing is not
    // copied either.
    scale.backAndForth = true;
    scale.displayByCount = false;
    scale.CopyFrom(other);
    EXPECT_EQ(scale.x1Scale, 2);
    EXPECT_EQ(scale.EndCenter, (PointF{8, 9}));
    EXPECT_FALSE(scale.keepSameSize);
    EXPECT_EQ(scale.repeatType, RepeatType::Milliseconds);
    // The timing settings return to their defaults and are written so at the next save.
    EXPECT_FALSE(scale.backAndForth);
    EXPECT_TRUE(scale.displayByCount);
    EXPECT_EQ(scale.displayValue, 1.0f);

    // Unlike CScaleTranslate, CRotateToAngle does take over the timing settings, so the two cannot
    // share one rule for copying them.
    CRotateToAngle to;
    CRotateToAngle source(1, 2, 3);
    source.displayValue = 4;
    source.backAndForth = true;
    to.CopyFrom(source);
    EXPECT_EQ(to.zDegreesFinal, 3);
    EXPECT_EQ(to.displayValue, 4);
    EXPECT_TRUE(to.backAndForth);

    CWaves waves;
    waves.CopyFrom(CRotate());  // another class: nothing changes
    CWaves wavesSource;
    wavesSource.zPhaseSpeed = 12;
    waves.CopyFrom(wavesSource);
    EXPECT_EQ(waves.zPhaseSpeed, 12);
    CRotate rotate;
    CRotate rotateSource;
    rotateSource.yDegreesOffset = 33;
    rotate.CopyFrom(rotateSource);
    EXPECT_EQ(rotate.yDegreesOffset, 33);
}
