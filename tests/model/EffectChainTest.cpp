/*
 * Checks how a chain of effects is applied to a laser frame and how effects are built from XML. A
 * frame goes through ApplyEffectChain, which turns its points into float vertices, passes them
 * from one effect to the next and turns the result back into points. Spy effects with known
 * offsets show which effects ran, in what number and with which frame data. The last test feeds
 * small XML elements to CreateEffectFromXml and compares names, image numbers and error texts.
 */
#include "model/Effect.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model/GeometricEffects.h"
#include "tests/model/ModelTestUtil.h"

using namespace modeltest;

namespace {

// Moves every vertex by (dx, dy), or returns no vertices; counts its calls.
class SpyEffect : public CEffect {
public:
    explicit SpyEffect(float dx = 0, float dy = 0, bool erase = false) : m_dx(dx), m_dy(dy), m_erase(erase) {}
    std::wstring GetName() const override { return L"Spy"; }
    void ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                   int32_t frameRate) const override
    {
        ++calls;
        // Kept in parameter order, so a test can compare all three numbers at once and notice
        // swapped arguments.
        seen = {totalFrames, frameIndex, frameRate};
        // The chain hands in buffers that may still hold vertices of an earlier run; without
        // clearing, push_back would append to them. An erasing spy stops right after this and so
        // leaves an empty path.
        output.vertices.clear();
        output.colours.clear();
        if (m_erase) return;
        for (const PathVertex& v : input.vertices) output.vertices.push_back({v.x + m_dx, v.y + m_dy, v.z});
        output.colours = input.colours;
    }
    int32_t GetImageIndex() const override { return 0; }
    std::unique_ptr<CEffect> Clone(CEffectsElementBase*) const override { return std::make_unique<SpyEffect>(*this); }
    void WriteXml(XmlWriter&) const override {}
    void CopyFrom(const CEffect&) override {}

    mutable int calls = 0;
    mutable std::vector<int32_t> seen;

private:
    float m_dx, m_dy;
    bool m_erase;
};

// Three points with mixed signs, depths other than zero and one black point, so that wrong
// rounding, a kept z or a lost colour shows. The reserved fields get values other than zero to
// prove that they are carried over.
LaserFrame Sample()
{
    LaserFrame f = Frame({P(-5, 5, 9, Rgb(1, 2, 3)), P(5, -5, -9, 0), P(100, 200, 300, Rgb(255, 255, 255))});
    f.reserved0 = 11;
    f.reserved1 = 12;
    return f;
}

}  // namespace

TEST(EffectChain, FramesWithoutPointsAndEmptyChainsAreCopiedWithoutCallingEffects)
{
    auto spy = std::make_shared<SpyEffect>(1, 1);
    LaserFrame none;
    none.reserved0 = 3;
    const LaserFrame out = ApplyEffectChain(none, {spy}, -1, 10, 0, 30);
    EXPECT_TRUE(out.isEmpty);
    EXPECT_EQ(out.reserved0, 3);
    EXPECT_TRUE(out.points.empty());
    EXPECT_EQ(spy->calls, 0);

    // With no effects in the chain, the points come back with their z. This differs from a count
    // of 0 on a chain that has effects, where z becomes 0, as the count test checks.
    const LaserFrame copy = ApplyEffectChain(Sample(), {}, -1, 10, 0, 30);
    EXPECT_EQ(copy.points, Sample().points) << "z kept: nothing was converted";
    EXPECT_EQ(copy.reserved1, 12);
}

TEST(EffectChain, ConvertsOnceTruncatesTowardZeroAndFlattensZ)
{
    auto spy = std::make_shared<SpyEffect>(0.7f, -0.7f);
    const LaserFrame out = ApplyEffectChain(Sample(), {spy}, -1, 10, 4, 25);
    EXPECT_EQ(spy->seen, (std::vector<int32_t>{10, 4, 25}));
    // The fractions separate truncation from other rounding: -5 + 0.7 = -4.3 gives -4, where floor
    // would give -5, and 5 + 0.7 = 5.7 gives 5, where rounding would give 6. Likewise 200 - 0.7 =
    // 199.3 gives 199.
    EXPECT_EQ(Describe(out.points),
              Describe({P(-4, 4, 0, Rgb(1, 2, 3)), P(5, -5, 0, 0), P(100, 199, 0, Rgb(255, 255, 255))}));
    EXPECT_EQ(out.reserved0, 11);
    EXPECT_EQ(out.reserved1, 12);
    EXPECT_FALSE(out.isEmpty);
}

