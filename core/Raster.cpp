/*
 * Keeps a picture in one row-by-row array; lines are plotted through the bounds-checked pixel
 * write, so they may run off the edges.
 */
#include "core/Raster.h"

#include <cstdlib>

RgbaRaster::RgbaRaster(int width, int height)
{
    // A zero or negative size leaves a 0 by 0 raster, where the bounds checks below reject every
    // coordinate.
    if (width <= 0 || height <= 0) return;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kOpaqueBlack);
}

uint32_t RgbaRaster::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void RgbaRaster::SetPixel(int x, int y, uint32_t rgba)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = rgba;
}

void RgbaRaster::Fill(uint32_t rgba) { m_pixels.assign(m_pixels.size(), rgba); }

void RgbaRaster::DrawLine(int x0, int y0, int x1, int y1, uint32_t laserColour)
{
    const uint32_t rgba = (laserColour & 0x00FFFFFFu) | kOpaqueBlack;
    // Bresenham, stopping before the end point.
    const long dx = std::labs(long(x1) - x0), dy = -std::labs(long(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        SetPixel(x, y, rgba);
        const long e2 = 2 * err;
        // Both tests use the e2 taken before either step, so one pass can move diagonally. From
        // (0,0) to (3,1), err starts at 2 and the pixels set are (0,0), (1,0) and (2,1).
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}
