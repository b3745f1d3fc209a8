/*
 * Runs request and answer exchanges over a non-blocking descriptor, with poll and a steady-clock
 * deadline doing all the waiting. Open prepares a real terminal and remembers its settings, while
 * Adopt takes any other descriptor as it is; m_terminal records which, and decides how input is
 * flushed, what a read of 0 means and what Close restores. Transact is the core: it flushes,
 * writes, then collects the answer. The object owns the descriptor, and m_fd of -1 means closed.
 */
#include "marlnetserver/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace marl {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// An interrupted poll starts again with only the time still left. A hang-up or error without the
// wanted event counts as failure.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & events);
    }
}

}  // namespace

SerialPort::SerialPort(SerialPort&& other) noexcept
    : m_fd(other.m_fd), m_terminal(other.m_terminal), m_saved(other.m_saved), m_path(std::move(other.m_path)),
      m_replyLimit(other.m_replyLimit)
{
    // The source must forget the descriptor, or its destructor would restore the settings and
    // close the port under the new owner.
    other.m_fd = -1;
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept
{
    if (this != &other) {
        // The port held so far is drained, restored and closed before its fields are overwritten.
        Close();
        m_fd = other.m_fd;
        m_terminal = other.m_terminal;
        m_saved = other.m_saved;
        m_path = std::move(other.m_path);
        m_replyLimit = other.m_replyLimit;
        other.m_fd = -1;
    }
    return *this;
}

SerialPort SerialPort::Open(const std::string& path, std::chrono::milliseconds replyLimit)
{
    SerialPort port;
    if (path.rfind("/dev/", 0) != 0 || path.find("/../") != std::string::npos) return port;
    // O_NONBLOCK keeps the open from waiting for a carrier signal and lets later reads and writes
    // return at once; O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return port;
    struct stat info {};
    termios saved{};
    // Not shared: a port another program holds is left alone.
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return port;
    }
    termios raw = saved;
    ::cfmakeraw(&raw);
    // CSIZE is a field of several bits, so it is cleared before CS8 is set.
    raw.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    raw.c_cflag |= CS8 | CLOCAL | CREAD;
    // With both at 0 a read returns at once with whatever is there, so the time limit comes from
    // WaitFor alone.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::cfsetispeed(&raw, B115200) != 0 || ::cfsetospeed(&raw, B115200) != 0 ||
        ::tcsetattr(fd, TCSANOW, &raw) != 0) {
        ::tcsetattr(fd, TCSANOW, &saved);
        ::close(fd);
        return port;
    }
    port.m_fd = fd;
    port.m_terminal = true;
    port.m_saved = saved;
    port.m_path = path;
    port.m_replyLimit = replyLimit;
    return port;
}

SerialPort SerialPort::Adopt(int fd, std::chrono::milliseconds replyLimit)
{
    SerialPort port;
    if (fd < 0) return port;
    const int flags = ::fcntl(fd, F_GETFL);
    // Transact and FlushInput read until nothing is left, which would hang on a blocking
    // descriptor.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    port.m_fd = fd;
    port.m_replyLimit = replyLimit;
    return port;
}

bool SerialPort::Write(std::span<const uint8_t> data)
{
    if (m_fd < 0) return false;
    // One deadline covers the whole write, however many pieces it takes. After a failure part of
    // the data may already be out.
    const auto deadline = Clock::now() + m_replyLimit;
    while (!data.empty()) {
        const ssize_t n = ::write(m_fd, data.data(), data.size());
        if (n > 0) {
            data = data.subspan(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(m_fd, POLLOUT, deadline)) return false;
    }
    return true;
}

void SerialPort::FlushInput()
{
    if (m_fd < 0) return;
    if (m_terminal) {
        ::tcflush(m_fd, TCIFLUSH);
        return;
    }
    uint8_t drop[256];
    while (::read(m_fd, drop, sizeof drop) > 0) {
    }
}

// Writing and reading each get the full reply limit, so a call can last about twice that. An empty
// answer succeeds once the request is written, and on failure answer may be partly filled.
bool SerialPort::Transact(std::span<const uint8_t> request, std::span<uint8_t> answer)
{
    if (m_fd < 0) return false;
    // Stale bytes of an earlier answer go before the request, so they cannot answer it.
    if (m_terminal) FlushInput();
    if (!Write(request)) return false;
    const auto deadline = Clock::now() + m_replyLimit;
    size_t have = 0;
    while (have < answer.size()) {
        const ssize_t n = ::read(m_fd, answer.data() + have, answer.size() - have);
        if (n > 0) {
            have += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A terminal with VMIN 0 reads 0 when nothing waits; a pipe or socket reads 0 at its end.
        const bool nothingYet = (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) || (n == 0 && m_terminal);
        if (!nothingYet || !WaitFor(m_fd, POLLIN, deadline)) {
            FlushInput();
            return false;
        }
    }
    return true;
}

bool SerialPort::SendCommand(uint8_t byte)
{
    const uint8_t request[1] = {byte};
    uint8_t answer[1];
    // The value of the answer byte is not looked at; its arrival is the success.
    return Transact(request, answer);
}

void SerialPort::Close()
{
    if (m_fd < 0) return;
    if (m_terminal) {
        // Bounded: a port whose other end stopped reading must not hold the close.
        const auto deadline = Clock::now() + m_replyLimit;
        int pending = 0;
        // The new settings take effect at once, so bytes still queued would otherwise go out under
        // the restored ones.
        while (::ioctl(m_fd, TIOCOUTQ, &pending) == 0 && pending > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace marl
