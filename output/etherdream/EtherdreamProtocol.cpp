/*
 * Turns Ether Dream records into bytes and back, and lays out frames for the DAC's buffer. The
 * parsers check the size first, then walk a ByteReader through the fields in wire order; the
 * encoders write the same fields at fixed offsets, so a layout change has to be made on both
 * sides. Broadcasts and responses both end in a status record and share its reader and writer. For
 * output, points are converted, multiplied as PlanEtherdreamFrame decides, and later encoded
 * behind a queue command. The functions keep no state between calls.
 */
#include "output/etherdream/EtherdreamProtocol.h"

#include <algorithm>

#include "platform/Bytes.h"

namespace {

void PutU16(uint8_t* p, uint16_t v)
{
    // Writes byte by byte, so the result depends neither on the host's byte order nor on the
    // alignment of p: 0x1234 becomes 34 12.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, uint16_t(v));
    PutU16(p + 2, uint16_t(v >> 16));
}

std::optional<EtherdreamStatus> ReadStatus(ByteReader& r)
{
    // This one check covers all the reads below, which add up to 20 bytes.
    if (!r.Has(kEtherdreamStatusSize)) return std::nullopt;
    EtherdreamStatus s;
    s.protocol = r.U8();
    s.lightEngineState = r.U8();
    const uint8_t playback = r.U8();
    // Checked before the cast, so that playbackState only ever holds one of the named enum values.
    if (playback > static_cast<uint8_t>(EtherdreamPlayback::Playing)) return std::nullopt;
    s.playbackState = static_cast<EtherdreamPlayback>(playback);
    s.source = r.U8();
    s.lightEngineFlags = r.U16LE();
    s.playbackFlags = r.U16LE();
    s.sourceFlags = r.U16LE();
    s.bufferFullness = r.U16LE();
    s.pointRate = r.U32LE();
    s.pointCount = r.U32LE();
    return s;
}

}  // namespace

std::optional<EtherdreamStatus> ParseEtherdreamStatus(std::span<const uint8_t> bytes)
{
    if (bytes.size() != kEtherdreamStatusSize) return std::nullopt;
    ByteReader r(bytes);
    return ReadStatus(r);
}

std::optional<EtherdreamBroadcast> ParseEtherdreamBroadcast(std::span<const uint8_t> bytes)
{
    if (bytes.size() != kEtherdreamBroadcastSize) return std::nullopt;
    ByteReader r(bytes);
    EtherdreamBroadcast b;
    for (auto& byte : b.mac) byte = r.U8();
    b.hardwareRevision = r.U16LE();
    b.softwareRevision = r.U16LE();
    b.bufferCapacity = r.U16LE();
    b.maxPointRate = r.U32LE();
    // The fields above take 6 + 3 x 2 + 4 = 16 bytes, which leaves exactly the 20 of the status. A
    // bad playback state in it rejects the whole broadcast.
    const auto status = ReadStatus(r);
    if (!status) return std::nullopt;
    b.status = *status;
    return b;
}

std::optional<EtherdreamResponse> ParseEtherdreamResponse(std::span<const uint8_t> bytes)
{
    if (bytes.size() != kEtherdreamResponseSize) return std::nullopt;
    ByteReader r(bytes);
    EtherdreamResponse response;
    response.code = r.U8();
    response.command = r.U8();
    const auto status = ReadStatus(r);
    if (!status) return std::nullopt;
    response.status = *status;
    return response;
}

void EncodeEtherdreamStatus(const EtherdreamStatus& s, std::span<uint8_t, kEtherdreamStatusSize> out)
{
    uint8_t* p = out.data();
    p[0] = s.protocol;
    p[1] = s.lightEngineState;
    p[2] = static_cast<uint8_t>(s.playbackState);
    p[3] = s.source;
    PutU16(p + 4, s.lightEngineFlags);
    PutU16(p + 6, s.playbackFlags);
    PutU16(p + 8, s.sourceFlags);
    PutU16(p + 10, s.bufferFullness);
    PutU32(p + 12, s.pointRate);
    PutU32(p + 16, s.pointCount);
}

std::array<uint8_t, kEtherdreamBroadcastSize> EncodeEtherdreamBroadcast(const EtherdreamBroadcast& b)
{
    std::array<uint8_t, kEtherdreamBroadcastSize> out{};
    std::copy(b.mac.begin(), b.mac.end(), out.begin());
    PutU16(&out[6], b.hardwareRevision);
    PutU16(&out[8], b.softwareRevision);
    PutU16(&out[10], b.bufferCapacity);
    PutU32(&out[12], b.maxPointRate);
    // The status starts at offset 16, right behind maxPointRate at 12 to 15.
    EncodeEtherdreamStatus(b.status, std::span<uint8_t, kEtherdreamStatusSize>(out.data() + 16, kEtherdreamStatusSize));
    return out;
}

std::array<uint8_t, kEtherdreamResponseSize> EncodeEtherdreamResponse(const EtherdreamResponse& response)
{
    std::array<uint8_t, kEtherdreamResponseSize> out{};
    out[0] = response.code;
    out[1] = response.command;
    EncodeEtherdreamStatus(response.status, std::span<uint8_t, kEtherdreamStatusSize>(out.data() + 2, kEtherdreamStatusSize));
    return out;
}

std::array<uint8_t, kEtherdreamBeginSize> EncodeEtherdreamBegin(uint32_t pointRate)
{
    std::array<uint8_t, kEtherdreamBeginSize> out{};
    out[0] = 'b';
    PutU16(&out[1], 0);
    // The rate sits at the odd offset 3, behind the command byte and the 16-bit level; the
    // bytewise write copes with that.
    PutU32(&out[3], pointRate);
    return out;
}

