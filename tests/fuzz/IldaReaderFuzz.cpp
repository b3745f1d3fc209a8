// ILDA reader on plain bytes: batches, then whatever ReadAll finds.
#include <stdexcept>

#include "core/IldaFile.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok()) return 0;
    try {
        CIldaFileReader reader;
        reader.Open(file.path(), false);
        // At most three batches, so on a longer file the second Open below comes while the same
        // reader is still partway through, and ReadAll must start afresh.
        for (int i = 0; i < 3 && !reader.AtEnd(); ++i) reader.ReadFrames();
        reader.Open(file.path(), false);
        reader.ReadAll();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
