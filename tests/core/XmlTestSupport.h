// XML helpers for the record tests: a reader over a text, moved to the first start tag of a
// name, and the text a writer produced.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Xml.h"

inline std::unique_ptr<XmlReader> ReaderOf(std::string_view xml)
{
    return XmlReader::FromMemory(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
}

// A reader standing on the first start tag named localName.
inline std::unique_ptr<XmlReader> ReaderAt(std::string_view xml, std::wstring_view localName)
{
    auto reader = ReaderOf(xml);
    while (reader->Read() == XmlReader::Status::Node)
        if (reader->IsStart(localName)) return reader;
    ADD_FAILURE() << "no start tag in the fixture";
    return reader;
}

// The document a write produces, without the declaration line.
inline std::string Written(const std::function<void(XmlWriter&)>& write)
{
    XmlWriter writer;
    write(writer);
    std::string text = writer.Finish();
    const size_t end = text.find("?>\n");
    return end == std::string::npos ? text : text.substr(end + 3);
}
