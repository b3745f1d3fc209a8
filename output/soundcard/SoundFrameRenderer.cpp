/*
 * Converts laser points into interleaved samples on a 48000 Hz time line. Render computes where
 * each point falls, fills the gaps with ramps and passes every sample frame to WriteFrame, which
 * applies the channels and signs from SetMapping. Each Render starts again at the front of the
 * same buffer, so it replaces the previous result, and a new mapping affects only later renders.
 */
#include "output/soundcard/SoundFrameRenderer.h"

#include <algorithm>
#include <cmath>

SoundFrameRenderer::SoundFrameRenderer() : m_samples(static_cast<size_t>(kSoundMaxFrames) * kSoundChannels) {}

void SoundFrameRenderer::SetMapping(const SoundChannelMap& map, int32_t signRed, int32_t signGreen, int32_t signBlue,
                                    int32_t signIntensity)
{
    // One bad channel rejects the whole map; duplicate channels pass.
    const bool valid = std::all_of(map.begin(), map.end(), [](int32_t c) { return c >= 0 && c < kSoundChannels; });
    m_map = valid ? map : kDefaultSoundChannelMap;
    m_signRed = signRed;
    m_signGreen = signGreen;
    m_signBlue = signBlue;
    m_signIntensity = signIntensity;
}

void SoundFrameRenderer::WriteFrame(int32_t x, int32_t y, uint32_t colour)
{
    // Sample frames beyond the buffer's end are dropped.
    if (m_sampleCount + kSoundChannels > static_cast<int32_t>(m_samples.size())) return;
    int16_t* frame = &m_samples[static_cast<size_t>(m_sampleCount)];
    // A channel no signal is mapped to carries 0, not what an older frame left there.
    std::fill_n(frame, kSoundChannels, int16_t{0});
    // In this order, so that a later signal wins a channel two signals share.
    frame[m_map[0]] = static_cast<int16_t>(x);
    frame[m_map[1]] = static_cast<int16_t>(y);
    // Full colour gives 255 * 128 = 32640, which fits 16 bits with either sign.
    frame[m_map[2]] = static_cast<int16_t>(static_cast<int32_t>(colour & 0xFF) * 128 * m_signRed);
    frame[m_map[3]] = static_cast<int16_t>(static_cast<int32_t>((colour >> 8) & 0xFF) * 128 * m_signGreen);
    frame[m_map[4]] = static_cast<int16_t>(static_cast<int32_t>((colour >> 16) & 0xFF) * 128 * m_signBlue);
    // The intensity signal always carries 0, whatever its sign.
    frame[m_map[5]] = 0;
    m_sampleCount += kSoundChannels;
}

void SoundFrameRenderer::Render(std::span<const LaserPoint> points, int32_t rate)
{
    m_rate = rate;
    m_sampleCount = 0;
    const size_t n = std::min(points.size(), static_cast<size_t>(kSoundMaxPoints));
    double step = static_cast<double>(kSoundSampleRate) / rate;  // sample frames per point
    // Shortens the step when the frame would overrun the buffer: 6000 points at rate 1000 need
    // 288000 sample frames, so the step drops from 48 to 24. The division rounds down, and the
    // point limit keeps the result at 1 or more.
    if (n > 0 && static_cast<double>(n) * step * kSoundChannels > static_cast<double>(kSoundMaxFrames) * kSoundChannels)
        step = static_cast<double>(static_cast<int64_t>(kSoundMaxFrames) * kSoundChannels / static_cast<int64_t>(n) / kSoundChannels);
    int64_t previous = 0;
    int32_t px = 0, py = 0;
    for (size_t d = 0; d < n; ++d) {
        const LaserPoint& point = points[d];
        // Computed from the index rather than summed, so rounding errors do not build up: a step
        // of 1.5 gives 0, 2, 3, 5.
        const int64_t at = std::llround(static_cast<double>(d) * step);
        if (at > previous + 1) {
            const int64_t span = at - previous;
            // Stops one short of the span, since the point itself is written after the ramp.
            for (int64_t k = 1; k < span; ++k) {
                const int32_t x = static_cast<int32_t>(std::llround(px + static_cast<double>(k) * (point.x - px) / static_cast<double>(span)));
                const int32_t y = static_cast<int32_t>(std::llround(py + static_cast<double>(k) * (point.y - py) / static_cast<double>(span)));
                WriteFrame(x, y, point.colour);
            }
        }
        WriteFrame(point.x, point.y, point.colour);
        previous = at;
        px = point.x;
        py = point.y;
    }
}
