// The ".dmx" reader: the whole file (inflated) and the XML on its own.
#include <exception>

#include "core/DmxDeviceDef.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const DmxDeviceDef definition = ParseDmxDeviceDef(std::span<const uint8_t>(data, size));
        DmxDeviceDefXml(definition);
    } catch (const std::exception&) {
    }
    FuzzFile file(data, size);
    if (!file.ok()) return 0;
    try {
        ReadDmxDeviceDef(file.path());
    } catch (const std::exception&) {
    }
    return 0;
}
