/*
 * Turns corrected laser points into the DAC's wire bytes and decodes its replies. A frame goes
 * through ToHeliosPoint, then HeliosDropRule, then PackHeliosFrame. The drop rule only returns a
 * new count and rate, so whoever packs the frame has to shorten the span and pass that rate on.
 */
#include "output/helios/HeliosProtocol.h"

#include <algorithm>

HeliosPoint ToHeliosPoint(const LaserPoint& point)
{
    HeliosPoint p;
    // Widened before the offset is added, so the sum stays non-negative and the shift is plain:
    // -32768 gives 0, 0 gives 2048, 32767 gives 4095.
    p.x = static_cast<uint16_t>((int32_t{point.x} + 32768) >> 4);
    p.y = static_cast<uint16_t>((int32_t{point.y} + 32768) >> 4);
    p.red = static_cast<uint8_t>(point.colour & 0xFF);
    p.green = static_cast<uint8_t>(point.colour >> 8 & 0xFF);
    p.blue = static_cast<uint8_t>(point.colour >> 16 & 0xFF);
    p.intensity = (point.colour & 0xFFFFFF) == 0 ? 0 : 255;
    return p;
}

HeliosFrameShape HeliosDropRule(int32_t count, int32_t rate)
{
    // Example: 109 points at 30000 leave 108 points, and (2 * 108 * 30000 + 109) / 218 gives rate
    // 29725.
    if ((count - 45) % 64 != 0) return {count, rate};
    const int64_t kept = int64_t{count} - 1;
    // kept * rate / count to nearest, halves up, in integers.
    const int64_t scaled = (2 * kept * rate + count) / (2 * int64_t{count});
    return {static_cast<int32_t>(kept), static_cast<int32_t>(scaled)};
}

size_t PackHeliosFrame(std::span<const HeliosPoint> points, uint16_t rate, uint8_t flags,
                       std::span<uint8_t, kHeliosFrameBufferBytes> out)
{
    const size_t n = std::min<size_t>(points.size(), kHeliosMaxPoints);
    uint8_t* b = out.data();
    for (size_t i = 0; i < n; ++i, b += kHeliosPointBytes) {
        const HeliosPoint& p = points[i];
        const unsigned x = p.x & 0x0FFFu;
        const unsigned y = p.y & 0x0FFFu;
        b[0] = static_cast<uint8_t>(x >> 4);
        // The middle byte is shared, low four bits of x above the top four of y: x 0x123 and y
        // 0x456 pack as 12 34 56.
        b[1] = static_cast<uint8_t>((x & 0x0F) << 4 | y >> 8);
        b[2] = static_cast<uint8_t>(y & 0xFF);
        b[3] = p.red;
        b[4] = p.green;
        b[5] = p.blue;
        b[6] = p.intensity;
    }
    // b now stands just past the last point, so the trailer follows directly; an empty frame is
    // the trailer alone.
    b[0] = static_cast<uint8_t>(rate & 0xFF);
    b[1] = static_cast<uint8_t>(rate >> 8);
    b[2] = static_cast<uint8_t>(n & 0xFF);
    b[3] = static_cast<uint8_t>(n >> 8 & 0xFF);
    b[4] = flags;
    return n * kHeliosPointBytes + kHeliosTrailerBytes;
}

std::chrono::milliseconds HeliosFrameTimeLimit(size_t bytes) { return std::chrono::milliseconds(bytes / 32 + 8); }

std::optional<bool> ParseHeliosStatus(std::span<const uint8_t> reply)
{
    if (reply.size() < 2 || reply[0] != 0x83) return std::nullopt;
    return reply[1] != 0;
}

std::optional<uint32_t> ParseHeliosFirmware(std::span<const uint8_t> reply)
{
    if (reply.size() < 5 || reply[0] != 0x84) return std::nullopt;
    return uint32_t{reply[1]} | uint32_t{reply[2]} << 8 | uint32_t{reply[3]} << 16 | uint32_t{reply[4]} << 24;
}
