/*
 * Checks three effects frame by frame: one keeps a run of the path's vertices, one scales the
 * colours, and one passes or drops the whole path; then it checks their XML. Numbered builds paths
 * in which position and colour tell a vertex's index, and HoldsRun uses that to recognise the run
 * that is left. Faded and Shown reduce a result to one colour or one bool. The strobe tests depend
 * on the shared g_framePeriodMs, so they hold a PeriodScope that puts the old value back.
 */
#include "model/DrawFadeStrobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/CurrentProject.h"
#include "model/GeometricEffects.h"
#include "tests/model/ModelTestUtil.h"

namespace drawfadestrobetest {

using namespace modeltest;

namespace {

// Sets the global frame period for the length of a scope. The old value is read in the
// initialiser, before the constructor body overwrites it, and the destructor restores it even when
// a failed ASSERT leaves the test early.
class PeriodScope {
public:
    explicit PeriodScope(int32_t frameRate) : m_old(g_framePeriodMs.load()) { SetFramePeriodFromRate(frameRate); }
    ~PeriodScope() { g_framePeriodMs.store(m_old); }

private:
    float m_old;
};

// n vertices at x = 0 .. n - 1, each coloured with its index + 1.
VertexPath Numbered(int n)
{
    VertexPath path;
    for (int i = 0; i < n; ++i) {
        path.vertices.push_back(PathVertex{static_cast<float>(i), 0, 0});
        // Index + 1 keeps the first vertex from getting colour 0, which stands for a blanked
        // point.
        path.colours.push_back(static_cast<uint32_t>(i + 1));
    }
    return path;
}

// The run of Numbered vertices [first, first + count) that path holds, or a description of it.
::testing::AssertionResult HoldsRun(const VertexPath& path, int first, int count)
{
    // Both sizes are compared first, so the loop below can index either array up to count.
    if (path.vertices.size() != static_cast<size_t>(count) || path.colours.size() != static_cast<size_t>(count))
        return ::testing::AssertionFailure() << path.vertices.size() << " vertices, " << count << " expected";
    for (int i = 0; i < count; ++i) {
        if (path.vertices[static_cast<size_t>(i)].x != static_cast<float>(first + i) ||
            path.colours[static_cast<size_t>(i)] != static_cast<uint32_t>(first + i + 1))
            return ::testing::AssertionFailure() << "vertex " << i << " is not " << first + i;
    }
    return ::testing::AssertionSuccess();
}

// The written "Effect" element without the writer's indentation.
std::string WriteEffect(const CEffect& effect)
{
    const std::string body = Body(Written([&](XmlWriter& w) {
        w.StartElement(L"Effect");
        effect.WriteXml(w);
        w.EndElement();
    }));
    // Cutting from the first < to the last > lets whole elements be compared as strings, including
    // the order of the attributes and the absence of further ones.
    const size_t first = body.find('<');
    return body.substr(first, body.rfind('>') + 1 - first);
}

std::shared_ptr<CEffect> ReadEffect(const std::string& body)
{
    auto reader = ReaderOn(body, L"Effect");
    return CreateEffectFromXml(*reader);
}

// Three different channels, so that mixed-up channels show. Half of 255 is 127.5 and the tests
// expect 127, which pins down that the scaled value is truncated.
constexpr uint32_t kColour = Rgb(255, 200, 100);

uint32_t Faded(const CFade& fade, int32_t totalFrames, int32_t frameIndex, int32_t frameRate = 30)
{
    const VertexPath out = fade.Apply(VertexPath({PathVertex{7, 8, 9}}, {kColour}), totalFrames, frameIndex, frameRate);
    // A fade may change colours alone, so the vertex must come through as it went in.
    EXPECT_EQ(out.vertices, (std::vector<PathVertex>{PathVertex{7, 8, 9}}));
    return out.colours.at(0);
}

bool Shown(const CStrobe& strobe, int32_t totalFrames, int32_t frameIndex)
{
    const VertexPath out = strobe.Apply(Numbered(3), totalFrames, frameIndex, 30);
    // A strobe passes the whole path or nothing; a part of it would be an error, not a flash.
    EXPECT_TRUE(out.vertices.empty() || HoldsRun(out, 0, 3));
    return !out.vertices.empty();
}

}  // namespace

TEST(Draw, RevealsOrRemovesARunOfVerticesBetweenTheHolds)
{
    using enum DrawMode;
    // Without holds, frame f of n has handled (f + 1) / n of the vertices, rounded: frame 4 of 10
    // gives 50, and frame 2 of 7 gives 42.86, so 43. Counting f + 1 makes the last frame complete.
    // Holds shorten the span: with 10 of 40 frames held, frame 10 is the first of 30 and draws
    // 3.33, so 3.
    const struct {
        const char* what;
        DrawMode mode;
        bool startByTime;
        // Seconds if startByTime is set, otherwise a share of the element: 0.25 of 40 frames is 10
        // frames.
        double startHold;
        double endHold;  // seconds
        int32_t totalFrames, frameIndex;
        int first, count;  // of 100 vertices
    } cases[] = {
        {"frame 0 of 10", DrawFromStart, true, 0, 0, 10, 0, 0, 10},
        {"frame 4 of 10", DrawFromStart, true, 0, 0, 10, 4, 0, 50},
        {"last frame", DrawFromStart, true, 0, 0, 10, 9, 0, 100},
        {"from the end", DrawFromEnd, true, 0, 0, 10, 0, 90, 10},
        {"erase from start", EraseFromStart, true, 0, 0, 10, 0, 10, 90},
        {"erase from end", EraseFromEnd, true, 0, 0, 10, 0, 0, 90},
        {"erase from end, frame 2 of 7: 43 removed", EraseFromEnd, true, 0, 0, 7, 2, 0, 57},
        {"erased on the last frame", EraseFromEnd, true, 0, 0, 10, 9, 0, 0},
        {"a quarter held: nothing drawn", DrawFromEnd, false, 0.25, 0, 40, 9, 0, 0},
        {"a quarter held: nothing erased", EraseFromStart, false, 0.25, 0, 40, 9, 0, 100},
        {"after a quarter", DrawFromStart, false, 0.25, 0, 40, 10, 0, 3},
        {"one second held at 30 fps", DrawFromStart, true, 1, 0, 60, 29, 0, 0},
        {"one second later", DrawFromStart, true, 1, 0, 60, 30, 0, 3},
        {"half a second held at the end: all drawn", DrawFromStart, true, 0, 0.5, 45, 29, 0, 100},
        {"end hold, drawn", DrawFromEnd, true, 0, 0.5, 45, 30, 0, 100},
        {"end hold, erased", EraseFromStart, true, 0, 0.5, 45, 30, 0, 0},
        {"no frames, draw: all", DrawFromStart, true, 0, 0, 0, 0, 0, 100},
        {"no frames, erase: none", EraseFromEnd, true, 0, 0, 0, 0, 0, 0},
        {"the desk's form", DrawFromEnd, true, 0, 0, 1, 1, 0, 100},
        {"mode without a name", static_cast<DrawMode>(7), true, 0, 0, 10, 4, 0, 0},
        {"mode without a name, held", static_cast<DrawMode>(7), true, 1, 0, 60, 4, 0, 100},
        {"endless start hold", DrawFromStart, true, 1e300, 0, 10, 4, 0, 0},
        {"endless start hold, erase", EraseFromStart, true, 1e300, 0, 10, 4, 0, 100},
        {"NaN hold counts as none", DrawFromStart, true, std::nan(""), 0, 10, 4, 0, 50},
        {"negative endless end hold", DrawFromStart, true, 0, -1e300, INT32_MAX, INT32_MAX - 1, 0, 50},
    };
    for (const auto& c : cases) {
        CDraw draw;
        draw.drawMode = c.mode;
        draw.startHoldByTime = c.startByTime;
        draw.startHold = c.startHold;
        draw.endHold = c.endHold;
        EXPECT_TRUE(HoldsRun(draw.Apply(Numbered(100), c.totalFrames, c.frameIndex, 30), c.first, c.count)) << c.what;
    }
}

TEST(Fade, DimsEveryColourByTheLevelOfTheFrame)
{
    // A fade in has the level frame / length, so frame 29 of 30 gives 255 x 29 / 30 = 246.5, cut
    // to 246. A fade out counts the frames after the current one: at frame 70 of 100 there are 29,
    // again 29 / 30, and at the last frame none, hence black. With both, the lower level counts:
    // at frame 15 of 40 the fade in gives 15 / 30 and the fade out 24 / 30.
    const struct {
        const char* what;
        bool inByTime, outByTime;
        float fadeIn, fadeOut;
        int32_t totalFrames, frameIndex;
        uint32_t expected;
    } cases[] = {
        {"no fades", true, true, 0, 0, 100, 0, kColour},
        {"fade in: first frame black", true, true, 1, 0, 300, 0, 0},
        {"fade in: frame 15 of 30 at half", true, true, 1, 0, 300, 15, Rgb(127, 100, 50)},
        {"fade in: frame 29", true, true, 1, 0, 300, 29, Rgb(246, 193, 96)},
        {"fade in: frame 30 full", true, true, 1, 0, 300, 30, kColour},
        {"fade in 50 percent of 20 frames: 10", false, true, 50, 0, 20, 5, Rgb(127, 100, 50)},
        {"fade in 50 percent of 20 frames, frame 10", false, true, 50, 0, 20, 10, kColour},
        {"fade out: last frame black", true, true, 0, 1, 100, 99, 0},
        {"fade out: 30 frames left", true, true, 0, 1, 100, 70, Rgb(246, 193, 96)},
        {"fade out: 31 frames left", true, true, 0, 1, 100, 69, kColour},
        {"fade out in percent", true, false, 0, 50, 20, 14, Rgb(127, 100, 50)},
        {"both: the lower level", true, true, 1, 1, 40, 15, Rgb(127, 100, 50)},
        {"shorter than a frame: no fade", true, true, 0.01f, 0.01f, 100, 0, kColour},
        {"no frames: the end of the fade out", true, true, 0, 1, 0, 0, 0},
        {"no frames, no fade out: full", true, true, 1, 0, 0, 0, kColour},
        {"past the end in the fade out", true, true, 0, 1, 100, 150, 0},
        {"negative frame in the fade in", true, true, 1, 0, 100, -5, 0},
        {"NaN lengths: no fade", true, false, std::nanf(""), std::nanf(""), 100, 0, kColour},
        {"endless fade in", true, true, 1e38f, 0, INT32_MAX, INT32_MAX - 1, 0},
    };
    for (const auto& c : cases) {
        CFade fade;
        fade.fadeInByTime = c.inByTime;
        fade.fadeOutByTime = c.outByTime;
        fade.fadeIn = c.fadeIn;
        fade.fadeOut = c.fadeOut;
        EXPECT_EQ(Faded(fade, c.totalFrames, c.frameIndex), c.expected) << c.what;
    }
    // Blanked colours stay blanked and bits above the colour are cleared.
    CFade none;
    EXPECT_EQ(none.Apply(VertexPath({{}, {}}, {0, 0xFF000000u | kColour}), 10, 3, 30).colours,
              (std::vector<uint32_t>{0, kColour}));
}

TEST(Strobe, ShowsTheFrameForOnTimeAtTheStartOfEachCycle)
{
    const PeriodScope period(30);  // 33.333332 ms
    CStrobe byRate;
    byRate.displayByCount = false;  // 60 a minute: 1000 ms cycles, 100 ms on
    const struct {
        int32_t frameIndex;
        // Times are cut to whole milliseconds and must be below the 100 ms on time. Frame 3 is at
        // 99 ms and shows; frame 30 is at 999 ms, still in the first cycle, so the second flash
        // begins with frame 31.
        bool shown;
    } rate[] = {{0, true}, {2, true}, {3, true} /* 99 ms */, {4, false}, {29, false}, {30, false} /* 999 ms */,
                {31, true}, {34, false}};
    for (const auto& r : rate) EXPECT_EQ(Shown(byRate, 300, r.frameIndex), r.shown) << r.frameIndex;

    CStrobe byCount;
    byCount.flashCount = 4;  // 100 frames: cycles of 833 ms
    const struct {
        int32_t frameIndex;
        // 100 frames last 3333 ms, and a quarter of that is cut to 833 ms. Frame 28 is at 933 ms,
        // exactly 100 ms into its cycle, and is already dark.
        bool shown;
    } count[] = {{0, true}, {3, true}, {4, false}, {24, false}, {25, true} /* 833 ms */, {27, true}, {28, false}};
    for (const auto& c : count) EXPECT_EQ(Shown(byCount, 100, c.frameIndex), c.shown) << c.frameIndex;

    CStrobe never;
    // With no on time even the first instant of a cycle is dark.
    never.onTime = 0;
    EXPECT_FALSE(Shown(never, 100, 0));
}

TEST(Strobe, CyclesShorterThanAMillisecondOrNoneShowTheFrame)
{
    const PeriodScope period(30);
    // These settings give no cycle of at least one whole millisecond: 3 frames last about 100 ms,
    // which 1000 flashes cannot share, and 60000 / 100000 is below 1. A frame then has no cycle to
    // be placed in and is shown.
    const struct {
        const char* what;
        bool byCount;
        int32_t flashCount, strobeRate, totalFrames;
    } cases[] = {
        {"flash count 0", true, 0, 60, 100},
        {"negative flash count", true, -3, 60, 100},
        {"more flashes than ms", true, 1000, 60, 3},
        {"element without frames", true, 1, 60, 0},
        {"rate 0", false, 1, 0, 100},
        {"rate above 60000 a minute", false, 1, 100000, 100},
        {"negative rate", false, 1, -60, 100},
    };
    for (const auto& c : cases) {
        CStrobe strobe;
        strobe.onTime = 0;  // would hide every frame of a real cycle
        strobe.displayByCount = c.byCount;
        strobe.flashCount = c.flashCount;
        strobe.strobeRate = c.strobeRate;
        for (int32_t frame : {0, 1, 7, INT32_MAX}) EXPECT_TRUE(Shown(strobe, c.totalFrames, frame)) << c.what << frame;
    }
    // Times beyond int32 ms: an hour-long element at one frame a second.
    g_framePeriodMs.store(1000.0f);
    CStrobe slow;
    // The element lasts 2147483647000 ms, and a third is cut to 715827882333 ms. Three cycles so
    // end at 2147483646999 ms, 1 ms before frame INT32_MAX, which therefore opens a fourth flash.
    slow.flashCount = 3;  // cycles of INT32_MAX / 3 s
    EXPECT_TRUE(Shown(slow, INT32_MAX, 0));
    EXPECT_FALSE(Shown(slow, INT32_MAX, 1));
    EXPECT_FALSE(Shown(slow, INT32_MAX, INT32_MAX - 1));  // 715827881334 ms into the third cycle
    EXPECT_TRUE(Shown(slow, INT32_MAX, INT32_MAX));       // 1 ms into the fourth
}

TEST(DrawFadeStrobeXml, AttributesInOrderWithDefaultsAndRoundTrips)
{
    const struct {
        // Written with its defaults first and overwritten by CopyFrom later in the loop, so the
        // order of the checks matters.
        std::shared_ptr<CEffect> fresh;
        const char* empty;
        const char* written;
        const char* changed;
    } kinds[] = {
        {std::make_shared<CDraw>(), "<Effect xsi:type=\"Draw\"/>",
         "<Effect xsi:type=\"Draw\" backAndForth=\"false\" displayByCount=\"true\" displayValue=\"1.000000\" "
         "drawMode=\"DrawFromStart\" startHoldByTime=\"true\" endHoldByTime=\"true\" startHold=\"0.000000\" "
         "endHold=\"0.000000\"/>",
         "<Effect xsi:type=\"Draw\" backAndForth=\"true\" displayByCount=\"false\" displayValue=\"2.500000\" "
         "drawMode=\"EraseFromEnd\" startHoldByTime=\"false\" endHoldByTime=\"false\" startHold=\"0.250000\" "
         "endHold=\"1.500000\"/>"},
        {std::make_shared<CFade>(), "<Effect xsi:type=\"Fade\"/>",
         "<Effect xsi:type=\"Fade\" fadeInByTime=\"true\" fadeOutByTime=\"true\" fadeIn=\"0.000000\" fadeOut=\"0.000000\"/>",
         "<Effect xsi:type=\"Fade\" fadeInByTime=\"false\" fadeOutByTime=\"true\" fadeIn=\"12.500000\" "
         "fadeOut=\"-1.000000\"/>"},
        {std::make_shared<CStrobe>(), "<Effect xsi:type=\"Strobe\"/>",
         "<Effect xsi:type=\"Strobe\" strobeRate=\"60\" onTime=\"0.100000\" flashCount=\"1\" displayByCount=\"true\"/>",
         "<Effect xsi:type=\"Strobe\" strobeRate=\"-7\" onTime=\"2.000000\" flashCount=\"0\" displayByCount=\"false\"/>"},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(WriteEffect(*k.fresh), k.written);
        // An element without attributes reads as a new effect.
        EXPECT_EQ(WriteEffect(*ReadEffect(k.empty)), k.written);
        // In the changed text each attribute differs from its default, apart from fadeOutByTime. A
        // member that reading, Clone or CopyFrom left out would fall back to the default and show
        // in the string.
        const std::shared_ptr<CEffect> read = ReadEffect(k.changed);
        EXPECT_EQ(WriteEffect(*read), k.changed);
        EXPECT_EQ(WriteEffect(*read->Clone(nullptr)), k.changed);
        // CopyFrom takes every member; an effect of another class changes nothing.
        k.fresh->CopyFrom(*read);
        EXPECT_EQ(WriteEffect(*k.fresh), k.changed);
        k.fresh->CopyFrom(CRotate());
        EXPECT_EQ(WriteEffect(*k.fresh), k.changed);
    }

    // Draw modes by value; a value without a name is written as EraseFromStart.
    CDraw draw;
    const std::pair<int32_t, const char*> modes[] = {
        {0, "DrawFromStart"}, {1, "DrawFromEnd"}, {2, "EraseFromStart"}, {3, "EraseFromEnd"}, {7, "EraseFromStart"}, {-1, "EraseFromStart"}};
    for (const auto& [value, name] : modes) {
        draw.drawMode = static_cast<DrawMode>(value);
        EXPECT_NE(WriteEffect(draw).find(std::string("drawMode=\"") + name + "\""), std::string::npos) << value;
    }
    // Reading is stricter than writing: names must match exactly, and the number 0 is refused
    // although it is the value of DrawFromStart. An empty attribute throws too, while a missing
    // one leaves the default.
    for (const char* text : {"drawFromStart", "", "DrawFromStart ", "0"}) {
        try {
            ReadEffect(std::string("<Effect xsi:type=\"Draw\" drawMode=\"") + text + "\"/>");
            ADD_FAILURE() << text;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Invalid draw mode value.") << text;
        }
    }
}

}  // namespace drawfadestrobetest
