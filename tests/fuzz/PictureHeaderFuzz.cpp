// Picture header reader on plain bytes: whatever it reads is a usable size.
#include <cstdlib>
#include <span>

#include "core/PictureHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<PictureHeader> header = ReadPictureHeader(std::span(data, size));
    if (!header) return 0;
    if (header->width == 0 || header->height == 0) std::abort();
    return 0;
}
