// Thin POSIX socket layer for the network DAC families: IPv4 UDP and TCP with explicit time
// limits. Addresses and ports are plain host-order values so that callers and tests can inject
// them (tests use 127.0.0.x only). Every send uses MSG_NOSIGNAL; a closed socket holds -1 and is
// never closed twice. A Socket belongs to one thread at a time, except ShutDown, which any
// thread may call to wake a thread blocked on the socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// An IPv4 address and port, both in host byte order (127.0.0.1 is 0x7F000001).
struct SocketAddress {
    uint32_t address = 0;
    uint16_t port = 0;

    bool operator==(const SocketAddress&) const = default;
};

constexpr uint32_t kIpv4Any = 0;
constexpr uint32_t kIpv4Loopback = 0x7F000001;
constexpr uint32_t kIpv4Broadcast = 0xFFFFFFFF;

// Strict dotted quad ("a.b.c.d", each 0..255); anything else gives nothing.
std::optional<uint32_t> ParseIpv4(std::string_view dotted);
std::string FormatIpv4(uint32_t address);

enum class WaitResult {
    Ready,     // the socket can be read or written without blocking
    TimedOut,  // the time limit passed first
    Failed,    // poll failed or the socket is closed
};

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    static Socket Udp();
    static Socket Tcp();

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Close();
    // Ends both directions so that a thread blocked in a wait or receive returns at once.
    void ShutDown();

    bool SetReuseAddress();
    bool SetBroadcast();
    bool SetNoDelay();
    bool Bind(SocketAddress local);
    std::optional<SocketAddress> LocalAddress() const;
    bool Listen(int backlog);
    Socket Accept(SocketAddress* peer = nullptr);

    // Non-blocking connect that waits at most limit for the socket to become writable and
    // checks the pending error; the socket is blocking again afterwards. False closes it.
    bool Connect(SocketAddress remote, std::chrono::milliseconds limit);

    WaitResult WaitReadable(std::chrono::microseconds limit) const;
    WaitResult WaitWritable(std::chrono::microseconds limit) const;
    // Waits until the socket or wakeFd (an eventfd or pipe) is readable; Ready means the socket.
    WaitResult WaitReadable(std::chrono::microseconds limit, int wakeFd) const;

    // One send; the count sent, or -1 on error.
    long Send(std::span<const uint8_t> data);
    // Sends everything, waiting at most writableLimit for room before each part (a time-out
    // sends anyway, the kernel blocks). False on any error.
    bool SendAll(std::span<const uint8_t> data, std::chrono::milliseconds writableLimit);
    // One receive: the count, 0 when the peer closed, -1 on error.
    long Receive(std::span<uint8_t> buffer);

    long SendTo(std::span<const uint8_t> data, SocketAddress to);
    // One datagram; fullSize receives the datagram's real length even when it was longer than
    // buffer (the excess is dropped). -1 on error or time-out.
    long ReceiveFrom(std::span<uint8_t> buffer, SocketAddress& from, size_t& fullSize);

private:
    int m_fd = -1;
};

// An event another thread can signal to end a socket wait early (an eventfd).
class SocketWaker {
public:
    SocketWaker();
    ~SocketWaker();
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;

    int Fd() const { return m_fd; }
    void Signal();

private:
    int m_fd = -1;
};
