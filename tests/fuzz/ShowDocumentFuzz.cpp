// A show document from XML, as the document factory hands it over, then written again.
#include <cstdint>
#include <exception>

#include "model/ShowFile.h"
#include "platform/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto reader = XmlReader::FromMemory(std::span(data, size));
        while (reader->ReadOrThrow() && reader->NodeType() != XmlNodeType::Element) {
        }
        if (reader->NodeType() != XmlNodeType::Element) return 0;
        reader->MoveToAttribute(L"type", kXsiNamespace);
        const CShowFile show(*reader);
        XmlWriter writer;
        writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
        show.WriteXml(writer);
        writer.Finish();
    } catch (const std::exception&) {
    }
    return 0;
}
