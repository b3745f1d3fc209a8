/*
 * Checks the drawing document from its XML text to its frames in memory. XML bodies are parsed
 * into frames of shapes, written out and read again, then sent through the document saver, the
 * factory table and the ILDA writer, with the results compared. The later tests work on a
 * DrawingFrame directly: AddShape joins loose segments into line lists, RemoveShape takes one out
 * and hands over its ownership, and frames are swapped, copied and deleted. Expected strings,
 * counts and coordinates are written out by hand, so a change of the format or of the joining
 * distance has to be made here too.
 */
#include <gtest/gtest.h>

#include "core/IldaFile.h"
#include "drawing/BoxShapes.h"
#include "drawing/Segments.h"
#include "model/DocumentFactory.h"
#include "model/KorvantelFile.h"
#include "tests/drawing/DrawingTestUtil.h"
#include "tests/support/TempDir.h"

namespace {

size_t ShapeCount(const DrawingFrame& frame) { return frame.shapes.size(); }

TEST(DrawingReader, FramesShapesAndWhatIsSkipped)
{
    // The vector has one entry for each frame expected, in reading order; its length therefore
    // checks the number of frames as well.
    struct Case {
        std::string body;
        std::vector<size_t> shapesPerFrame;
    };
    // In the second body the P stands outside a Frame and adds neither a shape nor a frame. In the
    // third, six child elements yield only three shapes.
    const Case cases[] = {
        {R"(<Frames><Frame/><Frame><P x="1" y="2" c="255"/></Frame></Frames>)", {0, 1}},
        {R"(<Frames><P x="1" y="1"/><Frame><E sx="0" sy="0" ex="1" ey="1"/></Frame></Frames>)", {1}},
        {R"(<Frames><Frame><X/><R/><L sx="0"/><B/><CS/><LL><L/></LL></Frame></Frames>)", {3}},
        // Cut off inside the second frame, and malformed there: reading stops quietly. (The XML
        // reader finds errors a buffer ahead, so the first frame is padded past it.)
        {R"(<Frames><Frame><P/></Frame>)" + std::string(20000, ' ') + "<Frame><P/><P/>", {1}},
        {R"(<Frames><Frame><P/></Frame>)" + std::string(20000, ' ') + "<Frame><P/></Fram></Frames>", {1}},
        {R"(<Frame><R/></Frame><Other><Frame></Frame></Other>)", {1, 0}},  // a Frame wherever it stands
    };
    for (const Case& c : cases) {
        // The body is wrapped in a KorvantelFile root first, so even the two cut-off bodies are
        // followed by a closing root tag that does not match.
        const auto drawing = ReadDrawingText(c.body);
        std::vector<size_t> counts;
        for (const auto& frame : drawing->frames) counts.push_back(ShapeCount(*frame));
        EXPECT_EQ(counts, c.shapesPerFrame) << c.body;
        EXPECT_FALSE(drawing->fromIlda);
    }
    // Broken XML ends the reading quietly, but a bad number in well-formed XML throws. Text that
    // is no number gives invalid_argument, and 99999999999, far above the 32-bit limit of
    // 2147483647, gives out_of_range, here from a segment nested in a list.
    EXPECT_THROW(ReadDrawingText(R"(<Frames><Frame><P x="q"/></Frame></Frames>)"), std::invalid_argument);
    EXPECT_THROW(ReadDrawingText(R"(<Frames><Frame><LL><B c1x="99999999999"/></LL></Frame></Frames>)"), std::out_of_range);
}

TEST(DrawingFile, WritesAndReadsBackEveryKind)
{
    // The shapes are pushed straight into the frame, past AddShape, so no joining or snapping
    // changes the coordinates that the expected text names. The second frame stays empty to
    // produce the bare Frame element.
    CDrawing drawing;
    DrawingFrame& one = drawing.AddFrame();
    one.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{-5, 7}, StoredColour(0x123456)));
    one.shapes.push_back(std::make_unique<CEllipse>(IntPoint{1, 2}, IntPoint{3, 4}, StoredColour(0xFF)));
    one.shapes.push_back(std::make_unique<CRectangle>(IntPoint{-30000, 30000}, IntPoint{30000, -30000}, 0xFF000000));
    auto ring = std::make_unique<CCustomShape>(IntPoint{0, 0}, IntPoint{100, 100}, StoredColour(0xFF00));
    ring->ringPoints = 7;
    ring->useSecondary = -1;
    ring->secondaryPercent = 30;
    ring->rotationOffset = 45;
    one.shapes.push_back(std::move(ring));
    auto bezier = std::make_unique<CBezier>(IntPoint{10, 0}, IntPoint{20, 0}, StoredColour(0xFF0000));
    bezier->knot1X = 13;
    bezier->knot1Y = 5;
    bezier->knot2X = 17;
    bezier->knot2Y = -5;
    // The bezier starts at (10, 0), where the line ends. The list's own attributes come from its
    // outer ends: sx and sy from the line's start, ex and ey from the bezier's end at (20, 0).
    auto list = std::make_unique<CLineList>(std::make_unique<CLine>(IntPoint{0, 0}, IntPoint{10, 0}, StoredColour(0xFF)));
    list->Append(std::move(bezier));
    list->closed = true;
    one.shapes.push_back(std::move(list));
    drawing.AddFrame();

    // Colours are written in decimal: 0x123456 is 18 * 65536 + 52 * 256 + 86 = 1193046. The list
    // carries 255, the colour of its first segment.
    const std::string text = WriteDrawingText(drawing);
    EXPECT_NE(text.find(R"(xsi:type="Drawing")"), std::string::npos);
    EXPECT_NE(text.find(R"(<P x="-5" y="7" c="1193046"/>)"), std::string::npos);
    EXPECT_NE(text.find(R"(<CS sx="0" sy="0" ex="100" ey="100" c="65280" srp="30" ro="45" us="-1" rp="7"/>)"), std::string::npos);
    EXPECT_NE(text.find(R"(<LL sx="0" sy="0" ex="20" ey="0" c="255" cl="true">)"), std::string::npos);
    EXPECT_NE(text.find(R"(<B sx="10" sy="0" ex="20" ey="0" c="16711680" c1x="13" c1y="5" c2x="17" c2y="-5"/>)"), std::string::npos);
    EXPECT_NE(text.find("<Frame/>"), std::string::npos);

    const auto reader = ReaderAt(text);
    CDrawing back(*reader);
    ASSERT_EQ(back.frames.size(), 2u);
    // Comparing the second text with the first covers the fields not looked at one by one, such as
    // the rectangle's corners. A field that is never written would not show up in this comparison.
    EXPECT_EQ(WriteDrawingText(back), text);
}

