// PNG, JPEG, GIF and TIFF decoding to a kept size on plain bytes, within the limits the program
// loads a background image with (its pixels, the decoding's memory budget): whatever the header
// check lets through either fails as a decoding error (or is refused for the memory its decoding
// would take) or gives a picture of the kept size. The kept size is a third of the program's, so
// that small pictures are scaled too.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "core/PictureDecode.h"
#include "core/PictureHeader.h"
#include "drawing/BackgroundImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    const std::optional<PictureHeader> header = ReadPictureHeader(file);
    const BackgroundImagePlan plan = PlanBackgroundImage(header);
    if (!plan.refusal.empty() || !DecodesScaled(header->format)) return 0;
    const int keptWidth = std::max(1, plan.keptWidth / 3), keptHeight = std::max(1, plan.keptHeight / 3);
    PictureDecodeProgress progress;
    try {
        const RgbaRaster kept = DecodePictureScaled(file, *header, keptWidth, keptHeight, progress);
        if (kept.Width() != keptWidth || kept.Height() != keptHeight) std::abort();
    } catch (const PictureDecodeError&) {
    }
    return 0;
}
