// A vision document as the document factory hands it over (the reader on the root's xsi:type);
// what was read is written back and must read again to the same settings.
#include <cstdint>
#include <exception>
#include <span>

#include "platform/Xml.h"
#include "vision/VisionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto reader = XmlReader::FromMemory(std::span(data, size));
        while (reader->Read() == XmlReader::Status::Node && reader->NodeType() != XmlNodeType::Element) {
        }
        reader->MoveToAttribute(L"type", kXsiNamespace);
        CVisionFile document(*reader);
        XmlWriter writer;
        writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
        document.WriteXml(writer);
        const std::string text = writer.Finish();
        auto again = XmlReader::FromMemory(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        while (again->Read() == XmlReader::Status::Node && again->NodeType() != XmlNodeType::Element) {
        }
        CVisionFile back(*again);
        if (back.sourceType != document.sourceType || back.mediaFile != document.mediaFile || back.edgeKern != document.edgeKern ||
            back.spiralSize != document.spiralSize || back.centerlineInvert != document.centerlineInvert)
            __builtin_trap();
    } catch (const std::exception&) {
        // Number errors of attributes are the reader's answer to bad text.
    }
    return 0;
}
