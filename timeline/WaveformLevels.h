// The audio layer's levels: decoded PCM (interleaved signed 16-bit little-endian stereo) is cut
// into one column per 10 ms of the project, each column's level the sum of the absolute sample
// values of both channels over its bytes divided by the column's size in bytes (a mean, not a
// peak). The columns are drawn as yellow bars around the centre row of a 33-pixel band, the
// loudest reaching the band's edges, scaled to the timeline's zoom. Pure; one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Raster.h"

inline constexpr int kWaveformHeight = 33;
inline constexpr uint32_t kWaveformYellow = 0xFF00FFFFu;  // 0xAABBGGRR

class WaveformLevels {
public:
    // columns of totalBytes / columns bytes each (single precision, as the boundaries).
    WaveformLevels(int32_t columns, int64_t totalBytes);

    // The next decoded bytes; a 4-byte frame split between calls is joined.
    void Add(std::span<const uint8_t> pcm);
    // The levels of every column; a column still open is closed, bytes past the last column
    // and a trailing partial frame are not counted.
    std::vector<int16_t> Finish();

private:
    void AddFrame(int16_t left, int16_t right);

    int32_t m_columns;
    float m_perColumn;
    float m_boundary;
    int64_t m_byteCount = 0;
    int32_t m_index = 0;
    int64_t m_sum = 0;
    std::vector<int16_t> m_levels;
    uint8_t m_partial[4] = {};
    size_t m_partialSize = 0;
};

// The bar height of each level, 0 ... 16: scaled so that the loudest reaches 16; all 0 for a
// silent file.
std::vector<int8_t> WaveformHeights(const std::vector<int16_t>& levels);

// The visible part of the band: width x 33 pixels from column offset at the zoom (ms per 100
// pixels, one column per 10 ms), each pixel showing the tallest bar of the columns it covers,
// a centre line along the audio and a yellow end line where the audio ends inside the view.
// Black where there is no audio; a view with no columns to show stays black.
void DrawWaveformView(const std::vector<int8_t>& heights, int32_t offset, int width, int32_t zoom, RgbaRaster& out);
