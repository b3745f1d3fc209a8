// One Ether Dream DAC heard on the network: its TCP connection, the streaming thread that keeps
// the DAC's point buffer topped up, and a queue of two frame buffers. The streaming thread plays
// the buffer at readIndex from start to end and moves on only at its end, so every frame is
// shown whole and repeats until a newer one is queued; only a frame that ends the output cuts in
// at once. Producers (the drivers' output threads, one at a time: the driver's mutex) call
// QueueFrame / WaitForRoom / WaitUntilDark / Pause; Connect and Disconnect belong to the
// manager's thread. Where the DAC's buffer stands and what the stream does next is the
// placement's (EtherdreamPlacement); this class does the I/O it asks for. Timing rules (the
// silence limit, pings, the playback estimate, the stream's naps, the time limits of opening and
// of the dark park, the waits of producers) run on the injected clock; only the TCP connect's
// limit is real time.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "output/etherdream/EtherdreamPlacement.h"
#include "output/etherdream/EtherdreamProtocol.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

enum class EtherdreamDacState : int32_t {
    Disconnected = 0,  // no connection
    Ready = 1,         // connected, nothing to stream
    Running = 2,       // a frame is queued and streams
    Broken = 3,        // the connection failed; repaired only by the next enumeration
    ShuttingDown = 4,  // disconnecting
};

enum class EtherdreamQueueResult {
    Queued,       // the frame is in a free buffer
    Full,         // both buffers hold frames
    Unavailable,  // the DAC has no working connection
};

class EtherdreamDac {
public:
    // address and port in host order; announcement is the DAC's 36-byte broadcast; clock
    // outlives the DAC.
    EtherdreamDac(uint32_t address, uint16_t port, std::span<const uint8_t, kEtherdreamBroadcastSize> announcement,
                  IClock& clock = SteadyClock());
    virtual ~EtherdreamDac();
    EtherdreamDac(const EtherdreamDac&) = delete;
    EtherdreamDac& operator=(const EtherdreamDac&) = delete;

    uint32_t Address() const { return m_address; }
    const std::array<uint8_t, kEtherdreamBroadcastSize>& Announcement() const { return m_announcement; }

    // Connects (disconnecting first), greets, prepares and starts the streaming thread; false
    // when that is not done within about a second (the DAC's answers on the clock).
    bool Connect();
    void Disconnect();
    EtherdreamDacState State() const;
    // The 32 bytes of version text (zeros for software revisions below 2); after Connect.
    const std::array<uint8_t, kEtherdreamVersionSize>& Version() const { return m_version; }

    IClock& Clock() const { return m_clock; }

    // Queues a frame of 1..16000 points at pointRate (1000..65535). A frame that cuts in drops
    // the frame waiting behind the current one and streams from the next command on, without
    // waiting for the current frame's end; it never finds the queue full.
    EtherdreamQueueResult QueueFrame(std::span<const EtherdreamPoint> points, int pointRate, bool cutIn = false);
    // Waits until a buffer is free (true), or until deadline (on the clock) or a connection
    // failure (false).
    bool WaitForRoom(IClock::TimePoint deadline);
    // Waits until the DAC plays dark (true): every point it still holds, and at least the last
    // one it played, is dark; false at deadline or on a connection failure. Confirmed anew after
    // every frame that cuts in.
    bool WaitUntilDark(IClock::TimePoint deadline);
    // Stops sending: the DAC plays out what it holds; the next queued frame streams again.
    void Pause();

private:
    struct FrameBuffer {
        std::vector<EtherdreamDacPoint> points;  // room for 16000
        int32_t npoints = 0;
        int32_t pps = 0;
        int32_t position = 0;  // points already sent; read and written by the streaming thread
    };

