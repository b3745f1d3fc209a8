#include <gtest/gtest.h>

#include "ui/rules/IldaThumbnails.h"

namespace ildathumbnailstest {

namespace {

LaserPoint P(int x, int y, uint32_t colour) { return {static_cast<int16_t>(x), static_cast<int16_t>(y), 0, colour}; }

int LitPixels(const RgbaRaster& r)
{
    int n = 0;
    for (uint32_t p : r.Pixels()) n += p != kOpaqueBlack;
    return n;
}

}  // namespace

TEST(IldaThumbnail, LitSegmentsAreDrawnOverTheWholeFieldWithYUp)
{
    RgbaRaster r;
    // A horizontal red line through the middle and a green one along the top edge.
    DrawIldaThumbnail({P(-32768, 0, 0), P(32767, 0, 0x0000FF), P(-32768, 32767, 0), P(32767, 32767, 0x00FF00)}, 50, r);
    ASSERT_EQ(r.Width(), 50);
    // (0 + 32768) / 1310.7 = 25.0008 -> row 50 - 25.
    EXPECT_EQ(r.Pixel(0, 25), 0xFF0000FFu);
    EXPECT_EQ(r.Pixel(48, 25), 0xFF0000FFu);
    // 65535 / 1310.7 = 50: the line ends just off the raster, its last pixel left out.
    EXPECT_EQ(r.Pixel(49, 25), 0xFF0000FFu);
    // y 32767 is row 50 - 50 = 0.
    EXPECT_EQ(r.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(r.Pixel(0, 1), kOpaqueBlack);
    EXPECT_EQ(LitPixels(r), 50 + 50);
}

TEST(IldaThumbnail, BlankedSegmentsAndSinglePointsDrawNothing)
{
    RgbaRaster r;
    DrawIldaThumbnail({P(0, 0, 0x0000FF)}, 50, r);
    EXPECT_EQ(LitPixels(r), 0);
    DrawIldaThumbnail({P(-1000, 0, 0x0000FF), P(20000, 0, 0)}, 50, r);
    EXPECT_EQ(LitPixels(r), 0);
    DrawIldaThumbnail({}, 0, r);
    EXPECT_EQ(r.Width(), 0);
}

TEST(ThumbnailGrid, ColumnsWrapAtTheClientWidth)
{
    struct Case {
        int width, columns;
    } cases[] = {{0, 1}, {30, 1}, {109, 1}, {110, 2}, {120, 2}, {164, 2}, {165, 3}};
    for (const Case& c : cases) EXPECT_EQ(ThumbnailColumns(c.width), c.columns) << c.width;

    EXPECT_EQ(ThumbnailCellOrigin(0, 2).x, 5);
    EXPECT_EQ(ThumbnailCellOrigin(1, 2).x, 60);
    EXPECT_EQ(ThumbnailCellOrigin(2, 2).x, 5);
    EXPECT_EQ(ThumbnailCellOrigin(2, 2).y, 60);
    EXPECT_EQ(ThumbnailGridHeight(3, 2), 2 * 55 + 5 + 1);
    EXPECT_EQ(ThumbnailGridHeight(0, 2), 55 + 5 + 1);
}

TEST(ThumbnailGrid, HitTestFindsCellsAndNothingInGapsOrPastTheFiles)
{
    // Three files in two columns: cells 0 and 1 in row 0, cell 2 in row 1.
    struct Case {
        const char* what;
        int x, y;
        std::optional<int> hit;
    } cases[] = {
        {"first cell", 30, 30, 0},
        {"margin before the first cell", 2, 2, 0},
        {"last pixel of the first cell", 54, 54, 0},
        {"gap after the first cell", 57, 30, std::nullopt},
        {"second cell", 60, 5, 1},
        {"gap below the first row", 30, 57, std::nullopt},
        {"third cell", 10, 70, 2},
        {"below the last thumbnail of a partly filled row", 70, 70, std::nullopt},
        {"right of the last column", 120, 30, std::nullopt},
        {"far below", 30, 500, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ThumbnailHitTest(c.x, c.y, 2, 3), c.hit) << c.what;
    EXPECT_EQ(ThumbnailHitTest(30, 30, 2, 0), std::nullopt);
}

}  // namespace ildathumbnailstest
