/*
 * Checks how a text source turns a string into laser points: its layout for the different fits,
 * its scrolling over time, its bounds on vertex counts and its XML form. Most tests build a source
 * through one helper that sets the fields and renders, then sample frames by time and element
 * length and measure the lit points with two small geometry helpers. A setting changed after that
 * is followed by another render before the output is compared. The frame period is a process-wide
 * value that scrolling depends on, so the fixture pins it to 30 frames per second and puts the old
 * value back. Colour 0 marks a blanked point, and coordinates are scan field units with 65535
 * across the field.
 */
#include "model/TextSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "model/CurrentProject.h"
#include "tests/model/ModelTestUtil.h"
#include "tests/support/TestUtil.h"

using modeltest::Body;
using modeltest::ReaderOn;
using modeltest::Written;

namespace {

// The extremes start inverted, so the first lit point replaces all four. With no lit point they
// stay inverted and mean nothing, and subtracting them would overflow an int; check lit first
// wherever a drawing could be empty.
struct Box {
    int minX = std::numeric_limits<int>::max();
    int maxX = std::numeric_limits<int>::min();
    int minY = std::numeric_limits<int>::max();
    int maxY = std::numeric_limits<int>::min();
    int lit = 0;
};

// The bounds of the lit points.
Box LitBox(const std::vector<LaserPoint>& points)
{
    Box box;
    for (const LaserPoint& p : points) {
        // A blanked point only moves the beam, so it must not widen the bounds of what is visible.
        if (p.colour == 0) continue;
        ++box.lit;
        box.minX = std::min<int>(box.minX, p.x);
        box.maxX = std::max<int>(box.maxX, p.x);
        box.minY = std::min<int>(box.minY, p.y);
        box.maxY = std::max<int>(box.maxY, p.y);
    }
    return box;
}

// The longest step onto a lit point.
double MaxLitStep(const std::vector<LaserPoint>& points)
{
    // Stays 0 for fewer than two points or when nothing is lit, so an upper limit on the result
    // also holds for an empty frame. Tests that need visible text must check that separately.
    double longest = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        // The colour of the point being reached decides whether the move is drawn. A jump to a
        // blanked point may be any length, while the step from a blanked start to the first lit
        // point counts.
        if (points[i].colour == 0) continue;
        longest = std::max(longest, std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y));
    }
    return longest;
}

// Renders once, after the fields are set. A caller that then changes the centre, alignment, font
// or text has to call RenderText again before it looks at the points.
CTextSource Source(const std::wstring& text, TextFitType fit, double xScale = 0.8, double yScale = 0.3)
{
    CTextSource source;
    source.text = text;
    source.fitType = fit;
    source.xScale = xScale;
    source.yScale = yScale;
    source.fontName = L"DejaVu Sans";
    source.color = Rgb(0, 255, 0);
    source.RenderText();
    return source;
}

// Used for failure messages only. The enum value is the index, so the table has to list the names
// in the order of the enumerators and needs a new entry whenever one is added.
const char* FitName(TextFitType fit)
{
    static const char* names[] = {"BestFit", "FitWidth", "FitHeight", "Scroll", "ScrollRight"};
    return names[static_cast<int>(fit)];
}

class TextSourceTest : public ::testing::Test {
protected:
    // A scroll position depends on the number of frames in an element, which comes from this
    // global period. At 30 per second a frame lasts 33.33 ms and 5000 ms hold 150 frames, the
    // figure the scroll tests calculate with.
    void SetUp() override
    {
        m_oldPeriod = g_framePeriodMs.load();
        SetFramePeriodFromRate(30);
    }
    // Also undoes the zero period that one of the tests stores, so the tests stay independent of
    // their order.
    void TearDown() override { g_framePeriodMs.store(m_oldPeriod); }

private:
    float m_oldPeriod = 0;
};

constexpr TextFitType kAllFits[] = {TextFitType::BestFit, TextFitType::FitWidth, TextFitType::FitHeight, TextFitType::Scroll,
                                    TextFitType::ScrollRight};

}  // namespace

