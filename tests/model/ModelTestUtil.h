// Helpers of the model tests: XML fragments inside a root that declares the xsi prefix, written
// and read through the real writer and reader, and small laser frames.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/LaserFrame.h"
#include "platform/Xml.h"

namespace modeltest {

// A reader over <Root xmlns:xsi=... xmlns:xsd=...>body</Root>, positioned on the first start
// tag named element inside the root.
inline std::unique_ptr<XmlReader> ReaderOn(const std::string& body, std::wstring_view element)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<Root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">" +
                            body + "</Root>";
    auto reader = XmlReader::FromMemory(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    while (reader->ReadOrThrow()) {
        if (reader->IsStart(element)) return reader;
    }
    ADD_FAILURE() << "no element in " << body;
    return reader;
}

// The document written by write inside a root that declares the xsi prefix.
inline std::string Written(const std::function<void(XmlWriter&)>& write)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"Root");
    write(writer);
    writer.EndElement();
    return writer.Finish();
}

// The body of a written root: the text between the root's start tag and its end tag.
inline std::string Body(const std::string& document)
{
    const size_t open = document.find("<Root");
    const size_t start = document.find('>', open) + 1;
    const size_t end = document.rfind("</Root>");
    return document.substr(start, end - start);
}

inline constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

inline LaserPoint P(int x, int y, int z = 0, uint32_t colour = 0)
{
    return LaserPoint{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), colour};
}

inline LaserFrame Frame(std::vector<LaserPoint> points)
{
    LaserFrame f;
    f.isEmpty = false;
    f.points = std::move(points);
    return f;
}

inline std::string Describe(const std::vector<LaserPoint>& points)
{
    std::string out;
    for (const LaserPoint& p : points)
        out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ",#" +
               std::to_string(p.colour) + ") ";
    return out;
}

}  // namespace modeltest
