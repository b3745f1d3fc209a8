#include "drawing/BackgroundImage.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/RasterScale.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

PictureHeader Header(uint32_t width, uint32_t height, PictureFormat format = PictureFormat::Png) { return {format, width, height}; }

TEST(BackgroundImagePlan, TakenScaledOnceOrRefusedByThePixelsItsHeaderGives)
{
    struct Case {
        const char* name;
        std::optional<PictureHeader> header;
        std::wstring refusal;
        int keptWidth = 0, keptHeight = 0;
    };
    const std::vector<Case> cases = {
        {"small: kept as it is", Header(640, 480), L"", 640, 480},
        {"at the longest side kept", Header(4096, 3000), L"", 4096, 3000},
        {"wide: to the longest side, same proportions", Header(8192, 1000), L"", 4096, 500},
        {"tall", Header(3000, 12000), L"", 1024, 4096},
        {"a line stays a pixel high", Header(100000, 3), L"", 4096, 1},
        {"the most pixels decoded", Header(16000, 16000), L"", 4096, 4096},
        {"one row more", Header(16000, 16001), L"The picture is 16000 x 16001 pixels, more than the 256 megapixels a background image may have."},
        {"what a few KB can declare", Header(65535, 65535), L"The picture is 65535 x 65535 pixels, more than the 256 megapixels a background image may have."},
        // The toolkit's decoder makes a BMP whole: 4 bytes a pixel within the decoding's budget.
        {"bmp at the budget", Header(8192, 8192, PictureFormat::Bmp), L"", 4096, 4096},
        {"bmp past the budget", Header(8192, 8193, PictureFormat::Bmp),
         L"The picture is 8192 x 8193 pixels, stored so that decoding it would take 257 MB, more than the 256 MB a background image may "
         L"take."},
        {"other formats are decoded to the kept size", Header(16000, 16000, PictureFormat::Tiff), L"", 4096, 4096},
        {"not a picture read here", std::nullopt, L"The file is not a PNG, JPEG, BMP, GIF or TIFF picture."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackgroundImagePlan plan = PlanBackgroundImage(c.header);
        EXPECT_EQ(plan.refusal, c.refusal);
        if (!c.refusal.empty()) continue;
        EXPECT_EQ(plan.keptWidth, c.keptWidth);
        EXPECT_EQ(plan.keptHeight, c.keptHeight);
    }
    EXPECT_EQ(BackgroundImageFileRefusal(kMaxBackgroundImageBytes), L"");
    EXPECT_EQ(BackgroundImageFileRefusal(kMaxBackgroundImageBytes + 1), L"The file is larger than the 256 MB a background image may have.");
}

// A picture of vertical stripes, 3 white and 5 black pixels in every 8, opaque.
std::vector<uint8_t> Stripes(int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) rgb.push_back(x % 8 < 3 ? 255 : 0);
    return rgb;
}

// A picture whose every pixel tells where it is: red = x, green = y.
std::vector<uint8_t> Coordinates(int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0});
    return rgb;
}

TEST(BackgroundImage, IsKeptAtThePlannedSizeWithHalvedCopies)
{
    const std::vector<uint8_t> rgb = Stripes(64, 8);
    CBackgroundImage image(ScalePictureDown(rgb.data(), nullptr, 64, 8, 32, 4));
    EXPECT_EQ(image.KeptWidth(), 32);
    EXPECT_EQ(image.KeptHeight(), 4);
    std::vector<std::pair<int, int>> sizes;
    for (const RgbaRaster& level : image.Levels()) sizes.emplace_back(level.Width(), level.Height());
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{32, 4}, {16, 2}, {8, 1}, {4, 1}, {2, 1}, {1, 1}}));
}

// What a repaint draws is the part of the picture inside the canvas, at the size it is shown:
// never larger than the canvas, whatever the picture's size or zoom.
TEST(BackgroundImage, AViewIsTheVisiblePartAtTheSizeShown)
{
    const std::vector<uint8_t> rgb = Coordinates(40, 20);
    CBackgroundImage image(ScalePictureDown(rgb.data(), nullptr, 40, 20, 40, 20));
    struct Case {
        const char* name;
        PixelRect rect;
        int left, top, width, height;
        // The picture's pixel that the view's pixel (8, 4) shows, when it has one.
        int sourceX = -1, sourceY = -1;
    };
    const std::vector<Case> cases = {
        {"one to one", {100, 50, 40, 20}, 100, 50, 40, 20, 8, 4},
        {"cut by the left and top edges", {-10, -5, 40, 20}, 0, 0, 30, 15, 18, 9},
        {"cut by the right and bottom edges", {180, 190, 40, 20}, 180, 190, 20, 10, 8, 4},
        {"zoomed in far: the canvas's size at most", {-100000, -100000, 400000, 200000}, 0, 0, 200, 200},
        {"outside the canvas", {300, 0, 40, 20}, 0, 0, 0, 0},
        {"a pixel whose centre is outside is not drawn", {10.6, 10.4, 40, 20}, 11, 10, 40, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackgroundImageView& view = image.View(c.rect, 200, 200);
        EXPECT_EQ(view.pixels.Width(), c.width);
        EXPECT_EQ(view.pixels.Height(), c.height);
        if (c.width == 0) continue;
        EXPECT_EQ(view.left, c.left);
        EXPECT_EQ(view.top, c.top);
        if (c.sourceX >= 0) EXPECT_EQ(view.pixels.Pixel(8, 4), Rgba(c.sourceX, c.sourceY, 0));
    }
}

// Shown small, a picture is averaged rather than sampled: stripes 3 white and 5 black come out
// 3/8 grey, not white or black by where the samples fall.
TEST(BackgroundImage, AViewShownSmallAveragesThePicture)
{
    const std::vector<uint8_t> rgb = Stripes(256, 64);
    CBackgroundImage image(ScalePictureDown(rgb.data(), nullptr, 256, 64, 256, 64));
    for (const double width : {32.0, 20.0}) {
        SCOPED_TRACE(width);
        const BackgroundImageView& view = image.View({0, 0, width, width / 4}, 300, 300);
        ASSERT_GT(view.pixels.Width(), 0);
        for (int x = 0; x < view.pixels.Width(); ++x) {
            const uint32_t red = view.pixels.Pixel(x, 1) & 0xFF;
            EXPECT_NEAR(red, 96, 8) << "at " << x;
        }
    }
}

// A view is made again only when the picture moved or the canvas changed size: repaints for
// anything else (a shape drawn, a selection) reuse it.
TEST(BackgroundImage, AViewIsMadeAgainOnlyWhenThePlaceOrTheCanvasChanges)
{
    const std::vector<uint8_t> rgb = Coordinates(40, 20);
    CBackgroundImage image(ScalePictureDown(rgb.data(), nullptr, 40, 20, 40, 20));
    const uint64_t first = image.View({10, 10, 40, 20}, 200, 200).serial;
    EXPECT_EQ(image.View({10, 10, 40, 20}, 200, 200).serial, first);
    const uint64_t moved = image.View({11, 10, 40, 20}, 200, 200).serial;
    EXPECT_NE(moved, first);
    const uint64_t resized = image.View({11, 10, 40, 20}, 300, 200).serial;
    EXPECT_NE(resized, moved);
    EXPECT_EQ(image.View({11, 10, 40, 20}, 300, 200).serial, resized);
}

}  // namespace
