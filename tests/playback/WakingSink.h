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
// The music reaches it in pieces of piece ms (40 from a WAV, 96 from a FLAC), fillGap ms apart
// (under 1 ms, more on a busy machine), until the stream holds more than its ring buffer
// (held, as the server sized the stream); then nothing until the sound has played what it took
// beyond that, and from then a piece each time the sound has played one. The position is the
// sink's clock, which runs from the start while nothing plays and then holds where it got to
// until the sound catches up, but never more than the stream took: it runs to the fill, stands
// until the sound starts, moves a piece at a time, the fill ahead of the sound, stands again,
// and from twice the latency on is the sound's. An output may tell more than it holds (told ms,
// 0: what it holds).
struct PulseSink {
    static constexpr int64_t kHeld = 110;

    int64_t latency = 0;
    int64_t piece = 40;
    int64_t fillGap = 1;
    int64_t held = kHeld;
    int64_t told = 0;

    // The last piece that reached the stream: where it ends (-1: none yet) and when it came.
    struct Piece {
        int64_t end = -1;
        int64_t at = 0;
    };

    int64_t FillPieces() const { return held / piece + 1; }
    int64_t Told() const { return told > 0 ? told : held; }
    int64_t Fill() const { return FillPieces() * piece; }
    // Not before the stream has its fill.
    int64_t SoundAt() const { return std::max(latency, (FillPieces() - 1) * fillGap); }
    // The music heard (ms of the media); -1 while nothing is.
    int64_t Heard(int64_t t) const { return t < SoundAt() ? -1 : t - SoundAt(); }
    Piece LastPiece(int64_t t) const
    {
        if (t < 0) return {};
        const int64_t filled = fillGap > 0 ? std::min(FillPieces(), t / fillGap + 1) : FillPieces();
        Piece last{filled * piece, (filled - 1) * fillGap};
        const int64_t firstAt = SoundAt() + Fill() - held;
        if (t >= firstAt) {
            const int64_t steady = (t - firstAt) / piece;
            last = Piece{Fill() + (steady + 1) * piece, firstAt + steady * piece};
        }
        return last;
    }
    int32_t Taken(int64_t t) const { return static_cast<int32_t>(LastPiece(t).end); }
    // The position GStreamer reports: the sink's clock, at most what the stream took.
    int32_t Position(int64_t t) const
    {
        const int64_t clock = std::max(std::min(t, SoundAt()), t - SoundAt());
        return static_cast<int32_t>(std::min<int64_t>(clock, std::max<int64_t>(Taken(t), 0)));
    }
};

}  // namespace player_test
