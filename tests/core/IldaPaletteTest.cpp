/*
 * Pins the colour tables entry by entry and checks the two ways from a colour back to a palette
 * index, the exact map and the nearest match. Two encodings meet here: StandardPalette holds red
 * in the low byte with a zero top byte, while the three swatch tables hold red above green and
 * blue with an opaque alpha. The expected values are written out by hand or rebuilt from
 * StandardPalette, so a change of order, rounding or byte layout shows up as a failed entry. The
 * tests share no state and can run in any order.
 */
#include "core/IldaPalette.h"

#include <gtest/gtest.h>

#include <cstddef>
#include "tests/support/TestUtil.h"

namespace {

// Swatch encoding: alpha, red, green, blue from the high byte down.
constexpr uint32_t Swatch(uint32_t rgbHex) { return 0xFF000000u | rgbHex; }
// Nothing is masked, so each channel must be 0 to 255 or it spills into the one above.
// SwatchOf(10, 96, 255) gives 0xFF0A60FF.
constexpr uint32_t SwatchOf(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

}  // namespace

TEST(IldaPalette, StandardPaletteKeepsThePublishedEntries)
{
    const struct {
        size_t index;
        uint32_t colour;
    } entries[] = {
        {0, Rgb(255, 0, 0)},     {8, Rgb(255, 128, 0)},   {16, Rgb(255, 255, 0)},  {24, Rgb(0, 255, 0)},
        {31, Rgb(0, 255, 255)},  {35, Rgb(10, 96, 255)},  {40, Rgb(0, 0, 255)},    {48, Rgb(255, 0, 255)},
        {56, Rgb(255, 255, 255)}, {57, Rgb(255, 224, 224)}, {58, Rgb(255, 255, 255)}, {60, Rgb(255, 128, 128)},
        {63, Rgb(255, 32, 32)},
    };
    for (const auto& e : entries) EXPECT_EQ(StandardPalette[e.index], e.colour) << "entry " << e.index;
    // A zero top byte lets palette entries compare equal to plain Rgb values and serve as map
    // keys. An alpha here would break both.
    for (uint32_t colour : StandardPalette) EXPECT_EQ(colour >> 24, 0u);
}

TEST(IldaPalette, IndexMapKeepsTheFirstIndexOfEachColour)
{
    const auto& index = StandardPaletteIndex();
    // The palette has 64 entries, but indices 56 and 58 are both white and share one key.
    EXPECT_EQ(index.size(), 63u);  // white occurs twice
    EXPECT_EQ(index.at(Rgb(255, 255, 255)), 56);
    for (size_t i = 0; i < StandardPalette.size(); ++i) {
        const int first = index.at(StandardPalette[i]);
        // Not an equality, since index 58 maps back to 56. Together with the colour check below it
        // still forces the first index: at a colour's first occurrence, nothing lower holds the
        // same colour.
        EXPECT_LE(first, static_cast<int>(i));
        EXPECT_EQ(StandardPalette[static_cast<size_t>(first)], StandardPalette[i]);
    }
}

// Distances are sums of squared channel differences. Blue 1 lies 254 * 254 = 64516 from pure blue
// but 65026 from pure red, hence index 40. Green 8 lies 64 from both entry 0 and entry 1, so the
// lower index wins. Green 25 is 81 from entry 1 and 49 from entry 2. A search that replaced its
// best on equal distance would fail the halfway cases and return 58 for white.
TEST(IldaPalette, NearestIndexBySquaredDistanceLowestIndexWinningTies)
{
    const struct {
        const char* name;
        uint32_t colour;
        int index;
    } cases[] = {
        {"pure red", Rgb(255, 0, 0), 0},
        {"red 254 alone", Rgb(254, 0, 0), 0},
        {"blue 1 alone", Rgb(0, 0, 1), 40},
        {"grey 128", Rgb(128, 128, 128), 60},
        {"white", Rgb(255, 255, 255), 56},
        {"near white", Rgb(250, 250, 250), 56},
        {"entry 35 exactly", Rgb(10, 96, 255), 35},
        {"halfway between 0 and 1", Rgb(255, 8, 0), 0},
        {"halfway between 1 and 2", Rgb(255, 24, 0), 1},
        {"closer to 2", Rgb(255, 25, 0), 2},
        {"dark green", Rgb(0, 100, 0), 24},
    };
    for (const auto& c : cases) EXPECT_EQ(NearestStandardPaletteIndex(c.colour), c.index) << c.name;
}

TEST(IldaPalette, SwatchTablesHaveTheirSizesAndAreOpaque)
{
    EXPECT_EQ(TtlSwatches.size(), 8u);
    EXPECT_EQ(DefaultSwatches.size(), 64u);
    EXPECT_EQ(IldaSwatches.size(), 256u);
    for (uint32_t c : TtlSwatches) EXPECT_EQ(c >> 24, 0xFFu);
    for (uint32_t c : DefaultSwatches) EXPECT_EQ(c >> 24, 0xFFu);
    for (uint32_t c : IldaSwatches) EXPECT_EQ(c >> 24, 0xFFu);
}

// The order matters as well as the colours: the six hues come first, then white and black.
TEST(IldaPalette, TtlSwatchesAreTheEightTtlColours)
{
    const uint32_t expected[] = {Swatch(0xFF0000), Swatch(0xFFFF00), Swatch(0x00FF00), Swatch(0x00FFFF),
                                 Swatch(0x0000FF), Swatch(0xFF00FF), Swatch(0xFFFFFF), Swatch(0x000000)};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(TtlSwatches[i], expected[i]) << i;
}

TEST(IldaPalette, DefaultSwatchesAreTheStandardPaletteWithRedOnTop)
{
    EXPECT_EQ(DefaultSwatches[0], Swatch(0xFF0000));
    EXPECT_EQ(DefaultSwatches[35], Swatch(0x0A60FF));
    EXPECT_EQ(DefaultSwatches[40], Swatch(0x0000FF));
    // Red and blue trade places between the encodings. Entry 35 is 0x00FF600A in the palette and
    // 0xFF0A60FF as a swatch.
    for (size_t i = 0; i < 64; ++i) {
        const uint32_t c = StandardPalette[i];
        EXPECT_EQ(DefaultSwatches[i], SwatchOf(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) << i;
    }
}

// Black and white lead here, ahead of the same six hues that open the TTL table.
TEST(IldaPalette, IldaSwatchesStartWithThePrimaries)
{
    const uint32_t expected[] = {Swatch(0x000000), Swatch(0xFFFFFF), Swatch(0xFF0000), Swatch(0xFFFF00),
                                 Swatch(0x00FF00), Swatch(0x00FFFF), Swatch(0x0000FF), Swatch(0xFF00FF)};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(IldaSwatches[i], expected[i]) << i;
}

// A ring is a closed hue circle of six legs with eleven steps each, 66 entries in all, so the
// rings start at 8, 74 and 140. Level k is low + (high - low) * k / 11, rounded to nearest: the
// pastel ring's first step is 128 + 127 / 11 = 139.5, stored as 140.
TEST(IldaPalette, IldaSwatchRingsRiseInElevenRoundedSteps)
{
    const struct {
        const char* name;
        size_t first;
        uint32_t levels[12];
    } rings[] = {
        {"pastel", 8, {128, 140, 151, 163, 174, 186, 197, 209, 220, 232, 243, 255}},
        {"saturated", 74, {0, 23, 46, 70, 93, 116, 139, 162, 185, 209, 232, 255}},
        {"dark", 140, {0, 12, 23, 35, 47, 58, 70, 81, 93, 105, 116, 128}},
    };
    for (const auto& ring : rings) {
        SCOPED_TRACE(ring.name);
        const uint32_t low = ring.levels[0], high = ring.levels[11];
        // First leg: green rises with red high and blue low.
        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ(IldaSwatches[ring.first + k], SwatchOf(high, ring.levels[k], low)) << k;
        // Second leg: red falls.
        EXPECT_EQ(IldaSwatches[ring.first + 12], SwatchOf(ring.levels[10], high, low));
        // Each leg ends eleven entries after the one before, so offsets 22, 33, 44 and 55 are
        // corners where each channel is at low or high. Offset 66 would repeat the ring's red and
        // already belongs to the next block.
        EXPECT_EQ(IldaSwatches[ring.first + 22], SwatchOf(low, high, low));
        // Legs three to five end at cyan, blue and magenta.
        EXPECT_EQ(IldaSwatches[ring.first + 33], SwatchOf(low, high, high));
        EXPECT_EQ(IldaSwatches[ring.first + 44], SwatchOf(low, low, high));
        EXPECT_EQ(IldaSwatches[ring.first + 55], SwatchOf(high, low, high));
        // The last leg stops one step short of red.
        EXPECT_EQ(IldaSwatches[ring.first + 65], SwatchOf(high, low, ring.levels[1]));
    }
}

TEST(IldaPalette, IldaSwatchTintsAndGreys)
{
    const uint32_t tints[] = {0xFFC0C0, 0xFF4040, 0xC00000, 0x400000, 0xFFFFC0, 0xFFFF40, 0xC0C000,
                              0x404000, 0xC0FFC0, 0x40FF40, 0x00C000, 0x004000, 0xC0FFFF, 0x40FFFF,
                              0x00C0C0, 0x004040, 0xC0C0FF, 0x4040FF, 0x0000C0, 0x000040, 0xFFC0FF,
                              0xFF40FF, 0xC000C0, 0x400040, 0xFF6060, 0xFFFFFF};
    // The tints follow the dark ring, 140 + 66 = 206, and fill 26 entries up to 231.
    for (size_t i = 0; i < 26; ++i) EXPECT_EQ(IldaSwatches[206 + i], Swatch(tints[i])) << "tint " << i;

    const uint32_t greys[] = {0xF5, 0xEB, 0xE0, 0xD5, 0xCB, 0xC0, 0xB5, 0xAB, 0xA0, 0x95, 0x8B, 0x80,
                              0x75, 0x6B, 0x60, 0x55, 0x4B, 0x40, 0x35, 0x2B, 0x20, 0x15, 0x0B, 0x00};
    // Grey k is (23 - k) * 256 / 24, rounded: 245 for k = 0, 128 for k = 11 and 0 at the end.
    // These 24 entries complete the table of 256.
    for (size_t k = 0; k < 24; ++k) EXPECT_EQ(IldaSwatches[232 + k], SwatchOf(greys[k], greys[k], greys[k])) << "grey " << k;
}
