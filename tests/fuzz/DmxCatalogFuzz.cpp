// The ".cat" reader: the whole file (inflated) and the XML on its own, then a merge.
#include "core/DmxCatalog.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const DmxCatalog parsed = ParseDmxCatalog(std::span<const uint8_t>(data, size));
    FuzzFile file(data, size);
    if (!file.ok()) return 0;
    const DmxCatalog read = ReadDmxCatalog(file.path());
    DmxCatalogXml(MergeDmxCatalogs(parsed, read));
    return 0;
}
