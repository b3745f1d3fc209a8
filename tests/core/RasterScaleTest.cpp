#include "core/RasterScale.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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

// A picture whose rows come from a decoder one at a time, in the orders decoders give them
// (top down, bottom up as in a BMP, the four passes of an interlaced GIF, the seven of an
// interlaced PNG, whose parts of rows each hold every few pixels), scales to what the whole
// picture scales to.
TEST(RasterScale, RowsGivenInAnyOrderOrInPartsScaleAsTheWholePicture)
{
    struct Part {
        int y, first, step;
    };
    auto topDown = [](int, int height) {
        std::vector<Part> parts;
        for (int y = 0; y < height; ++y) parts.push_back({y, 0, 1});
        return parts;
    };
    auto bottomUp = [](int, int height) {
        std::vector<Part> parts;
        for (int y = height - 1; y >= 0; --y) parts.push_back({y, 0, 1});
        return parts;
    };
    auto gifPasses = [](int, int height) {
        std::vector<Part> parts;
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < height; y += step) parts.push_back({y, 0, 1});
        return parts;
    };
    auto adam7 = [](int width, int height) {
        // Per pass: first column, column step, first row, row step.
        const int passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
        std::vector<Part> parts;
        for (const auto& p : passes)
            for (int y = p[2]; y < height; y += p[3])
                if (p[0] < width) parts.push_back({y, p[0], p[1]});
        return parts;
    };
    struct Case {
        const char* name;
        int width, height, outWidth, outHeight;
        bool alpha;
    };
    const Case cases[] = {
        {"kept at its own size", 13, 11, 13, 11, true},
        {"uneven ratios", 37, 29, 10, 7, true},
        {"opaque, by halves", 40, 24, 20, 12, false},
        {"a column and a row", 9, 17, 1, 1, true},
        // An output pixel over so many source pixels that its sums take 64 bits.
        {"one output pixel of 70000", 70000, 1, 1, 1, true},
    };
    const std::pair<const char*, std::function<std::vector<Part>(int, int)>> orders[] = {
        {"top down", topDown}, {"bottom up", bottomUp}, {"gif passes", gifPasses}, {"adam7 passes", adam7}};
    for (const Case& c : cases) {
        std::vector<uint8_t> rgb, alpha;
        uint32_t seed = 12345;
        auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
        for (int i = 0; i < c.width * c.height; ++i) {
            rgb.insert(rgb.end(), {next(), next(), next()});
            alpha.push_back(i % 5 == 0 ? 0 : next());
        }
        const RgbaRaster whole = ScalePictureDown(rgb.data(), c.alpha ? alpha.data() : nullptr, c.width, c.height, c.outWidth, c.outHeight);
        for (const auto& [orderName, order] : orders) {
            SCOPED_TRACE(std::string(c.name) + ", " + orderName);
            PictureScaler scaler(c.width, c.height, c.outWidth, c.outHeight);
            const std::vector<Part> parts = order(c.width, c.height);
            for (size_t i = 0; i < parts.size(); ++i) {
                const Part& part = parts[i];
                // The part's pixels packed as a decoder gives them, RGBA.
                std::vector<uint8_t> packed;
                for (int x = part.first; x < c.width; x += part.step) {
                    const size_t at = static_cast<size_t>(part.y) * c.width + x;
                    packed.insert(packed.end(), {rgb[at * 3], rgb[at * 3 + 1], rgb[at * 3 + 2], c.alpha ? alpha[at] : uint8_t(255)});
                }
                EXPECT_FALSE(scaler.Complete());
                scaler.AddRgba(part.y, packed.data(), part.first, part.step);
            }
            EXPECT_TRUE(scaler.Complete());
            EXPECT_EQ(scaler.Progress(), 1.0);
            const RgbaRaster scaled = scaler.Take();
            ASSERT_EQ(scaled.Width(), c.outWidth);
            ASSERT_EQ(scaled.Height(), c.outHeight);
            EXPECT_EQ(scaled.Pixels(), whole.Pixels());
        }
    }
}
