// Pure encoding and decoding for second-generation MARL network controllers and the serial
// Light USB controllers: the output rate word, frame packets, one-letter commands and the
// answers to identification, version and ready requests. No I/O; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace marl {

constexpr uint8_t kCmdStart = 0x3E;    // ">"
constexpr uint8_t kCmdStop = 0x3F;     // "?"
constexpr uint8_t kCmdSetTtl = 0x32;   // "2" + value low + value high
constexpr uint8_t kCmdVersion = 0x20;  // " "
constexpr uint8_t kCmdReady = 0x49;    // "I"
constexpr size_t kVersionAnswerSize = 17;
constexpr size_t kReadyAnswerSize = 2;

constexpr int kPointsPerPart = 180;
constexpr size_t kNet2HeaderSize = 9;
constexpr size_t kLightHeaderSize = 8;
// The frame buffers hold 128 KB: header plus points in 8-byte form.
constexpr size_t kFrameBufferSize = 131072;
constexpr int32_t kNet2MaxPoints = static_cast<int32_t>((kFrameBufferSize - kNet2HeaderSize) / 8);    // 16382
constexpr int32_t kLightMaxPoints = static_cast<int32_t>((kFrameBufferSize - kLightHeaderSize) / 8);  // 16383

// The identification request (port reads of "0" to "3"), shared with the first generation.
inline constexpr uint8_t kIdentifyRequest[8] = {0x00, 0x30, 0x00, 0x31, 0x00, 0x32, 0x00, 0x33};

// The rate word of a frame for a period in units of 30 ns: 24 MHz ticks per point, clamped to
// 1..65535. Nothing for a period of 0 or less.
std::optional<uint16_t> RateWord(int32_t period);
// The frame flag byte: 2 when bit 0 of the frame flags is set, else 1.
inline uint8_t FrameFlagByte(uint8_t flags) { return (flags & 1) ? 2 : 1; }

// The 4-character text of an identification answer, received bytes in reverse order:
// "MARL" for the first generation, three zero characters and "M" for the second.
std::string IdentifyText(std::span<const uint8_t, 4> answer);
bool IsFirstGeneration(const std::string& text);
bool IsSecondGeneration(const std::string& text);
// Light USB: five answer bytes; bytes 3, 2, 1, 0 must read 0, 0, 0, "M".
bool IsLightIdentity(std::span<const uint8_t, 5> answer);

int16_t VersionFromAnswer(std::span<const uint8_t, kVersionAnswerSize> answer);
bool ReadyFromAnswer(std::span<const uint8_t, kReadyAnswerSize> answer);

// Network frame packets are built in place in a frame buffer whose points start at offset 9
// (kNet2HeaderSize). A part is a byte range of that buffer; the header of a later part
// overwrites the tail of points already sent.
struct PacketRange {
    size_t offset = 0;
    size_t size = 0;
};
// Packet h (0-based) of a frame of count points; writes its header into buffer. count must be
// 1..kNet2MaxPoints and buffer at least kNet2HeaderSize + count * 8 bytes.
int Net2PacketCount(int32_t count);
PacketRange BuildNet2Packet(std::span<uint8_t> buffer, int32_t count, uint16_t rate, uint8_t flagByte, int packet);
// The Light frame header (8 bytes) in front of count points at offset 8.
void BuildLightHeader(std::span<uint8_t> buffer, int32_t count, uint16_t rate, uint8_t flagByte);

}  // namespace marl
