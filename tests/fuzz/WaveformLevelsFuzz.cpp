// Decoded audio bytes (whatever a decoder hands over) cut into waveform columns, then drawn:
// the levels always fill every column, bars stay inside the band, views of any offset, width
// and zoom stay inside their raster.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "timeline/WaveformLevels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    const int32_t columns = (data[0] | data[1] << 8) % 4000;
    const int64_t total = (data[2] | data[3] << 8 | data[4] << 16) & 0xFFFFFF;
    const int chunk = 1 + data[5] % 97;
    const int32_t zoom = 1 + (data[6] | data[7] << 8);
    WaveformLevels levels(columns, total);
    const std::span<const uint8_t> pcm(data + 8, size - 8);
    for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(chunk))
        levels.Add(pcm.subspan(at, std::min<size_t>(static_cast<size_t>(chunk), pcm.size() - at)));
    const auto out = levels.Finish();
    if (out.size() != static_cast<size_t>(columns)) std::abort();
    const auto heights = WaveformHeights(out);
    for (const int8_t h : heights)
        if (h < 0 || h > 16) std::abort();
    RgbaRaster view;
    const int width = data[5] * 8;
    DrawWaveformView(heights, data[6] * 37 - 100, width, zoom, view);
    if (width > 0 && (view.Width() != width || view.Height() != kWaveformHeight)) std::abort();
    return 0;
}