TEST_F(TextSourceTest, NothingToDrawGivesAnEmptyFrame)
{
    // Three ways to have nothing to draw: no visible character, a rectangle without width or
    // height, and a scale that is not finite. The last must be caught before it reaches the
    // conversion to integer coordinates.
    const struct {
        const wchar_t* text;
        double xScale;
        double yScale;
    } cases[] = {
        {L"", 0.8, 0.3}, {L"   ", 0.8, 0.3}, {L" \t\r\n\v\f ", 0.8, 0.3}, {L"Laser", 0, 0.3}, {L"Laser", 0.8, 0},
        {L"Laser", std::numeric_limits<double>::infinity(), 0.3}, {L"Laser", 0.8, std::nan("")},
    };
    for (TextFitType fit : kAllFits) {
        for (const auto& c : cases) {
            const CTextSource source = Source(c.text, fit, c.xScale, c.yScale);
            // The start, the middle and the last millisecond of the element.
            for (int32_t t : {0, 2500, 4999}) {
                const LaserFrame frame = source.GetFrameAt(t, 5000);
                EXPECT_TRUE(frame.points.empty()) << FitName(fit) << " '" << std::string(c.text, c.text + wcslen(c.text)) << "'";
                // Having no points is not the same as being flagged empty: the source still
                // delivers a frame, only with nothing in it.
                EXPECT_FALSE(frame.isEmpty);
            }
        }
    }
    EXPECT_TRUE(CTextSource().GetFrameAt(0, 1000).points.empty()) << "a new source";
}

// The text rectangle of the defaults (xScale 0.8, yScale 0.3 at the centre) and a moved one.
TEST_F(TextSourceTest, FittedTextLiesInItsRectangleAndFillsTheFittedAxis)
{
    const struct {
        TextFitType fit;
        const wchar_t* text;
        float centerX;
        float centerY;
    } cases[] = {
        {TextFitType::BestFit, L"Laser", 0, 0},
        {TextFitType::BestFit, L"The quick brown fox jumps over the lazy dog again and again", 0, 0},
        {TextFitType::BestFit, L"Two\nlines", 3000, -5000},
        {TextFitType::FitWidth, L"Laser", 0, 0},
        {TextFitType::FitWidth, L"Wide text on one line", -2000, 4000},
        {TextFitType::FitHeight, L"HIH", 0, 0},
        {TextFitType::FitHeight, L"HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH", 1000, 1000},
    };
    for (const auto& c : cases) {
        CTextSource source = Source(c.text, c.fit);
        source.centerX = c.centerX;
        source.centerY = c.centerY;
        // The helper rendered with the default centre, so the moved centre needs a second
        // rendering.
        source.RenderText();
        // The rectangle in field units: 52428 wide and 19660.5 high. Around centre 0 this gives
        // left -26214, right 26214, bottom -9830 and top 9830 after truncation towards zero.
        const double w = 0.8 * 65535, h = 0.3 * 65535;
        const int left = int(c.centerX - w / 2), right = int(c.centerX - w / 2 + w);
        const int bottom = int(c.centerY - h / 2), top = int(c.centerY + h / 2);
        const LaserFrame frame = source.GetFrameAt(0, 1000);
        const Box box = LitBox(frame.points);
        const std::string what = std::string(FitName(c.fit)) + " " + std::string(c.text, c.text + wcslen(c.text));
        // Stops before the bounds are compared if next to nothing was drawn, since the box would
        // then hold its inverted start values.
        ASSERT_GT(box.lit, 100) << what;
        // Goes over blanked points too and allows no tolerance: the cut at the left and right
        // sides applies to beam moves as well as to lit lines.
        for (const LaserPoint& p : frame.points) {
            ASSERT_GE(p.x, left) << what;
            ASSERT_LE(p.x, right) << what;
        }
        switch (c.fit) {
        case TextFitType::BestFit: {
            // Inside the rectangle, touching both sides of one axis.
            EXPECT_GE(box.minY, bottom - 1) << what;
            EXPECT_LE(box.maxY, top + 1) << what;
            // The text keeps its proportions, so usually one axis reaches the rectangle first and
            // the other has space left. Two units of slack absorb rounding.
            const bool fillsX = box.minX <= left + 2 && box.maxX >= right - 2;
            const bool fillsY = box.minY <= bottom + 2 && box.maxY >= top - 2;
            EXPECT_TRUE(fillsX || fillsY) << what;
            // The text is centred on the rectangle's centre.
            EXPECT_NEAR((box.minX + box.maxX) / 2.0, c.centerX, 2) << what;
            EXPECT_NEAR((box.minY + box.maxY) / 2.0, c.centerY, 2) << what;
            break;
        }
        case TextFitType::FitWidth:
            EXPECT_LE(box.minX, left + 2) << what;
            EXPECT_GE(box.maxX, right - 2) << what;
            // The height follows from the width here, so only the vertical centre is known
            // beforehand.
            EXPECT_NEAR((box.minY + box.maxY) / 2.0, c.centerY, 2) << what;
            break;
        default:
            // As high as the rectangle; what passes its sides is cut there.
            EXPECT_NEAR(box.minY, bottom, 2) << what;
            EXPECT_NEAR(box.maxY, top, 2) << what;
            break;
        }
    }
}

