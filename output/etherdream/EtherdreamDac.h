// One Ether Dream DAC heard on the network: its TCP connection, the streaming thread that keeps
// the DAC's point buffer topped up, and a queue of two frame buffers. The streaming thread plays
// the buffer at readIndex from start to end and moves on only at its end, so every frame is
// shown whole and repeats until a newer one is queued. Producers (the drivers' output threads)
// call QueueFrame / WaitForRoom / Pause; Connect and Disconnect belong to the manager's thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "output/etherdream/EtherdreamProtocol.h"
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
    // address and port in host order; announcement is the DAC's 36-byte broadcast.
    EtherdreamDac(uint32_t address, uint16_t port, std::span<const uint8_t, kEtherdreamBroadcastSize> announcement);
    virtual ~EtherdreamDac();
    EtherdreamDac(const EtherdreamDac&) = delete;
    EtherdreamDac& operator=(const EtherdreamDac&) = delete;

    uint32_t Address() const { return m_address; }
    const std::array<uint8_t, kEtherdreamBroadcastSize>& Announcement() const { return m_announcement; }

    // Connects (disconnecting first), greets, prepares and starts the streaming thread.
    bool Connect();
    void Disconnect();
    EtherdreamDacState State() const;
    // The 32 bytes of version text (zeros for software revisions below 2); after Connect.
    const std::array<uint8_t, kEtherdreamVersionSize>& Version() const { return m_version; }

    // Queues a frame of 1..16000 points at pointRate (1000..65535).
    EtherdreamQueueResult QueueFrame(std::span<const EtherdreamPoint> points, int pointRate);
    // Waits until a buffer is free (true), or until deadline or a connection failure (false).
    bool WaitForRoom(std::chrono::steady_clock::time_point deadline);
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
    void CloseConnection();

    // Connection steps; the streaming thread owns them once it runs.
    bool ReadBytes(size_t n, std::span<uint8_t> out);
    bool ReadResponse();
    bool SendBytes(std::span<const uint8_t> bytes);
    bool SendCommand(uint8_t command);
    bool WaitForAcks(std::chrono::microseconds limit);
    bool PollResponse();
    bool WaitForMetaAcks();
    bool Maintain(int pps);
    bool AckOverdue() const;

    const uint32_t m_address;
    const uint16_t m_port;
    const std::array<uint8_t, kEtherdreamBroadcastSize> m_announcement;

    // Guarded by m_mutex: m_state, m_fullness, m_readIndex and the buffers' npoints/pps.
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeUp;     // the streaming thread waits here
    std::condition_variable m_roomFreed;  // producers wait here for a free buffer
    EtherdreamDacState m_state = EtherdreamDacState::Disconnected;
    std::array<FrameBuffer, 2> m_buffers;
    int32_t m_readIndex = 0;
    int32_t m_fullness = 0;
    std::thread m_thread;

    // Connection: used by Connect, then only by the streaming thread (Disconnect joins it
    // before touching them again; it may only ShutDown the socket meanwhile).
    Socket m_socket;
    std::array<uint8_t, kEtherdreamVersionSize> m_version{};
    std::array<uint8_t, 1024> m_receive{};
    size_t m_receiveFill = 0;
    EtherdreamResponse m_lastResponse;
    std::chrono::steady_clock::time_point m_lastAckTime;
    std::vector<uint8_t> m_send;  // 'q' and 'd' headers and up to 1000 points
    bool m_beginSent = false;
    EtherdreamAckRing m_acks;
    int32_t m_unackedPoints = 0;
    int32_t m_pendingMetaAcks = 0;
};
