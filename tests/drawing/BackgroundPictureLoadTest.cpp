// Load Background Image's loading of a picture file (LoadBackgroundPicture) where a file of a few
// KB could take gigabytes: each picture is taken within a fixed memory whatever its layout, or
// refused with the reason before that memory is taken. The peak memory of each load is measured
// on its own (tests/support/PeakMemory.h: a child process, or the sanitizer's count of the heap).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drawing/BackgroundImage.h"
#include "platform/Text.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TempDir.h"

namespace {

using namespace picturefiles;

// What a load came to: taken (its kept size, and its first and last rows' left pixels), refused
// (why), or cancelled.
std::string Outcome(const BackgroundPicture& picture)
{
    if (picture.cancelled) return "cancelled";
    if (!picture.image) return "refused: " + WideToUtf8(picture.refusal);
    const RgbaRaster& kept = picture.image->Levels().front();
    char pixels[64];
    std::snprintf(pixels, sizeof pixels, ", top %08x, bottom %08x", kept.Pixel(0, 0), kept.Pixel(0, kept.Height() - 1));
    return "taken " + std::to_string(kept.Width()) + " x " + std::to_string(kept.Height()) + pixels;
}

std::string Refused(const std::string& size, int megabytes)
{
    return "refused: The picture is " + size + " pixels, stored so that decoding it would take " + std::to_string(megabytes) +
           " MB, more than the 256 MB a background image may take.";
}

// A progressive JPEG of 64 x 64 whose header says 16000 x 16000: a KB or two.
std::vector<uint8_t> ProgressiveSaying16000(J_COLOR_SPACE space)
{
    return JpegSaying(EncodeJpeg(64, 64, {space, true, 75}, [](uint32_t x, uint32_t y, uint16_t* s) {
                          s[0] = static_cast<uint16_t>(x * 4), s[1] = static_cast<uint16_t>(y * 4), s[2] = 100, s[3] = 50;
                      }),
                      16000, 16000);
}

// The shapes a tester met, each a file of a few KB to a MB: a PNG of one very long row (its rows
// alone would take gigabytes) or of very many rows of a pixel (the scaler's tables of every
// source row took a gigabyte), progressive JPEGs (every coefficient of 256 megapixels), TIFFs
// stored as one strip (read whole, then copied into 4 bytes a pixel), an interlaced PNG (sums
// for every kept pixel while its passes come) and a plain one. White above, black below.
TEST(BackgroundPictureLoad, AFewKilobytesOfAnyLayoutTakeAFixedMemoryOrAreRefusedBeforehand)
{
    const std::string white = "top ffffffff, bottom ff000000";
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string outcome;
        uint64_t limitMb;  // the most the load may take
    };
    const std::vector<Case> cases = {
        {"png of 256000000 x 1 pixels", TwoTonePng(256'000'000, 1), Refused("256000000 x 1", 1984), 16},
        // Its first rows alone: taking the whole 256 million rows would take long, not memory.
        {"png of 1 x 256000000 pixels, its first rows", PngSaying(TwoTonePng(1, 200'000), 1, 256'000'000),
         "refused: The picture's data cannot be decoded.", 16},
        {"progressive cmyk jpeg saying 16000 x 16000", ProgressiveSaying16000(JCS_CMYK), Refused("16000 x 16000", 1954), 16},
        {"progressive jpeg saying 16000 x 16000", ProgressiveSaying16000(JCS_RGB), Refused("16000 x 16000", 733), 16},
        {"tiff of 16000 x 16000 in one deflated strip", TwoToneTiff(16000, 16000, 3, 0), "taken 4096 x 4096, " + white, 150},
        {"tiff of 12000 x 12000 with alpha in one strip", TwoToneTiff(12000, 12000, 4, 0), "taken 4096 x 4096, " + white, 150},
        // 16 bytes of sums a kept pixel while the passes come.
        {"png of 16000 x 16000 interlaced", TwoTonePng(16000, 16000, true), "taken 4096 x 4096, " + white, 400},
        {"png of 16000 x 16000", TwoTonePng(16000, 16000), "taken 4096 x 4096, " + white, 150},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "picture";
        WriteBytes(file, c.file);
        const PeakMemory load = MeasurePeakMemory([&] {
            PictureDecodeProgress progress;
            return Outcome(LoadBackgroundPicture(file, progress, [](auto&&...) -> RgbaRaster {
                throw std::logic_error("PNG, JPEG and TIFF are not left to other decoders");
            }));
        });
        EXPECT_EQ(load.outcome, c.outcome);
        EXPECT_LE(load.bytes, c.limitMb << 20) << "peak " << (load.bytes >> 20) << " MB";
    }
}

// A GIF animation is judged by its first frame, the one decoded: a frame of 1000 x 1000 repeated
// 300 times is taken, and only that frame is read.
TEST(BackgroundPictureLoad, AnAnimationIsJudgedByTheFrameDecoded)
{
    auto indices = [](uint32_t x, uint32_t y, uint16_t* s) { s[0] = static_cast<uint16_t>(y < 500 ? 255 : x % 2); };
    const std::vector<uint8_t> one = EncodeGif("GIF89a", 1000, 1000, {{1000, 1000, false, {}, -1, indices}});
    // The screen and its colour table, the frame, the trailer.
    const size_t frameAt = 13 + 3 * 256;
    ASSERT_EQ(one.at(frameAt), 0x2C);
    ASSERT_EQ(one.back(), 0x3B);
    std::vector<uint8_t> animation(one.begin(), one.begin() + frameAt);
    for (int i = 0; i < 300; ++i) animation.insert(animation.end(), one.begin() + frameAt, one.end() - 1);
    animation.push_back(0x3B);
    const TempDir dir;
    WriteBytes(dir / "animation.gif", animation);
    PictureDecodeProgress progress;
    const BackgroundPicture picture = LoadBackgroundPicture(dir / "animation.gif", progress, {});
    ASSERT_NE(picture.image, nullptr) << WideToUtf8(picture.refusal);
    EXPECT_EQ(picture.width, 1000.0f);
    EXPECT_EQ(picture.height, 1000.0f);
    // Colour 255 of the file's table is (255, 0, 249).
    EXPECT_EQ(picture.image->Levels().front().Pixel(0, 0), 0xFFF900FFu);
}

}  // namespace
