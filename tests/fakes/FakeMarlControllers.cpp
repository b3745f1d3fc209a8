/*
 * Emulates controllers over two transports: a loopback TCP listener with one thread for each
 * client, and a pseudo-terminal served by a single thread. On both, the bytes that arrive are
 * logged and fed to an emulator under the mutex, and the answer is sent after the lock is
 * released, in the reply style then set. All clients of a network controller share its emulators,
 * log and style. Waiting tests are woken through m_changed after the state has changed. Every loop
 * looks at the stop flag at least each time its 200 ms wait runs out.
 */
#include "tests/fakes/FakeMarlControllers.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

// Sends an answer in the chosen style; false when the peer is gone.
template <typename Write>
bool SendAnswer(const std::vector<uint8_t>& answer, const MarlReplyStyle& style, Write write)
{
    // Having nothing to send counts as success, so a silent controller keeps its connection open.
    if (answer.empty() || style.silent) return true;
    // Called without the mutex held, so a long delay holds up neither the test nor other clients.
    if (style.delay.count() > 0) std::this_thread::sleep_for(style.delay);
    if (!style.split) return write(answer.data(), answer.size());
    // One byte at a time with 2 ms between, so the receiver has to cope with partial answers; 10
    // bytes take at least 20 ms.
    for (uint8_t byte : answer) {
        if (!write(&byte, 1)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

FakeMarlNetController::FakeMarlNetController(const std::string& address, uint16_t port, Generation generation)
    : m_generation(generation)
{
    // A Foreign controller runs the first-generation emulator too, and differs only in what these
    // four ports hold.
    if (generation == Generation::Foreign) {
        m_first.ports[0x30] = 'D';
        m_first.ports[0x31] = 'C';
        m_first.ports[0x32] = 'B';
        m_first.ports[0x33] = 'A';
    }
    const auto ip = ParseIpv4(address);
    // Thrown before any thread is started, for a malformed address as well as for one outside
    // 127.x.x.x.
    if (!ip || (*ip >> 24) != 127) throw std::invalid_argument("fake controllers listen on loopback only");
    m_listener = Socket::Tcp();
    m_listener.SetReuseAddress();
    // A port that cannot be had does not throw: the object stays without a thread, accepts nobody,
    // and can still be destroyed.
    if (!m_listener.Bind({*ip, port}) || !m_listener.Listen(8)) {
        m_listener.Close();
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

// The accepting thread is joined first because it alone adds to m_clients; only then is the list
// final and can be walked without a lock.
FakeMarlNetController::~FakeMarlNetController()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_waker.Signal();
    if (m_thread.joinable()) m_thread.join();
    for (std::thread& client : m_clients) client.join();
}

void FakeMarlNetController::SetReplyStyle(MarlReplyStyle style)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_style = style;
}

// The function runs with the mutex held, so it must not call this controller's locking methods:
// std::mutex is not recursive and the call would deadlock.
void FakeMarlNetController::WithFirst(const std::function<void(MarlRegisterEmulator&)>& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    f(m_first);
}

void FakeMarlNetController::WithSecond(const std::function<void(MarlSecondGenEmulator&)>& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    f(m_second);
}

// Counts all bytes since the last ClearReceived, from all connections together, and returns at
// once when enough are already there.
bool FakeMarlNetController::WaitReceived(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_received.size() >= count; });
}

std::vector<uint8_t> FakeMarlNetController::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void FakeMarlNetController::ClearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

int FakeMarlNetController::Connections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

int FakeMarlNetController::OpenConnections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

// Waits for exactly this number, not at least this number; 0 waits until the last client has been
// let go.
bool FakeMarlNetController::WaitOpenConnections(int count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_open == count; });
}

void FakeMarlNetController::Run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
        }
        if (m_listener.WaitReadable(std::chrono::milliseconds(200), m_waker.Fd()) != WaitResult::Ready) continue;
        Socket client = m_listener.Accept();
        if (!client.IsOpen()) continue;
        {
            // Counted before the client's thread starts, so a connection is never served without
            // being counted.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_connections;
            ++m_open;
        }
        m_changed.notify_all();
        // Serve takes the socket over by value, and its parameter is destroyed before the open
        // count goes down. The lambda is mutable because it moves its captured socket on.
        m_clients.emplace_back([this, c = std::move(client)]() mutable {
            Serve(std::move(c));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_open;
            }
            m_changed.notify_all();
        });
    }
}

