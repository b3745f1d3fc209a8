// The decompressed content of a show frame file (inflating has its own target). The first three
// bytes choose what the show document would give: projectors and frame rate, TTL devices and
// length, and the channel counts of up to two DMX devices. Every frame of the index and some
// hostile times are looked up.
#include <cstdint>
#include <exception>
#include <vector>

#include "model/ShowFrameData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const int32_t projectors = data[0] % 4;
    const int32_t ttl = data[1] % 3;
    std::vector<int32_t> channels;
    for (int i = 0; i < data[2] % 3; ++i) channels.push_back(data[2] / 3 + i);
    const int32_t rates[] = {30, 24, 1, 1000};
    const int32_t durations[] = {0, 100, 1000, 60000};
    try {
        const CShowFrameData frames(ChunkedBytes(std::span(data + 3, size - 3)), rates[data[0] / 4 % 4], durations[data[1] / 3 % 4],
                                    projectors, ttl, channels);
        LaserFrame frame;
        for (int32_t p = -1; p <= projectors; ++p) {
            if (p >= 0 && p < projectors)
                for (const auto& [time, offset] : frames.Index(p)) frames.GetFrameAt(time, p, frame);
            for (int32_t t : {0, 1, 33, -1, INT32_MAX, INT32_MIN}) frames.GetFrameAt(t, p, frame);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