// With xScale 0.5 the word is 32767.5 units wide, 16383.75 to each side of the centre. The
// rectangle is only about 655 units high, and the word must come out more than three times that,
// about 1966, which proves that nothing is cut above or below.
TEST_F(TextSourceTest, FitWidthOfOneWordSpansHalfTheFieldAndIsNeverCutInY)
{
    // Tall narrow proportions: the word's height follows the width and passes the rectangle.
    CTextSource source = Source(L"Laser", TextFitType::FitWidth, 0.5, 0.01);
    const Box box = LitBox(source.GetFrameAt(0, 1000).points);
    EXPECT_NEAR(box.minX, -16383, 2);
    EXPECT_NEAR(box.maxX, 16383, 2);
    EXPECT_GT(box.maxY - box.minY, 0.01 * 65535 * 3);
}

TEST_F(TextSourceTest, EveryOutlineStartsBlankedAndIsTracedClosed)
{
    // Figures are closed outlines, not characters: O has an outer and an inner one, i has a stem
    // and a dot, and a space adds none. Two lines of O therefore give 4.
    const struct {
        const wchar_t* text;
        int figures;
    } cases[] = {{L"O", 2}, {L"l", 1}, {L"i", 2}, {L"Ol", 3}, {L"l l", 2}, {L"O\nO", 4}};
    for (const auto& c : cases) {
        const CTextSource source = Source(c.text, TextFitType::Scroll);
        const VertexPath& strip = source.strip;
        ASSERT_EQ(strip.vertices.size(), strip.colours.size());
        int figures = 0;
        // Visits every vertex. A lit one only has its colour checked; a blanked one opens a
        // figure, whose end is then searched for ahead without moving i.
        for (size_t i = 0; i < strip.vertices.size(); ++i) {
            if (strip.colours[i] != 0) {
                EXPECT_EQ(strip.colours[i], Rgb(0, 255, 0));
                continue;
            }
            ++figures;
            // The figure ends on its start, lit.
            size_t end = i + 1;
            while (end < strip.vertices.size() && strip.colours[end] != 0) ++end;
            // At least two lit vertices must follow the blanked start; with fewer, the comparison
            // below would say nothing about a closed outline.
            ASSERT_GT(end, i + 2);
            EXPECT_EQ(strip.vertices[end - 1], strip.vertices[i]);
        }
        EXPECT_EQ(figures, c.figures) << std::string(c.text, c.text + wcslen(c.text));
    }
}

// Covers curves, straight strokes, symbols and wrapped lines at a small and a full scale. The
// times include scroll positions where glyphs are cut at an edge, because the points added by the
// cut must keep the spacing too.
TEST_F(TextSourceTest, LitPointsAreAtMost200UnitsApart)
{
    for (TextFitType fit : kAllFits) {
        for (const wchar_t* text : {L"O", L"Laser Show", L"@&%8", L"Wrapped text\nover lines"}) {
            for (double scale : {0.1, 1.0}) {
                const CTextSource source = Source(text, fit, scale, scale);
                for (int32_t t : {0, 1000, 2510, 4000}) {
                    const LaserFrame frame = source.GetFrameAt(t, 5000);
                    EXPECT_LE(MaxLitStep(frame.points), 200.0) << FitName(fit) << " t " << t << " scale " << scale;
                }
            }
        }
    }
}

