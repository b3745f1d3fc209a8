/*
 * Wraps IPv4 socket calls so that failures come back as values: a false, a -1, an empty optional
 * or a Socket that is not open. Addresses stay in host order and are swapped only where a
 * sockaddr_in is built or read. All timed waits go through one ppoll helper, which Connect and
 * SendAll use as well; the plain send and receive calls have no time limit of their own. Calls
 * interrupted by a signal are repeated, except connect, which is waited for instead. An eventfd
 * lets another thread cut a wait short.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace {

sockaddr_in ToSockaddr(SocketAddress a)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.address);
    sa.sin_port = htons(a.port);
    return sa;
}

SocketAddress FromSockaddr(const sockaddr_in& sa)
{
    return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// A negative limit becomes zero, since ppoll rejects a negative timespec. 1500000 microseconds
// give 1 s and 500000000 ns.
timespec ToTimespec(std::chrono::microseconds limit)
{
    if (limit.count() < 0) limit = std::chrono::microseconds(0);
    return {static_cast<time_t>(limit.count() / 1000000), static_cast<long>(limit.count() % 1000000 * 1000)};
}

// The deadline is fixed once and the time left worked out again on each pass, so repeated signals
// cannot stretch the wait. Without a wakeFd only the first entry is polled.
WaitResult PollOne(int fd, short events, std::chrono::microseconds limit, int wakeFd = -1)
{
    if (fd < 0) return WaitResult::Failed;
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        // ppoll keeps microsecond time limits (poll would round them to milliseconds).
        const timespec wait = ToTimespec(left);
        const int r = ::ppoll(fds, count, &wait, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (r == 0) return WaitResult::TimedOut;
        if (fds[0].revents & POLLNVAL) return WaitResult::Failed;
        // Any other event counts as ready, including POLLERR and POLLHUP, so the caller's next
        // send or receive reports the error or the end. The socket is looked at before wakeFd and
        // wins when both are ready.
        if (fds[0].revents) return WaitResult::Ready;
        // The wake event is not read here, so wakeFd stays readable and later waits on it return
        // at once until somebody reads it.
        return WaitResult::TimedOut;  // woken
    }
}

}  // namespace

std::optional<uint32_t> ParseIpv4(std::string_view dotted)
{
    uint32_t value = 0;
    const char* p = dotted.data();
    const char* end = p + dotted.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        if (p == end || *p < '0' || *p > '9') return std::nullopt;
        const char* start = p;
        unsigned octet = 0;
        auto [next, ec] = std::from_chars(p, end, octet);
        // The length check limits leading zeros: "007" is read as 7, while "0007" is refused
        // although its value fits.
        if (ec != std::errc() || octet > 255 || next - start > 3) return std::nullopt;
        p = next;
        value = value << 8 | octet;
    }
    if (p != end) return std::nullopt;
    return value;
}

std::string FormatIpv4(uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string(address >> 16 & 0xFF) + '.' +
           std::to_string(address >> 8 & 0xFF) + '.' + std::to_string(address & 0xFF);
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor and lose it.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Socket Socket::Udp() { return Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }
Socket Socket::Tcp() { return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

void Socket::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void Socket::ShutDown()
{
    // Leaves the descriptor open and m_fd as it is, so the number cannot be reused under a thread
    // still blocked on it; Close is still needed.
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

bool Socket::SetReuseAddress()
{
    const int on = 1;
    return m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool Socket::SetBroadcast()
{
    const int on = 1;
    return m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool Socket::SetNoDelay()
{
    const int on = 1;
    return m_fd >= 0 && ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool Socket::Bind(SocketAddress local)
{
    const sockaddr_in sa = ToSockaddr(local);
    return m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

// After a Bind to port 0 this gives the port the kernel picked.
std::optional<SocketAddress> Socket::LocalAddress() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return std::nullopt;
    return FromSockaddr(sa);
}

bool Socket::Listen(int backlog) { return m_fd >= 0 && ::listen(m_fd, backlog) == 0; }

// Blocks until a peer comes unless the socket was waited on first. On failure the returned Socket
// holds -1 and peer is left untouched.
Socket Socket::Accept(SocketAddress* peer)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd;
    do {
        fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && peer) *peer = FromSockaddr(sa);
    return Socket(fd);
}

bool Socket::Connect(SocketAddress remote, std::chrono::milliseconds limit)
{
    if (m_fd < 0) return false;
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    const sockaddr_in sa = ToSockaddr(remote);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // An interrupted connect goes on in the background, so EINTR is handled like EINPROGRESS;
        // calling connect again would give an error instead.
        if (errno != EINPROGRESS && errno != EINTR) {
            Close();
            return false;
        }
        if (WaitWritable(limit) != WaitResult::Ready) {
            Close();
            return false;
        }
        // A socket also turns writable when the connection was refused, so only SO_ERROR tells
        // success from failure.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            Close();
            return false;
        }
    }
    // Puts back the flags read at the start, so a socket that was blocking before blocks again.
    if (::fcntl(m_fd, F_SETFL, flags) != 0) {
        Close();
        return false;
    }
    return true;
}

WaitResult Socket::WaitReadable(std::chrono::microseconds limit) const { return PollOne(m_fd, POLLIN, limit); }
WaitResult Socket::WaitWritable(std::chrono::microseconds limit) const { return PollOne(m_fd, POLLOUT, limit); }
WaitResult Socket::WaitReadable(std::chrono::microseconds limit, int wakeFd) const
{
    return PollOne(m_fd, POLLIN, limit, wakeFd);
}

long Socket::Send(std::span<const uint8_t> data)
{
    if (m_fd < 0) return -1;
    ssize_t n;
    do {
        n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

// The limit applies to each part, not to the whole. If 600 of 1000 bytes are taken, the remaining
// 400 get a fresh wait. After false, part of the data may already have been sent.
bool Socket::SendAll(std::span<const uint8_t> data, std::chrono::milliseconds writableLimit)
{
    while (!data.empty()) {
        if (WaitWritable(writableLimit) == WaitResult::Failed) return false;
        const long n = Send(data);
        if (n <= 0) return false;
        data = data.subspan(static_cast<size_t>(n));
    }
    return true;
}

long Socket::Receive(std::span<uint8_t> buffer)
{
    if (m_fd < 0) return -1;
    ssize_t n;
    do {
        n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long Socket::SendTo(std::span<const uint8_t> data, SocketAddress to)
{
    if (m_fd < 0) return -1;
    const sockaddr_in sa = ToSockaddr(to);
    ssize_t n;
    do {
        n = ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long Socket::ReceiveFrom(std::span<uint8_t> buffer, SocketAddress& from, size_t& fullSize)
{
    if (m_fd < 0) return -1;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ssize_t n;
    do {
        // MSG_TRUNC makes a datagram socket report the datagram's real length.
        n = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    from = FromSockaddr(sa);
    fullSize = static_cast<size_t>(n);
    // A 1500-byte datagram read into a 1024-byte buffer sets fullSize to 1500 and returns 1024, so
    // the result never exceeds the bytes present in buffer.
    return static_cast<long>(std::min(static_cast<size_t>(n), buffer.size()));
}

// Non-blocking, so Signal cannot hang on a full counter. If eventfd fails, m_fd is -1: Signal does
// nothing and waits given this Fd watch the socket alone.
SocketWaker::SocketWaker() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketWaker::~SocketWaker()
{
    if (m_fd >= 0) ::close(m_fd);
}

void SocketWaker::Signal()
{
    const uint64_t one = 1;
    if (m_fd >= 0) {
        // The result can be ignored: a write refused because the counter is full leaves the event
        // readable, which is all a waiter needs. Several signals before a read merge into one.
        [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
    }
}
