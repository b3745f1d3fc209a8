/*
 * Checks the arithmetic and texts behind the DMX channel strip and the TTL value list, with no
 * window involved. For the strip, a channel's behaviour gives its editor kind, the kind gives the
 * expanded width, and the widths give the column places, the strip's total width and its
 * scrolling. The tests are tables of inputs and expected results, and a new rule or edge case is
 * best added as a row.
 */
#include <gtest/gtest.h>

#include "core/TtlDeviceType.h"
#include "model/DmxChannel.h"
#include "timeline/DmxStripRules.h"
#include "timeline/TtlValueChoices.h"

namespace dmxstriprulestest {

using namespace dmxstrip;

namespace {

TEST(DmxStripRules, KindsWidthsAndSummaries)
{
    CDmxConstant constant(42);
    CDmxRamp ramp;
    ramp.start = 3;
    ramp.end = 250;
    CDmxWave sine, square, saw, odd;
    sine.waveType = 0;
    square.waveType = 1;
    saw.waveType = 2;
    // A type outside 0 to 2, which must be summarised as Square rather than fail.
    odd.waveType = 7;
    saw.minimum = 1;
    saw.maximum = 2;
    saw.rate = 3;
    const struct {
        const CDmxChannel* behaviour;
        EditorKind kind;
        int width;
        std::wstring summary;
    } cases[] = {
        {&constant, EditorKind::Constant, 150, L"Value: 42"},
        {&ramp, EditorKind::Ramp, 195, L"Start: 3\r\nEnd: 250"},
        {&sine, EditorKind::Wave, 255, L"Sine\r\nMin: 0\r\nMax: 0\r\nRate: 0"},
        {&square, EditorKind::Wave, 255, L"Square\r\nMin: 0\r\nMax: 0\r\nRate: 0"},
        {&saw, EditorKind::Wave, 255, L"Sawtooth\r\nMin: 1\r\nMax: 2\r\nRate: 3"},
        {&odd, EditorKind::Wave, 255, L"Square\r\nMin: 0\r\nMax: 0\r\nRate: 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOf(*c.behaviour), c.kind);
        EXPECT_EQ(ExpandedWidth(c.kind), c.width);
        EXPECT_EQ(Summary(*c.behaviour), c.summary);
    }
}

TEST(DmxStripRules, ColumnsStripWidthAndPlaces)
{
    EXPECT_EQ(BoundColumns(6, 6), 6u);
    EXPECT_EQ(BoundColumns(9, 6), 6u);  // a grown definition never reads past the behaviours
    EXPECT_EQ(BoundColumns(2, 6), 2u);
    // The width is 105 for each column plus 150. The 150 is what the widest editor adds to its
    // column (255 - 105), so the strip fits whichever column is open: for four columns 570, which
    // is 3 * 105 + 255.
    EXPECT_EQ(StripWidth(0), 150);
    EXPECT_EQ(StripWidth(6), 780);

    const std::vector<EditorKind> kinds{EditorKind::Constant, EditorKind::Ramp, EditorKind::Wave, EditorKind::Constant};
    // The index -1 means that no column is open. Opening one moves just the columns to its right:
    // the ramp at index 1 is 90 wider than a closed column, so the next goes from 210 to 300.
    const struct {
        int expanded;
        std::vector<int> xs, widths;
    } cases[] = {
        {-1, {0, 105, 210, 315}, {105, 105, 105, 105}},
        {1, {0, 105, 300, 405}, {105, 195, 105, 105}},
        {2, {0, 105, 210, 465}, {105, 105, 255, 105}},
        {3, {0, 105, 210, 315}, {105, 105, 105, 150}},
    };
    for (const auto& c : cases) {
        const auto places = ColumnPlaces(kinds, c.expanded);
        ASSERT_EQ(places.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(places[i].x, c.xs[i]) << c.expanded << " " << i;
            EXPECT_EQ(places[i].width, c.widths[i]) << c.expanded << " " << i;
        }
    }
}

TEST(DmxStripRules, LayoutAndScrollingStayWithinTheStrip)
{
    // window, height, strip, offset, bar -> bar shown, x, height
    const struct {
        int w, h, s, offset;
        bool bar;
        int x, height;
    } layouts[] = {
        {900, 200, 780, 0, false, 0, 200},
        {900, 200, 780, -100, false, -100, 200},  // fits again: kept where it was
        {400, 200, 780, 0, true, 0, 185},
        {400, 200, 780, -500, true, -380, 185},   // no gap at the right
        {400, 10, 780, 0, true, 0, 0},
    };
    for (const auto& c : layouts) {
        const StripLayout l = Layout(c.w, c.h, c.s, c.offset, 15);
        EXPECT_EQ(l.scrollBar, c.bar);
        EXPECT_EQ(l.stripX, c.x);
        EXPECT_EQ(l.stripHeight, c.height);
    }

    const struct {
        ScrollCode code;
        int position, thumb, expected;
    } scrolls[] = {
        {ScrollCode::LineRight, 0, 0, 100},   {ScrollCode::LineRight, 350, 0, 380}, {ScrollCode::LineLeft, 50, 0, 0},
        {ScrollCode::LineLeft, 300, 0, 200},  {ScrollCode::PageLeft, 150, 0, 0},    {ScrollCode::PageRight, 0, 0, 380},
        {ScrollCode::Thumb, 0, 250, 250},     {ScrollCode::Thumb, 0, -65500, 36},  {ScrollCode::Thumb, 0, 5000, 380},
        {ScrollCode::LeftEnd, 300, 0, 0},     {ScrollCode::RightEnd, 0, 0, 380},
    };
    for (const auto& c : scrolls)
        EXPECT_EQ(ScrollPosition(c.code, c.position, c.thumb, 400, 780), c.expected) << int(c.code) << " " << c.position;
    // The window is wider than the strip, so the right end would be -120 and is held at 0.
    EXPECT_EQ(ScrollPosition(ScrollCode::RightEnd, 0, 0, 900, 780), 0);
}

TEST(TtlValueChoices, TheTypesValuesWithoutOffAndTheElementsEntry)
{
    const auto types = CreateTtlDeviceTypes();
    const auto find = [&](const std::wstring& name) {
        for (const auto& t : *types)
            if (t.name == name) return &t;
        // Both returns of the lambda must have the same type, so the null pointer needs the cast.
        return static_cast<const TtlDeviceType*>(nullptr);
    };
    const struct {
        const TtlDeviceType* type;
        int32_t value;
        std::vector<std::wstring> names;
        int selected;
    } cases[] = {
        {find(L"Multi Color Lumia Wheel"), 1, {L"Red", L"Green", L"Yellow"}, 0},
        {find(L"Multi Color Lumia Wheel"), 3, {L"Red", L"Green", L"Yellow"}, 2},
        {find(L"Multi Color Lumia Wheel"), 0, {L"Red", L"Green", L"Yellow"}, 0},
        {find(L"Generic Single Pin Device"), 1, {L"On"}, 0},
        {find(L"Single Color Lumia Wheel"), 1, {L"On"}, 0},
        {nullptr, 1, {}, -1},
    };
    for (const auto& c : cases) {
        const TtlValueChoices choices = MakeTtlValueChoices(c.type, c.value);
        std::vector<std::wstring> names;
        for (const auto& [name, value] : choices.entries) names.push_back(name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(choices.selected, c.selected);
    }
}

}  // namespace

}  // namespace dmxstriprulestest
