/*
 * Turns a stream of stereo PCM into bar heights and paints them at a given zoom. Add rebuilds
 * 4-byte frames from blocks of any size and feeds them to AddFrame, which sums magnitudes until
 * the byte count passes a column boundary and then stores that column's level. Finish closes the
 * open column, so it comes after the last Add; WaveformHeights scales its levels, and
 * DrawWaveformView stretches the heights into a raster.
 */
#include "timeline/WaveformLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Saturate.h"

WaveformLevels::WaveformLevels(int32_t columns, int64_t totalBytes)
    : m_columns(std::max(columns, 0)),
      m_perColumn(m_columns > 0 ? static_cast<float>(totalBytes) / static_cast<float>(m_columns) : 0.0f),
      m_boundary(m_perColumn), m_levels(static_cast<size_t>(m_columns), 0)
{
}

void WaveformLevels::AddFrame(int16_t left, int16_t right)
{
    // No column holds any byte of an empty (or unknown) length.
    if (m_index >= m_columns || !(m_perColumn > 0.0f)) return;
    // -32768 counts as 32767.
    m_sum += std::min(std::abs(int32_t(left)), 32767) + std::min(std::abs(int32_t(right)), 32767);
    m_byteCount += 4;
    // The test is strict, so the frame that crosses a boundary still belongs to the column it
    // closes: with 1764 bytes per column, column 0 ends after 442 frames (1768 bytes) and column 1
    // after 441 more.
    if (static_cast<float>(m_byteCount) > m_boundary) {
        m_levels[m_index] = static_cast<int16_t>(std::min<double>(std::trunc(double(m_sum) / m_perColumn), 32767.0));
        m_sum = 0;
        ++m_index;
        // Multiplied out from the column number instead of added up, so rounding errors do not
        // pile up along the file.
        m_boundary = static_cast<float>(m_index + 1) * m_perColumn;
    }
}

void WaveformLevels::Add(std::span<const uint8_t> pcm)
{
    size_t i = 0;
    while (m_partialSize > 0 && m_partialSize < 4 && i < pcm.size()) m_partial[m_partialSize++] = pcm[i++];
    if (m_partialSize == 4) {
        AddFrame(static_cast<int16_t>(m_partial[0] | (m_partial[1] << 8)),
                 static_cast<int16_t>(m_partial[2] | (m_partial[3] << 8)));
        m_partialSize = 0;
    }
    for (; i + 4 <= pcm.size(); i += 4)
        AddFrame(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)), static_cast<int16_t>(pcm[i + 2] | (pcm[i + 3] << 8)));
    while (i < pcm.size()) m_partial[m_partialSize++] = pcm[i++];
}

std::vector<int16_t> WaveformLevels::Finish()
{
    // The column the data ended in: its boundary was not passed (rounding of the boundaries).
    if (m_index < m_columns && m_sum > 0 && m_perColumn > 0.0f) {
        m_levels[m_index] = static_cast<int16_t>(std::min<double>(std::trunc(double(m_sum) / m_perColumn), 32767.0));
        m_sum = 0;
    }
    return m_levels;
}

std::vector<int8_t> WaveformHeights(const std::vector<int16_t>& levels)
{
    std::vector<int8_t> heights(levels.size(), 0);
    const int16_t loudest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    if (loudest <= 0) return heights;  // silence: only the centre line
    // A level of half the loudest gives 16.5, cut to 16 and halved to 8; the loudest itself gives
    // 16.
    const double scale = double(loudest) / 33.0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double h = std::trunc(std::trunc(std::max<double>(levels[i], 0) / scale) / 2.0);
        heights[i] = static_cast<int8_t>(std::clamp(h, 0.0, 16.0));
    }
    return heights;
}

void DrawWaveformView(const std::vector<int8_t>& heights, int32_t offset, int width, int32_t zoom, RgbaRaster& out)
{
    width = std::max(width, 0);
    if (out.Width() != width || out.Height() != kWaveformHeight) out = RgbaRaster(width, kWaveformHeight);
    out.Fill(kOpaqueBlack);
    zoom = std::max(zoom, 1);
    const int64_t columns = static_cast<int64_t>(heights.size());
    offset = std::max(offset, 0);
    // With offset 100, width 500 and zoom 1000 this is (1000 + 5000) * 0.1 = 600, so 500 columns
    // fill 500 pixels. If the audio has only 300 columns, n and destWidth are 200 and the end line
    // stands at x 200.
    const int64_t lastColumn = TruncSaturate<int64_t>((double(offset) * 10.0 + double(width) * zoom / 100.0) * 0.1);
    int64_t n = 0;
    int64_t destWidth = 0;
    bool endsInView = false;
    if (columns < lastColumn) {
        n = columns - offset;
        destWidth = n * 10 * 100 / zoom;
        endsInView = true;
    } else {
        n = lastColumn - offset;
        destWidth = width;
    }
    // Nothing to stretch: the view lies past the audio's end.
    if (n <= 0 || destWidth <= 0) return;
    destWidth = std::min<int64_t>(destWidth, width);
    for (int64_t px = 0; px < destWidth; ++px) {
        const int64_t first = offset + px * n / destWidth;
        // Zoomed in, neighbouring pixels share a column and the range could be empty, so each
        // pixel takes at least one.
        const int64_t last = std::max(first + 1, offset + (px + 1) * n / destWidth);
        int h = 0;
        for (int64_t c = first; c < last && c < columns; ++c) h = std::max<int>(h, heights[static_cast<size_t>(c)]);
        const int x = static_cast<int>(px);
        for (int y = std::max(16 - h, 0); y <= std::min(16 + h, 32); ++y) out.SetPixel(x, y, kWaveformYellow);
    }
    if (endsInView && destWidth < width)
        for (int y = 0; y < kWaveformHeight; ++y) out.SetPixel(static_cast<int>(destWidth), y, kWaveformYellow);
}
