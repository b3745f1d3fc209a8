/*
 * Checks the timeline's arithmetic with plain numbers: zoom steps, conversion between pixels and
 * times, ruler marks, scrolling during play, and the placing of panels, pointer label and preview.
 * Times are in milliseconds, and a zoom is the number of milliseconds that 100 pixels cover, so at
 * zoom 1000 a pixel is 10 ms. ZoomState is carried from call to call: ZoomIn and ZoomOut change it
 * in place, and its flags decide whether the next step does anything.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/FormatTime.h"
#include "timeline/TimeScale.h"

namespace timescaletest {

using namespace timescale;

TEST(TimeScale, ZoomStepsFollowTheTableBothWays)
{
    const int32_t steps[] = {1000, 2000, 5000, 10000, 30000, 60000, 120000, 300000, 600000, 1200000};
    for (size_t i = 0; i + 1 < std::size(steps); ++i) {
        EXPECT_EQ(ZoomOutFrom(steps[i]), steps[i + 1]) << steps[i];
        EXPECT_EQ(ZoomInFrom(steps[i + 1]), steps[i]) << steps[i + 1];
    }
}

TEST(TimeScale, ZoomFlagsAtTheLimits)
{
    ZoomState s;
    EXPECT_TRUE(s.zoomInDisabled);
    ZoomIn(s);  // disabled: nothing
    EXPECT_EQ(s.zoom, 1000);
    ZoomOut(s, 60000);
    EXPECT_EQ(s.zoom, 2000);
    EXPECT_FALSE(s.zoomInDisabled);
    // At 5000 the 750 pixels of the limit test cover 37500 ms, less than the 60000 of the project,
    // so one more step out is still allowed after this one.
    ZoomOut(s, 60000);
    ZoomOut(s, 60000);  // 5000 -> 10000: 750 x 100 = 75000 > 60000
    EXPECT_EQ(s.zoom, 10000);
    EXPECT_TRUE(s.zoomOutDisabled);
    ZoomOut(s, 60000);
    EXPECT_EQ(s.zoom, 10000);
    ZoomIn(s);
    EXPECT_EQ(s.zoom, 5000);
    EXPECT_FALSE(s.zoomOutDisabled);
    ZoomIn(s);
    ZoomIn(s);
    EXPECT_EQ(s.zoom, 1000);
    EXPECT_TRUE(s.zoomInDisabled);
    // A project of the longest length never overflows the test.
    ZoomState far;
    // Forty steps are far more than the ten zooms listed above, so the loop runs into the limit
    // even with the largest duration. A zoom that wrapped round could show up as zero or negative.
    for (int i = 0; i < 40; ++i) ZoomOut(far, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(far.zoomOutDisabled);
    EXPECT_GT(far.zoom, 0);
}

TEST(TimeScale, PixelsAndTimesOfLongProjectsDoNotOverflow)
{
    const int32_t twoHours = 2 * 3600 * 1000;
    struct Case {
        int32_t scroll, zoom;
        int x;
        int32_t time;
    } cases[] = {
        {0, 1000, 100, 1000},
        {500, 1000, 7, 570},
        {twoHours - 19200, 1000, 1920, twoHours},
        {0, 1200000, 1920, 23040000},  // x times zoom passes 2^31 only in 64 bits
        {0, 600000000, 1920, std::numeric_limits<int32_t>::max()},  // saturates
    };
    // The time is scroll + x * zoom / 100, so 500 + 7 * 1000 / 100 gives 570. PanelTimeAtX has to
    // agree with TimeAtX in each case.
    for (const auto& c : cases) {
        EXPECT_EQ(TimeAtX(c.scroll, c.x, c.zoom), c.time) << c.x << " @ " << c.zoom;
        EXPECT_EQ(PanelTimeAtX(c.scroll, c.x, c.zoom), c.time);
    }
    EXPECT_EQ(XAtTime(twoHours, 0, 1000), 720000);
    // 999 ms at 10 ms a pixel is 99.9, which XAtTime cuts to 99 and the rounded form takes to 100.
    EXPECT_EQ(XAtTime(1999, 1000, 1000), 99);
    EXPECT_EQ(XAtTimeRounded(1999, 1000, 1000), 100);
    EXPECT_EQ(XAtTime(0, 1000, 1000), -100);
    EXPECT_EQ(WidthOfSpan(5000, 1000), 500);
}

TEST(TimeScale, RulerTicksAndLabelsAtZoom1000)
{
    // Labels are 100 px apart and begin one label left of the view, so a width of 300 gives them
    // at -100, 0, 100, 200 and 300.
    const auto marks = RulerMarks(0, 1000, 300);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front().x, -100);
    EXPECT_TRUE(marks.front().label);
    EXPECT_EQ(marks[1].x - marks[0].x, 10);  // a tick every 10 px = 100 ms
    EXPECT_EQ(marks[1].time, -900);
    std::vector<std::wstring> labels;
    for (const auto& m : marks)
        if (m.label) labels.push_back(FormatTime(m.time, 0));
    // -1 s (drawn off screen), 0, 1 s ...; the last tick stays below right + 100.
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[1], L"00:00:00.00");
    EXPECT_EQ(labels[2], L"00:00:01.00");
    EXPECT_LT(marks.back().x, 400);
    // A scroll between labels starts from the next whole zoom.
    const auto shifted = RulerMarks(1500, 1000, 200);
    // 1500 is cut down to 1000, and (1000 - 1500) / 10 puts that label at x -50.
    EXPECT_EQ(shifted.front().time, 1000);
    EXPECT_EQ(shifted.front().x, -50);
}

TEST(TimeScale, PlayPositionKeepsThePointerInTheMiddle)
{
    struct Case {
        int32_t t, scroll;
        int width;
        int32_t zoom, duration, newScroll;
        int pointer;
    } cases[] = {
        {10000, 0, 1000, 1000, 600000, 5000, 500},       // past the middle: centred
        {300, 0, 1000, 1000, 600000, 0, 30},             // inside the first half
        {598000, 0, 1000, 1000, 600000, 590000, 800},     // the end stays at the right edge
        {4000, 20000, 1000, 1000, 600000, 0, 400},        // back before half a view
        {21000, 20000, 1000, 1000, 600000, 16000, 500},   // behind the middle: centred again
        {3000, 0, 400, 1000, 3500, 0, 300},               // project shorter than the view: not below 0
    };
    // A view of 1000 px shows 10000 ms, so time 10000 is centred by a scroll of 5000, and 598000
    // is held at 600000 - 10000 = 590000. In the last case 3500 - 4000 would be negative and
    // becomes 0.
    for (const auto& c : cases) {
        const auto v = PlayPosition(c.t, c.scroll, c.width, c.zoom, c.duration);
        EXPECT_EQ(v.scroll, c.newScroll) << c.t;
        EXPECT_EQ(v.pointerX, c.pointer) << c.t;
    }
}

TEST(TimeScale, ScrollPositionsStayInRangeAndThumbUsesTheWholeInt)
{
    struct Case {
        ScrollCode code;
        int position, page, maximum, thumb, expected;
    } cases[] = {
        {ScrollCode::LineUp, 50, 1000, 7000, 0, 0},
        {ScrollCode::LineDown, 6950, 1000, 7000, 0, 7000},
        {ScrollCode::PageUp, 50, 1000, 7000, 0, 0},
        {ScrollCode::PageDown, 100, 1000, 7000, 0, 1100},
        {ScrollCode::Thumb, 0, 1000, 80000, 70000, 70000},  // a project of about 700 s
        {ScrollCode::Top, 500, 1000, 7000, 0, 0},
        {ScrollCode::Bottom, 500, 1000, 7000, 0, 7000},
    };
    // The thumb position 70000 is above 65535, the largest value 16 bits can hold, so it has to
    // pass through as a whole int.
    for (const auto& c : cases)
        EXPECT_EQ(NewScrollPosition(c.code, c.position, kHorizontalLine, c.page, c.maximum, c.thumb), c.expected);
    // This is 600000 / 10 + 1000.
    EXPECT_EQ(HorizontalScrollMaximum(600000), 61000);
}

TEST(TimeScale, LayoutScrollBarAndPanelHitTest)
{
    // 60 px of panels fit into 200 px: no scroll bar; a scrolled offset comes back.
    auto fits = ComputeLayout({200, 60, 40, false});
    EXPECT_FALSE(fits.scrollBarShown);
    EXPECT_EQ(fits.verticalOffset, 0);
    auto tight = ComputeLayout({100, 200, 0, true});
    EXPECT_TRUE(tight.scrollBarShown);
    EXPECT_EQ(tight.page, 100 - 20 - 33);
    EXPECT_EQ(StripWidth(800, 100, 200, true, 15), 785);
    EXPECT_EQ(StripWidth(800, 300, 200, false, 15), 800);

    const std::vector<int> heights = {33, 17, 20};
    struct Case {
        int y, offset;
        bool audio;
        std::optional<size_t> panel;
    } cases[] = {{19, 0, false, std::nullopt}, {20, 0, false, 0}, {52, 0, false, 0}, {53, 0, false, 1},
                 {70, 0, false, 2}, {90, 0, false, std::nullopt}, {20, 33, false, 1}, {80, 0, true, std::nullopt}};
    // The panels begin at y 20, 53 and 70, and the last ends before 90. An offset of 33 scrolls
    // the first one away, so y 20 finds panel 1. With the audio flag y 80 finds none, although
    // panel 2 would otherwise cover it.
    for (const auto& c : cases) EXPECT_EQ(PanelIndexAt(c.y, heights, c.offset, 100, c.audio), c.panel) << c.y;
}

TEST(TimeScale, PointerLabelStaysInsideAndPreviewIsSquare)
{
    const Rect free = PointerLabelRect(100, 50, 80, 14, 800, 400);
    EXPECT_EQ(free.x, 105);
    EXPECT_EQ(free.y, 70);
    EXPECT_EQ(free.width, 84);
    // To the right and below there is no room, so the label is pushed back until 3 px stay free at
    // both edges.
    const Rect edge = PointerLabelRect(790, 395, 80, 14, 800, 400);
    EXPECT_EQ(edge.x + edge.width, 797);
    EXPECT_EQ(edge.y + edge.height, 397);
    const Rect top = PointerLabelRect(-50, -40, 80, 14, 800, 400);
    EXPECT_EQ(top.x, 2);
    EXPECT_EQ(top.y, 22);
    EXPECT_EQ(PreviewLeft(600, 80, 30), 520);   // 80 x 80
    EXPECT_EQ(PreviewLeft(600, 300, 30), 500);  // 100 wide
    // 60 - 100 would be -40, so the left edge is held at 30.
    EXPECT_EQ(PreviewLeft(60, 300, 30), 30);    // never over the toolbar
}

}  // namespace timescaletest
