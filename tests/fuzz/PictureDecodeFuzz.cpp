// PNG, JPEG, GIF and TIFF decoding to a kept size on plain bytes: whatever the header check lets through
// either fails as a decoding error or gives a picture of the kept size.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "core/PictureDecode.h"
#include "core/PictureHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    const std::optional<PictureHeader> header = ReadPictureHeader(file);
    // Large pictures are decoded the same way, only slower.
    if (!header || !DecodesScaled(header->format) || uint64_t(header->width) * header->height > 1'000'000) return 0;
    const int keptWidth = static_cast<int>(std::max<uint32_t>(1, header->width / 3));
    const int keptHeight = static_cast<int>(std::max<uint32_t>(1, header->height / 3));
    PictureDecodeProgress progress;
    try {
        const RgbaRaster kept = DecodePictureScaled(file, *header, keptWidth, keptHeight, progress);
        if (kept.Width() != keptWidth || kept.Height() != keptHeight) std::abort();
    } catch (const PictureDecodeError&) {
    }
    return 0;
}