// The scroll step of the worked example: xScale 1.0, a strip 100000 wide, an element of 5000 ms
// at 30 frames per second: 150 frames, 1103.57 units a frame. A strip of one lit line from
// 40000 units past its start shows where the strip lies.
TEST_F(TextSourceTest, ScrollShiftsTheStripByTheFrameStep)
{
    CTextSource source = Source(L"x", TextFitType::Scroll, 1.0, 0.3);
    // Replaces the rendered strip by hand, and GetFrameAt works from these fields directly, so no
    // RenderText follows. The vertex lies at 7232. In frame 75 a Scroll source is shifted by 65535
    // - 75 * 1103.57 = -17232.5, which puts it at -10000.5, truncated to -10000. For ScrollRight
    // in frame 100 the shift is -100000 + 110356.67, and 7232 + 10356.67 becomes 17588.
    source.strip = VertexPath({{-32768 + 40000, 0, 0}, {-32768 + 40100, 0, 0}}, {0, Rgb(255, 0, 0)});
    source.stripWidth = 100000;
    const struct {
        TextFitType fit;
        int32_t t;
        int x;  // of the strip's vertex 40000 past its start
    } cases[] = {
        {TextFitType::Scroll, 0, 32767},        // dx 65535: beyond the right edge
        {TextFitType::Scroll, 2510, -10000},    // frame 75: dx -17232.5
        {TextFitType::Scroll, 2497, -8896},     // frame 74: dx -16128.9
        {TextFitType::Scroll, 2500, -10000},    // frame 75 lies at 2500 ms on the grid
        {TextFitType::Scroll, 2499, -8896},     // and frame 74 until then
        {TextFitType::Scroll, 33, 32767},       // frame 1, sampled at 33 ms: still beyond the right edge
        {TextFitType::ScrollRight, 2510, -10000},  // frame 75: dx -17232.5 as well (half way)
        {TextFitType::ScrollRight, 3340, 17588},   // frame 100: dx 10356.67
        {TextFitType::ScrollRight, 0, -32767},     // dx -100000: beyond the left edge
    };
    for (const auto& c : cases) {
        source.fitType = c.fit;
        const LaserFrame frame = source.GetFrameAt(c.t, 5000);
        ASSERT_FALSE(frame.points.empty()) << FitName(c.fit) << " t " << c.t;
        // The first point is the blanked start of the line, so its x shows the shift. When the
        // line lies outside the field, the point is held at the edge, and the frame still has
        // points.
        EXPECT_EQ(frame.points.front().x, c.x) << FitName(c.fit) << " t " << c.t;
    }
}

TEST_F(TextSourceTest, ScrollingTextEntersAndLeavesOverTheElementsLength)
{
    const int32_t length = 5000;  // 150 frames
    for (TextFitType fit : {TextFitType::Scroll, TextFitType::ScrollRight}) {
        const CTextSource source = Source(L"Laser Show", fit, 1.0, 0.3);
        // A strip wider than the field guarantees that the middle frame is crossed by text from
        // side to side.
        ASSERT_GT(source.stripWidth, 65535.0);
        // The strip travels its own width plus the field's in 150 frames. The last sampled frame
        // is number 149, one step short of the end, so what is left of the text lies within one
        // step of the edge it leaves by.
        const double step = (source.stripWidth + 65535) / 150;
        const bool left = fit == TextFitType::Scroll;
        const Box first = LitBox(source.GetFrameAt(0, length).points);
        const Box middle = LitBox(source.GetFrameAt(length / 2, length).points);
        const Box last = LitBox(source.GetFrameAt(length - 1, length).points);
        if (left) {
            // The strip's start lies on the right edge: at most its first column shows.
            EXPECT_TRUE(first.lit == 0 || first.minX == 32767);
            EXPECT_GT(last.lit, 0);
            EXPECT_LE(last.maxX, -32768 + step + 1);
        } else {
            EXPECT_EQ(first.lit, 0) << "the strip ends on the left edge";
            EXPECT_GT(last.lit, 0);
            EXPECT_GE(last.minX, 32767 - step - 1);
        }
        EXPECT_GT(middle.lit, 1000);
        // The rectangle is 0.3 of the field high and centred, so the text may reach 0.15 * 65535,
        // about 9830, up and down. One unit is allowed for rounding.
        EXPECT_LE(middle.maxY, int(0.15 * 65535) + 1);
        EXPECT_GE(middle.minY, -int(0.15 * 65535) - 1);
    }
}

TEST_F(TextSourceTest, ElementsWithoutFramesShowTheFirstFrame)
{
    const CTextSource scroll = Source(L"Laser", TextFitType::ScrollRight, 0.5, 0.3);
    CTextSource right = Source(L"Laser", TextFitType::ScrollRight, 0.5, 0.3);
    // Frame 0 of a ScrollRight source: its right end at -32768, nothing inside the rectangle.
    for (int32_t length : {0, 1, 16}) EXPECT_EQ(LitBox(right.GetFrameAt(0, length).points).lit, 0) << length;
    const CTextSource left = Source(L"Laser", TextFitType::Scroll, 1.0, 0.3);
    const std::vector<LaserPoint> first = left.GetFrameAt(0, 5000).points;
    for (int32_t length : {0, 16}) EXPECT_EQ(left.GetFrameAt(0, length).points, first) << length;
    // Without a period no frame number can be derived from the time, so even the middle of the
    // element has to show frame 0. TearDown restores the value.
    g_framePeriodMs.store(0);
    EXPECT_EQ(left.GetFrameAt(2500, 5000).points, first) << "no frame period yet";
}

