// A fake IDN server on a loopback address (127.0.0.x only): it answers IDN-Hello scan and
// service-map requests with its unit id, host name and services, and records every other
// datagram with its arrival time for the tests to check byte by byte. It also reassembles the
// stream's frames and plays them as a scanning server does, on the sender's timestamps: a new
// frame starts at the end of the pass being scanned (the newest one that came by then), and the
// channel close ends the scan. One thread of its own; the accessors may be called from the
// test's thread at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/idn/IdnProtocol.h"
#include "platform/Socket.h"
#include "tests/support/Waits.h"

struct FakeIdnServerOptions {
    uint32_t address = 0x7F000003;  // 127.0.0.3
    uint16_t port = 0;              // 0 = any free port
    std::vector<uint8_t> unitId = {0x01, 0x00, 0x04, 0xA3, 0x11, 0x22, 0x33};
    std::string hostName = "FakeIDN";
    std::vector<IdnServiceEntry> relays;
    std::vector<IdnServiceEntry> services = {{1, 0x80, 0, 0, "Laser"}};
    bool answerServiceMap = true;
};

struct FakeIdnDatagram {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point arrival;
};

struct FakeIdnSample {
    int16_t x = 0;
    int16_t y = 0;
    uint8_t red = 0, green = 0, blue = 0;
    bool Dark() const { return (red | green | blue) == 0; }
};

// One frame as the server reassembled it from its datagrams.
struct FakeIdnFrame {
    uint32_t timestamp = 0;    // the sender's, µs
    uint32_t duration = 0;     // the chunk header's, µs
    size_t messageSize = 0;    // the reassembled channel message, its header included
    std::vector<FakeIdnSample> samples;
};

class FakeIdnServer {
public:
    explicit FakeIdnServer(const FakeIdnServerOptions& options);
    ~FakeIdnServer();
    FakeIdnServer(const FakeIdnServer&) = delete;
    FakeIdnServer& operator=(const FakeIdnServer&) = delete;

    bool Start();
    void Stop();
    SocketAddress Endpoint() const { return {m_options.address, m_port}; }

    // The stream datagrams received (everything but hello requests), in order.
    std::vector<FakeIdnDatagram> Datagrams() const;
    int ScanRequests() const;
    std::vector<FakeIdnFrame> Frames() const;
    // The sample being scanned when the channel was closed; none before the close (or without
    // any frame before it).
    std::optional<FakeIdnSample> LastScannedSample() const;
    bool WaitForClose(std::chrono::milliseconds limit = kEventLimit) const;
    void ClearRecords();
    bool WaitForDatagrams(size_t count, std::chrono::milliseconds limit = kEventLimit) const;
    // While deaf, everything that arrives is dropped unseen, as by a receiver off the network.
    void SetDeaf(bool deaf) { m_deaf = deaf; }

private:
    void Run();
    void Decode(const std::vector<uint8_t>& datagram);  // with m_mutex held

    const FakeIdnServerOptions m_options;
    Socket m_socket;
    SocketWaker m_waker;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_deaf{false};

    mutable std::mutex m_mutex;
    std::vector<FakeIdnDatagram> m_datagrams;
    int m_scanRequests = 0;
    std::vector<FakeIdnFrame> m_frames;
    std::vector<uint8_t> m_message;  // the frame being reassembled (after its channel header)
    bool m_messageConfig = false;
    uint32_t m_messageStamp = 0;
    std::optional<uint32_t> m_closedAt;
};
