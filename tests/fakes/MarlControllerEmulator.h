// Emulators of MARL controllers for the tests, fed with the bytes a host sends and answering
// what a controller would. MarlRegisterEmulator speaks the first generation's register
// protocol (ports, registers, frame memory); MarlSecondGenEmulator the second generation's
// frame packets and one-letter commands, and the Light USB frame packet. Both parse a stream:
// several packets in one piece and packets split over pieces. Not thread-safe; the transport
// fakes lock around them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct MarlRegisterPacket {
    enum class Kind { PortWrite, PortRead, FrameMemoryWrite, MemoryWrite, MemoryRead };
    Kind kind = Kind::PortWrite;
    uint8_t port = 0;        // port writes and reads
    uint32_t value = 0;      // port writes
    uint32_t address = 0;    // memory packets: bits 0-21 (frame) or 0-15
    uint32_t length = 0;     // memory packets
    std::vector<uint8_t> data;  // memory writes
};

class MarlRegisterEmulator {
public:
    MarlRegisterEmulator();

    // Consumes bytes; answers the bytes the controller sends back.
    std::vector<uint8_t> Feed(std::span<const uint8_t> bytes);

    std::array<uint8_t, 256> ports{};   // what port reads answer ("LRAM" at 0x30-0x33)
    std::vector<uint8_t> memory;        // what memory reads answer, by address
    std::vector<MarlRegisterPacket> packets;
    std::vector<uint8_t> received;

    // The last value written to a port, or 0.
    uint32_t Written(uint8_t port) const { return m_written[port]; }
    void SetRegister(int index, uint32_t value);  // port 4 x index is the most significant byte

private:
    std::vector<uint8_t> m_pending;
    std::array<uint32_t, 256> m_written{};
};

struct MarlSecondGenFrame {
    uint16_t rate = 0;
    int count = 0;
    uint8_t flag = 0;
    std::vector<uint8_t> points;
};

class MarlSecondGenEmulator {
public:
    // light: answers the identification with 5 bytes (Light USB) instead of 4.
    explicit MarlSecondGenEmulator(bool light = false) : m_light(light) {}

    std::vector<uint8_t> Feed(std::span<const uint8_t> bytes);

    int16_t version = 0x0203;
    bool ready = true;
    std::vector<std::vector<uint8_t>> packets;   // every packet or command as received
    std::vector<MarlSecondGenFrame> frames;      // every complete frame
    std::vector<uint16_t> ttl;                   // every TTL value set
    int starts = 0;
    int stops = 0;
    std::vector<uint8_t> received;

private:
    bool m_light;
    std::vector<uint8_t> m_pending;
    MarlSecondGenFrame m_partial;
};
