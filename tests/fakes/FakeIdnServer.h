// A fake IDN server on a loopback address (127.0.0.x only): it answers IDN-Hello scan and
// service-map requests with its unit id, host name and services, and records every other
// datagram with its arrival time for the tests to check byte by byte. One thread of its own;
// the accessors may be called from the test's thread at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/idn/IdnProtocol.h"
#include "platform/Socket.h"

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
    void ClearRecords();
    bool WaitForDatagrams(size_t count, std::chrono::milliseconds limit) const;

private:
    void Run();

    const FakeIdnServerOptions m_options;
    Socket m_socket;
    SocketWaker m_waker;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    std::vector<FakeIdnDatagram> m_datagrams;
    int m_scanRequests = 0;
};
