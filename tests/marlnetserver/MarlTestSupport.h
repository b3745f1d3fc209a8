// Shared by the MARL tests: loopback addresses no other test process uses at the same time,
// points in the layout the Marl driver family sends, and byte-string helpers.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// 127.a.b.n with a.b from the process id: each test runs in its own process, so concurrent
// tests never share an address (the controller port is fixed).
inline std::string TestAddress(int n)
{
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(pid & 0xFF) + "." + std::to_string(n);
}

// count points of the family's 8-byte layout: x, y (uint16, little-endian), r, g, b, lit.
inline std::vector<uint8_t> FamilyPoints(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const uint16_t x = static_cast<uint16_t>(i * 7 % 4096), y = static_cast<uint16_t>(4095 - i % 4096);
        const uint8_t r = static_cast<uint8_t>(i), g = static_cast<uint8_t>(i * 3), b = 0;
        bytes.insert(bytes.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                                   static_cast<uint8_t>(y >> 8), r, g, b,
                                   static_cast<uint8_t>((r | g | b) ? 0xFF : 0)});
    }
    return bytes;
}

// The blank frame of the family: one dark point at the centre.
inline std::vector<uint8_t> BlankPoint() { return {0x00, 0x08, 0x00, 0x08, 0, 0, 0, 0}; }

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::vector<uint8_t> PortWrite(uint8_t port, uint32_t value)
{
    return {0x01, port, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}
