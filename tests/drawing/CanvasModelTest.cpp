/*
 * Drives the drawing canvas with the calls a window would make (size, mouse, wheel, keys, property
 * edits, undo) and checks the resulting geometry, selection, and undo and redo records. The canvas
 * tests share a fixture in which the model turns pixels into laser units and changes the shapes of
 * the frame it was told to show. Order matters: the tool is set first, then a press, moves and a
 * release make one action. The last test needs no canvas and checks the rules of the frames and
 * colours panes and the lookup of drawing tools by command.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "drawing/CanvasModel.h"
#include "drawing/PaneRules.h"
#include "resources/CommandIds.h"
#include "tests/drawing/DrawingTestUtil.h"

namespace {

// A 660 x 660 canvas: 100 laser units per pixel, pixel (330, 330) is the origin.
class CanvasTest : public ::testing::Test {
protected:
    // Two frames, so that a test can switch away from the one it drew in; frame 0 is the one shown
    // at the start.
    void SetUp() override
    {
        drawing.AddFrame();
        drawing.AddFrame();
        model.SetDrawing(&drawing);
        model.OnSize(660, 660);
        model.ShowDrawingFrame(Frame(0));
    }
    // The drawing keeps ownership; the pointer is good only as long as the frame stays in it.
    DrawingFrame* Frame(size_t i) { return drawing.frames[i].get(); }
    // The division drops anything below 100 units, so coordinates in these tests are multiples of
    // 100 and come back exactly: 15000 is pixel 480, which maps to 15000 again.
    static int Px(int x) { return 330 + x / 100; }
    // Pixels count downwards and laser units upwards, hence the minus: y 10000 is pixel row 230.
    static int Py(int y) { return 330 - y / 100; }
    // A whole gesture with a single move between press and release. With from equal to to it is a
    // click. The tool stays set afterwards, so a test that goes on with another one has to set it.
    void Drag(int tool, IntPoint from, IntPoint to)
    {
        model.tool = tool;
        model.OnLeftDown(Px(from.x), Py(from.y));
        model.OnMouseMove(Px(to.x), Py(to.y), true, false);
        model.OnLeftUp(Px(to.x), Py(to.y));
    }
    // The cast is unchecked: use it only where shape i is a line list. Lines and beziers are
    // stored inside one, while rectangles, ellipses, custom shapes and points stand in the frame
    // directly.
    CLineList* List(size_t i) { return static_cast<CLineList*>(Frame(0)->shapes[i].get()); }

    // The order of these members matters: the model is built with a reference to the host and
    // later points at the drawing, so it is declared last and destroyed first.
    RecordingHost host;
    CDrawing drawing;
    CDrawCanvasModel model{host};
};

TEST_F(CanvasTest, MapsPixelsToLaserUnits)
{
    EXPECT_EQ(model.MapPoint(330, 330), (IntPoint{0, 0}));
    EXPECT_EQ(model.MapPoint(0, 0), (IntPoint{-33000, 33000}));
    model.OnSize(860, 660);  // wider: the square is centred
    // The 200 extra pixels are split into 100 on either side, so the origin moves from x 330 to x
    // 430, while y and the scale stay.
    EXPECT_EQ(model.MapPoint(430, 330), (IntPoint{0, 0}));
    model.OnSize(0, 500);  // ignored
    EXPECT_EQ(model.MapPoint(430, 330), (IntPoint{0, 0}));
    // The scale is also kept on the shown frame. It follows the shorter side, 66000 units over 660
    // pixels, and the ignored size has not disturbed it.
    EXPECT_DOUBLE_EQ(Frame(0)->unitsPerPixel, 100.0);
}

TEST_F(CanvasTest, ClickWithLineToolMakesZeroLengthLineUndoneOnce)
{
    model.tool = canvastool::Line;
    model.OnLeftDown(Px(1000), Py(1000));
    model.OnLeftUp(Px(1000), Py(1000));
    ASSERT_EQ(Frame(0)->shapes.size(), 1u);
    ASSERT_EQ(List(0)->segments.size(), 1u);
    // Lines are selected as segments, not as the list that holds them, so the segment is what the
    // selection is compared with.
    CSegment* line = List(0)->segments[0].get();
    EXPECT_EQ(line->Start(), line->End());
    EXPECT_EQ(model.Selected(), line);
    EXPECT_TRUE(drawing.modified);
    EXPECT_EQ(model.tool, canvastool::Line);  // the tool stays
    model.ApplyUndo(true);
    // One undo takes away the list together with its segment: the click left a single record, not
    // one for each.
    EXPECT_TRUE(Frame(0)->shapes.empty());
    // The selection has to be dropped with the line, or it would point at a shape that is no
    // longer in the frame.
    EXPECT_EQ(model.Selected(), nullptr);
    EXPECT_TRUE(model.CanRedo());
    model.ApplyUndo(false);
    EXPECT_EQ(Frame(0)->shapes.size(), 1u);
}

TEST_F(CanvasTest, CreatesEveryKindAndSendsItsLaserPoints)
{
    Drag(canvastool::Rectangle, {-10000, -10000}, {-5000, -5000});
    Drag(canvastool::Circle, {5000, 5000}, {9000, 8000});
    Drag(canvastool::CustomShape, {-20000, 10000}, {-15000, 15000});
    Drag(canvastool::Bezier, {0, -20000}, {9000, -20000});
    model.tool = canvastool::Point;
    model.OnLeftDown(Px(2000), Py(3000));
    model.OnLeftUp(Px(2000), Py(3000));
    ASSERT_EQ(Frame(0)->shapes.size(), 5u);
    EXPECT_EQ(Frame(0)->shapes[0]->Kind(), ShapeKind::Rectangle);
    EXPECT_EQ(Frame(0)->shapes[0]->End(), (IntPoint{-5000, -5000}));
    auto* bezier = static_cast<CBezier*>(List(3)->segments[0].get());
    EXPECT_TRUE(bezier->spline);
    // The knots of a new bezier lie at a third and two thirds of the way: from x 0 to x 9000 that
    // is 3000 and 6000.
    EXPECT_EQ(bezier->Knot1(), (IntPoint{3000, -20000}));
    EXPECT_EQ(bezier->Knot2(), (IntPoint{6000, -20000}));
    EXPECT_EQ(Frame(0)->shapes[4]->Start(), (IntPoint{2000, 3000}));
    // No colour was chosen, so this is the model's starting colour, opaque red with the alpha in
    // the top byte.
    EXPECT_EQ(Frame(0)->shapes[4]->colour, 0xFFFF0000u);
    ASSERT_FALSE(host.frames.empty());
    // The last frame sent has to hold the whole drawing, the point included, so it is compared
    // with a fresh conversion of the frame.
    EXPECT_EQ(host.frames.back().points, FrameToLaserFrame(*Frame(0), false).points);
    EXPECT_EQ(model.UndoCount(), 5u);
}

TEST_F(CanvasTest, WheelZoomKeepsThePointUnderThePointer)
{
    const IntPoint before = model.MapPoint(100, 200);
    model.OnMouseWheel(100, 200, 120, false);  // without Ctrl nothing
    EXPECT_DOUBLE_EQ(model.Zoom(), 1.0);
    // A wheel step of 120 multiplies the zoom by 1.12, so two steps give 1.2544.
    model.OnMouseWheel(100, 200, 120, true);
    model.OnMouseWheel(100, 200, 120, true);
    EXPECT_NEAR(model.Zoom(), 1.2544, 1e-9);
    const IntPoint after = model.MapPoint(100, 200);
    // Mapped points are whole units, so a small difference is allowed; 2 units is far less than a
    // pixel, which is about 80 units at this zoom.
    EXPECT_NEAR(after.x, before.x, 2);
    EXPECT_NEAR(after.y, before.y, 2);
    // The limit stops further steps but does not clip the last one: 1.12 to the 20th is about
    // 9.65, still below 10, and one more step gives about 10.8. A step from below 10 cannot reach
    // 11.2.
    for (int i = 0; i < 40; ++i) model.OnMouseWheel(100, 200, 120, true);
    EXPECT_GE(model.Zoom(), 10.0);
    EXPECT_LT(model.Zoom(), 11.2);
    // The way out ends likewise: the step that passes 0.5 is kept as it lands, so the zoom rests a
    // little below 0.5 and not on it.
    for (int i = 0; i < 80; ++i) model.OnMouseWheel(100, 200, -120, true);
    EXPECT_LE(model.Zoom(), 0.5);
    EXPECT_GT(model.Zoom(), 0.44);
}

TEST_F(CanvasTest, DraggingTheFreeEndOntoTheStartClosesTheList)
{
    Drag(canvastool::Line, {0, 0}, {10000, 0});
    Drag(canvastool::Line, {10000, 0}, {10000, 10000});
    // The second line starts on the free end of the first, so it is appended to that list and does
    // not become a shape of its own.
    ASSERT_EQ(List(0)->segments.size(), 2u);
    // Dropped farther away: stays open.
    Drag(canvastool::Pointer, {10000, 10000}, {5000, 5000});
    EXPECT_FALSE(List(0)->closed);
    EXPECT_EQ(List(0)->End(), (IntPoint{5000, 5000}));
    // Within 4 pixels of its own start: closes.
    Drag(canvastool::Pointer, {5000, 5000}, {300, 0});
    EXPECT_TRUE(List(0)->closed);
    // The release at (300, 0) is 3 pixels from the start, and the end is snapped onto (0, 0)
    // exactly, so a closed list has no gap.
    EXPECT_EQ(List(0)->segments.back()->End(), List(0)->segments.front()->Start());
    EXPECT_EQ(model.tool, canvastool::Pointer);
    model.ApplyUndo(true);  // the drag's move comes back, pulling its neighbour along
    EXPECT_EQ(List(0)->segments.back()->End(), (IntPoint{5000, 5000}));
}

TEST_F(CanvasTest, DraggingAFreeEndOntoAnotherListJoinsThem)
{
    Drag(canvastool::Line, {0, 0}, {10000, 0});
    Drag(canvastool::Line, {20000, 0}, {30000, 0});
    ASSERT_EQ(Frame(0)->shapes.size(), 2u);
    Drag(canvastool::Pointer, {10000, 0}, {30000, 0});  // an end onto the other's end
    ASSERT_EQ(Frame(0)->shapes.size(), 1u);
    const auto& segments = List(0)->segments;
    ASSERT_EQ(segments.size(), 2u);
    // Both lists end at (30000, 0), so one of them has to be turned round for the joined segments
    // to run on from end to start.
    EXPECT_EQ(segments[1]->Start(), segments[0]->End());
}

TEST_F(CanvasTest, EscapeDuringHandleDragKeepsGeometryAndRecordsNothing)
{
    Drag(canvastool::Rectangle, {0, 0}, {10000, 10000});
    // Counted after the rectangle is drawn, so its own record is not taken for one left by the
    // drag.
    const size_t records = model.UndoCount();
    model.tool = canvastool::Pointer;
    model.OnLeftDown(Px(10000), Py(10000));
    model.OnMouseMove(Px(15000), Py(15000), true, false);
    // Escape ends the drag where the last move put the corner; it does not put it back. The
    // release that follows must find no drag left to record.
    model.OnKeyDown(CDrawCanvasModel::Key::Escape);
    model.OnLeftUp(Px(15000), Py(15000));
    EXPECT_EQ(Frame(0)->shapes[0]->End(), (IntPoint{15000, 15000}));
    EXPECT_EQ(model.UndoCount(), records);
}

// A press and release on a handle without moving selects the shape and nothing else: no undo
// record, the redo records kept, the drawing unchanged and not modified.
TEST_F(CanvasTest, AClickOnAHandleThatMovesNothingChangesNothing)
{
    // One handle to try: build draws the shape into the frame shown at that time, and click is the
    // point of the handle, in laser units.
    struct Case {
        const char* handle;
        std::function<void()> build;
        IntPoint click;
        std::optional<IntPoint> selectFirst;  // where a click selects the shape, when the handle does not
    };
    // Captured by reference in the build functions, so the loop has to set it before it calls
    // them.
    DrawingFrame* current = nullptr;  // a fresh frame per case
    const auto line = [this](IntPoint from, IntPoint to) { Drag(canvastool::Line, from, to); };
    const Case cases[] = {
        {"free start of a line", [&] { line({0, 0}, {10000, 0}); }, {0, 0}},
        {"free end of a line", [&] { line({0, 0}, {10000, 0}); }, {10000, 0}},
        {"joint of two lines", [&] { line({0, 0}, {10000, 0}); line({10000, 0}, {10000, 10000}); }, {10000, 0}},
        {"end of an open chain beside its own start",
         [&] {
             // Drawn with the Line tool the chain would close itself.
             const IntPoint corners[] = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}, {0, 300}};
             // The constructor takes the first segment, so the loop adds the rest from the third
             // corner on, four segments in all. The last ends at (0, 300), 3 pixels from the
             // chain's start and so within closing distance: a release that moved nothing must
             // still not close it.
             auto chain = std::make_unique<CLineList>(std::make_unique<CLine>(corners[0], corners[1], 0xFFFF0000));
             for (size_t i = 2; i < std::size(corners); ++i)
                 chain->Append(std::make_unique<CLine>(corners[i - 1], corners[i], 0xFFFF0000));
             current->shapes.push_back(std::move(chain));
         },
         {0, 300}},
        {"bezier knot", [&] { Drag(canvastool::Bezier, {0, 0}, {9000, 0}); }, {3000, 0}},
        {"rectangle corner", [&] { Drag(canvastool::Rectangle, {0, 0}, {10000, 10000}); }, {10000, 10000}},
        {"ellipse corner", [&] { Drag(canvastool::Circle, {0, 0}, {10000, 10000}); }, {0, 10000}, IntPoint{5000, 10000}},
        {"custom shape corner", [&] { Drag(canvastool::CustomShape, {0, 0}, {10000, 10000}); }, {0, 0}},
        {"point", [&] { Drag(canvastool::Point, {5000, 5000}, {5000, 5000}); }, {5000, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        // Undo and redo records are kept by frame, so a fresh one starts each case without those
        // of the case before.
        drawing.AddFrame();
        current = drawing.frames.back().get();
        model.ShowDrawingFrame(current);
        c.build();
        // A redo record waiting: a new record would throw it away.
        Drag(canvastool::Point, {-20000, -20000}, {-20000, -20000});
        model.ApplyUndo(true);
        // Taken after the undo, so that it holds the built shape but not the extra point.
        const std::string before = WriteDrawingText(drawing);
        const size_t undoRecords = model.UndoCount();
        ASSERT_EQ(model.RedoCount(), 1u);
        // Building the shape marked the drawing as modified; without this reset the check below
        // could not tell what the click did.
        drawing.modified = false;

        model.tool = canvastool::Pointer;
        // The curve of an ellipse does not pass through the corner of its box, so a press at (0,
        // 10000) would hit nothing yet. A click on the top of the curve at (5000, 10000) selects
        // it first, and then the corner can be taken as a handle.
        if (c.selectFirst) {
            model.OnLeftDown(Px(c.selectFirst->x), Py(c.selectFirst->y));
            model.OnLeftUp(Px(c.selectFirst->x), Py(c.selectFirst->y));
        }
        model.OnLeftDown(Px(c.click.x), Py(c.click.y));
        // Without this check a click that missed the handle would pass the test too, as it also
        // changes nothing.
        ASSERT_TRUE(model.Dragging()) << "the press takes a handle";
        model.OnLeftUp(Px(c.click.x), Py(c.click.y));

        EXPECT_NE(model.Selected(), nullptr);
        EXPECT_EQ(model.tool, canvastool::Pointer);
        EXPECT_EQ(model.UndoCount(), undoRecords);
        EXPECT_EQ(model.RedoCount(), 1u);
        EXPECT_FALSE(drawing.modified);
        EXPECT_EQ(WriteDrawingText(drawing), before);
    }

    // The background image clicked with the Image tool stays where it is, with nothing recorded.
    model.SetImage(true, 200, 100);
    // The frame of the last case is still shown, so its redo record is the one that has to survive
    // the click.
    model.SetImageVisible(true);
    model.tool = canvastool::Image;
    const size_t undoRecords = model.UndoCount();
    model.OnLeftDown(Px(0), Py(0));
    model.OnLeftUp(Px(0), Py(0));
    EXPECT_EQ(model.UndoCount(), undoRecords);
    EXPECT_EQ(model.RedoCount(), 1u);
    EXPECT_EQ(model.Selected(), &model.ImageShape());
}

// A red drawing as read from its file, painted red with the Color tool: each shape it hits is
// selected and nothing else happens, no undo record, the redo records kept, not modified.
TEST_F(CanvasTest, PaintingAShapeInItsOwnColourChangesNothing)
{
    const auto red = ReadDrawingText(R"(<Frames><Frame>)"
                                     R"(<P x="-20000" y="20000" c="255"/>)"
                                     R"(<R sx="-10000" sy="10000" ex="0" ey="20000" c="255"/>)"
                                     R"(<E sx="5000" sy="10000" ex="15000" ey="20000" c="255"/>)"
                                     R"(<CS sx="-20000" sy="-10000" ex="-10000" ey="0" c="255"/>)"
                                     R"(<LL><L sx="0" sy="-10000" ex="10000" ey="-10000" c="255"/></LL>)"
                                     R"(<LL><B sx="0" sy="-20000" ex="9000" ey="-20000" c1x="3000" c1y="-20000" c2x="6000")"
                                     R"( c2y="-20000" c="255"/></LL>)"
                                     R"(</Frame></Frames>)");
    ASSERT_EQ(red->frames.size(), 1u);
    DrawingFrame& frame = *red->frames[0];
    ASSERT_EQ(frame.shapes.size(), 6u);
    // For lines and beziers the click selects the segment inside the list, so that is the pointer
    // to expect.
    const auto segmentOf = [&](size_t i) -> CShape* { return static_cast<CLineList*>(frame.shapes[i].get())->segments.at(0).get(); };
    // The clicks fall on the shapes' outlines, not inside them: the middle of the rectangle's left
    // edge, the top of the ellipse, a corner of the custom shape, the middle of the line and of
    // the bezier.
    const std::pair<IntPoint, CShape*> clicks[] = {
        {{-20000, 20000}, frame.shapes[0].get()}, {{-10000, 15000}, frame.shapes[1].get()},
        {{10000, 20000}, frame.shapes[2].get()},  {{-20000, -10000}, frame.shapes[3].get()},
        {{5000, -10000}, segmentOf(4)},           {{4500, -20000}, segmentOf(5)},
    };
    model.SetDrawing(red.get());
    model.ShowDrawingFrame(&frame);
    // A redo record waiting: a new record would throw it away.
    Drag(canvastool::Point, {25000, -25000}, {25000, -25000});
    model.ApplyUndo(true);
    ASSERT_EQ(model.RedoCount(), 1u);
    const std::string before = WriteDrawingText(*red);
    red->modified = false;

    // The same red as c="255" in the text above, where red is the low byte.
    model.currentColour = 0xFFFF0000;
    model.tool = canvastool::Color;
    for (const auto& [at, shape] : clicks) {
        SCOPED_TRACE(testing::Message() << "click at " << at.x << ", " << at.y);
        model.OnLeftDown(Px(at.x), Py(at.y));
        model.OnLeftUp(Px(at.x), Py(at.y));
        EXPECT_EQ(model.Selected(), shape);
        // None at all: the only record of this frame was the point's, and that one has been
        // undone.
        EXPECT_EQ(model.UndoCount(), 0u);
        EXPECT_EQ(model.RedoCount(), 1u);
        EXPECT_FALSE(red->modified);
    }
    EXPECT_EQ(WriteDrawingText(*red), before);
    // The model outlives this test's local drawing, so it is pointed back at the fixture's own
    // before the local one is freed.
    model.SetDrawing(&drawing);
    model.ShowDrawingFrame(Frame(0));
}

TEST_F(CanvasTest, DeleteColourAndTheirUndo)
{
    Drag(canvastool::Rectangle, {0, 0}, {10000, 10000});
    // Stays usable after the delete below, because the undo record holds on to the shape.
    CShape* rectangle = Frame(0)->shapes[0].get();
    model.currentColour = 0xFF00FF00;
    model.tool = canvastool::Color;
    // The middle of the left edge, away from the corner handles.
    model.OnLeftDown(Px(0), Py(5000));
    model.OnLeftUp(Px(0), Py(5000));
    EXPECT_EQ(rectangle->colour, 0xFF00FF00u);
    model.ApplyUndo(true);
    EXPECT_EQ(rectangle->colour, 0xFFFF0000u);
    model.ApplyUndo(false);
    EXPECT_EQ(rectangle->colour, 0xFF00FF00u);

    model.tool = canvastool::Pointer;
    model.OnLeftDown(Px(0), Py(5000));
    model.OnLeftUp(Px(0), Py(5000));
    ASSERT_EQ(model.Selected(), rectangle);
    model.OnKeyDown(CDrawCanvasModel::Key::Delete);
    EXPECT_TRUE(Frame(0)->shapes.empty());
    EXPECT_FALSE(model.CanRedo());
    model.ApplyUndo(true);
    ASSERT_EQ(Frame(0)->shapes.size(), 1u);
    // The undo puts back the same object, not a copy, and selects it again.
    EXPECT_EQ(model.Selected(), rectangle);
    model.ApplyUndo(false);
    EXPECT_TRUE(Frame(0)->shapes.empty());
    EXPECT_TRUE(model.CanUndo());
}

TEST_F(CanvasTest, UndoOfEveryRecordKind)
{
    Drag(canvastool::CustomShape, {0, 0}, {10000, 10000});
    auto* ring = static_cast<CCustomShape*>(Frame(0)->shapes[0].get());
    // The tests address the properties by their place in this list: 0 is startX, 11
    // rotationOffset, 12 ringPoints, 13 useSecondary and 14 secondaryPercent. A change to the
    // order of the list has to be followed here.
    const ShapePropertyItem* items = ring->propertyItems.data();
    PropertyValue v;
    // One value serves all the edits: the flag stays true while the number changes from call to
    // call.
    v.flag = true;
    model.OnPropertyChanged(items[13], v);
    EXPECT_EQ(ring->useSecondary, -1);
    v.number = 12;
    model.OnPropertyChanged(items[12], v);
    v.number = 30;
    model.OnPropertyChanged(items[11], v);
    v.number = 40;
    model.OnPropertyChanged(items[14], v);
    v.number = 777;
    model.OnPropertyChanged(items[0], v);
    EXPECT_EQ(ring->startX, 777);

    // Each edit left its own record, so the undos run backwards through them, from startX to
    // useSecondary, and bring back the values of a newly drawn shape.
    model.ApplyUndo(true);
    EXPECT_EQ(ring->startX, 0);
    model.ApplyUndo(true);
    EXPECT_EQ(ring->secondaryPercent, 50);
    model.ApplyUndo(true);
    EXPECT_EQ(ring->rotationOffset, 0);
    model.ApplyUndo(true);
    EXPECT_EQ(ring->ringPoints, 3);
    model.ApplyUndo(true);
    EXPECT_EQ(ring->useSecondary, 0);
    model.ApplyUndo(false);
    EXPECT_EQ(ring->useSecondary, 1);  // redo stores 1, not -1
    model.ApplyUndo(false);
    EXPECT_EQ(ring->ringPoints, 12);

    // The background image: zoom and drag.
    model.SetImage(true, 200, 100);
    model.tool = canvastool::Image;
    model.ZoomImage(true);
    EXPECT_FLOAT_EQ(model.ImageShape().zoom, 0.88f);
    model.ApplyUndo(true);
    EXPECT_FLOAT_EQ(model.ImageShape().zoom, 1.0f);
}

TEST_F(CanvasTest, MovingTheMiddleSegmentPullsNeighboursOnUndo)
{
    Drag(canvastool::Line, {0, 0}, {10000, 0});
    Drag(canvastool::Line, {10000, 0}, {20000, 0});
    Drag(canvastool::Line, {20000, 0}, {30000, 0});
    ASSERT_EQ(List(0)->segments.size(), 3u);
    CSegment* middle = List(0)->segments[1].get();
    PropertyValue v;
    v.number = 5000;
    // An edit of a property, unlike a drag of the joint, leaves the neighbour where it is and
    // opens a gap between the two.
    model.OnPropertyChanged(middle->propertyItems[1], v);  // start y: only this segment moves
    EXPECT_EQ(List(0)->segments[0]->End(), (IntPoint{10000, 0}));
    // This also closes the gap, which the drag below relies on: it has to find both segments
    // meeting at (10000, 0).
    model.ApplyUndo(true);
    EXPECT_EQ(middle->Start(), (IntPoint{10000, 0}));

    // Dragging the joint moves both segments; undo brings both back.
    Drag(canvastool::Pointer, {10000, 0}, {10000, 5000});
    EXPECT_EQ(List(0)->segments[0]->End(), (IntPoint{10000, 5000}));
    EXPECT_EQ(middle->Start(), (IntPoint{10000, 5000}));
    model.ApplyUndo(true);
    EXPECT_EQ(List(0)->segments[0]->End(), (IntPoint{10000, 0}));
    EXPECT_EQ(middle->Start(), (IntPoint{10000, 0}));
}

TEST_F(CanvasTest, RecordsBelongToTheirFrame)
{
    Drag(canvastool::Rectangle, {0, 0}, {10000, 10000});
    EXPECT_TRUE(model.CanUndo());
    model.ShowDrawingFrame(Frame(1));
    EXPECT_FALSE(model.CanUndo());  // frame 1 has no records
    // With no record for the shown frame this does nothing; in particular it must not take back
    // the rectangle of frame 0.
    model.ApplyUndo(true);
    EXPECT_EQ(Frame(0)->shapes.size(), 1u);
    model.ShowDrawingFrame(Frame(0));
    EXPECT_TRUE(model.CanUndo());
    model.PurgeFrame(Frame(0));  // the frame is deleted
    EXPECT_FALSE(model.CanUndo());
}

TEST_F(CanvasTest, IldaFrameShownAsLinesWithStatistics)
{
    LaserFrame ilda;
    ilda.isEmpty = false;
    // The fourth value is the colour, and 0 means blank. A jump counts by the point it leads to:
    // blank over 500 units, then lit and blank on the same spot, then lit over 300. The two of no
    // length count as repeats and stay out of the averages, which would otherwise be 250 and 150.
    ilda.points = {{0, 0, 0, 0}, {300, 400, 0, 0}, {300, 400, 0, 0xFF}, {300, 400, 0, 0}, {0, 400, 0, 0xFF00}};
    Drag(canvastool::Rectangle, {0, 0}, {10000, 10000});
    model.ShowIldaFrame(ilda, Frame(0));
    EXPECT_FALSE(model.CanUndo());  // refilling the scratch frame drops its records
    EXPECT_TRUE(model.IldaView());
    const FrameStatistics& s = model.Statistics();
    EXPECT_EQ(s.points, 5);
    EXPECT_EQ(s.averageBlankJump, 500);
    EXPECT_EQ(s.averageLitJump, 300);
    EXPECT_EQ(s.repeatedLit, 1);
    EXPECT_EQ(s.repeatedBlank, 1);
    EXPECT_EQ(FormatFrameStatistics(s), L"Points=5, Avg Blank Jmp=500, Avg Lit Jmp=300, Repeated Blank=1, Repeated Lit=1");
    // The rectangle drawn before is gone: the frame now holds one list, with a segment between
    // each point and the next, so 4 for 5 points.
    ASSERT_EQ(Frame(0)->shapes.size(), 1u);
    EXPECT_EQ(List(0)->segments.size(), 4u);
    // A segment takes the colour of the point it leads to, here the third, whose 0xFF is red; the
    // blank one before it is drawn black.
    EXPECT_EQ(List(0)->segments[1]->colour, 0xFFFF0000u);
    EXPECT_EQ(List(0)->segments[0]->colour, 0xFF000000u);

    // A single point has no jump, so the averages have nothing to divide by and must come out as
    // 0, and no segment can be drawn.
    LaserFrame one;
    one.points = {{5, 5, 0, 0xFF}};
    model.ShowIldaFrame(one, Frame(0));
    EXPECT_EQ(FormatFrameStatistics(model.Statistics()), L"Points=1, Avg Blank Jmp=0, Avg Lit Jmp=0, Repeated Blank=0, Repeated Lit=0");
    EXPECT_TRUE(Frame(0)->shapes.empty());
}

TEST_F(CanvasTest, ImageDragInAPannedViewFollowsThePointer)
{
    // Pans the view by 50 and 20 pixels, which must not show in the image's move.
    model.OnRightDown(300, 300);
    model.OnMouseMove(350, 320, false, true);
    model.OnRightUp();
    model.SetImage(true, 100, 100);
    model.tool = canvastool::Image;
    model.OnLeftDown(100, 100);
    model.OnMouseMove(130, 150, true, false);
    model.OnLeftUp(130, 150);
    // The pointer went 30 pixels right and 50 down; at 100 units a pixel, with y upwards, that is
    // 3000 and -5000.
    EXPECT_EQ(model.ImageShape().centerX, 3000);
    EXPECT_EQ(model.ImageShape().centerY, -5000);
    model.ApplyUndo(true);
    EXPECT_EQ(model.ImageShape().centerX, 0);
}

TEST(PaneRules, FramesCommandsAndColors)
{
    // The values are the number of frames, the selected index and whether an ILDA file is shown.
    // The only frame cannot be deleted, so a drawing is not left without one.
    FramesPaneRules one{1, 0, false};
    EXPECT_FALSE(one.CanDelete());
    EXPECT_FALSE(one.CanMoveUp());
    EXPECT_FALSE(one.CanMoveDown());
    EXPECT_TRUE(one.CanCopy());
    FramesPaneRules three{3, 2, false};
    EXPECT_TRUE(three.CanMoveUp());
    EXPECT_FALSE(three.CanMoveDown());
    // The middle one of three frames could otherwise move both ways and be deleted, so it is the
    // ILDA view alone that forbids it.
    FramesPaneRules ilda{3, 1, true};
    EXPECT_FALSE(ilda.CanNew() || ilda.CanMoveUp() || ilda.CanMoveDown() || ilda.CanDelete() || ilda.CanCopy());
    // When the first frame is deleted the selection stays at 0 and does not become -1.
    EXPECT_EQ(FramesPaneRules::SelectionAfterDelete(0), 0);
    EXPECT_EQ(FrameEntryText(0), L"Frame 1");

    CColorsPaneModel colours;
    colours.SetPalette(2);
    colours.Layout(200, 300, 25, 15);
    EXPECT_EQ(colours.Palette().size(), 8u);
    EXPECT_EQ(colours.SwatchAt(10, 10), std::nullopt);  // the colour band
    EXPECT_EQ(colours.Pick(5, 40), std::nullopt);        // the combo
    const auto picked = colours.Pick(5, 60);
    ASSERT_TRUE(picked);
    // The pane gives colours with red in the low byte, while shapes keep alpha, red, green and
    // blue from the top byte down, so a pick has to be converted: 0x000000FF becomes 0xFFFF0000.
    EXPECT_EQ(*picked, 0x000000FFu);
    EXPECT_EQ(ColorRefToArgb(*picked), 0xFFFF0000u);
    EXPECT_EQ(colours.ToolTipAt(30, 60), L"255, 255, 0");
    // This point lies on no swatch, so the text is empty.
    EXPECT_EQ(colours.ToolTipAt(180, 200), L"");

    EXPECT_EQ(DrawToolForCommand(cmd::DrawBezier)->canvasTool, canvastool::Bezier);
    EXPECT_EQ(DrawToolForCommand(cmd::DrawLine)->mode, 6);
    // A command that is no drawing tool yields an empty result, so callers have to test it before
    // they use it.
    EXPECT_FALSE(DrawToolForCommand(cmd::FileOpen));
}

}  // namespace
