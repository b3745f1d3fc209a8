/*
 * Builds the editor's swatch tables with constexpr functions and finds the palette index for a
 * colour. The table builders fill fixed arrays in order, converting laser colours to the swatch
 * layout where they start from the standard palette. The lookup goes through a hash map made on
 * its first use, then falls back to a scan of the palette.
 */
#include "core/IldaPalette.h"

namespace {

constexpr uint32_t Argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Red moves from the low byte to bits 16-23 and blue the other way: 0x000000FF becomes 0xFFFF0000.
constexpr uint32_t ArgbFromLaser(uint32_t c) { return Argb(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

// low + k * (high - low) / 11, to the nearest integer with halves up.
constexpr uint32_t RingLevel(int low, int high, int k) { return static_cast<uint32_t>((2 * (low * 11 + k * (high - low)) + 11) / 22); }

// A hue ring of 66 entries: from red, six legs of 11 steps (green up, red down, blue up,
// green down, red up, blue down), the last leg stopping one step short of red.
constexpr void AddRing(std::array<uint32_t, 256>& out, int& at, int low, int high)
{
    int r = 11, g = 0, b = 0;  // channel levels as step numbers 0..11
    auto put = [&] { out[at++] = Argb(RingLevel(low, high, r), RingLevel(low, high, g), RingLevel(low, high, b)); };
    put();
    int* legs[6] = {&g, &r, &b, &g, &r, &b};
    const int dirs[6] = {+1, -1, +1, -1, +1, -1};
    for (int leg = 0; leg < 6; ++leg) {
        const int steps = leg == 5 ? 10 : 11;
        for (int k = 0; k < steps; ++k) {
            *legs[leg] += dirs[leg];
            put();
        }
    }
}

// The parts must add up to the array's size: 8 + 3 * 66 + 26 + 24 = 256. One entry more would
// write past the end, one fewer would leave a transparent 0 there.
constexpr std::array<uint32_t, 256> MakeIldaSwatches()
{
    std::array<uint32_t, 256> out{};
    int at = 0;
    for (uint32_t c : {Argb(0, 0, 0), Argb(255, 255, 255), Argb(255, 0, 0), Argb(255, 255, 0), Argb(0, 255, 0),
                       Argb(0, 255, 255), Argb(0, 0, 255), Argb(255, 0, 255)})
        out[at++] = c;
    AddRing(out, at, 128, 255);
    AddRing(out, at, 0, 255);
    AddRing(out, at, 0, 128);
    for (uint32_t rgb : {0xFFC0C0u, 0xFF4040u, 0xC00000u, 0x400000u, 0xFFFFC0u, 0xFFFF40u, 0xC0C000u, 0x404000u,
                         0xC0FFC0u, 0x40FF40u, 0x00C000u, 0x004000u, 0xC0FFFFu, 0x40FFFFu, 0x00C0C0u, 0x004040u,
                         0xC0C0FFu, 0x4040FFu, 0x0000C0u, 0x000040u, 0xFFC0FFu, 0xFF40FFu, 0xC000C0u, 0x400040u,
                         0xFF6060u, 0xFFFFFFu})
        out[at++] = 0xFF000000u | rgb;
    // Greys fall in steps of 256 / 24, rounded to nearest: k = 0 gives 11800 / 48 = 245, k = 23
    // gives 0.
    for (int k = 0; k < 24; ++k) {
        const uint32_t level = static_cast<uint32_t>((2 * 256 * (23 - k) + 24) / 48);
        out[at++] = Argb(level, level, level);
    }
    return out;
}

constexpr std::array<uint32_t, 64> MakeDefaultSwatches()
{
    std::array<uint32_t, 64> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = ArgbFromLaser(StandardPalette[i]);
    return out;
}

}  // namespace

const std::array<uint32_t, 8> TtlSwatches = {Argb(255, 0, 0),   Argb(255, 255, 0), Argb(0, 255, 0),
                                             Argb(0, 255, 255), Argb(0, 0, 255),   Argb(255, 0, 255),
                                             Argb(255, 255, 255), Argb(0, 0, 0)};
const std::array<uint32_t, 64> DefaultSwatches = MakeDefaultSwatches();
const std::array<uint32_t, 256> IldaSwatches = MakeIldaSwatches();

const std::unordered_map<uint32_t, int>& StandardPaletteIndex()
{
    static const std::unordered_map<uint32_t, int> index = [] {
        std::unordered_map<uint32_t, int> map;
        // emplace leaves an existing key alone, which is what keeps the first index of a repeated
        // colour.
        for (int i = 0; i < static_cast<int>(StandardPalette.size()); ++i) map.emplace(StandardPalette[i], i);
        return map;
    }();
    return index;
}

// Only the map lookup sees the top byte; the distances use the three channels. Colour 0 is not in
// the palette and gives 0: red, green (24) and blue (40) all lie 65025 away, and the strict
// comparison keeps the first.
int NearestStandardPaletteIndex(uint32_t colour)
{
    const auto& index = StandardPaletteIndex();
    if (auto it = index.find(colour); it != index.end()) return it->second;
    const int r = ColourRed(colour), g = ColourGreen(colour), b = ColourBlue(colour);
    int best = 0;
    int bestDistance = -1;
    for (int i = 0; i < static_cast<int>(StandardPalette.size()); ++i) {
        const uint32_t p = StandardPalette[i];
        const int dr = r - ColourRed(p), dg = g - ColourGreen(p), db = b - ColourBlue(p);
        const int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