TEST(EffectChain, CountLimitsTheEffectsApplied)
{
    // The offsets 10, 20 and 100 make each sum tell which effects ran: from x = -5, two effects
    // give 25 and all three give 125. A count of -1 means the whole chain, and a count above the
    // chain's length does the same.
    const struct {
        int32_t count;
        std::vector<int> calls;
        int16_t x;
    } cases[] = {
        {0, {0, 0, 0}, -5},  {2, {1, 1, 0}, 25},  {-1, {1, 1, 1}, 125},
        {3, {1, 1, 1}, 125}, {99, {1, 1, 1}, 125},
    };
    for (const auto& c : cases) {
        const EffectChain chain{std::make_shared<SpyEffect>(10), std::make_shared<SpyEffect>(20),
                                std::make_shared<SpyEffect>(100)};
        const LaserFrame out = ApplyEffectChain(Sample(), chain, c.count, 1, 0, 30);
        std::vector<int> calls;
        // The cast holds because the chain was filled with SpyEffect objects only.
        for (const auto& e : chain) calls.push_back(static_cast<SpyEffect&>(*e).calls);
        EXPECT_EQ(calls, c.calls) << "count " << c.count;
        // ASSERT rather than EXPECT, since the next lines read points[0], which an empty result
        // doesn't have.
        ASSERT_FALSE(out.points.empty());
        EXPECT_EQ(out.points[0].x, c.x) << "count " << c.count;
        EXPECT_EQ(out.points[0].z, 0) << "clipped even without effects";
    }
}

TEST(EffectChain, AnEffectThatErasesEverythingEndsTheChain)
{
    auto first = std::make_shared<SpyEffect>(0, 0, true);
    auto later = std::make_shared<SpyEffect>(1);
    // The null entry in front is skipped, and the chain stops as soon as an effect leaves no
    // vertices. The frame's isEmpty stays false even so, so a frame can have no points without
    // being flagged empty.
    const LaserFrame out = ApplyEffectChain(Sample(), {nullptr, first, later}, -1, 1, 0, 30);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(later->calls, 0);
    EXPECT_TRUE(out.points.empty());
    EXPECT_FALSE(out.isEmpty);
}

TEST(EffectChain, VerticesPushedOffTheFieldAreClampedAndBlanked)
{
    auto push = std::make_shared<SpyEffect>(20000);
    const LaserFrame in = Frame({P(0, 0, 0, Rgb(9, 9, 9)), P(20000, 0, 0, Rgb(9, 9, 9))});
    const LaserFrame out = ApplyEffectChain(in, {push}, -1, 1, 0, 30);
    // The second point lands at 40000, beyond the int16_t limit, and is held at 32767. A black
    // point follows at the same place, so two input points become three.
    EXPECT_EQ(Describe(out.points),
              Describe({P(20000, 0, 0, Rgb(9, 9, 9)), P(32767, 0, 0, Rgb(9, 9, 9)), P(32767, 0, 0, 0)}));
}

TEST(EffectChain, WarmBuffersAreReusedAndTheOutputMayBeTheInput)
{
    const EffectChain chain{std::make_shared<CRotate>(), std::make_shared<CScaleTranslate>(), std::make_shared<CWaves>()};
    LaserFrame in;
    // A frame built by default is flagged empty, so the flag must be cleared by hand here.
    in.isEmpty = false;
    // x runs from -12000 to 12950 and y from 0 to 3493, well inside the int16_t range. The mask
    // keeps red within one byte.
    for (int i = 0; i < 500; ++i) in.points.push_back(P(i * 50 - 12000, i * 7, 0, Rgb(i & 255, 0, 0)));
    EffectChainBuffers buffers;
    LaserFrame out;
    ApplyEffectChain(in, chain, -1, 10, 1, 30, out, buffers);
    // The first run grows the buffers. The second has the same size and must leave these addresses
    // unchanged, which shows that nothing was reallocated.
    const LaserPoint* points = out.points.data();
    const PathVertex* a = buffers.paths[0].vertices.data();
    const PathVertex* b = buffers.paths[1].vertices.data();
    const uint32_t* colours = buffers.paths[1].colours.data();
    // A copy, because the next call writes into the same output frame.
    const LaserFrame first = out;
    ApplyEffectChain(in, chain, -1, 10, 1, 30, out, buffers);
    EXPECT_EQ(out.points.data(), points);
    EXPECT_EQ(buffers.paths[0].vertices.data(), a);
    EXPECT_EQ(buffers.paths[1].vertices.data(), b);
    EXPECT_EQ(buffers.paths[1].colours.data(), colours);
    EXPECT_EQ(out.points, first.points);
    EXPECT_EQ(ApplyEffectChain(in, chain, -1, 10, 1, 30).points, first.points);

    LaserFrame same = in;
    // Input and output are one object, so the chain must have read all the points before it
    // overwrites them.
    ApplyEffectChain(same, chain, -1, 10, 1, 30, same, buffers);
    EXPECT_EQ(same.points, first.points);
}

