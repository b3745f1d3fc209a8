// The ILDA Digital Network as pure encode and decode: IDN-Hello scan and service-map requests
// and replies, and the IDN-Stream packets of the laser projector graphic service (discrete
// frames of X/Y/R/G/B samples), with the channel configuration, the sample chunk header,
// fragmentation of large frames and the channel close. Multi-byte fields are big-endian;
// timestamps are a wrapping 32-bit microsecond clock, always compared by signed difference.
// No sockets; an IdnStreamBuilder belongs to one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr uint16_t kIdnPort = 7255;

// Packet header commands.
constexpr uint8_t kIdnScanRequest = 0x10;
constexpr uint8_t kIdnScanResponse = 0x11;
constexpr uint8_t kIdnServiceMapRequest = 0x12;
constexpr uint8_t kIdnServiceMapResponse = 0x13;
constexpr uint8_t kIdnChannelMessage = 0x40;
constexpr uint8_t kIdnChannelClose = 0x44;

constexpr size_t kIdnPacketHeaderSize = 4;
constexpr size_t kIdnChannelHeaderSize = 8;
constexpr size_t kIdnConfigSize = 20;  // 4 bytes + 8 descriptors
constexpr size_t kIdnChunkHeaderSize = 4;
constexpr size_t kIdnSampleSize = 7;
constexpr size_t kIdnMaxMessage = 0xFF00;  // channel message bytes in one datagram, header included

constexpr uint16_t kIdnContentChannelMessage = 0x8000;
constexpr uint16_t kIdnContentConfigOrLast = 0x4000;
constexpr uint8_t kIdnChunkFrameWhole = 0x02;
constexpr uint8_t kIdnChunkFrameFirst = 0x03;
constexpr uint8_t kIdnChunkFrameSequel = 0xC0;

// A frame sent this long or longer after the last channel configuration carries it again (µs):
// receivers drop a channel whose configuration is older than about 200 ms.
constexpr uint32_t kIdnConfigInterval = 150000;
constexpr uint32_t kIdnMaxDuration = 0xFFFFFF;   // the chunk header's 24-bit duration

// Wrap-safe signed difference a - b of two readings of the 32-bit microsecond clock.
inline int32_t IdnTimeDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Microseconds to wait before the next frame may leave: 0 for the first frame or when
// frameDuration has passed since the last one.
uint32_t IdnPacingDelay(uint32_t now, uint32_t lastFrame, uint32_t frameDuration, uint32_t frameCount);

// ---- IDN-Hello ----

std::array<uint8_t, kIdnPacketHeaderSize> EncodeIdnHelloRequest(uint8_t command, uint16_t sequence);

constexpr size_t kIdnUnitIdSize = 16;
constexpr size_t kIdnNameSize = 20;
constexpr size_t kIdnScanReplySize = 4 + kIdnUnitIdSize + kIdnNameSize;  // after the packet header
constexpr size_t kIdnServiceEntrySize = 4 + kIdnNameSize;

struct IdnScanReply {
    uint16_t sequence = 0;
    uint8_t protocolVersion = 0;
    uint8_t status = 0;
    std::vector<uint8_t> unitId;  // the id's bytes after its length byte (1..15)
    std::string hostName;         // printable ASCII; other bytes become '?'

    bool operator==(const IdnScanReply&) const = default;
};

struct IdnServiceEntry {
    uint8_t serviceId = 0;
    uint8_t serviceType = 0;
    uint8_t flags = 0;
    uint8_t relayNumber = 0;  // 0 = the server itself
    std::string name;

    bool operator==(const IdnServiceEntry&) const = default;
};

struct IdnServiceMap {
    uint16_t sequence = 0;
    std::vector<IdnServiceEntry> relays;
    std::vector<IdnServiceEntry> services;

    bool operator==(const IdnServiceMap&) const = default;
};

// A whole datagram (packet header included); nothing when malformed or of another command.
std::optional<IdnScanReply> ParseIdnScanReply(std::span<const uint8_t> datagram);
std::optional<IdnServiceMap> ParseIdnServiceMap(std::span<const uint8_t> datagram);
std::vector<uint8_t> EncodeIdnScanReply(const IdnScanReply& reply);
std::vector<uint8_t> EncodeIdnServiceMap(const IdnServiceMap& map);

// The id text of a server: its unit id bytes as upper-case hex pairs with "-" after the first,
// then "(" host name ")" when it has one: 01 02 0A with "Lab" gives "01-020A(Lab)".
std::string FormatIdnServerId(std::span<const uint8_t> unitId, const std::string& hostName);

// ---- IDN-Stream ----

// Builds the datagrams of one discrete frame at a time. Open, PutSample for every point, then
// Push with the send timestamp; Push hands each datagram to send and discards the frame in every
// case. The buffer grows by doubling and is kept, so a steady stream does not allocate.
class IdnStreamBuilder {
public:
    using SendFunction = std::function<bool(std::span<const uint8_t>)>;

    explicit IdnStreamBuilder(uint8_t clientGroup = 0);

    // False when a frame is already open.
    bool Open();
    bool IsOpen() const { return m_payloadEnd != 0; }
    void PutSample(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue);
    uint32_t SampleCount() const { return m_sampleCount; }

    void SetScanSpeed(uint32_t pointsPerSecond) { m_scanSpeed = pointsPerSecond ? pointsPerSecond : 1; }
    uint32_t ScanSpeed() const { return m_scanSpeed; }
    // The frame's duration as the chunk header carries it: (samples - 1) s / scan speed,
    // clamped to 24 bits.
    uint32_t FrameDurationMicros() const;
    // True when the open frame can be pushed (at least two samples).
    bool Ready() const { return IsOpen() && m_sampleCount >= 2; }

    // Sends the open frame stamped with timestamp: one datagram, or fragments when the channel
    // message exceeds 0xFF00 bytes. The configuration goes with the first frame and with every
    // frame stamped kIdnConfigInterval or more after the last one that carried it. False when
    // the frame was not ready or a send failed; the frame is discarded all the same.
    bool Push(uint32_t timestamp, const SendFunction& send);
    // Discards an open frame.
    void Discard() { m_payloadEnd = 0; }

    // The two datagrams that close the channel: a channel message with a close configuration,
    // then the channel close. False when a frame is open (nothing is sent) or a send fails.
    bool Close(uint32_t timestamp, const SendFunction& send);

    uint32_t FrameCount() const { return m_frameCount; }
    uint16_t NextSequence() const { return m_sequence; }
    void SetNextSequence(uint16_t sequence) { m_sequence = sequence; }

private:
    void Grow(size_t needed);
    void PutPacketHeader(size_t at, uint8_t command);
    void PutChannelHeader(size_t at, uint16_t totalSize, uint16_t contentId, uint32_t timestamp);
    bool ConfigDue(uint32_t timestamp) const;

    uint8_t m_clientGroup;
    std::vector<uint8_t> m_buffer;
    uint32_t m_scanSpeed = 30000;
    uint32_t m_frameCount = 0;
    uint32_t m_configTimestamp = 0;
    uint32_t m_payloadEnd = 0;
    uint16_t m_sequence = 0;
    uint32_t m_chunkHeaderOffset = 0;
    uint32_t m_sampleCount = 0;
};
