// The Ether Dream DAC protocol as pure encode and decode: discovery broadcasts, status and
// responses from the DAC, the commands to it, the 18-byte point form and the arithmetic of the
// driver's flow control. All multi-byte wire fields are little-endian. Coordinates are the
// device's int16 x (+right) and y (+up); colours and intensity 16 bits. No sockets, no state
// shared between threads: any thread may call these functions.
#pragma once

#include <array>
#include <chrono>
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
constexpr int kEtherdreamAckRingSize = 64;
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

// Points the DAC can take now: what it has played since the last acknowledgement (see
// EtherdreamStreamRates), less what it held then and what is on the way, plus a margin of 1600.
int EtherdreamRoom(int64_t played, int bufferFullness, int unackedPoints);

// The point rate of every point of the stream: each 'q' + 'd' command sets the rate from its
// first point on, so the DAC plays the points it holds at the rates they were queued with, not
// at the rate of the newest frame. Positions count the points sent since the connection was
// made. Keeps runs of one rate in a fixed ring (no allocation); runs the DAC has played are
// forgotten. One thread (the streaming thread).
class EtherdreamStreamRates {
public:
    void Clear() { m_count = 0, m_first = 0, m_sent = 0; }
    // count points at rate follow every point sent before.
    void Sent(int count, int rate);
    int64_t SentTotal() const { return m_sent; }
    // Points the DAC plays in seconds, starting at stream position from (the next point it
    // plays), each at its own rate; past the last point sent, at the last rate.
    int64_t Played(int64_t from, double seconds) const;
    // Seconds the DAC takes to play points points from stream position from, each at its own
    // rate (the inverse of Played); past the last point sent, at the last rate.
    double SecondsToPlay(int64_t from, int64_t points) const;
    // The rate of the point at position (the last rate past the end); 0 before anything was sent.
    int RateAt(int64_t position) const;
    // Forgets the runs that end at or before position.
    void Forget(int64_t position);

private:
    struct Run {
        int64_t start = 0;  // position of its first point
        int rate = 0;
    };
    static constexpr int kRuns = 32;
    const Run& At(int i) const { return m_runs[static_cast<size_t>((m_first + i) % kRuns)]; }
    int64_t EndOf(int i) const { return i + 1 < m_count ? At(i + 1).start : m_sent; }

    std::array<Run, kRuns> m_runs{};
    int m_first = 0;
    int m_count = 0;
    int64_t m_sent = 0;
};

// Where the DAC's playing stands on the stream's clock, from its answers. An answer gives the
// DAC's state when the command it answers arrived there: no earlier than the command was sent,
// and on a network whose answers come late, well before the answer is read. Each answer of a
// playing DAC so bounds the time it reached the stream position it reports; the latest bound of
// the last half second or so places the DAC as far back as the quickest command found it, never
// further ahead. Older bounds are let go, so that the DAC's clock running apart from the
// stream's does not add up. From the bound the DAC plays on at the rates of its points. One
// thread.
class EtherdreamPlayClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The DAC does not play (idle, stopped, or prepared and not begun).
    void Clear() { m_best = m_next = Bound{}; }
    // 'b' sent at sent to a prepared DAC whose next point is at position: it plays from no
    // earlier than that.
    void Began(int64_t position, TimePoint sent);
    // An answer of a playing DAC that plays position next, to a command sent at sent; rates:
    // the stream's points, which the DAC played from the last position to this one.
    void Answered(int64_t position, TimePoint sent, const EtherdreamStreamRates& rates);
    bool Playing() const { return m_best.valid; }
    // The position of the last answer, and the earliest time the DAC can have reached it.
    int64_t Position() const { return m_best.position; }
    TimePoint Reached() const { return m_best.reached; }

private:
    struct Bound {
        bool valid = false;
        int64_t position = 0;
        TimePoint reached{};
        TimePoint since{};  // when the command that gave it was sent
    };
    // Moves a bound on to a later position the DAC played up to.
    static void Rebase(Bound& bound, int64_t position, const EtherdreamStreamRates& rates);

    Bound m_best;  // the latest since m_best.since
    Bound m_next;  // the latest since the bound in use last changed over
};

// Point counts of the 'd' commands awaiting their acknowledgement, oldest first; holds at most
// 63 (one place stays free to tell full from empty): enough points on the way to keep the DAC
// playing at its fastest while its answers come tens of milliseconds late.
class EtherdreamAckRing {
public:
    bool Empty() const { return m_produce == m_consume; }
    bool Full() const { return Size() == kEtherdreamAckRingSize - 1; }
    int Size() const { return (m_produce - m_consume + kEtherdreamAckRingSize) % kEtherdreamAckRingSize; }
    // False when full.
    bool Push(int32_t count);
    // Nothing when empty.
    std::optional<int32_t> Pop();
    void Clear() { m_produce = m_consume = 0; }

private:
    std::array<int32_t, kEtherdreamAckRingSize> m_counts{};
    int m_produce = 0;
    int m_consume = 0;
};
