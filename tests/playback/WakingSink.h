// The position a sound output reports as a PulseAudio sink does when it wakes from suspend:
// the players' clock tests drive their fake media with it. Header-only.
#pragma once

#include <cstdint>

namespace player_test {

// The position a PulseAudio sink that wakes from suspend reports, sinceStart ms after the media
// started: it runs to 132 ms in the first 157 ms, stands still for a second, then moves in steps
// of 93 ms, every 93 ms, while the sound plays on evenly.
inline int32_t WakingSinkPosition(int64_t sinceStart)
{
    if (sinceStart < 157) return static_cast<int32_t>(sinceStart * 132 / 157);
    if (sinceStart < 1157) return 132;
    return static_cast<int32_t>(132 + (sinceStart - 1157) / 93 * 93);
}

}  // namespace player_test