TEST_F(TextSourceTest, LinesAlignInsideTheBestFit)
{
    // The short second line sits under the left, the middle or the right of the long first one.
    const struct {
        TextAlignment alignment;
        double lowerThird;  // where the short line's centre lies across the text, 0 left ... 1 right
    } cases[] = {{TextAlignment::Near, 0.0}, {TextAlignment::Center, 0.5}, {TextAlignment::Far, 1.0}};
    for (const auto& c : cases) {
        // Ten wide letters over two narrow ones make the second line short enough for its position
        // to tell the three alignments apart.
        CTextSource source = Source(L"MMMMMMMMMM\nii", TextFitType::BestFit, 0.8, 0.4);
        source.horizAlignment = c.alignment;
        source.RenderText();
        const Box all = LitBox(source.points);
        std::vector<LaserPoint> lower;
        for (const LaserPoint& p : source.points) {
            // Y grows upwards, so the lowest quarter of the text's height holds the second line
            // only. Blanked points may get in, but LitBox ignores them.
            if (p.y < all.minY + (all.maxY - all.minY) / 4) lower.push_back(p);
        }
        const Box line = LitBox(lower);
        // Where the short line's centre lies, as a fraction of the whole text's width. Half the
        // width of the short line keeps it from being exactly 0 or 1 at the sides, which the
        // tolerance of 0.1 allows for.
        const double centre = ((line.minX + line.maxX) / 2.0 - all.minX) / double(all.maxX - all.minX);
        EXPECT_NEAR(centre, c.lowerThird, 0.1) << static_cast<int>(c.alignment);
    }
}

// Relies on a substitute font where the named family is not installed; where it is installed, the
// test passes without touching the fallback.
TEST_F(TextSourceTest, AMissingFamilyStillDrawsText)
{
    CTextSource source = Source(L"Laser", TextFitType::FitWidth);
    source.fontName = L"Microsoft Sans Serif";
    source.RenderText();
    EXPECT_GT(LitBox(source.points).lit, 100);
}

TEST_F(TextSourceTest, CloneAndCopyFromTakeTheSettingsAndRender)
{
    CTextSource source = Source(L"Copy me", TextFitType::BestFit);
    source.centerX = 1000;
    source.centerY = -2000;
    source.color = Rgb(1, 2, 3);
    source.horizAlignment = TextAlignment::Far;
    source.vertAlignment = TextAlignment::Center;
    source.RenderText();
    const auto clone = source.Clone();
    // Clone hands back a base class pointer, so the cast also proves that the copy kept its
    // concrete type.
    const auto* text = dynamic_cast<const CTextSource*>(clone.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->points, source.points);
    // For a fitted text the frame is exactly the rendered points, so the clone can be shown
    // without a RenderText call by its user.
    EXPECT_EQ(text->GetFrameAt(0, 1000).points, source.points);

    CTextSource copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.text, source.text);
    EXPECT_EQ(copy.fontName, source.fontName);
    EXPECT_EQ(copy.centerX, 1000);
    EXPECT_EQ(copy.centerY, -2000);
    EXPECT_EQ(copy.color, Rgb(1, 2, 3));
    EXPECT_EQ(copy.fitType, TextFitType::BestFit);
    EXPECT_EQ(copy.horizAlignment, TextAlignment::Far);
    EXPECT_EQ(copy.vertAlignment, TextAlignment::Center);
    // CopyFrom leaves the target rendered as well; no RenderText call stands between the two.
    EXPECT_EQ(copy.points, source.points);

    // Changed settings render anew, not from the shared layout of the copy.
    copy.text = L"Other";
    copy.RenderText();
    EXPECT_NE(copy.points, source.points);
    EXPECT_EQ(source.GetFrameCount(), 0);
    EXPECT_EQ(source.GetImageIndex(), 9);
    EXPECT_EQ(source.GetName(), L"Text");
}

