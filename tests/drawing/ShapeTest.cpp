/*
 * Checks the drawing shapes by comparing exact integer points, colours and counts after reading,
 * editing and splitting them. Attributes come from short XML strings through ReaderAt, while edits
 * go through OnPropertyChanged with a PropertyValue and the id of a property row. Several tests
 * edit one shape repeatedly, so an expectation often builds on the state left by the step before
 * it, and reordering the edits changes the numbers.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "drawing/BoxShapes.h"
#include "drawing/Segments.h"
#include "drawing/ShapeUndo.h"
#include "tests/drawing/DrawingTestUtil.h"

namespace {

// Fills the number alone, so the other members keep their defaults. Edits of a colour or a flag
// set those members directly instead.
PropertyValue Number(double v)
{
    PropertyValue value;
    value.number = v;
    return value;
}

// The two forms swap the lowest and the third byte, and the stored form has FF on top. In
// 0xAB123456 the bytes 12 and 56 trade places and 34 stays, which gives 0xFF563412. The outer form
// has a zero top byte, so a round trip restores only colours that began with one.
TEST(ShapeColour, ConvertsBetweenStoredAndOuterForms)
{
    EXPECT_EQ(StoredColour(0x000000FF), 0xFFFF0000u);  // red
    EXPECT_EQ(OuterColour(0xFFFF0000), 0x000000FFu);
    EXPECT_EQ(StoredColour(0xAB123456), 0xFF563412u);  // the top byte is dropped
    EXPECT_EQ(OuterColour(StoredColour(0x00ABCDEF)), 0x00ABCDEFu);
    EXPECT_EQ(OuterColour(0xFF000000), 0u);  // the initial black is the blanked colour
}

TEST(ShapeReading, BaseAttributesFollowTheNumberRules)
{
    struct Case {
        std::string xml;
        IntPoint start, end;
        uint32_t colour;
    };
    // Leading blanks and a plus sign are accepted, and reading stops at the first character that
    // is no digit, so " 12ab" is 12. Each end coordinate falls back on its own: in the third case
    // ex is given as 5, but the missing ey takes the 3 of sy.
    const Case cases[] = {
        {R"(<R sx="1" sy="2" ex="3" ey="4" c="255"/>)", {1, 2}, {3, 4}, 0xFFFF0000},
        {R"(<R sx="7" sy="-8"/>)", {7, -8}, {7, -8}, 0xFF000000},  // end = start, no colour: black
        {R"(<R sx=" 12ab" sy="+3" ex="5"/>)", {12, 3}, {5, 3}, 0xFF000000},
        {R"(<R/>)", {0, 0}, {0, 0}, 0xFF000000},
    };
    for (const Case& c : cases) {
        CRectangle r(*ReaderAt(c.xml));
        EXPECT_EQ(r.Start(), c.start) << c.xml;
        EXPECT_EQ(r.End(), c.end) << c.xml;
        EXPECT_EQ(r.colour, c.colour) << c.xml;
    }
    // Text without a leading number is an error, unlike a missing attribute, which has a default.
    // FAIL catches the case where the constructor returns normally.
    try {
        CRectangle r(*ReaderAt(R"(<R sx="ab"/>)"));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
    // The value has digits but does not fit a 32-bit int, so it raises a different exception type
    // from the one for unreadable text.
    try {
        CRectangle r(*ReaderAt(R"(<R sx="99999999999"/>)"));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
}

TEST(ShapeEdits, CentreAndSizeKeepTheOtherValues)
{
    // The centre starts at x = 200. Moving it to 0 shifts both ends by -200, so the width of 200
    // survives. The width edit then puts 25 on each side of the new centre.
    CRectangle r({100, 0}, {300, 0}, 0xFFFFFFFF);
    auto undo = r.OnPropertyChanged(Number(0), 4);  // Center X
    ASSERT_TRUE(dynamic_cast<CShapeMoveUndo*>(undo.get()));
    EXPECT_EQ(r.Start(), (IntPoint{-100, 0}));
    EXPECT_EQ(r.End(), (IntPoint{100, 0}));
    r.OnPropertyChanged(Number(50), 9);  // Width
    EXPECT_EQ(r.Start(), (IntPoint{-25, 0}));
    EXPECT_EQ(r.End(), (IntPoint{25, 0}));

    CRectangle leftward({300, 10}, {100, 20}, 0xFFFFFFFF);
    // The centre of 300 and 100 is 200, and half the new width is 50, which gives 150 and 250. The
    // edit does not keep the leftward direction.
    leftward.OnPropertyChanged(Number(100), 9);
    EXPECT_EQ(leftward.startX, 150);  // about the same centre, start now the smaller x
    EXPECT_EQ(leftward.endX, 250);

    CRectangle moved({-10, -10}, {10, 10}, 0xFFFFFFFF);
    moved.OnPropertyChanged(Number(1000), 7);  // distance from the origin of a centred box: angle 0
    EXPECT_EQ(moved.Start(), (IntPoint{990, -10}));
    moved.OnPropertyChanged(Number(90), 6);  // angle: the centre turns to (0, 1000)
    EXPECT_EQ(moved.Start(), (IntPoint{-10, 990}));
    EXPECT_EQ(moved.End(), (IntPoint{10, 1010}));

    PropertyValue colour;
    colour.colour = 0x0000FF00;
    // A colour edit takes the outer form and stores the other one. Green sits in the middle byte,
    // so here only the top byte changes.
    auto colourUndo = moved.OnPropertyChanged(colour, 8);
    ASSERT_TRUE(dynamic_cast<CColorUndo*>(colourUndo.get()));
    EXPECT_EQ(moved.colour, 0xFF00FF00u);
    // An id that belongs to no property yields no undo object, so callers must expect null.
    EXPECT_EQ(moved.OnPropertyChanged(Number(1), 42), nullptr);
}

// A row's index equals the id of its item, and OnPropertyChanged takes that same id. Inserting a
// row therefore shifts the ids used by the edits in these tests.
TEST(ShapeProperties, RowsCarryTheirItems)
{
    CCustomShape ring({0, 0}, {200, 100}, 0xFFFF0000);
    const auto rows = ring.BuildProperties();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0].group, L"Start");
    EXPECT_EQ(rows[6].label, L"Angle from origin");
    EXPECT_EQ(rows[8].colour, 0x000000FFu);
    EXPECT_EQ(rows[9].number, 200);
    EXPECT_EQ(rows[13].label, L"Enable Secondary Radius");
    EXPECT_FALSE(rows[14].enabled);  // percentage only with the secondary radius
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].item->id, static_cast<int32_t>(i));
        EXPECT_EQ(rows[i].item->shape, &ring);
    }
    EXPECT_FALSE(rows[8].item->rebuildGrid);
    // Switching the secondary radius changes whether row 14 is enabled, so the grid has to be
    // built again. Editing the colour leaves the set of rows as it is.
    EXPECT_TRUE(rows[13].item->rebuildGrid);
    EXPECT_FALSE(rows[11].item->rebuildGrid);
}

// Both ends of a point must stay equal after an edit. The start (30, 40) lies 50 from the origin,
// so a distance of 10 scales it by 0.2 to (6, 8).
TEST(PointShape, EditsMoveBothEndsAndHitWithinFourPixels)
{
    CDrawPoint p({30, 40}, 0xFFFFFFFF);
    p.OnPropertyChanged(Number(10), 3);
    EXPECT_EQ(p.Start(), (IntPoint{6, 8}));
    EXPECT_EQ(p.End(), (IntPoint{6, 8}));

    CDrawPoint q({0, 0}, 0xFFFFFFFF);
    // The second argument is the number of drawing units per pixel: 40 / 10 is exactly 4 pixels
    // and still hits, while 41 / 10 is 4.1 and misses.
    EXPECT_TRUE(q.HitTest({40, 0}, 10.0f));
    EXPECT_FALSE(q.HitTest({41, 0}, 10.0f));

    const VertexPath path = q.GetPoints(false);
    ASSERT_EQ(path.colours.size(), 4u);
    EXPECT_EQ(path.colours[0], 0xFF000000u);
    EXPECT_EQ(path.colours[3], 0x00FFFFFFu);
}

TEST(CustomShape, RingVerticesInDoublePrecision)
{
    CCustomShape ring({0, 0}, {200, 100}, 0xFFFFFFFF);  // radius 50 around (100, 50)
    auto v = ring.GetRingVertices(0);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], (IntPoint{150, 50}));  // angle 0, right of the centre
    // The step 6.2831853 / 3 lies a little below 2 pi / 3: cos x 50 is -24.99999... at vertex 1
    // but -25.0000002 at vertex 2, each truncated toward zero in double precision.
    EXPECT_EQ(v[1], (IntPoint{76, 93}));
    // The y offset of -43.3 is truncated to -43, giving 50 - 43 = 7. Rounding down would give 6.
    EXPECT_EQ(v[2], (IntPoint{75, 7}));

    // Any inner radius doubles the vertex count, with outer vertices at even places and inner ones
    // at odd places. Vertex 3 of 6 lies at half a turn, and 50 percent of the radius 50 is 25, so
    // its x is 100 - 25 = 75.
    ring.useSecondary = -1;
    v = ring.GetRingVertices(0);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], (IntPoint{150, 50}));
    EXPECT_EQ(v[3], (IntPoint{75, 50}));  // an inner vertex at 25
    EXPECT_EQ(ring.GetRingVertices(1)[0], v[1]);  // a start index only rotates the list

    ring.ringPoints = 20;
    EXPECT_EQ(ring.GetRingVertices(0).size(), 40u);

    // The box middle divides toward zero from the start.
    CCustomShape a({0, 0}, {201, 0}, 0), b({201, 0}, {0, 0}, 0);
    EXPECT_EQ(a.BoxMiddle().x, 100);
    // From the start at 201 the half way is -201 / 2 = -100, giving 101. The same box drawn the
    // other way gives 0 + 100, so the middle depends on the direction.
    EXPECT_EQ(b.BoxMiddle().x, 101);
}

TEST(CustomShape, FileValuesAreClampedAndDefaulted)
{
    CCustomShape plain(*ReaderAt(R"(<CS sx="0" sy="0" ex="10" ey="10"/>)"));
    EXPECT_EQ(plain.ringPoints, 3);
    EXPECT_EQ(plain.useSecondary, 0);
    EXPECT_EQ(plain.secondaryPercent, 50);

    // Out-of-range values are pulled to the nearest limit instead of being rejected: ring points
    // to 3 and 20, the percentage to 1 and 100.
    CCustomShape wild(*ReaderAt(R"(<CS rp="0" srp="500" us="-1" ro="45"/>)"));
    EXPECT_EQ(wild.ringPoints, 3);
    EXPECT_EQ(wild.secondaryPercent, 100);
    EXPECT_EQ(wild.useSecondary, -1);
    EXPECT_EQ(wild.rotationOffset, 45);
    CCustomShape many(*ReaderAt(R"(<CS rp="99" srp="-4"/>)"));
    EXPECT_EQ(many.ringPoints, 20);
    EXPECT_EQ(many.secondaryPercent, 1);

    PropertyValue on;
    on.flag = true;
    // Switching the flag on must store -1, not 1, because the file carries the number itself and
    // the text written below is compared with it.
    auto undo = wild.OnPropertyChanged(on, 13);
    EXPECT_EQ(wild.useSecondary, -1);
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"F");
    wild.WriteXml(writer);
    EXPECT_NE(writer.Finish().find(R"(us="-1")"), std::string::npos);
}

TEST(Spline, ControlPointsOfTheKnots)
{
    std::vector<IntPoint> first, second;
    ComputeSplineControlPoints({{0, 0}, {3, 3}}, first, second);
    EXPECT_EQ(first, (std::vector<IntPoint>{{1, 1}}));
    EXPECT_EQ(second, (std::vector<IntPoint>{{2, 2}}));

    // The vectors still hold the result of the first call, so this also shows that old entries are
    // replaced, not appended to.
    ComputeSplineControlPoints({{0, 0}, {100, 0}, {200, 0}, {300, 0}}, first, second);
    EXPECT_EQ(first, (std::vector<IntPoint>{{33, 0}, {133, 0}, {233, 0}}));
    EXPECT_EQ(second, (std::vector<IntPoint>{{66, 0}, {166, 0}, {266, 0}}));

    try {
        ComputeSplineControlPoints({{0, 0}}, first, second);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "At least two knot points required.");
    }
}

TEST(Segments, ReadingKnotsAndClosedFlag)
{
    CBezier b(*ReaderAt(R"(<B sx="0" sy="0" ex="9" ey="9" c1x="10" c1y="20"/>)"));
    EXPECT_EQ(b.Knot2(), (IntPoint{10, 20}));
    EXPECT_TRUE(b.spline);

    // Only the exact lower-case text true closes a list; 1 and True leave it open. The unknown
    // element X is skipped and does not end the reading.
    const std::pair<std::string, bool> lists[] = {
        {R"(<LL cl="1"><L sx="0" sy="0" ex="1" ey="1"/></LL>)", false},
        {R"(<LL cl="true"><L sx="0" sy="0" ex="1" ey="1"/><X/><B sx="1" sy="1" ex="2" ey="2"/></LL>)", true},
        {R"(<LL cl="True"/>)", false},
    };
    for (const auto& [xml, closed] : lists) {
        CLineList list(*ReaderAt(xml));
        EXPECT_EQ(list.closed, closed) << xml;
        for (const auto& s : list.segments) EXPECT_EQ(s->list, &list);
    }
    CLineList two(*ReaderAt(lists[1].first));
    EXPECT_EQ(two.segments.size(), 2u);

    // Equal distances: a segment reports its end, a list its start.
    CLine line({-10, 0}, {10, 0}, 0);
    // Both ends lie at a squared distance of 125 from (0, 5), so only the order of comparison
    // decides between id 9 and id 8.
    EXPECT_EQ(line.NearestEnd({0, 5}).nearEndId, 9u);
    CLineList list(std::make_unique<CLine>(IntPoint{-10, 0}, IntPoint{10, 0}, 0));
    EXPECT_EQ(list.NearestEnd({0, 5}).nearEndId, 8u);
}

// Joins neighbouring points with lines, so n points give n - 1 segments. At least two points are
// needed, because the first line creates the list. The flag adds no closing line: a closed chain
// must repeat its first point at the end.
std::unique_ptr<CLineList> Chain(const std::vector<IntPoint>& points, bool closed)
{
    std::unique_ptr<CLineList> list;
    for (size_t i = 1; i < points.size(); ++i) {
        auto line = std::make_unique<CLine>(points[i - 1], points[i], 0xFFFFFFFF);
        if (!list)
            list = std::make_unique<CLineList>(std::move(line));
        else
            list->Append(std::move(line));
    }
    list->closed = closed;
    return list;
}

TEST(Segments, RemovingSegmentsSplitsOrOpensTheList)
{
    auto open = Chain({{0, 0}, {10, 0}, {20, 0}, {30, 0}}, false);
    // Removing from the middle of an open list leaves the front part in place and returns the
    // removed segment along with a new list for the back part. The moved segments must point to
    // their new list.
    auto [middle, rest] = open->RemoveSegment(open->segments[1].get());
    ASSERT_TRUE(middle && rest);
    EXPECT_EQ(open->segments.size(), 1u);
    EXPECT_EQ(rest->segments.size(), 1u);
    EXPECT_EQ(open->End(), (IntPoint{10, 0}));
    EXPECT_EQ(rest->Start(), (IntPoint{20, 0}));
    EXPECT_EQ(rest->segments[0]->list, rest.get());

    auto closed = Chain({{0, 0}, {10, 0}, {10, 10}, {0, 0}}, true);
    // Taken before the removal so that the check below compares identity: the segment object is
    // moved within the list, not copied.
    CSegment* third = closed->segments[2].get();
    // A closed list stays in one piece but opens at the gap. The order becomes third, first, so it
    // runs from (10, 10) through (0, 0) to (10, 0).
    auto [taken, none] = closed->RemoveSegment(closed->segments[1].get());
    EXPECT_FALSE(none);
    EXPECT_FALSE(closed->closed);
    ASSERT_EQ(closed->segments.size(), 2u);
    EXPECT_EQ(closed->segments[0].get(), third);  // begins with the former third
    EXPECT_EQ(closed->Start(), (IntPoint{10, 10}));
    EXPECT_EQ(closed->End(), (IntPoint{10, 0}));

    auto single = Chain({{0, 0}, {5, 5}}, false);
    single->RemoveSegment(single->segments[0].get());
    EXPECT_TRUE(single->segments.empty());
}

}  // namespace
