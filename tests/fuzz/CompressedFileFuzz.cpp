// Whole-file inflate on arbitrary bytes.
#include <stdexcept>

#include "core/CompressedFile.h"
#include "tests/fuzz/FuzzFile.h"

// A std::runtime_error counts as a normal refusal of bad input; any other exception escapes and
// stops the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok()) return 0;
    try {
        ReadCompressedFile(file.path());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
