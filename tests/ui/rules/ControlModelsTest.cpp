/*
 * Checks the arithmetic behind two controls without opening a window. The number model turns
 * values into spin positions and text and back, within a range set beforehand. The positioner
 * model keeps a rectangle in a scan area of 0 to 65535 units while the mouse speaks in pixels, so
 * its side length has to be set first. A press then chooses an edge, a corner or the whole
 * rectangle, and later drags and arrow keys act on that choice.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/rules/NumUpDownModel.h"
#include "ui/rules/ScannerPositionerModel.h"

namespace {

TEST(NumUpDownModel, RangeSetsTheSpinStepsUpToTheLimit)
{
    NumUpDownModel model;
    // A range of 1 in steps of 0.01 gives 100 spin steps, so 0.5 is position 50. Values outside
    // the range are held at its ends.
    EXPECT_TRUE(model.SetRange(0, 1, 0.01));
    EXPECT_EQ(model.spinSteps, 100);
    EXPECT_EQ(model.SpinPosition(0.5), 50);
    EXPECT_EQ(model.SpinPosition(-3), 0);
    EXPECT_EQ(model.SpinPosition(7), 100);

    // 100000 steps would be needed, but the spin stops at 32767, so several values share a
    // position.
    EXPECT_TRUE(model.SetRange(0, 100000, 1));
    EXPECT_EQ(model.spinSteps, 32767);

    // Step 0 keeps the old spin range; an empty range leaves the position alone.
    EXPECT_FALSE(model.SetRange(5, 6, 0));
    EXPECT_EQ(model.spinSteps, 32767);
    // A range without width offers no position to compute, which -1 tells the caller.
    EXPECT_TRUE(model.SetRange(3, 3, 1));
    EXPECT_EQ(model.SpinPosition(3), -1);
}

TEST(NumUpDownModel, OnlyTheEndsOfTheRangeTakeTheEndsOfTheSpin)
{
    // Wherever the value is not at an end, both arrows must be able to move the spin: more values
    // than positions, a step that does not divide the range, a step larger than the range.
    struct Case {
        double min, max, step;
        int32_t spinSteps;
        double value;
        int32_t position;
    };
    // Positions are scaled and rounded, then kept off the ends unless the value is at one. 25 of
    // 60000 gives 13.65, so 14. 0.9 with 3 steps gives 2.7, which would round to the end 3 and is
    // held at 2; 0.1 gives 0.3 and is raised to 1. A range with room for one step or less still
    // gets 2 spin steps, so that a middle position exists.
    const Case cases[] = {
        {0, 60000, 1, 32767, 0, 0},          {0, 60000, 1, 32767, 1, 1},
        {0, 60000, 1, 32767, 25, 14},        {0, 60000, 1, 32767, 59999, 32766},
        {0, 60000, 1, 32767, 60000, 32767},  {0, 60000, 0.5, 32767, 0.5, 1},
        {0, 1, 0.3, 3, 0.9, 2},              {0, 1, 0.3, 3, 0.1, 1},
        {0, 0.28, 1, 2, 0, 0},               {0, 0.28, 1, 2, 0.1, 1},
        {0, 0.28, 1, 2, 0.28, 2},            {0, 1, 1, 2, 0.5, 1},
        {0, 1, 0.01, 100, 0.5, 50},          {0, 1, 0.01, 100, 0.999, 99},
    };
    for (const Case& c : cases) {
        NumUpDownModel model;
        ASSERT_TRUE(model.SetRange(c.min, c.max, c.step));
        EXPECT_EQ(model.spinSteps, c.spinSteps) << c.min << ".." << c.max << " step " << c.step;
        EXPECT_EQ(model.SpinPosition(c.value), c.position) << c.min << ".." << c.max << " step " << c.step << " at " << c.value;
    }
}

TEST(NumUpDownModel, SpinClicksStopOrWrapAtTheEnds)
{
    NumUpDownModel model;
    model.SetRange(0, 1, 0.01);
    // Without wrap, a click that would pass an end stays on that end.
    EXPECT_DOUBLE_EQ(model.SpinClick(1.0, +1), 1.0);
    EXPECT_DOUBLE_EQ(model.SpinClick(0.0, -1), 0.0);
    EXPECT_DOUBLE_EQ(model.SpinClick(0.5, +1), 0.51);
    // Within the tolerance a value just past the end is not an overshoot.
    EXPECT_DOUBLE_EQ(model.SpinClick(0.99 + 1e-10, +1), 1.0 + 1e-10);
    // With wrap, passing one end lands exactly on the other: 1.0 plus a step gives 0, not 0.01.
    model.wrap = true;
    EXPECT_DOUBLE_EQ(model.SpinClick(1.0, +1), 0.0);
    EXPECT_DOUBLE_EQ(model.SpinClick(0.0, -1), 1.0);

    // Relative tolerance for large values.
    NumUpDownModel large;
    large.SetRange(0, 1e12, 1);
    // The result is half a unit past the end, yet it is let through, because the tolerance grows
    // with the size of the values.
    EXPECT_DOUBLE_EQ(large.SpinClick(1e12 - 0.5, +1), 1e12 + 0.5);
}

TEST(NumUpDownModel, ReadsTextClampedWithoutLocale)
{
    NumUpDownModel model;  // 0 ... 100
    struct Case {
        const wchar_t* text;
        double value;
    };
    // Reading stops at the first character that does not belong to the number, so "12,5" is 12
    // even where the comma is the decimal sign. Numbers too large for a double go to the end of
    // the range on their side, and one too small reads as 0.
    const Case cases[] = {{L"250", 100},   {L"-4", 0},      {L"12.5", 12.5}, {L"  7.25xyz", 7.25},
                          {L"abc", 0},     {L"12,5", 12},   {L"1e400", 100}, {L"-1e400", 0},
                          {L"1e-400", 0},  {L"", 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(model.ReadValue(c.text), c.value) << c.text;
}

TEST(NumUpDownModel, TextWithNoNumberReadsTheValueKept)
{
    NumUpDownModel model;
    model.SetRange(1, 60, 1);
    struct Case {
        const wchar_t* text;
        double kept;
        bool number;
        double value;
    };
    // Text without a number falls back to the kept value, which is clamped as well: 90 becomes 60.
    // A number out of range, even one that overflows a double, still counts as a number and is
    // clamped, while "nan" does not count.
    const Case cases[] = {
        {L"abc", 45, false, 45}, {L"", 45, false, 45},    {L"  ", 45, false, 45}, {L"-", 45, false, 45},
        {L".", 45, false, 45},   {L"nan", 45, false, 45}, {L"abc", 90, false, 60}, {L"-5", 45, true, 1},
        {L"0", 45, true, 1},     {L"12fps", 45, true, 12}, {L"75", 45, true, 60},  {L"1e999", 45, true, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.ReadNumber(c.text).has_value(), c.number) << c.text;
        EXPECT_DOUBLE_EQ(model.ReadValue(c.text, c.kept), c.value) << c.text;
    }
}

TEST(NumUpDownModel, FormatsWithPrecisionAndTrimming)
{
    NumUpDownModel model;
    struct Case {
        int precision;
        bool trim;
        double value;
        const wchar_t* text;
    };
    // Halves round away from zero: 0.125 gives 0.13 and 2.5 gives 3. Tiny values switch to
    // exponent form instead of showing as zero, and their rounding may carry into the exponent, as
    // 9.96e-7 with one decimal becomes 1e-06. Precision -1 means six significant digits.
    const Case cases[] = {
        {2, true, 1.5, L"1.5"},    {2, true, 2.0, L"2"},        {2, true, 0.125, L"0.13"},
        {2, true, 1e-7, L"1e-07"}, {2, false, 2.0, L"2.00"},    {-1, true, 0.1, L"0.1"},
        {-1, true, 1234567, L"1.23457e+06"}, {0, true, 2.5, L"3"}, {3, true, -0.5, L"-0.5"},
        {2, true, -0.125, L"-0.13"}, {2, false, 9.999, L"10.00"}, {1, true, 9.96e-7, L"1e-06"},
    };
    for (const Case& c : cases) {
        model.precision = c.precision;
        model.trimZeros = c.trim;
        EXPECT_EQ(model.FormatValue(c.value), c.text) << c.value;
    }
}

TEST(NumUpDownModel, FormatTextTakesOneDoubleConversion)
{
    NumUpDownModel model;
    struct Case {
        const wchar_t* format;
        double value;
        const wchar_t* text;
    };
    // These formats follow printf, so the exact half 2.25 rounds to the even digit, 2.2, unlike in
    // FormatValue. The width of 5 pads it with two spaces, and a doubled percent sign prints one.
    const Case cases[] = {{L"%.1f%%", 12.34, L"12.3%"}, {L"%.2f ms", 3, L"3.00 ms"},
                          {L"x=%5.1f", 2.25, L"x=  2.2"}, {L"%g", 0.5, L"0.5"}};
    for (const Case& c : cases) {
        model.formatText = c.format;
        EXPECT_EQ(model.Text(c.value), c.text) << c.format;
    }
}

// A model for a square control of the given pixel size, whose rectangle still covers the whole
// scan area.
ScannerPositionerModel Square(int side)
{
    ScannerPositionerModel model;
    model.SetSide(side);
    return model;
}

TEST(ScannerPositionerModel, RegionRoundsHalvesAwayFromZero)
{
    ScannerPositionerModel model;
    // Full scale is 65535 units around the centre. Left is 32768 - 32767.5 = 0.5, rounded to 1,
    // and top is 32767 - 32767.5 = -0.5, rounded to -1. The region is not clamped, so its edges
    // may lie one unit outside the scan area.
    model.SetRegion(1.0, 1.0, 0, 0);
    EXPECT_EQ(model.left, 1);
    EXPECT_EQ(model.right, 65536);
    EXPECT_EQ(model.top, -1);
    EXPECT_EQ(model.bottom, 65535);

    // The vertical offset counts upwards while top and bottom count downwards, so -2000 moves the
    // rectangle down.
    model.SetRegion(0.5, 0.25, 1000, -2000);
    EXPECT_EQ(model.left, 17384);   // 1000 - 16383.75 + 32768 = 17384.25
    EXPECT_EQ(model.right, 50152);  // 17384.25 + 32767.5 = 50151.75
    EXPECT_EQ(model.top, 26575);    // 32767 + 2000 + 8191.875 - 16383.75 = 26575.125
    EXPECT_EQ(model.bottom, 42959); // 26575.125 + 16383.75 = 42958.875
}

TEST(ScannerPositionerModel, ClicksChooseEdgesCornersOrMove)
{
    // 256 pixels: about 256 units per pixel, a grip of 4 pixels.
    struct Case {
        int x, y;
        PositionerHit hit;
    };
    const Case cases[] = {
        {1, 128, PositionerHit::LeftEdge},    {254, 128, PositionerHit::RightEdge},
        {128, 1, PositionerHit::TopEdge},     {128, 254, PositionerHit::BottomEdge},
        {1, 1, PositionerHit::TopLeft},       {254, 1, PositionerHit::TopRight},
        {1, 254, PositionerHit::BottomLeft},  {254, 254, PositionerHit::BottomRight},
        {128, 128, PositionerHit::Move},
    };
    for (const Case& c : cases) {
        // A new model for each click, so that no earlier choice can influence the result.
        ScannerPositionerModel model = Square(256);
        model.LeftDown(c.x, c.y);
        EXPECT_EQ(model.dragMode, c.hit) << c.x << "," << c.y;
    }

    // Outside a smaller rectangle nothing is chosen and the arrow keys do nothing.
    ScannerPositionerModel model = Square(256);
    model.left = model.top = 20000;
    model.right = model.bottom = 40000;
    // Pixel 10 is about 2560 units, far from the edges at 20000 even with the grip added.
    model.LeftDown(10, 10);
    EXPECT_EQ(model.dragMode, PositionerHit::None);
    EXPECT_EQ(model.Key(PositionerKey::Left), KeyResult::Default);
    EXPECT_EQ(model.left, 20000);
}

TEST(ScannerPositionerModel, DraggingKeepsAGripBetweenEdges)
{
    ScannerPositionerModel model = Square(256);
    model.LeftDown(128, 1);
    ASSERT_EQ(model.dragMode, PositionerHit::TopEdge);
    EXPECT_TRUE(model.Drag(128, 255));  // below the bottom edge
    // The dragged edge stops one grip short of the opposite one, so the rectangle never turns
    // inside out and both edges can still be taken hold of.
    EXPECT_EQ(model.top, static_cast<int32_t>(std::round(65535 - model.grip)));
    EXPECT_TRUE(model.Drag(128, -20));  // above the scan area
    EXPECT_EQ(model.top, 0);

    model.LeftDown(254, 128);
    ASSERT_EQ(model.dragMode, PositionerHit::RightEdge);
    model.Drag(-50, 128);
    EXPECT_EQ(model.right, static_cast<int32_t>(std::round(model.left + model.grip)));
    model.Drag(300, 128);
    EXPECT_EQ(model.right, 65535);
}

TEST(ScannerPositionerModel, MovingAgainstABorderKeepsTheSize)
{
    ScannerPositionerModel model = Square(256);
    model.left = 20000;
    model.right = 30000;
    model.top = 20000;
    model.bottom = 26000;
    model.Hover(100, 90);  // inside: grab offset noted
    ASSERT_EQ(model.hoverMode, PositionerCursor::SizeAll);
    model.LeftDown(100, 90);
    ASSERT_EQ(model.dragMode, PositionerHit::Move);
    // The pointer goes far past the left border. Left stops at 0 and right follows to 10000, so
    // the width is kept instead of being cut.
    model.Drag(-100, 90);
    EXPECT_EQ(model.left, 0);
    EXPECT_EQ(model.right, 10000);
    // Both axes are stopped at the far border, and the near edges follow from the size: 65535 -
    // 10000 = 55535 and 65535 - 6000 = 59535.
    model.Drag(600, 600);
    EXPECT_EQ(model.right, 65535);
    EXPECT_EQ(model.left, 55535);
    EXPECT_EQ(model.bottom, 65535);
    EXPECT_EQ(model.top, 59535);
    // Arrow keys move by one unit and stop at the border.
    EXPECT_EQ(model.Key(PositionerKey::Right), KeyResult::Changed);
    EXPECT_EQ(model.right, 65535);
    EXPECT_EQ(model.Key(PositionerKey::Left), KeyResult::Changed);
    EXPECT_EQ(model.left, 55534);
}

TEST(ScannerPositionerModel, ArrowKeysNudgeTheChosenEdge)
{
    ScannerPositionerModel model = Square(256);
    model.LeftDown(128, 1);  // top edge
    // The top edge is already at 0, so the key changes nothing but is still reported as a change.
    EXPECT_EQ(model.Key(PositionerKey::Up), KeyResult::Changed);
    EXPECT_EQ(model.top, 0);
    model.Key(PositionerKey::Down);
    EXPECT_EQ(model.top, 1);
    EXPECT_EQ(model.Key(PositionerKey::Other), KeyResult::Changed);  // repaint and notify, no change
    EXPECT_EQ(model.top, 1);

    model.LeftDown(1, 1);  // a corner: keys are not the control's
    EXPECT_EQ(model.Key(PositionerKey::Up), KeyResult::Default);
}

TEST(ScannerPositionerModel, HoverShapesAndButtonRelease)
{
    ScannerPositionerModel model = Square(256);
    struct Case {
        int x, y;
        PositionerCursor cursor;
    };
    // Opposite corners share one diagonal cursor. The same model serves all the cases, as each
    // hover works out the shape anew.
    const Case cases[] = {{1, 1, PositionerCursor::SizeNwSe},   {254, 1, PositionerCursor::SizeNeSw},
                          {1, 254, PositionerCursor::SizeNeSw}, {254, 254, PositionerCursor::SizeNwSe},
                          {1, 100, PositionerCursor::SizeWe},   {100, 1, PositionerCursor::SizeNs},
                          {100, 100, PositionerCursor::SizeAll}};
    for (const Case& c : cases) {
        model.Hover(c.x, c.y);
        EXPECT_EQ(model.hoverMode, c.cursor) << c.x << "," << c.y;
    }
    model.LeftDown(128, 1);
    EXPECT_TRUE(model.LeftUp());
    EXPECT_EQ(model.dragMode, PositionerHit::TopEdge);  // stays for the arrow keys
    // A disabled control refuses both the release and the drag, although an edge is still chosen.
    model.enabled = false;
    EXPECT_FALSE(model.LeftUp());
    EXPECT_FALSE(model.Drag(10, 10));
}

TEST(ScannerPositionerModel, PixelsClampToTheClientArea)
{
    ScannerPositionerModel model = Square(256);
    // The rectangle reaches 65535, but a client area 256 pixels wide ends at pixel 255, so right
    // and bottom are held there to stay visible.
    const PositionerPixels p = model.Pixels(256, 256);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.top, 0);
    EXPECT_EQ(p.right, 255);
    EXPECT_EQ(p.bottom, 255);
}

}  // namespace