// Font, scales, alignments, fit and the white space between attributes are those of a source whose
// defaults were not touched. The ampersand in the text must come out escaped.
TEST_F(TextSourceTest, WritesTheAttributesAndChildrenInOrder)
{
    CTextSource source;
    source.text = L"Hi & bye";
    source.color = Rgb(255, 0, 0);
    source.centerX = 12.5f;
    source.centerY = -3;
    const std::string body = Body(Written([&](XmlWriter& w) { source.WriteXml(w); }));
    EXPECT_NE(body.find("<FrameSource xsi:type=\"TextSource\" font=\"Microsoft Sans Serif, 100pt\" xScale=\"0.800000\" "
                        "yScale=\"0.300000\" horizAlignment=\"Near\" vertAlignment=\"Near\" fitType=\"Scroll\" color=\"-65536\">"),
              std::string::npos)
        << body;
    const size_t textAt = body.find("<Text>Hi &amp; bye</Text>");
    const size_t centerAt = body.find("<Center>");
    EXPECT_NE(textAt, std::string::npos) << body;
    // find returns npos, the largest size_t, when nothing matches. A missing Center would pass
    // here but fail the next comparison, where it has to lie before X.
    EXPECT_LT(textAt, centerAt) << body;
    EXPECT_LT(centerAt, body.find("<X>12.500000</X>")) << body;
    EXPECT_LT(body.find("<X>12.500000</X>"), body.find("<Y>-3.000000</Y>")) << body;
}

TEST_F(TextSourceTest, ColourAndFontTexts)
{
    // The colour is written as a signed 32-bit number with the top byte set to 255. Red is
    // 0xFF0000, becomes 0xFFFF0000 and reads as -65536; black becomes 0xFF000000, which is
    // -16777216.
    const struct {
        uint32_t colour;
        const char* written;
    } writes[] = {{0x00FFFFFF, "-1"}, {Rgb(255, 0, 0), "-65536"}, {0, "-16777216"}, {Rgb(0, 0, 255), "-16776961"}};
    for (const auto& c : writes) {
        CTextSource source;
        source.color = c.colour;
        const std::string body = Body(Written([&](XmlWriter& w) { source.WriteXml(w); }));
        EXPECT_NE(body.find(std::string("color=\"") + c.written + "\""), std::string::npos) << body;
    }
    // Reading drops the top byte again, so -65536 and 16711680 are both red. The font name ends at
    // the first comma, and without a comma the whole value is the name. What an attribute leaves
    // out keeps its default.
    const struct {
        const char* attributes;
        uint32_t colour;
        const wchar_t* font;
    } reads[] = {
        {"color=\"-65536\"", Rgb(255, 0, 0), L"Microsoft Sans Serif"},
        {"color=\"16711680\"", Rgb(255, 0, 0), L"Microsoft Sans Serif"},  // alpha ignored
        {"color=\"255\"", Rgb(0, 0, 255), L"Microsoft Sans Serif"},
        {"font=\"Arial, 12pt\"", 0x00FFFFFF, L"Arial"},
        {"font=\"DejaVu Sans\"", 0x00FFFFFF, L"DejaVu Sans"},
        {"font=\"a, b, 100pt\"", 0x00FFFFFF, L"a"},
    };
    for (const auto& c : reads) {
        auto reader = ReaderOn(std::string("<FrameSource xsi:type=\"TextSource\" ") + c.attributes + "/>", L"FrameSource");
        const CTextSource source(*reader);
        EXPECT_EQ(source.color, c.colour) << c.attributes;
        EXPECT_EQ(source.fontName, c.font) << c.attributes;
    }
}

TEST_F(TextSourceTest, WriteAndReadBackKeepEverySetting)
{
    // The scales and centre values are binary fractions with few decimals, so six written decimals
    // hold them exactly and the comparisons below can ask for equality. The line break and the
    // angle brackets test the escaping.
    CTextSource source = Source(L"Round\ntrip <ok>", TextFitType::FitHeight, 0.25, 0.125);
    source.centerX = -1234.5f;
    source.centerY = 4321.25f;
    source.color = Rgb(10, 20, 30);
    source.vertAlignment = TextAlignment::Far;
    source.horizAlignment = TextAlignment::Center;
    source.fontName = L"Liberation Serif";
    // The points are compared after reading, so they must first match the settings changed above.
    source.RenderText();
    // A following sibling shows whether the reader consumed more than its own element.
    const std::string body = Body(Written([&](XmlWriter& w) { source.WriteXml(w); })) + "<After/>";
    auto reader = ReaderOn(body, L"FrameSource");
    const std::unique_ptr<CFrameSource> read = CreateFrameSourceFromXml(*reader);
    const auto* text = dynamic_cast<const CTextSource*>(read.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, source.text);
    EXPECT_EQ(text->centerX, source.centerX);
    EXPECT_EQ(text->centerY, source.centerY);
    EXPECT_EQ(text->xScale, source.xScale);
    EXPECT_EQ(text->yScale, source.yScale);
    EXPECT_EQ(text->color, source.color);
    EXPECT_EQ(text->fitType, source.fitType);
    EXPECT_EQ(text->vertAlignment, source.vertAlignment);
    EXPECT_EQ(text->horizAlignment, source.horizAlignment);
    EXPECT_EQ(text->fontName, source.fontName);
    EXPECT_EQ(text->points, source.points) << "rendered on reading";
    // The reader stopped at the source's own end.
    EXPECT_TRUE(reader->IsEnd(L"FrameSource"));
    // Steps over white space between the two elements to the next real node.
    while (reader->ReadOrThrow() && reader->NodeType() == XmlNodeType::Whitespace) {
    }
    EXPECT_TRUE(reader->IsStart(L"After"));
}