void EncodeEtherdreamDacPoint(const EtherdreamDacPoint& dp, std::span<uint8_t, kEtherdreamDacPointSize> out)
{
    uint8_t* p = out.data();
    const EtherdreamPoint& pt = dp.point;
    PutU16(p, dp.control);
    // The cast keeps the two's complement bits, so -2 goes out as FE FF and I16LE reads it back as
    // -2.
    PutU16(p + 2, static_cast<uint16_t>(pt.x));
    PutU16(p + 4, static_cast<uint16_t>(pt.y));
    PutU16(p + 6, pt.red);
    PutU16(p + 8, pt.green);
    PutU16(p + 10, pt.blue);
    PutU16(p + 12, pt.intensity);
    PutU16(p + 14, pt.user1);
    PutU16(p + 16, pt.user2);
}

EtherdreamDacPoint DecodeEtherdreamDacPoint(std::span<const uint8_t, kEtherdreamDacPointSize> bytes)
{
    ByteReader r(bytes);
    EtherdreamDacPoint dp;
    dp.control = r.U16LE();
    dp.point.x = r.I16LE();
    dp.point.y = r.I16LE();
    dp.point.red = r.U16LE();
    dp.point.green = r.U16LE();
    dp.point.blue = r.U16LE();
    dp.point.intensity = r.U16LE();
    dp.point.user1 = r.U16LE();
    dp.point.user2 = r.U16LE();
    return dp;
}

size_t EncodeEtherdreamQueueAndData(uint32_t pointRate, std::span<const EtherdreamDacPoint> points, std::span<uint8_t> out)
{
    // The 'd' command carries its count in 16 bits, so a larger number would be cut off by the
    // cast below.
    if (points.empty() || points.size() > 0xFFFF) return 0;
    // A full send of 80 points takes 8 + 18 x 80 = 1448 bytes. The size is checked before the
    // first write, so a return of 0 leaves out untouched.
    const size_t size = kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize * points.size();
    if (out.size() < size) return 0;
    uint8_t* p = out.data();
    p[0] = 'q';
    PutU32(p + 1, pointRate);
    p[5] = 'd';
    PutU16(p + 6, static_cast<uint16_t>(points.size()));
    p += kEtherdreamQueueDataHeaderSize;
    for (size_t i = 0; i < points.size(); ++i, p += kEtherdreamDacPointSize) {
        // Works on a copy, as the caller's points are const; other control bits already set are
        // kept.
        EtherdreamDacPoint dp = points[i];
        if (i == 0) dp.control |= kEtherdreamRateChangeBit;
        EncodeEtherdreamDacPoint(dp, std::span<uint8_t, kEtherdreamDacPointSize>(p, kEtherdreamDacPointSize));
    }
    return size;
}

EtherdreamPoint ConvertToEtherdreamPoint(const LaserPoint& point)
{
    // The colour is packed with red in the lowest byte, then green, then blue.
    const uint16_t r = point.colour & 0xFF;
    const uint16_t g = point.colour >> 8 & 0xFF;
    const uint16_t b = point.colour >> 16 & 0xFF;
    EtherdreamPoint out;
    out.x = point.x;
    out.y = point.y;
    // The byte moves to the high half, so full red 255 becomes 0xFF00, not 0xFFFF.
    out.red = uint16_t(r << 8);
    out.green = uint16_t(g << 8);
    out.blue = uint16_t(b << 8);
    out.intensity = (r | g | b) != 0 ? 0xFFFF : 0;
    return out;
}

EtherdreamFramePlan PlanEtherdreamFrame(int pointCount, int pointRate)
{
    EtherdreamFramePlan plan;
    // Both lower bounds of 1 keep the divisions below from dividing by zero.
    pointCount = std::clamp(pointCount, 1, kEtherdreamBufferPoints);
    pointRate = std::max(pointRate, 1);
    // Rounds down, so the copies stay within the target: 100 points give 2 copies, and 300 points
    // give 0, raised to 1.
    plan.copies = std::max(1, kEtherdreamCopyTarget / pointCount);
    const int framePoints = plan.copies * pointCount;
    // The first quotient aims at the rate, the second keeps the repeats within the buffer. With
    // 100 points at 1000 per second, framePoints is 200 and repeat is min(16, 80) = 16, so 3200
    // points play at 16000 per second: 0.2 s, as 200 points at 1000 would. Rates above 16000 give
    // 0, raised to 1.
    plan.repeat = std::max(1, std::min(kEtherdreamBufferPoints / pointRate, kEtherdreamBufferPoints / framePoints));
    plan.dacRate = plan.repeat * pointRate;
    plan.points = plan.repeat * framePoints;
    return plan;
}

int FillEtherdreamFrame(std::span<const EtherdreamPoint> points, const EtherdreamFramePlan& plan, std::span<EtherdreamDacPoint> out)
{
    size_t n = 0;
    for (int c = 0; c < plan.copies; ++c)
        for (const EtherdreamPoint& p : points)
            for (int r = 0; r < plan.repeat; ++r) {
                // The size of out is the hard limit: the loops run over the points actually
                // passed, not over plan.points.
                if (n == out.size()) return static_cast<int>(n);
                // Control stays 0 here; EncodeEtherdreamQueueAndData sets the rate change bit on
                // the first point of each send.
                out[n++] = EtherdreamDacPoint{0, p};
            }
    return static_cast<int>(n);
}
