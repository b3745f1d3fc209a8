// Laser colours as points, paths and frames carry them: 0x00BBGGRR, one byte per channel, top
// byte 0, 0 = blanked. The channel helpers are the one place that knows the layout. Any thread.
#pragma once

#include <cstdint>

constexpr uint8_t ColourRed(uint32_t colour) { return static_cast<uint8_t>(colour); }
constexpr uint8_t ColourGreen(uint32_t colour) { return static_cast<uint8_t>(colour >> 8); }
constexpr uint8_t ColourBlue(uint32_t colour) { return static_cast<uint8_t>(colour >> 16); }
// A colour from three channels, each kept to its low 8 bits (256 becomes 0, -1 becomes 255).
constexpr uint32_t MakeColour(uint32_t red, uint32_t green, uint32_t blue)
{
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}
