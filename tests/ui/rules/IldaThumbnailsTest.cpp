/*
 * Checks how laser frames become small pictures and how thumbnails are laid out in a grid. Points
 * span the signed 16-bit field with y up, while pixels count from the top left, so the mapping is
 * tested at the edges, where an error of one pixel shows. The same frames then go through three
 * drawing functions that must light the same pixels. The grid tests cover columns, cell origins,
 * total height and the way back from a mouse position to a file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "core/FrameBitmap.h"
#include "ui/rules/IldaControlModel.h"
#include "ui/rules/IldaThumbnails.h"

namespace ildathumbnailstest {

namespace {

LaserPoint P(int x, int y, uint32_t colour) { return {static_cast<int16_t>(x), static_cast<int16_t>(y), 0, colour}; }

// Counting the lit pixels also catches stray ones that checks of single pixels would miss.
int LitPixels(const RgbaRaster& r)
{
    int n = 0;
    for (uint32_t p : r.Pixels()) n += p != kOpaqueBlack;
    return n;
}

}  // namespace

// A segment takes the colour of its end point. The third point is dark, so the move from the red
// line to the green one leaves no trace.
TEST(IldaThumbnail, LitSegmentsAreDrawnOverTheWholeFieldWithYUp)
{
    RgbaRaster r;
    // A horizontal red line through the middle and a green one along the top edge.
    DrawIldaThumbnail({P(-32768, 0, 0), P(32767, 0, 0x0000FF), P(-32768, 32767, 0), P(32767, 32767, 0x00FF00)}, 50, r);
    ASSERT_EQ(r.Width(), 50);
    // y 0 is 32768 units above the bottom: row 49 - 25.
    EXPECT_EQ(r.Pixel(0, 24), 0xFF0000FFu);
    EXPECT_EQ(r.Pixel(48, 24), 0xFF0000FFu);
    // x 32767 is the last column, which the line leaves out as its end.
    EXPECT_EQ(r.Pixel(49, 24), kOpaqueBlack);
    // y 32767 is row 0.
    EXPECT_EQ(r.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(r.Pixel(0, 1), kOpaqueBlack);
    // Each line covers columns 0 to 48, because its end pixel is left out.
    EXPECT_EQ(LitPixels(r), 49 + 49);
}

TEST(FramePictures, TheFieldsEdgesAreTheFirstAndLastPixels)
{
    // The expected column is (coordinate + 32768) * side / 65536, rounded down, and the row is
    // side - 1 minus that. On 64 pixels a step is 1024 units: offset 1023 is still column 0 and
    // 1024 is column 1. For side 65536 the product is 65535 * 65536, too large for a signed 32-bit
    // int.
    struct Case {
        int16_t coordinate;
        int side, column, row;
    } cases[] = {
        {-32768, 50, 0, 49}, {32767, 50, 49, 0}, {-32767, 50, 0, 49}, {0, 50, 25, 24},
        {-32768, 64, 0, 63}, {32767, 64, 63, 0}, {-32768 + 1023, 64, 0, 63}, {-32768 + 1024, 64, 1, 62},
        {-32768, 1, 0, 0},   {32767, 1, 0, 0},   {32767, 65536, 65535, 0},   {-32768, 70000, 0, 69999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldColumn(c.coordinate, c.side), c.column) << c.coordinate << " on " << c.side;
        EXPECT_EQ(FieldRow(c.coordinate, c.side), c.row) << c.coordinate << " on " << c.side;
    }
}

// The shipped test frames reach the corners of the scan field: every picture of a frame (the
// browser's thumbnails, the preview buttons of the chooser and the desk, the timeline's strips)
// shows all four edges and every corner dot.
TEST(FramePictures, FramesAtTheEdgesOfTheFieldShowWhole)
{
    constexpr uint32_t kWhite = 0xFFFFFF;
    using Pixels = std::set<std::pair<int, int>>;
    Pixels border, corners{{0, 0}, {49, 0}, {0, 49}, {49, 49}};
    for (int k = 0; k < 50; ++k) border.insert({{k, 0}, {k, 49}, {0, k}, {49, k}});
    // The path starts dark and returns to its first corner. Each side leaves out its end pixel,
    // but the next side starts there, so the outline has no holes.
    auto square = [](int lo, int hi) {
        return std::vector<LaserPoint>{P(lo, lo, 0), P(lo, hi, kWhite), P(hi, hi, kWhite), P(hi, lo, kWhite), P(lo, lo, kWhite)};
    };
    auto dots = [](int lo, int hi) {
        std::vector<LaserPoint> points;
        // The dark point blanks the move from the previous corner. The two white ones on the same
        // spot make the dot, since a segment needs two points.
        for (const auto& [x, y] : {std::pair{lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}})
            for (uint32_t colour : {0u, kWhite, kWhite}) points.push_back(P(x, y, colour));
        return points;
    };
    struct Case {
        const char* what;
        std::vector<LaserPoint> points;
        Pixels lit;
    } cases[] = {
        {"square over the whole field", square(-32768, 32767), border},
        {"square at +-32767", square(-32767, 32767), border},
        {"dots in the corners", dots(-32768, 32767), corners},
        {"dots at +-32767", dots(-32767, 32767), corners},
    };
    using Draw = std::function<void(const std::vector<LaserPoint>&, RgbaRaster&)>;
    const std::pair<const char*, Draw> pictures[] = {
        {"thumbnail", [](const std::vector<LaserPoint>& p, RgbaRaster& r) { DrawIldaThumbnail(p, 50, r); }},
        {"frame bitmap", [](const std::vector<LaserPoint>& p, RgbaRaster& r) { DrawFrameBitmap(p, 50, r); }},
        {"preview button", [](const std::vector<LaserPoint>& p, RgbaRaster& r) {
             LaserFrame frame;
             frame.isEmpty = false;
             frame.points = p;
             // A taller button: the field is the square in its middle.
             RgbaRaster tall;
             RenderIldaControlPicture(frame, 50, 60, tall);
             r = RgbaRaster(50, 50);
             // The 50-pixel field in a button 60 high starts at row (60 - 50) / 2 = 5. Copying
             // rows 5 to 54 lets the same expected sets serve all three pictures.
             for (int y = 0; y < 50; ++y)
                 for (int x = 0; x < 50; ++x) r.SetPixel(x, y, tall.Pixel(x, y + 5));
         }},
    };
    for (const auto& [name, draw] : pictures)
        for (const Case& c : cases) {
            RgbaRaster r;
            draw(c.points, r);
            Pixels lit;
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x)
                    if (r.Pixel(x, y) != kOpaqueBlack) lit.insert({x, y});
            // Comparing whole sets fails on a missing pixel as well as on an extra one.
            EXPECT_EQ(lit, c.lit) << name << ": " << c.what;
        }
}

// A lone coloured point has no segment to draw, and a segment with a dark end is a blanked move
// even if its start is coloured. Side 0 must give an empty raster.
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
    // Cells repeat every 55 pixels, so 164 holds two columns and 165 three. A window too narrow
    // for one cell still gets one column.
    struct Case {
        int width, columns;
    } cases[] = {{0, 1}, {30, 1}, {109, 1}, {110, 2}, {120, 2}, {164, 2}, {165, 3}};
    for (const Case& c : cases) EXPECT_EQ(ThumbnailColumns(c.width), c.columns) << c.width;

    EXPECT_EQ(ThumbnailCellOrigin(0, 2).x, 5);
    EXPECT_EQ(ThumbnailCellOrigin(1, 2).x, 60);
    EXPECT_EQ(ThumbnailCellOrigin(2, 2).x, 5);
    EXPECT_EQ(ThumbnailCellOrigin(2, 2).y, 60);
    // Three files in two columns need two rows, 116 pixels in all. Without files the height is
    // still that of one row.
    EXPECT_EQ(ThumbnailGridHeight(3, 2), 2 * 55 + 5 + 1);
    EXPECT_EQ(ThumbnailGridHeight(0, 2), 55 + 5 + 1);
}

TEST(ThumbnailGrid, HitTestFindsCellsAndNothingInGapsOrPastTheFiles)
{
    // Three files in two columns: cells 0 and 1 in row 0, cell 2 in row 1.
    struct Case {
        // Thumbnails cover 50 pixels from 5 and from 60, so 54 is the last pixel of the first and
        // 57 lies between them. The margin before the first cell counts as part of it, unlike the
        // later gaps.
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
    // The same position hit cell 0 above. With no files there is nothing to hit.
    EXPECT_EQ(ThumbnailHitTest(30, 30, 2, 0), std::nullopt);
}

}  // namespace ildathumbnailstest
