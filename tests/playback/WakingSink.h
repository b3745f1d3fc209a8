// Sound outputs as the players' clock tests drive their fake media with them. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>

namespace player_test {

// The position of a sound output that reports late and in steps, sinceStart ms after the media
// started: it runs to 132 ms in the first 157 ms, stands still for a second, then moves in steps
// of 93 ms, every 93 ms, while the sound plays on evenly. It tells nothing of its intake.
inline int32_t WakingSinkPosition(int64_t sinceStart)
{
    if (sinceStart < 157) return static_cast<int32_t>(sinceStart * 132 / 157);
    if (sinceStart < 1157) return 132;
    return static_cast<int32_t>(132 + (sinceStart - 1157) / 93 * 93);
}

// A PulseAudio (16) sink through GStreamer's pulsesink, as measured on a null sink, t ms after a
// play from 0 started on it. Its sound starts latency ms later: about 1900 ms on a sink woken
// from suspend, 300-1000 ms on one whose latency had to drain first, 0 on one already playing.
// The stream takes 120 ms of music at once (three buffers of 40 ms within 2 ms), then 40 ms more
// each time the sink has played as much, the first 15 ms after the sound started. The position
// is the sink's clock, which runs from the start while nothing plays and then holds where it
// got to until the sound catches up, but never more than the stream took: it runs to 120 ms,
// stands until the sound starts, moves 40 ms at a time, about 120 ms ahead of the sound, stands
// again, and from twice the latency on is the sound's.
struct PulseSink {
    static constexpr int64_t kBuffer = 120;
    static constexpr int64_t kStep = 40;
    static constexpr int64_t kFirstTake = 15;

    int64_t latency = 0;

    // The music heard (ms of the media); -1 while nothing is.
    int64_t Heard(int64_t t) const { return t < latency ? -1 : t - latency; }
    // How far the stream has taken the music (IMediaPlayer::TakenMs).
    int32_t Taken(int64_t t) const
    {
        if (t < 2) return static_cast<int32_t>(kStep * (t + 1));
        if (t < latency + kFirstTake) return static_cast<int32_t>(kBuffer);
        return static_cast<int32_t>(kBuffer + kStep * (1 + (t - latency - kFirstTake) / kStep));
    }
    // The position GStreamer reports: the sink's clock, at most what the stream took.
    int32_t Position(int64_t t) const
    {
        const int64_t clock = std::max(std::min(t, latency), t - latency);
        return static_cast<int32_t>(std::min<int64_t>(clock, Taken(t)));
    }
};

}  // namespace player_test
