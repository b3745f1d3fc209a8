// Helpers of the drawing tests: shapes read from XML text, a canvas host that records what the
// canvas tells, and short builders of points and segments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drawing/CanvasModel.h"
#include "drawing/Drawing.h"
#include "platform/Text.h"
#include "platform/Xml.h"

// A reader standing on the first element of the text.
inline std::unique_ptr<XmlReader> ReaderAt(const std::string& xml)
{
    static std::vector<std::string> keep;  // the reader reads from the text in place
    keep.push_back(xml);
    const std::string& text = keep.back();
    auto reader = XmlReader::FromMemory({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    while (reader->Read() == XmlReader::Status::Node && reader->NodeType() != XmlNodeType::Element) {
    }
    return reader;
}

// A drawing body read as the document factory hands it over.
inline std::unique_ptr<CDrawing> ReadDrawingText(const std::string& body)
{
    auto reader = ReaderAt(R"(<KorvantelFile xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="Drawing">)" +
                           body + "</KorvantelFile>");
    return std::make_unique<CDrawing>(*reader);
}

inline std::string WriteDrawingText(const CDrawing& drawing)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    drawing.WriteXml(writer);
    return writer.Finish();
}

struct RecordingHost : ICanvasHost {
    std::vector<LaserFrame> frames;
    std::vector<CShape*> selections;
    int repaints = 0;
    void LaserFrameChanged(const LaserFrame& frame) override { frames.push_back(frame); }
    void SelectionChanged(CShape* shape) override { selections.push_back(shape); }
    void Repaint() override { ++repaints; }
};

inline std::vector<IntPoint> PointsOf(const VertexPath& path)
{
    std::vector<IntPoint> out;
    for (const PathVertex& v : path.vertices) out.push_back({static_cast<int32_t>(v.x), static_cast<int32_t>(v.y)});
    return out;
}
