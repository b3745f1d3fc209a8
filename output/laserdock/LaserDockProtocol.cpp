/*
 * Converts points and commands to the device's bytes and reads its replies. Multi-byte values are
 * split by shifts, so the layout does not depend on the host's byte order.
 */
#include "output/laserdock/LaserDockProtocol.h"

namespace {

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void PackLaserDockSample(const LaserPoint& point, std::span<uint8_t, kLaserDockSampleBytes> out)
{
    uint8_t* b = out.data();
    PutU16(b, static_cast<uint16_t>(point.colour & 0xFFFF));
    PutU16(b + 2, static_cast<uint16_t>(point.colour >> 16 & 0xFF));
    // Adding 32768 makes the value non-negative before the low four bits are dropped: -32768 gives
    // 0, 0 gives 2048 and 32767 gives 4095.
    PutU16(b + 4, static_cast<uint16_t>((int32_t{point.x} + 32768) >> 4));
    PutU16(b + 6, static_cast<uint16_t>((int32_t{point.y} + 32768) >> 4));
}

std::array<uint8_t, kLaserDockSampleBytes> LaserDockCentreSample()
{
    std::array<uint8_t, kLaserDockSampleBytes> sample{};
    PackLaserDockSample(LaserPoint{}, sample);
    return sample;
}

std::array<uint8_t, 2> LaserDockOutputCommand(bool on) { return {kLaserDockSetOutput, static_cast<uint8_t>(on ? 1 : 0)}; }

std::array<uint8_t, 5> LaserDockRateCommand(uint32_t rate)
{
    // Low byte first: a rate of 10000 (0x2710) is sent as 0x82, 0x10, 0x27, 0, 0.
    return {kLaserDockSetRate, static_cast<uint8_t>(rate & 0xFF), static_cast<uint8_t>(rate >> 8 & 0xFF),
            static_cast<uint8_t>(rate >> 16 & 0xFF), static_cast<uint8_t>(rate >> 24 & 0xFF)};
}

std::optional<bool> ParseLaserDockReply(std::span<const uint8_t> reply, uint8_t command)
{
    if (reply.size() < 2 || reply[0] != command) return std::nullopt;
    return reply[1] == 0;
}
