// Writes the seed documents of the drawing fuzz target: a drawing of every shape kind written by
// the drawing's own writer, plus a few hand-made hostile ones.
#include <filesystem>
#include <iostream>
#include <string>

#include "drawing/BoxShapes.h"
#include "drawing/Drawing.h"
#include "drawing/Segments.h"
#include "platform/FileIo.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

// The text is viewed as bytes, not copied, so it has to outlive the call.
void Save(const fs::path& path, const std::string& text)
{
    WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string EveryKind()
{
    CDrawing drawing;
    DrawingFrame& frame = drawing.AddFrame();
    frame.shapes.push_back(std::make_unique<CDrawPoint>(IntPoint{100, 200}, 0xFFFF0000));
    frame.shapes.push_back(std::make_unique<CEllipse>(IntPoint{-3000, -2000}, IntPoint{3000, 2000}, 0xFF00FF00));
    frame.shapes.push_back(std::make_unique<CRectangle>(IntPoint{-30000, 30000}, IntPoint{30000, -30000}, 0xFF0000FF));
    auto ring = std::make_unique<CCustomShape>(IntPoint{0, 0}, IntPoint{9000, 9000}, 0xFFFFFFFF);
    // Set before the move below, which leaves ring null. The same holds for the knots of the
    // bezier.
    ring->useSecondary = -1;
    ring->ringPoints = 5;
    frame.shapes.push_back(std::move(ring));
    auto bezier = std::make_unique<CBezier>(IntPoint{1000, 0}, IntPoint{9000, 0}, 0xFFFF00FF);
    bezier->knot1X = 3000;
    bezier->knot1Y = 4000;
    bezier->knot2X = 6000;
    bezier->knot2Y = -4000;
    // The list is built from its first segment, a line ending at (1000, 0), which is where the
    // appended bezier starts. The bezier ends at (9000, 0), away from the list's start at (0, 0),
    // so closed is set on a list whose ends do not meet.
    auto list = std::make_unique<CLineList>(std::make_unique<CLine>(IntPoint{0, 0}, IntPoint{1000, 0}, 0xFF00FFFF));
    list->Append(std::move(bezier));
    list->closed = true;
    frame.shapes.push_back(std::move(list));
    // A second frame without shapes, so the seed also holds an empty frame.
    drawing.AddFrame();
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    drawing.WriteXml(writer);
    return writer.Finish();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: DrawingSeeds <folder>\n";
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    Save(folder / "every-kind.kvld", EveryKind());
    const std::string root = R"(<KorvantelFile xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="Drawing">)";
    // A P directly under Frames instead of in a Frame, shapes lacking most attributes, an X among
    // the list's segments, and an empty Frame.
    Save(folder / "loose.kvld", root + R"(<Frames><P x="1"/><Frame><LL cl="true"><X/><L sx="5"/><B c1x="3"/></LL><L/></Frame><Frame/></Frames></KorvantelFile>)");
    // The ends are the lowest and highest 32-bit values, so ex - sx would be 4294967295, more than
    // int32_t holds.
    Save(folder / "ring-limits.kvld", root + R"(<Frames><Frame><CS rp="-5" srp="0" us="70000" ro="-400" sx="-2147483648" ex="2147483647"/></Frame></Frames></KorvantelFile>)");
    // One number with a letter after its digits, and one that is a sign without digits.
    Save(folder / "bad-number.kvld", root + R"(<Frames><Frame><R sx="12x" sy="-" /></Frame></Frames></KorvantelFile>)");
    // Ends inside the start tag of R, after one complete Frame, with the second Frame, Frames and
    // the root still open.
    Save(folder / "cut.kvld", root + R"(<Frames><Frame><E sx="1" sy="2" ex="3"/></Frame><Frame><R)");
    return 0;
}
