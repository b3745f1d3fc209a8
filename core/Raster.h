// A plain RGBA picture drawn off the UI thread (thumbnails, waveforms, previews); the UI thread
// turns it into a bitmap. Pixels are stored row by row from the top, 0xAABBGGRR, so the bytes
// in memory are R, G, B, A. A new raster is opaque black, like a fresh screen bitmap.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RgbaRaster {
public:
    RgbaRaster() = default;
    RgbaRaster(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }
    // Row y's pixels, y in [0, Height()), for code that walks whole rows.
    uint32_t* Row(int y) { return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width); }
    const uint32_t* Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width); }

    // 0xAABBGGRR; pixels outside the raster read as 0.
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t rgba);
    void Fill(uint32_t rgba);

    // A one-pixel line from (x0, y0) towards (x1, y1) that leaves out its last pixel, as a
    // GDI LineTo does; laserColour is 0x00BBGGRR and is drawn opaque. Clipped to the raster.
    void DrawLine(int x0, int y0, int x1, int y1, uint32_t laserColour);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
