// The LaserDock's public USB protocol, without any USB: short commands on bulk OUT 0x01 answered
// by 64-byte replies on bulk IN 0x81 (byte 0 echoes the command, byte 1 is 0 when it was done),
// and 8-byte samples on bulk OUT 0x03 of interface 1, alternate setting 1: u16 red | green << 8,
// u16 blue, u16 x, u16 y, all little-endian, x and y 0..4095 (laser -32768..32767 shifted right
// by 4), not mirrored. Pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/LaserFrame.h"

constexpr uint16_t kLaserDockVendorId = 0x1FC9;
constexpr uint16_t kLaserDockProductId = 0x04D8;
constexpr int kLaserDockControlInterface = 0;
constexpr int kLaserDockDataInterface = 1;
constexpr int kLaserDockDataAltSetting = 1;
constexpr uint8_t kLaserDockCommandOut = 0x01;
constexpr uint8_t kLaserDockReplyIn = 0x81;
constexpr uint8_t kLaserDockSamplesOut = 0x03;
constexpr size_t kLaserDockReplyBytes = 64;
constexpr size_t kLaserDockSampleBytes = 8;
constexpr int32_t kLaserDockMaxSamples = 16000;

constexpr uint8_t kLaserDockSetOutput = 0x80;
constexpr uint8_t kLaserDockSetRate = 0x82;

// Writes the sample of point to out.
void PackLaserDockSample(const LaserPoint& point, std::span<uint8_t, kLaserDockSampleBytes> out);
// The dark sample: colour 0 at the centre (0x800, 0x800).
std::array<uint8_t, kLaserDockSampleBytes> LaserDockCentreSample();

std::array<uint8_t, 2> LaserDockOutputCommand(bool on);
std::array<uint8_t, 5> LaserDockRateCommand(uint32_t rate);

// A reply to command: true when the device did it, false when it refused; nothing when the bytes
// are no reply to that command (shorter than 2 bytes or another command echoed).
std::optional<bool> ParseLaserDockReply(std::span<const uint8_t> reply, uint8_t command);