    void StreamThread();
    bool StreamLoop();
    // After a failed stream, on the connection it had (or a new one when that one was lost): the
    // DAC is stopped and has one dark point played, which its answers must show, within
    // kParkLimit on the clock; a release ends it at once. Logs when the DAC could not be shown dark.
    void ParkDark();
    // The park on the connection in m_socket, with answersAhead answers due before its own.
    enum class Parked {
        Dark,            // the DAC's answers show the dark point played; all of them were read
        Unconfirmed,     // no answers by the deadline (or a release): the DAC may still have taken the commands
        Failed,          // the DAC refused to play the dark point
        ConnectionLost,  // the connection was closed or reset
    };
    Parked ParkOn(uint64_t answersAhead, IClock::TimePoint deadline);
    void CloseConnection();
    // Called with m_mutex held after anything a producer waits for changed.
    void SignalProgress() { m_progress.Set(); }
    bool Usable() const { return m_state == EtherdreamDacState::Ready || m_state == EtherdreamDacState::Running; }
    // Waits, with m_mutex not held, until done() (called under m_mutex) or deadline; done()'s
    // last answer.
    template <typename Done>
    bool WaitFor(IClock::TimePoint deadline, Done done);
    // After a response: whether the DAC plays dark now, published for WaitUntilDark.
    void NoteDark();

    // Connection steps; the streaming thread owns them once it runs. Reads end at deadline (on the
    // clock) or when the connection fails or is shut down.
    bool ReadBytes(size_t n, std::span<uint8_t> out, IClock::TimePoint deadline);
    // Reads one answer and tells the placement; false for an answer that ends the stream (a
    // refusal, logged unless told not to) or none.
    bool ReadResponse(IClock::TimePoint deadline, bool logRefusal = true);
    bool SendBytes(std::span<const uint8_t> bytes);
    // Sends a one-byte command and tells the placement.
    bool SendCommand(uint8_t command);
    // Reads the answers that come until deadline or until none is due.
    bool WaitForAcks(IClock::TimePoint deadline);
    // Waits for the answers to the commands sent so far, asking again now and then; false when
    // the DAC is silent too long or deadline passes.
    bool WaitForMetaAcks(IClock::TimePoint deadline = IClock::TimePoint::max());

    IClock& m_clock;
    const uint32_t m_address;
    const uint16_t m_port;
    const std::array<uint8_t, kEtherdreamBroadcastSize> m_announcement;

    // Guarded by m_mutex: m_state, m_fullness, m_readIndex, m_cutIn, m_playsDark, the writes of
    // m_pauses and the buffers' npoints/pps.
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeUp;  // the streaming thread waits here
    ClockEvent m_progress;             // set when a buffer is freed, the DAC plays dark or the state changes
    ClockEvent m_leave;                // set when the streaming thread is to end; ends its naps
    EtherdreamDacState m_state = EtherdreamDacState::Disconnected;
    std::array<FrameBuffer, 2> m_buffers;
    int32_t m_readIndex = 0;
    int32_t m_fullness = 0;
    bool m_cutIn = false;      // the queued frame starts at the next command
    bool m_playsDark = false;  // confirmed by the DAC's last answer
    // Pauses so far: a stream that finds more than it has seen starts again with the restart
    // step, even when a frame came before it looked at the state. Written under m_mutex; the
    // streaming thread also reads it between sends, without the lock.
    std::atomic<uint32_t> m_pauses{0};
    std::thread m_thread;

    // Connection: used by Connect, then only by the streaming thread (Disconnect joins it
    // before touching them again). m_socketMutex guards replacing the socket (the park's new
    // connection) against Disconnect shutting it down meanwhile.
    std::mutex m_socketMutex;
    Socket m_socket;
    std::array<uint8_t, kEtherdreamVersionSize> m_version{};
    std::array<uint8_t, 1024> m_receive{};
    size_t m_receiveFill = 0;
    std::vector<uint8_t> m_send;  // 'q' and 'd' headers and the points of one command
    EtherdreamPlacement m_placement;
    bool m_connectionLost = false;  // the stream's: its connection failed, closed or reset
    bool m_lostLogged = false;      // points the DAC had no room for were logged
};