TEST(EffectChain, FrameToVertexPathKeepsEveryPointAndColour)
{
    const VertexPath path = FrameToVertexPath(Sample());
    ASSERT_EQ(path.vertices.size(), 3u);
    ASSERT_EQ(path.colours.size(), 3u);
    // z is still 300 here: the conversion to vertices keeps depth, and flattening happens later,
    // on the way back to points.
    EXPECT_EQ(path.vertices[2], (PathVertex{100, 200, 300}));
    EXPECT_EQ(path.colours[0], Rgb(1, 2, 3));
}

TEST(EffectFactory, MakesTheKindItsTypeNamesAndRejectsOthers)
{
    const struct {
        const char* type;
        const wchar_t* name;
        int image;
    } kinds[] = {
        {"Rotate", L"Rotate", 1},
        {"RotateToAngle", L"Rotate to Angle", 1},
        {"ScaleTranslate", L"Scale/Translate", 2},
        {"Perspective", L"Perspective", 4},
        {"Waves", L"Waves", 4},
        {"ColorChange", L"Color Change", 3},
        {"Draw", L"Draw", 7},
        {"Fade", L"Fade", 5},
        {"Strobe", L"Strobe", 8},
    };
    for (const auto& k : kinds) {
        auto reader = ReaderOn(std::string("<Effect xsi:type=\"") + k.type + "\"/>", L"Effect");
        const std::shared_ptr<CEffect> effect = CreateEffectFromXml(*reader);
        ASSERT_NE(effect, nullptr) << k.type;
        EXPECT_EQ(effect->GetName(), k.name);
        EXPECT_EQ(effect->GetImageIndex(), k.image);
        EXPECT_EQ(effect->Clone(nullptr)->GetName(), k.name);
    }

    // The type must be in the xsi namespace and match exactly, including case and spaces. Number
    // errors keep the text of the standard library's conversion functions in Microsoft's wording,
    // so another library may fail these rows. 3000000000 is over the int limit of 2147483647, and
    // 1e99 is over the float limit of about 3.4e38.
    const struct {
        const char* body;
        const char* error;
    } failures[] = {
        {"<Effect/>", "Incomplete effect element."},
        {"<Effect type=\"Rotate\"/>", "Incomplete effect element."},
        {"<Effect xsi:type=\"rotate\"/>", "Invalid effect type."},
        {"<Effect xsi:type=\"Rotate \"/>", "Invalid effect type."},
        {"<Effect xsi:type=\"Kaleidoscope\"/>", "Invalid effect type."},
        {"<Effect xsi:type=\"Rotate\" xDegreesPerFrame=\"ten\"/>", "invalid stoi argument"},
        {"<Effect xsi:type=\"Waves\" zPhaseSpeed=\"3000000000\"/>", "stoi argument out of range"},
        {"<Effect xsi:type=\"ScaleTranslate\" x1Scale=\"big\"/>", "invalid stof argument"},
        {"<Effect xsi:type=\"RotateToAngle\" displayValue=\"1e99\"/>", "stof argument out of range"},
        {"<Effect xsi:type=\"ColorChange\" startColor=\"4294967295\"/>", "stoi argument out of range"},
        {"<Effect xsi:type=\"Draw\" drawMode=\"drawFromStart\"/>", "Invalid draw mode value."},
        {"<Effect xsi:type=\"Fade\" fadeOut=\"soon\"/>", "invalid stof argument"},
        {"<Effect xsi:type=\"Strobe\" onTime=\"\"/>", "invalid stod argument"},
    };
    for (const auto& f : failures) {
        auto reader = ReaderOn(f.body, L"Effect");
        try {
            CreateEffectFromXml(*reader);
            // Reached only if nothing was thrown; without it, an element that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << f.body;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), f.error) << f.body;
        }
    }
}
