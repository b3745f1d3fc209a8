// One IDN-Stream channel to one server: a UDP socket, the packet builder and the pacing that
// lets frames leave at most once per frame duration (33.3 ms), holding a faster caller until
// the interval has passed. Not thread-safe: the IDN driver calls it under its mutex.
// A server switches to a new discrete frame at the end of the pass it is scanning, and gives no
// acknowledgement: the sender keeps the frame durations it sent so that it knows from when on
// the server scans a dark frame.
#pragma once

#include <cstdint>
#include <span>

#include "core/LaserFrame.h"
#include "output/idn/IdnProtocol.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

// The family's clock: monotonic microseconds of clock on 32 bits, wrapping about every 71 minutes.
uint32_t IdnClockMicros(const IClock& clock = SteadyClock());

constexpr uint32_t kIdnFrameDuration = 33333;  // µs between two frames at most 30 per second
// Common receivers drop a frame whose reassembled channel message is larger than this.
constexpr size_t kIdnMaxFrameMessage = 200000;
// Samples of the largest frame that stays within it, configuration included (28566).
constexpr size_t kIdnMaxFrameSamples = (kIdnMaxFrameMessage - kIdnChannelHeaderSize - kIdnConfigSize - kIdnChunkHeaderSize) / kIdnSampleSize;

class IdnSender {
public:
    // target: the server's address and port (7255 unless a test injects another); clock paces
    // the frames and outlives the sender.
    explicit IdnSender(SocketAddress target, IClock& clock = SteadyClock());
    virtual ~IdnSender() = default;
    IdnSender(const IdnSender&) = delete;
    IdnSender& operator=(const IdnSender&) = delete;

    bool IsOpen() const { return m_socket.IsOpen(); }
    SocketAddress Target() const { return m_target; }

    // One discrete frame at pointRate (raised to 1000, lowered to 65535); x, y and the colour's
    // bytes become the samples. A frame of more than kIdnMaxFrameSamples points is thinned
    // evenly to that many (first and last kept; logged once per sender). False for fewer than
    // two points or a failed send.
    bool SendFrame(std::span<const LaserPoint> points, int32_t pointRate);
    // A dark frame: two blanked samples at the centre, paced like any frame. The server keeps
    // scanning its last frame until it gets another, so dark must be sent.
    bool SendBlank();
    // Ends the output dark: sends a dark frame unless the last frame sent was dark, then waits
    // until the server has finished the pass it was scanning and scans the dark frame, sending
    // the dark frame again at the frame pace meanwhile to keep the link alive (at most 3 s;
    // false beyond, or when a dark frame could not be sent). Nothing to do before the first
    // frame.
    bool EndDark();
    // Closes the channel (a close configuration, then the channel close packet).
    bool Close();

private:
    // lit: the frame has a sample with colour.
    bool PushPaced(bool lit);

    IClock& m_clock;
    Socket m_socket;
    SocketAddress m_target;
    IdnStreamBuilder m_builder;
    uint32_t m_frameDuration = kIdnFrameDuration;
    uint32_t m_startTime = 0;
    uint32_t m_frameTimestamp = 0;
    bool m_reducedLogged = false;
    bool m_lastLit = false;                     // the last frame sent had colour
    IClock::Duration m_longestLit{};            // longest lit frame since the last dark one
    IClock::TimePoint m_darkFrom{};             // from when the server scans the last dark frame
};