TEST(DrawingFile, SavedThroughTheDocumentSaverAndTheFactoryTable)
{
    // XML type names are matched with their case, so "drawing" finds nothing, while a path ending
    // in ILD is found in upper case here and in lower case further down.
    TempDir dir;
    CDocumentKinds kinds;
    RegisterDrawingDocumentKinds(kinds);
    ASSERT_NE(kinds.FindByXmlType(L"Drawing"), nullptr);
    EXPECT_EQ(kinds.FindByXmlType(L"drawing"), nullptr);
    ASSERT_NE(kinds.FindByPath(L"/x/SHOW.ILD"), nullptr);

    CDrawing drawing;
    drawing.AddFrame().shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{1, 2}, 0xFFFFFFFF));
    // Set by hand so that the saver's clearing of the flag can be seen.
    drawing.modified = true;
    SaveDocument(drawing, dir.Wide("a.kvld"));
    EXPECT_FALSE(drawing.modified);

    // Whatever precedes the root element is passed over, as ReaderAt does for text in memory.
    auto reader = XmlReader::FromFile(dir / "a.kvld");
    while (reader->Read() == XmlReader::Status::Node && reader->NodeType() != XmlNodeType::Element) {
    }
    ASSERT_EQ(reader->LocalName(), L"KorvantelFile");
    // The reader now stands on the type attribute and is handed to the factory like that, whereas
    // ReaderAt leaves it on the element itself. Reading the body has to work from both positions.
    ASSERT_TRUE(reader->MoveToAttribute(L"type", kXsiNamespace));
    const auto document = (*kinds.FindByXmlType(reader->Value()))(*reader);
    auto* back = dynamic_cast<CDrawing*>(document.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->frames.size(), 1u);
    EXPECT_EQ(back->frames[0]->shapes[0]->Start(), (IntPoint{1, 2}));

    // An ILDA file becomes a drawing with one empty scratch frame.
    {
        // The file must be complete before it is opened for reading, so the writer is closed and
        // its scope ended first. The 2 agrees with the two WriteFrame calls.
        CIldaFileWriter writer(dir.Wide("f.ild"), 5, 2);
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points = {{0, 0, 0, 0}, {100, 0, 0, 0xFF}};
        writer.WriteFrame(frame);
        writer.WriteFrame(frame);
        writer.Close();
    }
    const auto ilda = (*kinds.FindByPath(dir.Wide("f.ild")))(dir.Wide("f.ild"));
    auto* fromIlda = dynamic_cast<CDrawing*>(ilda.get());
    ASSERT_TRUE(fromIlda);
    EXPECT_TRUE(fromIlda->fromIlda);
    EXPECT_EQ(fromIlda->ildaFile.frames.size(), 2u);
    ASSERT_EQ(fromIlda->frames.size(), 1u);
    EXPECT_TRUE(fromIlda->frames[0]->shapes.empty());
}