void FakeMarlNetController::Serve(Socket client)
{
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        MarlReplyStyle style;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            style = m_style;
        }
        const WaitResult wait = client.WaitReadable(std::chrono::milliseconds(200), m_waker.Fd());
        if (wait == WaitResult::Failed) return;
        if (wait == WaitResult::TimedOut) continue;
        const long n = client.Receive(buffer);
        // Zero means the peer has closed the connection, less than zero an error; both end this
        // client's thread.
        if (n <= 0) return;
        std::vector<uint8_t> answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            style = m_style;  // as it is when the request arrives
            const std::span<const uint8_t> piece(buffer.data(), static_cast<size_t>(n));
            m_received.insert(m_received.end(), piece.begin(), piece.end());
            // Logged and fed under one lock, so a test that finds the bytes in the log also finds
            // their effect in the emulator. The answer may still be on its way then.
            answer = m_generation == Generation::Second ? m_second.Feed(piece) : m_first.Feed(piece);
        }
        m_changed.notify_all();
        if (!SendAnswer(answer, style, [&](const uint8_t* data, size_t size) {
                return client.SendAll(std::span<const uint8_t>(data, size), std::chrono::milliseconds(1000));
            }))
            return;
    }
}

// Opens both ends of a pseudo-terminal. The slave end stays open for the object's lifetime: on
// Linux, reads on the master fail once no slave is open, which would happen whenever the code
// under test closed its port.
FakeMarlLightUsb::FakeMarlLightUsb(bool marl) : m_marl(marl)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
    m_path = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) throw std::runtime_error("pseudo-terminal not opened");
    // A terminal as a port often is before anyone set it up: 9600 baud, line editing, echo.
    termios t{};
    ::tcgetattr(m_slave, &t);
    // With these on, input is held back until a line ends and is echoed to the sender, so a client
    // must switch them off to exchange binary data.
    t.c_lflag |= ICANON | ECHO;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(m_slave, TCSANOW, &t);
    m_thread = std::thread([this] { Run(); });
}

// The thread is joined before the descriptors are closed, as it polls and reads the master until
// it ends.
FakeMarlLightUsb::~FakeMarlLightUsb()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_waker.Signal();
    if (m_thread.joinable()) m_thread.join();
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
}

// Terminal settings belong to the terminal, not to a descriptor, so this end shows what a client
// set through its own.
bool FakeMarlLightUsb::Settings(termios& out) const { return ::tcgetattr(m_slave, &out) == 0; }

void FakeMarlLightUsb::SetReplyStyle(MarlReplyStyle style)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_style = style;
}

// Runs under the mutex; the function must not call this object's locking methods.
void FakeMarlLightUsb::WithEmulator(const std::function<void(MarlSecondGenEmulator&)>& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    f(m_emulator);
}

bool FakeMarlLightUsb::WaitReceived(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_received.size() >= count; });
}

std::vector<uint8_t> FakeMarlLightUsb::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void FakeMarlLightUsb::ClearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

void FakeMarlLightUsb::Run()
{
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        MarlReplyStyle style;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            style = m_style;
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_waker.Fd(), POLLIN, 0}};
        // A timeout, a poll error or the waker alone leads back to the stop check; only data on
        // the master goes on to the read.
        if (::poll(fds, 2, 200) <= 0 || !(fds[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
        if (n <= 0) continue;
        std::vector<uint8_t> answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            style = m_style;  // as it is when the request arrives
            const std::span<const uint8_t> piece(buffer.data(), static_cast<size_t>(n));
            m_received.insert(m_received.end(), piece.begin(), piece.end());
            // Without marl the bytes are logged but the answer stays empty, so nothing is sent
            // back.
            if (m_marl) answer = m_emulator.Feed(piece);
        }
        m_changed.notify_all();
        // The result is not used: a failed write ends this answer, and the loop goes on to the
        // next request.
        SendAnswer(answer, style, [&](const uint8_t* data, size_t size) {
            return ::write(m_master, data, size) == static_cast<ssize_t>(size);
        });
    }
}
