// The 44-byte header of a 16-bit PCM WAV file, for tests and benchmarks that write their own
// sound: the samples follow it. Header-only so that the benchmarks, built without the tests,
// share it.
#pragma once

#include <cstdint>
#include <ostream>

inline void WriteWavHeader(std::ostream& out, uint32_t rate, uint16_t channels, uint32_t frames)
{
    auto u32 = [&](uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    };
    auto u16 = [&](uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        out.write(b, 2);
    };
    const uint32_t frameBytes = 2u * channels;
    out.write("RIFF", 4);
    u32(36 + frames * frameBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(channels);
    u32(rate);
    u32(rate * frameBytes);
    u16(static_cast<uint16_t>(frameBytes));
    u16(16);
    out.write("data", 4);
    u32(frames * frameBytes);
}
