// The configuration reader on arbitrary XML, and the writer on whatever it read.
#include <exception>

#include "core/AppConfiguration.h"
#include "platform/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto reader = XmlReader::FromMemory(std::span<const uint8_t>(data, size));
        const auto config = CAppConfiguration::ReadXml(*reader);
        XmlWriter writer;
        config->WriteXml(writer);
        writer.Finish();
    } catch (const std::exception&) {
    }
    return 0;
}
