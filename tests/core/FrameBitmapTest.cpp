#include "core/FrameBitmap.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kSide = 64;
constexpr int kUnit = 65536 / kSide;  // 1024 field units a pixel

// The field position whose pixel is (col, row) on a kSide bitmap; +y up means row 0 is the top.
LaserPoint At(int col, int row, uint32_t colour)
{
    return LaserPoint{static_cast<int16_t>(col * kUnit - 32768), static_cast<int16_t>((kSide - 1 - row) * kUnit - 32768), 0,
                      colour};
}

using Pixels = std::set<std::pair<int, int>>;

// Every pixel that is not opaque black.
Pixels Drawn(const RgbaRaster& raster)
{
    Pixels out;
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            if (raster.Pixel(x, y) != kOpaqueBlack) out.insert({x, y});
    return out;
}

}  // namespace

TEST(FrameBitmap, FewerThanTwoPointsDrawNothing)
{
    for (const std::vector<LaserPoint>& points :
         {std::vector<LaserPoint>{}, std::vector<LaserPoint>{At(10, 10, 0x0000FF)}}) {
        RgbaRaster raster(3, 3);
        raster.Fill(0x12345678);
        DrawFrameBitmap(points, kSide, raster);
        ASSERT_EQ(raster.Width(), kSide);
        ASSERT_EQ(raster.Height(), kSide);
        for (uint32_t pixel : raster.Pixels()) ASSERT_EQ(pixel, kOpaqueBlack);
    }
}

TEST(FrameBitmap, LitSegmentLeavesOutItsLastPixel)
{
    RgbaRaster raster;
    DrawFrameBitmap({At(10, 20, 0), At(20, 20, 0x563412)}, kSide, raster);
    Pixels expected;
    for (int x = 10; x < 20; ++x) expected.insert({x, 20});
    EXPECT_EQ(Drawn(raster), expected);
    // The laser colour 0x00BBGGRR drawn opaque: bytes R, G, B, A in memory.
    EXPECT_EQ(raster.Pixel(10, 20), 0xFF563412u);
}

TEST(FrameBitmap, SegmentTakesTheColourOfItsEndPoint)
{
    RgbaRaster raster;
    // Lit start, blanked end: not drawn. Blanked start, lit end: drawn in the end's colour.
    DrawFrameBitmap({At(5, 5, 0x0000FF), At(5, 15, 0), At(15, 15, 0x00FF00), At(15, 30, 0xFF0000)}, kSide, raster);
    Pixels expected;
    for (int x = 5; x < 15; ++x) expected.insert({x, 15});
    for (int y = 15; y < 30; ++y) expected.insert({15, y});
    EXPECT_EQ(Drawn(raster), expected);
    EXPECT_EQ(raster.Pixel(5, 15), 0xFF00FF00u);
    EXPECT_EQ(raster.Pixel(15, 15), 0xFFFF0000u);  // the second segment starts over the first's end
    EXPECT_EQ(raster.Pixel(15, 29), 0xFFFF0000u);
}

TEST(FrameBitmap, UpInTheFieldIsUpInTheBitmap)
{
    RgbaRaster raster;
    // From y = -32768 + 13 * 1024 up to y = -32768 + 23 * 1024: rows 50 down to 41.
    const LaserPoint low{0, static_cast<int16_t>(-32768 + 13 * kUnit), 0, 0};
    LaserPoint high = low;
    high.y = static_cast<int16_t>(-32768 + 23 * kUnit);
    high.colour = 0xFFFFFF;
    DrawFrameBitmap({low, high}, kSide, raster);
    const int col = 32768 / kUnit;
    Pixels expected;
    for (int row = 50; row > 40; --row) expected.insert({col, row});
    EXPECT_EQ(Drawn(raster), expected);
}

TEST(FrameBitmap, DiagonalAcrossTheWholeField)
{
    RgbaRaster raster;
    // (-32768, -32768) is pixel (0, 63), the bottom-left corner; (32767, 32767) is pixel (63, 0),
    // the top-right one, left out as the line's end.
    DrawFrameBitmap({LaserPoint{-32768, -32768, 0, 0}, LaserPoint{32767, 32767, 0, 0x0000FF}}, kSide, raster);
    Pixels expected;
    for (int k = 0; k < kSide - 1; ++k) expected.insert({k, kSide - 1 - k});
    EXPECT_EQ(Drawn(raster), expected);
}