TEST_F(TextSourceTest, AnElementWithoutChildrenReadsNoFurther)
{
    // The first element closes itself, so there is no end tag to wait for. Looking for children
    // anyway would swallow the sibling, and its text would turn up in the first source.
    auto reader = ReaderOn("<FrameSource xsi:type=\"TextSource\" fitType=\"BestFit\"/><FrameSource xsi:type=\"TextSource\">"
                           "<Text>next</Text></FrameSource>",
                           L"FrameSource");
    const CTextSource first(*reader);
    EXPECT_EQ(first.fitType, TextFitType::BestFit);
    EXPECT_EQ(first.text, L"");
    ASSERT_TRUE(reader->ReadOrThrow());
    EXPECT_TRUE(reader->IsStart(L"FrameSource"));
}

TEST_F(TextSourceTest, BadNamesAndNumbersAbandonReading)
{
    // Enumeration names must match exactly: other case, a trailing space, a number or an empty
    // value is refused. 1e999 is beyond the range of a double, and 4294967295 is beyond a signed
    // int although it would fit 32 bits unsigned. The message is compared too, so its wording is
    // part of what is tested.
    const struct {
        const char* xml;
        const char* error;
    } cases[] = {
        {"<FrameSource xsi:type=\"TextSource\" fitType=\"bestfit\"/>", "Invalid value."},
        {"<FrameSource xsi:type=\"TextSource\" fitType=\"Scroll \"/>", "Invalid value."},
        {"<FrameSource xsi:type=\"TextSource\" fitType=\"3\"/>", "Invalid value."},
        {"<FrameSource xsi:type=\"TextSource\" horizAlignment=\"center\"/>", "Invalid value."},
        {"<FrameSource xsi:type=\"TextSource\" vertAlignment=\"\"/>", "Invalid value."},
        {"<FrameSource xsi:type=\"TextSource\" xScale=\"wide\"/>", "invalid stod argument"},
        {"<FrameSource xsi:type=\"TextSource\" yScale=\"1e999\"/>", "stod argument out of range"},
        {"<FrameSource xsi:type=\"TextSource\" color=\"white\"/>", "invalid stoi argument"},
        {"<FrameSource xsi:type=\"TextSource\" color=\"4294967295\"/>", "stoi argument out of range"},
        {"<FrameSource xsi:type=\"TextSource\"><Center><X>left</X><Y>0</Y></Center></FrameSource>", "invalid stod argument"},
    };
    for (const auto& c : cases) {
        auto reader = ReaderOn(c.xml, L"FrameSource");
        EXPECT_EQ(ErrorText([&] { CreateFrameSourceFromXml(*reader); }), c.error) << c.xml;
    }
}

