// Load Background Image's loading of a picture file (LoadBackgroundPicture).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/BackgroundImage.h"
#include "platform/Text.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TempDir.h"

namespace {

using namespace picturefiles;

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
