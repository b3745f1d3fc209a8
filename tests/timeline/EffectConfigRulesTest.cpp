/*
 * Checks the rules behind the effects configuration window without opening one. The first half
 * feeds plain values to free functions: which list commands are enabled, what a new effect starts
 * with, and how angles, times, percentages and regions are converted or limited. The second half
 * drives DisplayRegionModel with bare pixel coordinates in the order a control would: Resize,
 * SetRegion, LeftDown, MouseMove, LeftUp.
 */
#include <gtest/gtest.h>

#include "model/ColorChange.h"
#include "model/DrawFadeStrobe.h"
#include "model/GeometricEffects.h"
#include "timeline/DisplayRegionModel.h"
#include "timeline/EffectConfigRules.h"

namespace effectconfigrulestest {

using namespace effectconfig;

TEST(EffectConfigRules, ListCommandStatesKeepTheSourceRowInPlace)
{
    struct Case {
        const char* what;
        EffectListState state;
        EffectListCommands expected;
    };
    // The state reads: an element is bound, selected row (-1 for none), row count, effect element
    // or not. An animation's row 0 is its frame source, so its effects start at row 1. With {true,
    // 1, 2, false} row 1 is both the first effect and the last row: no move is allowed, yet it can
    // be deleted.
    const Case cases[] = {
        {"no element", {false, -1, 0, false}, {false, false, false, false}},
        {"empty effect element", {true, -1, 0, false}, {true, false, false, false}},
        {"animation, source row", {true, 0, 4, false}, {true, false, false, false}},
        {"animation, first effect", {true, 1, 4, false}, {true, false, true, true}},
        {"animation, middle effect", {true, 2, 4, false}, {true, true, true, true}},
        {"animation, last effect", {true, 3, 4, false}, {true, true, false, true}},
        {"animation, only effect", {true, 1, 2, false}, {true, false, false, true}},
        {"effect element, row 0 of 2", {true, 0, 2, true}, {true, false, true, true}},
        {"effect element, row 1 of 2", {true, 1, 2, true}, {true, true, false, true}},
        {"effect element, nothing selected", {true, -1, 2, true}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EffectListCommands got = CommandStates(c.state);
        EXPECT_EQ(got.add, c.expected.add);
        EXPECT_EQ(got.moveUp, c.expected.moveUp);
        EXPECT_EQ(got.moveDown, c.expected.moveDown);
        EXPECT_EQ(got.remove, c.expected.remove);
        EXPECT_EQ(CommandEnabled(c.state, kMoveUp), c.expected.moveUp);
        EXPECT_EQ(CommandEnabled(c.state, kMoveDown), c.expected.moveDown);
        EXPECT_EQ(CommandEnabled(c.state, kDelete), c.expected.remove);
        for (const int add : kAddCommands) EXPECT_EQ(CommandEnabled(c.state, add), c.expected.add);
    }
    EXPECT_FALSE(CommandEnabled({true, 1, 2, true}, 40023));
}

TEST(EffectConfigRules, AddCommandsMakeTheirEffectsWithTheNewEffectSettings)
{
    const std::pair<int, const wchar_t*> kinds[] = {{40019, L"Perspective"}, {40020, L"Waves"}, {40021, L"Fade"},
                                                    {40022, L"Strobe"}, {40024, L"Rotate to Angle"},
                                                    {40026, L"Scale/Translate"}, {40029, L"Color Change"},
                                                    {40031, L"Rotate"}, {40032, L"Draw"}};
    for (const auto& [command, name] : kinds) {
        const auto effect = MakeNewEffect(command);
        ASSERT_NE(effect, nullptr) << command;
        EXPECT_EQ(effect->GetName(), name);
    }
    // 40071 is a list command, not an add command, so it makes no effect; a caller has to expect
    // null.
    EXPECT_EQ(MakeNewEffect(40071), nullptr);
    EXPECT_EQ(MakeNewEffect(0), nullptr);

    const auto strobe = std::dynamic_pointer_cast<CStrobe>(MakeNewEffect(40022));
    EXPECT_EQ(strobe->strobeRate, 60);
    EXPECT_EQ(strobe->onTime, 0.1);
    EXPECT_EQ(strobe->flashCount, 1);
    EXPECT_TRUE(strobe->displayByCount);
    const auto colours = std::dynamic_pointer_cast<CColorChange>(MakeNewEffect(40029));
    // Colours hold red in the low byte, so 255 is pure red.
    EXPECT_EQ(colours->startColor, 255u);
    EXPECT_EQ(colours->endColor, 255u);
    EXPECT_EQ(colours->startType, ColorSourceType::Source);
    EXPECT_TRUE(colours->endIsSameAsStart);
    EXPECT_TRUE(colours->backAndForth);
    EXPECT_EQ(colours->displayValue, 1.0f);
    EXPECT_EQ(colours->startSpectrumCount, 1);
    const auto scale = std::dynamic_pointer_cast<CScaleTranslate>(MakeNewEffect(40026));
    EXPECT_EQ(scale->x1Scale, 1.0f);
    EXPECT_EQ(scale->y2Scale, 1.0f);
    EXPECT_EQ(scale->StartCenter, (PointF{0, 0}));
    EXPECT_TRUE(scale->keepSameSize);
    EXPECT_EQ(scale->repeatType, RepeatType::None);
    const auto draw = std::dynamic_pointer_cast<CDraw>(MakeNewEffect(40032));
    EXPECT_EQ(draw->drawMode, DrawMode::DrawFromStart);
    EXPECT_TRUE(draw->startHoldByTime);
    EXPECT_TRUE(draw->endHoldByTime);
    const auto fade = std::dynamic_pointer_cast<CFade>(MakeNewEffect(40021));
    EXPECT_TRUE(fade->fadeInByTime);
    EXPECT_EQ(fade->fadeOut, 0.0f);
}

TEST(EffectConfigRules, FinalAngleSplitsIntoDirectionRotationsAndDegrees)
{
    struct Case {
        int32_t final;
        FinalAngleParts parts;
    };
    // -450 is -(1 * 360 + 90), so it splits into 1 rotation, 90 degrees and sign -1. The degrees
    // stay in 0 to 359 and carry no sign of their own; 0 takes sign 1.
    const Case cases[] = {
        {0, {0, 0, 1}},     {90, {0, 90, 1}},     {-450, {1, 90, -1}}, {360, {1, 0, 1}},
        {-360, {1, 0, -1}}, {725, {2, 5, 1}},     {-1, {0, 1, -1}},    {36359, {100, 359, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.final);
        EXPECT_EQ(SplitFinalAngle(c.final), c.parts);
        EXPECT_EQ(ComposeFinalAngle(c.parts.rotations, c.parts.degrees, c.parts.sign), c.final);
    }
    // A new rotations count keeps the degrees part with its own sign.
    struct Rotations {
        int32_t rotations, sign, current, expected;
    };
    // With -450 the part kept is -90, and 2 rotations with sign -1 add -720, which gives -810.
    // With 0 rotations just the -90 is left.
    const Rotations edits[] = {{2, -1, -450, -810}, {1, -1, 0, -360}, {0, 1, 90, 90}, {3, 1, 45, 1125}, {0, -1, -450, -90}};
    for (const Rotations& e : edits) EXPECT_EQ(FinalAngleWithRotations(e.rotations, e.sign, e.current), e.expected);
}

TEST(EffectConfigRules, ColorChangeTimeRangeRunsFromOneFrameToTheElementLength)
{
    // One frame at 30 fps lasts 33.33 ms, rounded to 33 ms or 0.033 s; the element from 1000 to
    // 6000 ms gives the upper bound of 5 s.
    const BoxRange range = ColorChangeTimeRange(1000.0f / 30.0f, 1000, 6000);
    EXPECT_DOUBLE_EQ(range.minimum, 0.033);
    EXPECT_DOUBLE_EQ(range.maximum, 5.0);
    EXPECT_EQ(range.step, 1.0);
    EXPECT_DOUBLE_EQ(Limit(0.0, range), 0.033);
    EXPECT_DOUBLE_EQ(Limit(7.5, range), 5.0);
    EXPECT_DOUBLE_EQ(Limit(2.25, range), 2.25);
    // 40 ms a frame rounds half away: 25 fps gives 0.04 s.
    EXPECT_DOUBLE_EQ(ColorChangeTimeRange(40.0f, 0, 10).minimum, 0.04);
    // An element shorter than a frame: the box keeps its lower bound.
    EXPECT_DOUBLE_EQ(Limit(1.0, ColorChangeTimeRange(40.0f, 0, 10)), 0.04);
}

TEST(EffectConfigRules, HoldAndFadeBoxesShowTheActiveUnitOnly)
{
    // The pair is seconds, then percent, and the box of the idle unit reads 0. A Draw stores a
    // fraction, so 0.25 becomes 25, while a Fade already stores percent and 40 stays 40.
    EXPECT_EQ(DrawHoldBoxes(true, 2.5), (BoxPair{2.5, 0.0}));
    EXPECT_EQ(DrawHoldBoxes(false, 0.25), (BoxPair{0.0, 25.0}));
    EXPECT_EQ(FadeBoxes(true, 3.0f), (BoxPair{3.0, 0.0}));
    EXPECT_EQ(FadeBoxes(false, 40.0f), (BoxPair{0.0, 40.0}));
}

TEST(EffectConfigRules, RegionChangesOnlyFromHalfALaserUnit)
{
    const RegionValues stored{0.5f, 0.75f, 1000.0f, -2000.0f};
    struct Case {
        RegionValues dragged;
        bool changed;
    };
    // A centre 0.49 or 0.4 units off passes as unchanged, exactly 0.5 counts. 1000.5 and -2000.5
    // are exact in float, so the limit itself is tested. For a scale, a step of 0.01 already
    // counts.
    const Case cases[] = {
        {{0.5f, 0.75f, 1000.0f, -2000.0f}, false},
        {{0.5f, 0.75f, 1000.49f, -1999.6f}, false},
        {{0.5f, 0.75f, 1000.5f, -2000.0f}, true},
        {{0.5f, 0.75f, 1000.0f, -2000.5f}, true},
        {{0.52f, 0.75f, 1000.0f, -2000.0f}, true},
        {{0.5f, 0.74f, 1000.0f, -2000.0f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(RegionChanged(stored, c.dragged), c.changed) << c.dragged.centreX << " " << c.dragged.centreY;
}

// ---- display region ------------------------------------------------------------------------

namespace {

// A 150-pixel control showing scale 1 at the centre: the rectangle lies on the projection square
// (50..100 both ways).
DisplayRegionModel Square150()
{
    DisplayRegionModel m;
    // 0 means the size was taken; it is set before the region so that there are pixels to map to.
    // EXPECT is used because a fatal assertion needs a function that returns void.
    EXPECT_EQ(m.Resize(150, 150), 0);
    m.SetRegion(1.0f, 1.0f, 0.0f, 0.0f);
    return m;
}

}  // namespace

TEST(DisplayRegionModel, ANonSquareSizeAsksForASquareOfItsHeight)
{
    DisplayRegionModel m;
    // The return value is the side the control should take instead, and the refused size leaves
    // the model unsized.
    EXPECT_EQ(m.Resize(200, 150), 150);
    EXPECT_EQ(m.width, 0);
    // 151 is accepted and yet kept as 150, so the width has to be read back.
    EXPECT_EQ(m.Resize(151, 151), 0);
    EXPECT_EQ(m.width, 150);
    EXPECT_EQ(m.height, 150);
    EXPECT_EQ(m.halfWidth, 75.0f);
}

TEST(DisplayRegionModel, UnitScaleAtTheCentreLiesOnTheProjectionSquare)
{
    const DisplayRegionModel m = Square150();
    EXPECT_EQ(m.Left(), 50.0f);
    EXPECT_EQ(m.Right(), 100.0f);
    EXPECT_EQ(m.Top(), 50.0f);
    EXPECT_EQ(m.Bottom(), 100.0f);
    // The red square: from half size - size / 6, a third of the size wide.
    EXPECT_EQ(static_cast<int>(m.halfWidth) - m.width / 6, 50);
    EXPECT_EQ(m.width / 3, 50);
    EXPECT_EQ(m.CentreText(), L"C=(0,0)");
    EXPECT_EQ(m.ScaleText(), L"X=100.0, Y=100.0");
}

TEST(DisplayRegionModel, PressesChooseTheDragPart)
{
    using P = DisplayRegionDragPart;
    struct Case {
        int x, y;
        P part;
    };
    // A line is grabbed from 3 pixels away, as 47 is from 50, but not from 4, so (54, 54) moves
    // the rectangle. Corners win over edges. An edge can also be grabbed beyond its corners, so
    // (50, 5) takes the left edge. The zone for moving stops short of the edges, which leaves (75,
    // 96) with no part.
    const Case cases[] = {
        {51, 49, P::TopLeft},     {99, 52, P::TopRight},     {47, 101, P::BottomLeft}, {102, 98, P::BottomRight},
        {50, 75, P::LeftEdge},    {50, 5, P::LeftEdge},      {100, 140, P::RightEdge}, {75, 47, P::TopEdge},
        {5, 100, P::BottomEdge},  {75, 75, P::Move},         {54, 54, P::Move},        {75, 96, P::None},
        {20, 20, P::None},
    };
    for (const Case& c : cases) {
        DisplayRegionModel m = Square150();
        m.LeftDown(c.x, c.y);
        EXPECT_EQ(m.dragPart, c.part) << c.x << "," << c.y;
    }
}

TEST(DisplayRegionModel, EdgeDragsSizeAboutTheCentreWithinTheControl)
{
    DisplayRegionModel m = Square150();
    m.LeftDown(75, 50);
    ASSERT_EQ(m.dragPart, DisplayRegionDragPart::TopEdge);
    EXPECT_TRUE(m.MouseMove(75, 90));  // below the centre: stops 2 pixels above it
    // The top stops at 73, 2 above the centre at 75, and the bottom mirrors it at 77, so the
    // height does not reach 0.
    EXPECT_FLOAT_EQ(m.Bottom() - m.Top(), 4.0f);
    EXPECT_FLOAT_EQ(m.yScale, 4.0f * 3.0f / 150.0f);
    EXPECT_TRUE(m.MouseMove(75, -40));  // above the control: the mirrored bottom stops at the last row
    EXPECT_FLOAT_EQ(m.yScale, 148.0f * 3.0f / 150.0f);
    EXPECT_EQ(m.xScale, 1.0f);
    EXPECT_TRUE(m.LeftUp());
    EXPECT_EQ(m.dragPart, DisplayRegionDragPart::None);

    m = Square150();
    m.LeftDown(100, 100);  // bottom-right corner: both edge rules
    // 35 pixels right of the centre and 45 below it double to 70 by 90, which gives scales of 1.4
    // and 1.8.
    EXPECT_TRUE(m.MouseMove(110, 120));
    EXPECT_FLOAT_EQ(m.xScale, 70.0f * 3.0f / 150.0f);
    EXPECT_FLOAT_EQ(m.yScale, 90.0f * 3.0f / 150.0f);
    EXPECT_EQ(m.GetRegion().centreX, 0.0f);
    EXPECT_EQ(m.ScaleText(), L"X=140.0, Y=180.0");
}

TEST(DisplayRegionModel, MovesStopAtHalfTheirSizeFromTheBorder)
{
    DisplayRegionModel m = Square150();
    m.LeftDown(80, 70);
    ASSERT_EQ(m.dragPart, DisplayRegionDragPart::Move);
    EXPECT_TRUE(m.MouseMove(0, 0));
    EXPECT_EQ(m.centrePixelX, 25.0f);
    EXPECT_EQ(m.centrePixelY, 25.0f);
    EXPECT_FLOAT_EQ(m.Right() - m.Left(), 50.0f);
    const auto r = m.GetRegion();
    // 150 pixels span 196608 units, so pixel 25 is 196608 / 150 * 25 - 98304 = -65536. The
    // vertical axis runs upwards, which flips the sign.
    EXPECT_EQ(r.centreX, -65536.0f);
    EXPECT_EQ(r.centreY, 65536.0f);
    EXPECT_EQ(m.CentreText(), L"C=(-50,50)");
    EXPECT_TRUE(m.MouseMove(300, 300));
    EXPECT_EQ(m.centrePixelX, 124.0f);  // last pixel 149 minus half the size
    EXPECT_EQ(m.centrePixelY, 124.0f);
    // The stored centre changes only through SetRegion.
    EXPECT_EQ(m.centreX, 0.0f);
}

TEST(DisplayRegionModel, AReleaseTellsOnlyAfterADragPartWasTaken)
{
    DisplayRegionModel m = Square150();
    m.LeftDown(10, 10);
    EXPECT_FALSE(m.MouseMove(30, 30));
    EXPECT_EQ(m.yScale, 1.0f);
    EXPECT_FALSE(m.LeftUp());
    m.LeftDown(75, 75);
    // A release after a press on the rectangle returns true even without movement, so the caller
    // has to compare regions to know whether something changed.
    EXPECT_TRUE(m.LeftUp());
}

TEST(DisplayRegionModel, HoverChoosesTheCursorOfTheZone)
{
    using C = DisplayRegionCursor;
    struct Case {
        int x, y;
        C cursor;
    };
    const Case cases[] = {{50, 50, C::SizeNwSe}, {50, 100, C::SizeNeSw}, {100, 50, C::SizeNeSw}, {100, 100, C::SizeNwSe},
                          {50, 75, C::SizeWe},   {75, 50, C::SizeNs},    {75, 100, C::SizeNs},   {75, 75, C::Move},
                          {20, 20, C::Arrow}};
    for (const Case& c : cases) {
        DisplayRegionModel m = Square150();
        // No case expects UpArrow, so a cursor left untouched by MouseMove fails the check.
        m.hoverCursor = C::UpArrow;
        EXPECT_FALSE(m.MouseMove(c.x, c.y));
        EXPECT_EQ(m.hoverCursor, c.cursor) << c.x << "," << c.y;
    }
}

TEST(DisplayRegionModel, RegionReadBackWithoutADragIsNoChange)
{
    for (const int side : {150, 151, 200, 97}) {
        DisplayRegionModel m;
        m.Resize(side, side);
        // At side 150 one pixel is about 1311 units, so the centre has to survive as a fraction of
        // a pixel to come back within half a unit.
        const RegionValues set{0.37f, 1.9f, 12345.6f, -31000.3f};
        m.SetRegion(set.xScale, set.yScale, set.centreX, set.centreY);
        EXPECT_FALSE(RegionChanged(set, m.GetRegion())) << side;
    }
    // Without a size yet the stored values come back.
    DisplayRegionModel unsized;
    EXPECT_FALSE(unsized.SetRegion(0.5f, 0.5f, 10.0f, 20.0f));
    EXPECT_EQ(unsized.GetRegion().centreY, 20.0f);
}

}  // namespace effectconfigrulestest