// Scales far beyond the scan field (a hand-edited project) neither hang nor exhaust memory: a
// rendering holds the outline's own vertices (as many at any scale, since the outlines are
// flattened before they are scaled), the bound of interpolated ones and a few more where a line
// enters or leaves what shows.
TEST_F(TextSourceTest, AbsurdScalesStayBounded)
{
    // At yScale 1e-4 the text is under 7 units high, so its steps are too short to need
    // interpolation and the strip holds the bare outline vertices.
    const size_t corners = Source(L"Laser Show", TextFitType::Scroll, 0.8, 1e-4).strip.vertices.size();
    ASSERT_GT(corners, 0u);
    const size_t most = 5 * corners + CTextSource::kMaxInterpolatedVertices;
    for (TextFitType fit : kAllFits) {
        // Huge in both directions, huge in height only, almost flat in either direction, and
        // mirrored. The first entry names the pair type that the braces after it are converted to.
        for (const auto& [x, y] : {std::pair{1e6, 1e6}, {3.0, 1e6}, {1e-9, 0.3}, {0.8, 1e-9}, {-0.8, -0.3}}) {
            const CTextSource source = Source(L"Laser Show", fit, x, y);
            EXPECT_LE(source.strip.vertices.size(), most) << FitName(fit);
            EXPECT_LE(source.points.size(), 2 * most) << FitName(fit);
            for (int32_t t : {0, 2500}) EXPECT_LE(source.GetFrameAt(t, 5000).points.size(), 2 * most) << FitName(fit);
        }
    }
}

// A text whose outlines would need more interpolated vertices than the bound is traced with
// one wider spacing over its whole length: its last glyphs look like its first ones instead of
// losing their lit points once the bound is reached.
TEST_F(TextSourceTest, TextPastTheVertexBoundIsTracedEvenlyToItsEnd)
{
    const std::wstring text(400, L'O');
    const size_t corners = Source(text, TextFitType::Scroll, 0.8, 1e-4).strip.vertices.size();
    // As high as the field: the whole strip shows as it scrolls by.
    const VertexPath& strip = Source(text, TextFitType::Scroll, 0.8, 0.9).strip;
    EXPECT_LE(strip.vertices.size(), corners + CTextSource::kMaxInterpolatedVertices);
    EXPECT_GT(strip.vertices.size(), CTextSource::kMaxInterpolatedVertices / 2) << "the bound is used";
    // The longest lit step of every outline figure (each starts with a blanked vertex).
    std::vector<double> longest;
    for (size_t i = 0; i < strip.vertices.size(); ++i) {
        if (strip.colours[i] == 0) {
            // A blanked vertex opens a new entry. The strip has to begin with one, because the
            // code below reads vertex i - 1 and the last entry for every lit vertex.
            longest.push_back(0);
            continue;
        }
        const PathVertex a = strip.vertices[i - 1], b = strip.vertices[i];
        longest.back() = std::max(longest.back(), std::hypot(double(b.x) - a.x, double(b.y) - a.y));
    }
    ASSERT_EQ(longest.size(), 2 * text.size()) << "an outer and an inner figure per glyph";
    const auto [low, high] = std::minmax_element(longest.begin(), longest.end());
    // If the spacing stayed at 200 until the bound ran out, the early figures would be below this
    // limit and the late ones far above it. The factor of 2 below leaves room for the different
    // step lengths within a curve.
    EXPECT_GT(*low, 200.0) << "every figure takes the wider spacing";
    EXPECT_LE(*high, 2 * *low);
}

// Past the bound only what can show is interpolated: a line of text far wider than its
// rectangle, cut at the rectangle's sides, keeps its lit points at most 200 units apart inside
// the rectangle, and a strip far higher than the field keeps them so inside the field's height.
TEST_F(TextSourceTest, PastTheBoundWhatShowsKeepsItsSpacing)
{
    const std::wstring text(2000, L'O');
    // At half the field's width the rectangle ends at 16383.75 on both sides, so only a small part
    // of the 2000 letters is visible and the interpolated vertices have to be spent there.
    const CTextSource fitted = Source(text, TextFitType::FitHeight, 0.5, 0.9);
    const Box box = LitBox(fitted.points);
    ASSERT_GT(box.lit, 500);
    EXPECT_GE(box.minX, -16384);
    EXPECT_LE(box.maxX, 16384);
    EXPECT_LE(MaxLitStep(fitted.points), 200.0);

    // A yScale of 200 makes the strip 200 fields high, so most of each outline passes above or
    // below what can show.
    const CTextSource scrolled = Source(L"O8", TextFitType::Scroll, 1.0, 200.0);
    int litFrames = 0;
    for (int32_t t = 0; t < 5000; t += 33) {
        const LaserFrame frame = scrolled.GetFrameAt(t, 5000);
        // Few or no lit points mean that the glyphs are outside or barely touch the field; such
        // frames say nothing about spacing. The count at the end makes sure that enough frames
        // were really measured.
        if (LitBox(frame.points).lit < 10) continue;
        ++litFrames;
        EXPECT_LE(MaxLitStep(frame.points), 200.0) << t;
    }
    EXPECT_GE(litFrames, 3);
}