TEST(DrawingFile, SavedAsIldaAndReadBack)
{
    // ILDA formats 0 and 1 store colours as palette indices, 4 and 5 as true colour. The shapes
    // use plain full-intensity colours, and the first frame's has to come back exactly from all
    // four.
    TempDir dir;
    CDrawing drawing;
    drawing.AddFrame().shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{100, 100}, StoredColour(0x0000FF)));
    drawing.AddFrame().shapes.push_back(std::make_unique<CRectangle>(IntPoint{0, 0}, IntPoint{4096, 4096}, StoredColour(0x00FF00)));
    const std::vector<LaserFrame> expected = drawing.ToLaserFrames();
    for (const int format : {0, 1, 4, 5}) {
        const std::wstring path = dir.Wide("out" + std::to_string(format) + ".ild");
        SaveDrawingAsIlda(drawing, path, format);
        const IldaFile back = ReadIldaFile(path);
        ASSERT_EQ(back.frames.size(), 2u) << format;
        ASSERT_EQ(back.frames[1].points.size(), expected[1].points.size()) << format;
        EXPECT_EQ(back.frames[0].points[0].colour, 0u) << format;  // the blanked lead-in stays blanked
        // A lone point is output as four copies with the first blanked, so index 3 is the last lit
        // copy.
        EXPECT_EQ(back.frames[0].points[3].colour, 0x0000FFu) << format;
        EXPECT_EQ(back.frames[1].points[5].x, expected[1].points[5].x) << format;
    }
    // An unsupported format must fail without leaving a file behind under the requested name.
    EXPECT_THROW(SaveDrawingAsIlda(drawing, dir.Wide("bad.ild"), 3), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.ild"));
    // Four entries are one file for each format of the loop above; adding a format there changes
    // this number.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);  // no temporary left
}

std::unique_ptr<CLine> Line(IntPoint a, IntPoint b) { return std::make_unique<CLine>(a, b, 0xFFFFFFFF); }

// The cast is unchecked, so shape i must be a line list. That holds for segments added through
// AddShape, which puts even a single line into a list of its own.
CLineList* List(DrawingFrame& frame, size_t i) { return static_cast<CLineList*>(frame.shapes[i].get()); }

