#include "core/RasterScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

std::vector<uint32_t> Row(const RgbaRaster& raster, int y) { return {raster.Row(y), raster.Row(y) + raster.Width()}; }

// Averages are taken over the pixels each output pixel covers, with colours weighed by their
// alpha: a transparent pixel's colour never shows.
TEST(RasterScale, ScalingDownAveragesTheCoveredPixelsWeighedByAlpha)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> rgb, alpha;
        int outWidth, outHeight;
        std::vector<uint32_t> expected;  // rows from the top
    };
    const std::vector<Case> cases = {
        {"2 x 2 blocks", 4, 2, {0, 0, 0, 255, 255, 255, 10, 20, 30, 10, 20, 30, 0, 0, 0, 255, 255, 255, 10, 20, 30, 10, 20, 30}, {},
         2, 1, {Rgba(128, 128, 128, 255), Rgba(10, 20, 30, 255)}},
        // 5 columns into 2: columns 0-1, then 2-4.
        {"uneven ratio", 5, 1, {100, 0, 0, 200, 0, 0, 0, 0, 30, 0, 0, 60, 0, 0, 90}, {}, 2, 1,
         {Rgba(150, 0, 0, 255), Rgba(0, 0, 60, 255)}},
        {"transparent red beside opaque blue", 2, 1, {255, 0, 0, 0, 0, 255}, {0, 255}, 1, 1, {Rgba(0, 0, 128, 128)}},
        {"half-transparent white", 1, 1, {255, 255, 255}, {128}, 1, 1, {Rgba(128, 128, 128, 128)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaRaster out = ScalePictureDown(c.rgb.data(), c.alpha.empty() ? nullptr : c.alpha.data(), c.width, c.height, c.outWidth, c.outHeight);
        ASSERT_EQ(out.Width(), c.outWidth);
        ASSERT_EQ(out.Height(), c.outHeight);
        EXPECT_EQ(out.Pixels(), c.expected);
    }
}

TEST(RasterScale, HalvingAveragesTwoByTwoAndKeepsOddEdges)
{
    RgbaRaster source(3, 3);
    const uint32_t values[3][3] = {{0, 100, 7}, {200, 40, 9}, {60, 80, 255}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) source.SetPixel(x, y, Rgba(values[y][x], 0, 0, 255));
    const RgbaRaster half = HalveRaster(source);
    ASSERT_EQ(half.Width(), 2);
    ASSERT_EQ(half.Height(), 2);
    EXPECT_EQ(Row(half, 0), (std::vector<uint32_t>{Rgba(85, 0, 0, 255), Rgba(8, 0, 0, 255)}));
    EXPECT_EQ(Row(half, 1), (std::vector<uint32_t>{Rgba(70, 0, 0, 255), Rgba(255, 0, 0, 255)}));
}

TEST(RasterScale, SamplingMapsOutputPixelsOntoTheSource)
{
    RgbaRaster source(2, 2);
    source.SetPixel(0, 0, Rgba(0, 0, 0, 255));
    source.SetPixel(1, 0, Rgba(255, 0, 0, 255));
    source.SetPixel(0, 1, Rgba(0, 255, 0, 255));
    source.SetPixel(1, 1, Rgba(255, 255, 0, 255));
    // One to one: the source itself.
    EXPECT_EQ(SampleRaster(source, 0, 0, 1, 1, 2, 2).Pixels(), source.Pixels());
    // Shifted by a whole pixel: the right column, then its edge again.
    EXPECT_EQ(Row(SampleRaster(source, 1, 0, 1, 1, 2, 1), 0), (std::vector<uint32_t>{Rgba(255, 0, 0, 255), Rgba(255, 0, 0, 255)}));
    // Twice the size: the pixels between the centres mix them a quarter and three quarters.
    const RgbaRaster doubled = SampleRaster(source, 0, 0, 0.5, 0.5, 4, 4);
    EXPECT_EQ(Row(doubled, 0), (std::vector<uint32_t>{Rgba(0, 0, 0, 255), Rgba(64, 0, 0, 255), Rgba(191, 0, 0, 255), Rgba(255, 0, 0, 255)}));
    EXPECT_EQ(doubled.Pixel(0, 3), Rgba(0, 255, 0, 255));
    EXPECT_EQ(doubled.Pixel(3, 1), Rgba(255, 64, 0, 255));
    // Far outside the source: its nearest edge.
    EXPECT_EQ(SampleRaster(source, -1e9, 1e9, 1, 1, 1, 1).Pixel(0, 0), Rgba(0, 255, 0, 255));
}

}  // namespace
