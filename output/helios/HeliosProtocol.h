// The Helios USB DAC's wire format, without any USB: the driver's 12-bit points, the frame
// transfer (7 bytes a point plus a 5-byte trailer), the point-drop rule, the 2-byte control
// commands and the 32-byte replies. x and y are 0..4095 (laser -32768..32767 shifted right by
// 4), colours and intensity 0..255. Pure functions, any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/LaserFrame.h"

constexpr uint16_t kHeliosVendorId = 0x1209;
constexpr uint16_t kHeliosProductId = 0xE500;
constexpr int kHeliosInterface = 0;
constexpr int kHeliosAltSetting = 1;
constexpr uint8_t kHeliosControlOut = 0x06;  // interrupt OUT: 2-byte commands
constexpr uint8_t kHeliosReplyIn = 0x83;     // interrupt IN: 32-byte replies
constexpr uint8_t kHeliosFrameOut = 0x02;    // bulk OUT: frames

constexpr int32_t kHeliosMaxPoints = 4096;
constexpr size_t kHeliosPointBytes = 7;
constexpr size_t kHeliosTrailerBytes = 5;
constexpr size_t kHeliosFrameBufferBytes = kHeliosMaxPoints * kHeliosPointBytes + kHeliosTrailerBytes;  // 28677
constexpr size_t kHeliosReplyBytes = 32;
constexpr int32_t kHeliosMaxRate = 65535;
constexpr int32_t kHeliosMinRate = 7;

// Control commands (first byte; the second is the argument).
constexpr uint8_t kHeliosStop = 0x01;
constexpr uint8_t kHeliosShutter = 0x02;
constexpr uint8_t kHeliosStatus = 0x03;
constexpr uint8_t kHeliosFirmware = 0x04;
constexpr uint8_t kHeliosInterfaceVersion = 0x07;
constexpr uint8_t kHeliosHostInterfaceVersion = 6;

// The driver's point, converted from a corrected laser point.
struct HeliosPoint {
    uint16_t x = 0x800;  // 0..4095
    uint16_t y = 0x800;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t intensity = 0;  // 0 for a blanked point (colour 0), else 255

    bool operator==(const HeliosPoint&) const = default;
};

HeliosPoint ToHeliosPoint(const LaserPoint& point);

// What a frame of count points at rate becomes: when (count - 45) is a multiple of 64 the DAC
// misplays it, so the last point is dropped and the rate scaled to keep the frame's duration
// (rounded to nearest, halves up).
struct HeliosFrameShape {
    int32_t count = 0;
    int32_t rate = 0;
};
HeliosFrameShape HeliosDropRule(int32_t count, int32_t rate);

// Packs points (at most kHeliosMaxPoints are taken) and the trailer (rate and count low byte
// first, then flags) into out; the bytes written.
size_t PackHeliosFrame(std::span<const HeliosPoint> points, uint16_t rate, uint8_t flags,
                       std::span<uint8_t, kHeliosFrameBufferBytes> out);

// The time limit of a frame transfer of bytes: bytes / 32 + 8 ms.
std::chrono::milliseconds HeliosFrameTimeLimit(size_t bytes);

// A status reply: true when the DAC is ready for a frame, false when busy; nothing when the
// bytes are not a status reply (first byte not 0x83, or shorter than 2 bytes).
std::optional<bool> ParseHeliosStatus(std::span<const uint8_t> reply);
// A firmware reply: the version (bytes 1-4 little-endian); nothing when the bytes are not one
// (first byte not 0x84, or shorter than 5 bytes).
std::optional<uint32_t> ParseHeliosFirmware(std::span<const uint8_t> reply);

// A 2-byte control command.
inline std::array<uint8_t, 2> HeliosCommand(uint8_t command, uint8_t argument) { return {command, argument}; }
