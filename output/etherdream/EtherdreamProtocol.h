// The Ether Dream DAC protocol as pure encode and decode: discovery broadcasts, status and
// responses from the DAC, the commands to it, and the 18-byte point form with the driver's plan
// for filling a frame buffer. All multi-byte wire fields are little-endian. Coordinates are the
// device's int16 x (+right) and y (+up); colours and intensity 16 bits. No sockets, no state
// shared between threads: any thread may call these functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/LaserFrame.h"

constexpr uint16_t kEtherdreamDiscoveryPort = 7654;
constexpr uint16_t kEtherdreamDacPort = 7765;

constexpr size_t kEtherdreamStatusSize = 20;
constexpr size_t kEtherdreamBroadcastSize = 36;
constexpr size_t kEtherdreamResponseSize = 22;
constexpr size_t kEtherdreamVersionSize = 32;
constexpr size_t kEtherdreamDacPointSize = 18;
constexpr size_t kEtherdreamBeginSize = 7;
constexpr size_t kEtherdreamQueueDataHeaderSize = 8;  // 'q' + rate, 'd' + count

constexpr int kEtherdreamBufferPoints = 16000;   // points of one frame buffer (and of the DAC)
constexpr int kEtherdreamMaxPointsPerSend = 80;  // points of one 'd' command
constexpr int kEtherdreamCopyTarget = 250;       // short frames are copied up to this many points
constexpr uint16_t kEtherdreamRateChangeBit = 0x8000;  // control word: apply the queued rate here

enum class EtherdreamPlayback : uint8_t {
    Idle = 0,      // no stream prepared
    Prepared = 1,  // accepting points, not playing
    Playing = 2,   // playing at the current rate
};

struct EtherdreamStatus {
    uint8_t protocol = 0;
    uint8_t lightEngineState = 0;
    EtherdreamPlayback playbackState = EtherdreamPlayback::Idle;
    uint8_t source = 0;
    uint16_t lightEngineFlags = 0;
    uint16_t playbackFlags = 0;
    uint16_t sourceFlags = 0;
    uint16_t bufferFullness = 0;  // points in the DAC's buffer
    uint32_t pointRate = 0;       // points per second
    uint32_t pointCount = 0;      // points played since the stream began

    bool operator==(const EtherdreamStatus&) const = default;
};

struct EtherdreamBroadcast {
    std::array<uint8_t, 6> mac{};
    uint16_t hardwareRevision = 0;
    uint16_t softwareRevision = 0;
    uint16_t bufferCapacity = 0;  // points
    uint32_t maxPointRate = 0;    // points per second
    EtherdreamStatus status;

    bool operator==(const EtherdreamBroadcast&) const = default;
};

struct EtherdreamResponse {
    uint8_t code = 0;     // 'a' acknowledged, 'I' invalid, anything else an error
    uint8_t command = 0;  // the command answered
    EtherdreamStatus status;
};

// A point as the driver keeps it (16 bytes of data).
struct EtherdreamPoint {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t intensity = 0;
    uint16_t user1 = 0;
    uint16_t user2 = 0;

    bool operator==(const EtherdreamPoint&) const = default;
};

// A point of a 'd' command: the driver point behind a control word.
struct EtherdreamDacPoint {
    uint16_t control = 0;
    EtherdreamPoint point;

    bool operator==(const EtherdreamDacPoint&) const = default;
};

// Wire values are range-checked: a playback state above 2 makes the record malformed.
std::optional<EtherdreamStatus> ParseEtherdreamStatus(std::span<const uint8_t> bytes);
// Exactly 36 bytes, else nothing.
std::optional<EtherdreamBroadcast> ParseEtherdreamBroadcast(std::span<const uint8_t> bytes);
// Exactly 22 bytes, else nothing.
std::optional<EtherdreamResponse> ParseEtherdreamResponse(std::span<const uint8_t> bytes);

void EncodeEtherdreamStatus(const EtherdreamStatus& status, std::span<uint8_t, kEtherdreamStatusSize> out);
std::array<uint8_t, kEtherdreamBroadcastSize> EncodeEtherdreamBroadcast(const EtherdreamBroadcast& broadcast);
std::array<uint8_t, kEtherdreamResponseSize> EncodeEtherdreamResponse(const EtherdreamResponse& response);

// 'b', low-water level (always 0), point rate.
std::array<uint8_t, kEtherdreamBeginSize> EncodeEtherdreamBegin(uint32_t pointRate);
// 'q' with the rate, then 'd' with the points; bit 15 is set on the first point's control word.
// Writes 8 + 18 n bytes into out and returns the count, or 0 when out is too small or there
// are no points or more than 65535.
size_t EncodeEtherdreamQueueAndData(uint32_t pointRate, std::span<const EtherdreamDacPoint> points, std::span<uint8_t> out);
void EncodeEtherdreamDacPoint(const EtherdreamDacPoint& point, std::span<uint8_t, kEtherdreamDacPointSize> out);
EtherdreamDacPoint DecodeEtherdreamDacPoint(std::span<const uint8_t, kEtherdreamDacPointSize> bytes);

// x and y unchanged; each colour byte times 256; intensity full when any colour is lit.
EtherdreamPoint ConvertToEtherdreamPoint(const LaserPoint& point);

// How a frame of pointCount points at pointRate (1000..65535) fills a DAC frame buffer: short
// frames are copied one after the other up to 250 points, and every point is repeated so that
// slow rates become at least 16000 points per second at the same duration, without ever
// exceeding the 16000 points of the buffer.
struct EtherdreamFramePlan {
    int copies = 1;   // whole copies of the frame, one after the other
    int repeat = 1;   // each point written this many times in a row
    int dacRate = 0;  // point rate sent to the DAC = repeat x pointRate
    int points = 0;   // points filled into the buffer
};
// pointCount 1..16000, pointRate > 0.
EtherdreamFramePlan PlanEtherdreamFrame(int pointCount, int pointRate);
// Writes the planned points (control 0) into out (room for plan.points) and returns the count.
int FillEtherdreamFrame(std::span<const EtherdreamPoint> points, const EtherdreamFramePlan& plan, std::span<EtherdreamDacPoint> out);

// A point that shows nothing: no colour and no intensity.
inline bool IsDarkEtherdreamPoint(const EtherdreamPoint& p) { return (p.red | p.green | p.blue | p.intensity) == 0; }
