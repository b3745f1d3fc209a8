/*
 * Turns a frame period into a rate word, decodes the controllers' short answers and writes frame
 * headers directly in front of points already in the caller's buffer. A network frame goes out by
 * asking Net2PacketCount for the number of packets, then building and sending them in rising
 * order. Each packet must be sent before the next is built, since a later header overwrites points
 * of the part before it. No state is kept between calls.
 */
#include "marlnetserver/SecondGenProtocol.h"

#include <algorithm>
#include <cmath>

#include "marlnetserver/MarlError.h"

namespace marl {

std::optional<uint16_t> RateWord(int32_t period)
{
    if (period <= 0) return std::nullopt;
    // The controller's host software worked in x87 extended precision; long double is the same
    // format here. The product is taken in 64 bits so that long periods do not wrap.
    const long double product = static_cast<long double>(static_cast<int64_t>(period) * 30);
    // Rounds to whole points per second first, then to ticks. Period 50000 is 1.5 ms, so 666.67
    // becomes 667 and the word is 35982, not the 36000 of a direct conversion.
    const long double divisor = std::nearbyintl(static_cast<long double>(1e9f) / product);
    // From about two seconds per point the divisor rounds to 0, which must not reach the division
    // below.
    if (divisor < 1.0L) return uint16_t{65535};
    const long double ticks = std::nearbyintl((1.0L / divisor) / 4.1666666666666667e-8L);
    if (ticks < 1.0L) return uint16_t{1};
    if (ticks > 65535.0L) return uint16_t{65535};
    return static_cast<uint16_t>(ticks);
}

std::string IdentifyText(std::span<const uint8_t, 4> answer)
{
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(answer[3 - i]);
    return text;
}

bool IsFirstGeneration(const std::string& text) { return text == "MARL"; }
// The explicit length keeps the leading zeros; without it the literal would end at once and give
// an empty string.
bool IsSecondGeneration(const std::string& text) { return text == std::string("\0\0\0M", 4); }

bool IsLightIdentity(std::span<const uint8_t, 5> answer)
{
    return answer[3] == 0 && answer[2] == 0 && answer[1] == 0 && answer[0] == 'M';
}

int16_t VersionFromAnswer(std::span<const uint8_t, kVersionAnswerSize> answer)
{
    // High byte first: 0x01, 0x02 reads as 258, and a high byte from 0x80 up gives a negative
    // version.
    return static_cast<int16_t>(answer[15] << 8 | answer[16]);
}

bool ReadyFromAnswer(std::span<const uint8_t, kReadyAnswerSize> answer) { return answer[1] & 1; }

// 180 points give 1 packet, 181 give 2, and 360 give 3 with an empty last one.
int Net2PacketCount(int32_t count)
{
    if (count <= kPointsPerPart) return 1;
    // The first part, the middle parts, then a last part that may carry no points.
    return 1 + (count - kPointsPerPart) / kPointsPerPart + 1;
}

PacketRange BuildNet2Packet(std::span<uint8_t> buffer, int32_t count, uint16_t rate, uint8_t flagByte, int packet)
{
    if (count < 1 || count > kNet2MaxPoints || buffer.size() < kNet2HeaderSize + static_cast<size_t>(count) * 8 ||
        packet < 0 || packet >= Net2PacketCount(count))
        throw MarlError("frame packet out of range");
    const auto lo = [](uint32_t v) { return static_cast<uint8_t>(v); };
    const auto hi = [](uint32_t v) { return static_cast<uint8_t>(v >> 8); };
    uint8_t* b = buffer.data();
    if (count <= kPointsPerPart) {
        const uint8_t header[9] = {0x30, lo(rate), hi(rate), lo(count), hi(count), 0, 0, lo(count), flagByte};
        std::copy(header, header + 9, b);
        return {0, kNet2HeaderSize + static_cast<size_t>(count) * 8};
    }
    if (packet == 0) {
        const uint8_t header[8] = {0x29, lo(rate), hi(rate), lo(count), hi(count), 0, 0, kPointsPerPart};
        std::copy(header, header + 8, b + 1);
        return {1, 8 + kPointsPerPart * 8};
    }
    // With 500 points, packet 1 has its points at 9 + 180 * 8 = 1449 and covers bytes 1445 to
    // 2888; packet 2 covers 2884 to 4008.
    const uint32_t offset = static_cast<uint32_t>(kPointsPerPart * packet);
    const size_t points = kNet2HeaderSize + offset * 8;
    if (packet < Net2PacketCount(count) - 1) {
        const uint8_t header[4] = {0x2A, lo(offset), hi(offset), kPointsPerPart};
        std::copy(header, header + 4, b + points - 4);
        return {points - 4, 4 + kPointsPerPart * 8};
    }
    const uint32_t rest = static_cast<uint32_t>(count) - offset;
    // Of a split frame only this packet carries the flag byte, so it is needed even when rest is
    // 0.
    const uint8_t header[5] = {0x2B, lo(offset), hi(offset), lo(rest), flagByte};
    std::copy(header, header + 5, b + points - 5);
    return {points - 5, 5 + rest * 8};
}

void BuildLightHeader(std::span<uint8_t> buffer, int32_t count, uint16_t rate, uint8_t flagByte)
{
    if (buffer.size() < kLightHeaderSize) throw MarlError("frame packet out of range");
    const uint8_t header[8] = {0x34, static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8),
                               static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0, flagByte};
    std::copy(header, header + 8, buffer.data());
}

}  // namespace marl
