// A drawing document body as the document factory hands it over (the reader on the root's
// xsi:type); what was read is written back, read again, and each frame turned into laser points
// when its coordinates lie near the scan field (far ones only multiply interpolated points).
#include <cstdint>
#include <exception>
#include <span>

#include "drawing/Drawing.h"
#include "drawing/Segments.h"
#include "platform/Xml.h"

namespace {

bool NearTheField(const CShape& shape)
{
    constexpr int32_t kLimit = 1 << 20;
    auto near = [](int32_t v) { return v > -kLimit && v < kLimit; };
    if (!near(shape.startX) || !near(shape.startY) || !near(shape.endX) || !near(shape.endY)) return false;
    if (shape.Kind() == ShapeKind::LineList)
        for (const auto& s : static_cast<const CLineList&>(shape).segments)
            if (!NearTheField(*s)) return false;
    if (shape.Kind() == ShapeKind::Bezier) {
        const auto& b = static_cast<const CBezier&>(shape);
        if (!near(b.knot1X) || !near(b.knot1Y) || !near(b.knot2X) || !near(b.knot2Y)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto reader = XmlReader::FromMemory(std::span(data, size));
        while (reader->Read() == XmlReader::Status::Node && reader->NodeType() != XmlNodeType::Element) {
        }
        reader->MoveToAttribute(L"type", kXsiNamespace);
        CDrawing drawing(*reader);
        XmlWriter writer;
        writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
        drawing.WriteXml(writer);
        const std::string text = writer.Finish();
        auto again = XmlReader::FromMemory(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        while (again->Read() == XmlReader::Status::Node && again->NodeType() != XmlNodeType::Element) {
        }
        CDrawing back(*again);
        if (back.frames.size() != drawing.frames.size()) __builtin_trap();
        for (auto& frame : drawing.frames) {
            bool near = frame->shapes.size() < 200;
            for (const auto& shape : frame->shapes) near = near && NearTheField(*shape);
            if (near) FrameToLaserFrame(*frame, false);
        }
    } catch (const std::exception&) {
        // Number errors of attributes are the reader's answer to bad text.
    }
    return 0;
}