TEST(FrameShapes, SegmentsJoinListsWithinFourPixels)
{
    DrawingFrame frame;
    frame.unitsPerPixel = 10;  // 4 pixels = 40 units
    frame.AddShape(Line({0, 0}, {100, 0}));
    ASSERT_EQ(frame.shapes.size(), 1u);
    frame.AddShape(Line({130, 0}, {200, 50}));  // 3 pixels from the end: appended, start snapped
    ASSERT_EQ(frame.shapes.size(), 1u);
    ASSERT_EQ(List(frame, 0)->segments.size(), 2u);
    EXPECT_EQ(List(frame, 0)->segments[1]->Start(), (IntPoint{100, 0}));
    EXPECT_EQ(List(frame, 0)->End(), (IntPoint{200, 50}));
    // The new line starts 10 units from the list's end (200, 50) and ends 10 units from its start
    // (0, 0), both within the 40 allowed.
    frame.AddShape(Line({210, 50}, {-10, 0}));  // touches both ends: closes the list
    EXPECT_TRUE(List(frame, 0)->closed);

    DrawingFrame two;
    two.unitsPerPixel = 10;
    two.AddShape(Line({0, 0}, {100, 0}));
    two.AddShape(Line({1000, 0}, {900, 0}));
    ASSERT_EQ(two.shapes.size(), 2u);
    // The lists run 0 to 100 and 1000 to 900, so one of them has to be turned round before the
    // three segments form a chain from end to start.
    two.AddShape(Line({100, 0}, {900, 0}));  // end of the first to end of the second: one list
    ASSERT_EQ(two.shapes.size(), 1u);
    const auto& segments = List(two, 0)->segments;
    ASSERT_EQ(segments.size(), 3u);
    for (size_t i = 1; i < segments.size(); ++i) EXPECT_EQ(segments[i]->Start(), segments[i - 1]->End());
    // Segments moved over from the other list must point to the surviving one; a pointer left as
    // it was would name a list no longer in the frame.
    for (const auto& s : segments) EXPECT_EQ(s->list, List(two, 0));

    DrawingFrame front;
    front.unitsPerPixel = 10;
    front.AddShape(Line({0, 0}, {100, 0}));
    front.AddShape(Line({500, 0}, {5, 0}));  // its end at the list's start: put first
    ASSERT_EQ(List(front, 0)->segments.size(), 2u);
    EXPECT_EQ(List(front, 0)->Start(), (IntPoint{500, 0}));
    // The new segment gives way when snapping: its end moves from (5, 0) to (0, 0), and the list's
    // own point stays.
    EXPECT_EQ(List(front, 0)->segments[0]->End(), (IntPoint{0, 0}));
}

TEST(FrameShapes, RemovingAndRestoringTheMiddleSegment)
{
    DrawingFrame frame;
    frame.AddShape(Line({0, 0}, {10, 0}));
    frame.AddShape(Line({10, 0}, {20, 0}));
    frame.AddShape(Line({20, 0}, {30, 0}));
    ASSERT_EQ(frame.shapes.size(), 1u);
    CSegment* middle = List(frame, 0)->segments[1].get();
    // Taking out the middle splits the list in two. The caller now owns the segment, so the raw
    // pointer stays valid for the comparison.
    auto taken = frame.RemoveShape(middle);
    ASSERT_EQ(taken.get(), middle);
    EXPECT_EQ(frame.shapes.size(), 2u);
    // The restored segment touches both halves, and its return must merge them rather than extend
    // just one.
    frame.AddShape(std::move(taken));
    ASSERT_EQ(frame.shapes.size(), 1u);
    EXPECT_EQ(List(frame, 0)->segments.size(), 3u);
    EXPECT_EQ(frame.RemoveShape(nullptr), nullptr);
    // This point lives on the stack. RemoveShape must return null for a shape the frame does not
    // hold, since a unique_ptr to it would delete it.
    CDrawPoint stranger({0, 0}, 0);
    EXPECT_EQ(frame.RemoveShape(&stranger), nullptr);
}

TEST(DrawingFrames, SwapCopyDelete)
{
    CDrawing drawing;
    DrawingFrame& a = drawing.AddFrame();
    a.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{1, 1}, 0));
    // A selection is kept in two places, the frame's pointer and the shape's own flag, and both
    // are set here by hand.
    a.selected = a.shapes[0].get();
    a.shapes[0]->selected = true;
    drawing.AddFrame().shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{2, 2}, 0));
    DrawingFrame* first = drawing.frames[0].get();
    // Two swaps restore the order. The frame must still be the same object, with its selection
    // pointing to its own shape.
    drawing.SwapFrames(0, 1);
    drawing.SwapFrames(0, 1);
    EXPECT_EQ(drawing.frames[0].get(), first);
    EXPECT_EQ(first->selected, first->shapes[0].get());

    // The copy goes in directly behind its source, at index 1, with shapes of its own that are not
    // selected.
    drawing.CopyFrame(0);
    ASSERT_EQ(drawing.frames.size(), 3u);
    EXPECT_EQ(first->selected, nullptr);  // the source's selection is cleared
    EXPECT_EQ(drawing.frames[1]->shapes[0]->Start(), (IntPoint{1, 1}));
    EXPECT_NE(drawing.frames[1]->shapes[0].get(), first->shapes[0].get());
    EXPECT_FALSE(drawing.frames[1]->shapes[0]->selected);
    // Deletes the frame that first and a refer to, so neither may be used after this.
    drawing.DeleteFrame(0);
    EXPECT_EQ(drawing.frames.size(), 2u);
}

}  // namespace
