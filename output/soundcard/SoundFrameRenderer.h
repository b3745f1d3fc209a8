// One laser frame rendered as sound: 48000 sample frames per second of six interleaved signed
// 16-bit channels. Each point takes 48000 / rate sample frames, the gap to the next point being
// a straight ramp in the next point's colour. Which channel carries x, y, red, green, blue and
// intensity is the channel map; an inverted colour is negated. The sample buffer is allocated
// once; Render allocates nothing. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/LaserFrame.h"

constexpr int32_t kSoundSampleRate = 48000;
constexpr int32_t kSoundChannels = 6;
constexpr int32_t kSoundMaxFrames = 144000;  // sample frames of one rendered laser frame
constexpr int32_t kSoundMaxPoints = 144000;  // points of a frame that are rendered; the rest is cut

// Channels of x, y, red, green, blue and intensity, in this order.
using SoundChannelMap = std::array<int32_t, 6>;
constexpr SoundChannelMap kDefaultSoundChannelMap = {0, 1, 2, 3, 4, 5};

class SoundFrameRenderer {
public:
    SoundFrameRenderer();

    // A map with a channel outside 0..5 is refused in favour of 0..5 (it would place samples
    // outside the frame). Signs are +1 or -1 (red, green, blue, intensity).
    void SetMapping(const SoundChannelMap& map, int32_t signRed, int32_t signGreen, int32_t signBlue, int32_t signIntensity);
    // Renders points at rate (1000..48000 points per second).
    void Render(std::span<const LaserPoint> points, int32_t rate);

    int32_t Rate() const { return m_rate; }
    const SoundChannelMap& ChannelMap() const { return m_map; }
    // The rendered samples: SampleCount() of them, a multiple of 6.
    const int16_t* Samples() const { return m_samples.data(); }
    int32_t SampleCount() const { return m_sampleCount; }

private:
    void WriteFrame(int32_t x, int32_t y, uint32_t colour);

    int32_t m_rate = kSoundSampleRate;
    SoundChannelMap m_map = kDefaultSoundChannelMap;
    int32_t m_signRed = 1, m_signGreen = 1, m_signBlue = 1, m_signIntensity = 1;
    std::vector<int16_t> m_samples;
    int32_t m_sampleCount = 0;
};
