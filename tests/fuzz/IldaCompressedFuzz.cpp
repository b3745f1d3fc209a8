// ILDA reader on raw-deflate bytes, as old show frame files are read.
#include <stdexcept>

#include "core/IldaFile.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok()) return 0;
    try {
        CIldaFileReader reader;
        reader.Open(file.path(), true);
        while (!reader.AtEnd()) reader.ReadFrames();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
