// The ILDA standard 64-colour palette (LaserPoint colour encoding 0x00BBGGRR), its colour to
// index map, and the colour swatch tables of the drawing editor (0xAARRGGBB, alpha 255).
// All are built before main code runs and only read afterwards: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/LaserColour.h"

namespace ilda_detail {
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return MakeColour(r, g, b); }
}  // namespace ilda_detail

// The ILDA default palette as published, with its particular entries kept (entry 35 is
// 10, 96, 255; entries 56 and 58 are both white).
inline constexpr std::array<uint32_t, 64> StandardPalette = [] {
    using ilda_detail::Rgb;
    return std::array<uint32_t, 64>{
        Rgb(255, 0, 0),     Rgb(255, 16, 0),    Rgb(255, 32, 0),    Rgb(255, 48, 0),
        Rgb(255, 64, 0),    Rgb(255, 80, 0),    Rgb(255, 96, 0),    Rgb(255, 112, 0),
        Rgb(255, 128, 0),   Rgb(255, 144, 0),   Rgb(255, 160, 0),   Rgb(255, 176, 0),
        Rgb(255, 192, 0),   Rgb(255, 208, 0),   Rgb(255, 224, 0),   Rgb(255, 240, 0),
        Rgb(255, 255, 0),   Rgb(224, 255, 0),   Rgb(192, 255, 0),   Rgb(160, 255, 0),
        Rgb(128, 255, 0),   Rgb(96, 255, 0),    Rgb(64, 255, 0),    Rgb(32, 255, 0),
        Rgb(0, 255, 0),     Rgb(0, 255, 36),    Rgb(0, 255, 73),    Rgb(0, 255, 109),
        Rgb(0, 255, 146),   Rgb(0, 255, 182),   Rgb(0, 255, 219),   Rgb(0, 255, 255),
        Rgb(0, 227, 255),   Rgb(0, 198, 255),   Rgb(0, 170, 255),   Rgb(10, 96, 255),
        Rgb(0, 113, 255),   Rgb(0, 85, 255),    Rgb(0, 56, 255),    Rgb(0, 28, 255),
        Rgb(0, 0, 255),     Rgb(32, 0, 255),    Rgb(64, 0, 255),    Rgb(96, 0, 255),
        Rgb(128, 0, 255),   Rgb(160, 0, 255),   Rgb(192, 0, 255),   Rgb(224, 0, 255),
        Rgb(255, 0, 255),   Rgb(255, 32, 255),  Rgb(255, 64, 255),  Rgb(255, 96, 255),
        Rgb(255, 128, 255), Rgb(255, 160, 255), Rgb(255, 192, 255), Rgb(255, 224, 255),
        Rgb(255, 255, 255), Rgb(255, 224, 224), Rgb(255, 255, 255), Rgb(255, 160, 160),
        Rgb(255, 128, 128), Rgb(255, 96, 96),   Rgb(255, 64, 64),   Rgb(255, 32, 32),
    };
}();

// Colour -> palette index; a colour that occurs twice keeps its first index (white is 56).
const std::unordered_map<uint32_t, int>& StandardPaletteIndex();

// The palette index the writer gives a lit colour: the exact entry, else the nearest by the
// sum of squared channel differences, the lowest index winning ties.
int NearestStandardPaletteIndex(uint32_t colour);

// Swatches of the drawing editor's Colors pane, 0xAARRGGBB with alpha 255.
extern const std::array<uint32_t, 8> TtlSwatches;
extern const std::array<uint32_t, 64> DefaultSwatches;
extern const std::array<uint32_t, 256> IldaSwatches;
