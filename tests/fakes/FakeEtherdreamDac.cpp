#include "tests/fakes/FakeEtherdreamDac.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/Bytes.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }

// Above the drivers' output threads (nice -5).
constexpr int kFakePriority = -10;

// Reads what came on a connection, and when the kernel took in the last byte read, on the steady
// clock (none where it does not say): a DAC takes a command as it arrives, not when the fake's
// thread gets round to reading it.
long ReceiveStamped(int fd, std::span<uint8_t> buffer, std::optional<Clock::time_point>& came)
{
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(fd, &msg, 0);
    } while (n < 0 && errno == EINTR);
    came.reset();
    if (n <= 0) return static_cast<long>(n);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        timespec real{};
        ::clock_gettime(CLOCK_REALTIME, &real);
        const auto steady = Clock::now();
        const auto ago = std::chrono::seconds(real.tv_sec - stamp.tv_sec) + std::chrono::nanoseconds(real.tv_nsec - stamp.tv_nsec);
        // A wall clock set back meanwhile would put it in the future.
        came = steady - std::clamp<Clock::duration>(ago, Clock::duration::zero(), std::chrono::seconds(1));
    }
    return static_cast<long>(n);
}

}  // namespace

FakeEtherdreamDac::FakeEtherdreamDac(const FakeEtherdreamOptions& options)
    : m_options(options), m_announcePort(options.announcePort), m_random(options.seed), m_way(options.seed + 1),
      m_firmware(options.capacity, options.record)
{
}

FakeEtherdreamDac::~FakeEtherdreamDac() { Disappear(); }

bool FakeEtherdreamDac::Start()
{
    // Tests never leave the loopback network.
    if (!IsLoopback(m_options.address) || !IsLoopback(m_options.announceTo)) return false;
    m_listen = Socket::Tcp();
    m_listen.SetReuseAddress();
    if (!m_listen.Bind({m_options.address, m_options.tcpPort}) || !m_listen.Listen(4)) return false;
    m_port = m_listen.LocalAddress().value_or(SocketAddress{}).port;
    m_listenFd.store(m_listen.Fd());
    m_announce = Socket::Udp();
    if (!m_announce.Bind({m_options.address, 0})) return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void FakeEtherdreamDac::Disappear()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_waker.Signal();
    if (m_thread.joinable()) m_thread.join();
    m_listenFd.store(-1);
    m_listen.Close();
    m_announce.Close();
}

void FakeEtherdreamDac::NoteOutbox()
{
    m_waitingAnswers.store(m_outbox.size());
    m_nextDue.store(m_outbox.empty() ? kNever : m_outbox.front().due.time_since_epoch().count());
}

void FakeEtherdreamDac::NoteHeldUntil(std::optional<IClock::TimePoint> until)
{
    m_heldUntil = until;
    m_heldUntilTicks.store(until ? until->time_since_epoch().count() : kNever);
}

IClock::TimePoint FakeEtherdreamDac::PlayTime() const
{
    const auto now = PlayClock().Now();
    const auto held = m_heldUntilTicks.load();
    return held == kNever ? now : std::min(now, IClock::TimePoint(IClock::Duration(held)));
}

bool FakeEtherdreamDac::QuietWith(const std::function<bool()>& blocked) const
{
    // The fake acts only on bytes and on its clock: settled before and after, with no byte
    // between, it sent nothing while blocked() was looked at.
    const uint64_t received = m_received.load();
    return Settled() && blocked() && Settled() && m_received.load() == received;
}

bool FakeEtherdreamDac::Settled() const
{
    if (HasUnreadBytes()) return false;
    const auto now = PlayClock().Now().time_since_epoch().count();
    if (m_heldUntilTicks.load() <= now) return false;
    std::lock_guard lock(m_mutex);
    return m_holdAnswers ? m_releases == 0 || m_waitingAnswers.load() == 0 : m_nextDue.load() > now;
}

std::optional<IClock::TimePoint> FakeEtherdreamDac::NextEvent() const
{
    auto ticks = m_heldUntilTicks.load();
    {
        std::lock_guard lock(m_mutex);
        if (!m_holdAnswers) ticks = std::min(ticks, m_nextDue.load());
    }
    if (ticks == kNever) return std::nullopt;
    return IClock::TimePoint(IClock::Duration(ticks));
}

void FakeEtherdreamDac::DropConnection()
{
    m_drop.store(true);
    m_waker.Signal();
}

void FakeEtherdreamDac::Announce()
{
    const uint16_t port = m_announcePort;
    if (port == 0) return;
    EtherdreamBroadcast b;
    b.mac = {0x00, 0x04, 0xA3, 0x10, 0x20, m_options.macLast};
    b.hardwareRevision = 1;
    b.softwareRevision = m_options.softwareRevision;
    b.bufferCapacity = m_options.capacity;
    b.maxPointRate = 100000;
    {
        std::lock_guard lock(m_mutex);
        b.status = m_firmware.Status();
        b.status.pointCount = 0;
    }
    const auto bytes = EncodeEtherdreamBroadcast(b);
    m_announce.SendTo(bytes, {m_options.announceTo, port});
}

void FakeEtherdreamDac::Run()
{
    // The fake stands for a DAC, which has a processor of its own: a busy machine must hold its
    // thread back less than the stream's, or it would take commands late and lose points that no
    // DAC would lose. Where raising it is refused, it runs as it is.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kFakePriority);
    auto nextAnnounce = Clock::now();
    Socket client;
    std::vector<uint8_t> pending;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) break;
        }
        const auto now = Clock::now();
        if (now >= nextAnnounce) {
            Announce();
            nextAnnounce = now + m_options.announceEvery;
        }
        pollfd fds[3] = {{m_listen.Fd(), POLLIN, 0}, {m_waker.Fd(), POLLIN, 0}, {client.Fd(), POLLIN, 0}};
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(nextAnnounce - Clock::now());
        auto waitFor = [&](IClock::TimePoint due) {
            // A test's clock may jump at any time: it is looked at every millisecond.
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - PlayClock().Now());
            wait = std::min(wait, m_options.clock ? std::chrono::nanoseconds(1ms) : left);
        };
        if (!m_outbox.empty()) waitFor(m_outbox.front().due);
        if (m_heldUntil) waitFor(*m_heldUntil);
        // To the nanosecond: a wait rounded down to whole milliseconds would spin through the last
        // one before every delayed answer, and a thread that spins is the first one a busy machine
        // holds back, so that commands would be handled late as no DAC handles them.
        wait = std::max(wait, std::chrono::nanoseconds(0));
        const timespec timeout{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
        ++m_turns;
        if (::ppoll(fds, client.IsOpen() ? 3 : 2, &timeout, nullptr) < 0) continue;
        if (client.IsOpen() && !(fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::lock_guard lock(m_mutex);
            m_firmware.PlayUntil(PlayTime());
            if (m_watchingForSilence && m_firmware.Playback() != EtherdreamPlayback::Playing && m_firmware.Buffered() == 0) m_silent = true;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t signals = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_waker.Fd(), &signals, sizeof signals);
        }
        if (m_drop.exchange(false) && client.IsOpen()) {
            Hang(client, pending);
        }
        // Delayed answers leave in order once due, held ones once released.
        while (!m_outbox.empty()) {
            {
                std::lock_guard lock(m_mutex);
                if (m_holdAnswers ? m_releases == 0 : m_outbox.front().due > PlayClock().Now()) break;
            }
            if (client.IsOpen()) client.SendAll(m_outbox.front().bytes, 1000ms);
            std::lock_guard lock(m_mutex);
            if (m_holdAnswers && m_releases > 0) --m_releases;
            m_outbox.pop_front();
            NoteOutbox();
            m_changed.notify_all();
        }
        if (fds[0].revents & POLLIN) {
            // Between the accept and the descriptor being published, the connection's commands
            // are in neither place HasUnreadBytes looks.
            m_handling.store(true);
            Socket accepted = m_listen.Accept();
            if (accepted.IsOpen()) {
                // One connection at a time, as the DAC has: a new one replaces the old.
                if (client.IsOpen()) Hang(client, pending);
                client = std::move(accepted);
                client.SetNoDelay();
                if (!m_options.clock) {
                    const int on = 1;
                    ::setsockopt(client.Fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
                }
                m_clientFd.store(client.Fd());
                pending.clear();
                m_arrivals.clear();
                {
                    std::lock_guard lock(m_mutex);
                    m_way.Clear();
                }
                m_outbox.clear();
                NoteOutbox();
                NoteHeldUntil(std::nullopt);
                {
                    std::lock_guard lock(m_mutex);
                    ++m_connections;
                }
                EtherdreamStatus status;
                {
                    std::lock_guard lock(m_mutex);
                    m_firmware.PlayUntil(PlayTime());
                    status = m_firmware.Status();
                }
                Answer(client, 'a', '?', status, PlayClock().Now());
            }
            m_handling.store(false);
        }
        if (client.IsOpen() && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            uint8_t chunk[4096];
            // Bytes leave the socket here: until they are handled, they count as unread.
            m_handling.store(true);
            std::optional<Clock::time_point> came;
            const long n = ReceiveStamped(client.Fd(), chunk, came);
            if (n <= 0) {
                Hang(client, pending);
                m_handling.store(false);
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                if (m_options.record) m_bytes.insert(m_bytes.end(), chunk, chunk + n);
                m_changed.notify_all();
            }
            pending.insert(pending.end(), chunk, chunk + n);
            const auto now = PlayClock().Now();
            m_arrivals.emplace_back(pending.size(), came && !m_options.clock ? std::min(*came, now) : now);
            HandleBytes(client, pending);
            m_received.fetch_add(static_cast<uint64_t>(n));
            m_handling.store(false);
        } else if (client.IsOpen() && m_heldUntil && *m_heldUntil <= PlayClock().Now()) {
            // A held command is being handled: the clock must not move on meanwhile.
            m_handling.store(true);
            HandleBytes(client, pending);
            m_handling.store(false);
        }
    }
    m_clientFd.store(-1);
}

void FakeEtherdreamDac::Hang(Socket& client, std::vector<uint8_t>& pending)
{
    m_clientFd.store(-1);
    client.Close();
    pending.clear();
    m_arrivals.clear();
    m_outbox.clear();
    NoteOutbox();
    NoteHeldUntil(std::nullopt);
    std::lock_guard lock(m_mutex);
    m_firmware.PlayUntil(PlayTime());
    // Otherwise the DAC plays on what it holds, as after a connection lost on the network.
    if (m_options.stopsWhenClosed) m_firmware.Stop();
    m_changed.notify_all();
}

void FakeEtherdreamDac::Answer(Socket& client, char code, uint8_t command, const EtherdreamStatus& status, IClock::TimePoint given)
{
    EtherdreamResponse r;
    r.code = static_cast<uint8_t>(code);
    r.command = command;
    r.status = status;
    const auto bytes = EncodeEtherdreamResponse(r);
    Send(client, bytes, given);
}

void FakeEtherdreamDac::SetCommandDelay(std::chrono::milliseconds shortest, std::chrono::milliseconds longest)
{
    std::lock_guard lock(m_mutex);
    m_way.SetDelay(shortest, longest);
}

void FakeEtherdreamDac::SetAnswerDelay(std::chrono::milliseconds shortest, std::chrono::milliseconds longest)
{
    std::lock_guard lock(m_mutex);
    m_shortestDelay = std::max<int64_t>(shortest.count(), 0);
    m_longestDelay = std::max<int64_t>(longest.count(), m_shortestDelay);
}

void FakeEtherdreamDac::Send(Socket& client, std::span<const uint8_t> bytes, IClock::TimePoint given)
{
    int64_t delay;
    bool held;
    {
        std::lock_guard lock(m_mutex);
        held = m_holdAnswers;
        delay = m_longestDelay > m_shortestDelay ? std::uniform_int_distribution<int64_t>(m_shortestDelay, m_longestDelay)(m_random)
                                                 : m_shortestDelay;
    }
    const auto due = given + std::chrono::milliseconds(delay);
    if (due <= PlayClock().Now() && m_outbox.empty() && !held) {
        client.SendAll(bytes, 1000ms);
        return;
    }
    m_outbox.push_back({due, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    NoteOutbox();
}

void FakeEtherdreamDac::HoldAnswers(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_holdAnswers = hold;
    m_releases = 0;
}

bool FakeEtherdreamDac::ReleaseAnswer()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_holdAnswers || m_releases >= m_waitingAnswers.load()) return false;
        ++m_releases;
    }
    m_waker.Signal();
    return true;
}

namespace {

// The bytes of the command at the start of bytes, arguments included; 0 while it is not whole.
size_t CommandSize(std::span<const uint8_t> bytes)
{
    if (bytes.empty()) return 0;
    switch (bytes[0]) {
    case 'b':
        return bytes.size() >= kEtherdreamBeginSize ? kEtherdreamBeginSize : 0;
    case 'q':
        return bytes.size() >= 5 ? 5 : 0;
    case 'd': {
        if (bytes.size() < 3) return 0;
        const size_t size = 3 + (size_t(bytes[1]) | size_t(bytes[2]) << 8) * kEtherdreamDacPointSize;
        return bytes.size() >= size ? size : 0;
    }
    default:
        return 1;
    }
}

}  // namespace

void FakeEtherdreamDac::HandleBytes(Socket& client, std::vector<uint8_t>& pending)
{
    size_t at = 0;
    for (;;) {
        if (at >= pending.size()) break;
        const uint8_t c = pending[at];
        // A command not yet whole waits for the rest of its bytes.
        const size_t used = CommandSize(std::span<const uint8_t>(pending).subspan(at));
        if (used == 0) break;
        // When the DAC takes it: as its last byte came, or when its way lets it through. The
        // fake's thread may get to it later, but the DAC's state is that of the due time.
        IClock::TimePoint taken;
        if (m_heldUntil) {
            if (PlayClock().Now() < *m_heldUntil) break;
            taken = *m_heldUntil;
        } else {
            const auto now = PlayClock().Now();
            std::lock_guard lock(m_mutex);
            if (m_holdCode != 0 && c == static_cast<uint8_t>(m_holdCode)) {
                m_holdCode = 0;
                NoteHeldUntil(now + m_holdDelay);
                m_way.HeldUntil(*m_heldUntil);
                break;
            }
            taken = now;
            for (const auto& [end, time] : m_arrivals)
                if (end >= at + used) {
                    taken = time;
                    break;
                }
            if (m_way.Delays()) {
                taken = m_way.Through(taken);
                if (taken > now) {
                    NoteHeldUntil(taken);
                    break;
                }
            }
        }
        FakeEtherdreamCommand cmd;
        cmd.code = static_cast<char>(c);
        if (c == 'b') {
            ByteReader r(std::span<const uint8_t>(pending.data() + at + 1, kEtherdreamBeginSize - 1));
            r.U16LE();
            cmd.rate = r.U32LE();
        } else if (c == 'q') {
            ByteReader r(std::span<const uint8_t>(pending.data() + at + 1, 4));
            cmd.rate = r.U32LE();
        } else if (c == 'd') {
            const size_t n = (used - 3) / kEtherdreamDacPointSize;
            for (size_t i = 0; i < n; ++i)
                cmd.points.push_back(DecodeEtherdreamDacPoint(
                    std::span<const uint8_t, kEtherdreamDacPointSize>(pending.data() + at + 3 + i * kEtherdreamDacPointSize, kEtherdreamDacPointSize)));
        }
        at += used;
        if (c == 'v') {
            std::array<uint8_t, kEtherdreamVersionSize> text{};
            const char* name = "fake ether dream";
            std::memcpy(text.data(), name, std::strlen(name));
            Send(client, text, taken);
            std::lock_guard lock(m_mutex);
            NoteHeldUntil(std::nullopt);
            if (m_options.record) m_commands.push_back(cmd);
            m_changed.notify_all();
            continue;
        }
        char code;
        bool hangUp = false;
        EtherdreamStatus status;  // the DAC's state as it answers, right after taking the command
        {
            std::lock_guard lock(m_mutex);
            // Released only now: until the command is taken, no one plays the DAC past its due
            // time.
            NoteHeldUntil(std::nullopt);
            const auto now = taken;
            m_firmware.PlayUntil(now);
            cmd.playback = m_firmware.Playback();
            cmd.lastPlayed = m_firmware.LastPlayed();
            if (m_refuseCommand != 0 && c == static_cast<uint8_t>(m_refuseCommand)) {
                // Refused unhandled, as by a DAC that fails (an emergency stop, a reset).
                m_refuseCommand = 0;
                code = m_refuseCode;
                hangUp = m_hangUpAfterRefusal;
            } else {
                code = m_firmware.Handle(cmd.code, cmd.rate, cmd.points, now);
            }
            status = m_firmware.Status();
            m_pointCount += cmd.points.size();
            cmd.accepted = code == 'a';
            if (m_options.record) {
                m_points.insert(m_points.end(), cmd.points.begin(), cmd.points.end());
                m_commands.push_back(std::move(cmd));
            }
            m_changed.notify_all();
        }
        Answer(client, code, c, status, taken);
        if (hangUp) {
            // The answer goes out first; what came behind the command is never handled.
            Hang(client, pending);
            return;
        }
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
    while (!m_arrivals.empty() && m_arrivals.front().first <= at) m_arrivals.pop_front();
    for (auto& arrival : m_arrivals) arrival.first -= at;
}

std::vector<uint8_t> FakeEtherdreamDac::Bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::vector<FakeEtherdreamCommand> FakeEtherdreamDac::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::string FakeEtherdreamDac::CommandLetters() const
{
    std::lock_guard lock(m_mutex);
    std::string out;
    for (const auto& c : m_commands) out += c.code;
    return out;
}

std::vector<EtherdreamDacPoint> FakeEtherdreamDac::ReceivedPoints() const
{
    std::lock_guard lock(m_mutex);
    return m_points;
}

std::vector<EtherdreamPoint> FakeEtherdreamDac::PlayedPoints() const
{
    std::lock_guard lock(m_mutex);
    m_firmware.PlayUntil(PlayTime());
    return m_firmware.Played();
}

size_t FakeEtherdreamDac::ReceivedPointCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pointCount;
}

int FakeEtherdreamDac::Underflows() const
{
    std::lock_guard lock(m_mutex);
    return m_firmware.Underflows();
}

int FakeEtherdreamDac::Overflows() const
{
    std::lock_guard lock(m_mutex);
    return m_firmware.Overflows();
}

std::vector<IClock::TimePoint> FakeEtherdreamDac::OverflowTimes() const
{
    std::lock_guard lock(m_mutex);
    return m_firmware.OverflowTimes();
}

std::vector<IClock::TimePoint> FakeEtherdreamDac::DrySpells() const
{
    std::lock_guard lock(m_mutex);
    m_firmware.PlayUntil(PlayTime());
    return m_firmware.DrySpells();
}

int FakeEtherdreamDac::Refusals() const
{
    std::lock_guard lock(m_mutex);
    // A stop refused by a DAC that was already idle loses nothing.
    return static_cast<int>(
        std::count_if(m_commands.begin(), m_commands.end(), [](const FakeEtherdreamCommand& c) { return !c.accepted && c.code != 's'; }));
}

std::optional<EtherdreamPoint> FakeEtherdreamDac::LastPlayedPoint() const
{
    std::lock_guard lock(m_mutex);
    m_firmware.PlayUntil(PlayTime());
    return m_firmware.LastPlayed();
}

void FakeEtherdreamDac::RefuseNext(char command, char code, bool hangUp)
{
    std::lock_guard lock(m_mutex);
    m_refuseCommand = command;
    m_refuseCode = code;
    m_hangUpAfterRefusal = hangUp;
}

void FakeEtherdreamDac::HoldNext(char code, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_holdCode = code;
    m_holdDelay = delay;
}

int FakeEtherdreamDac::Connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void FakeEtherdreamDac::WatchForSilence()
{
    std::lock_guard lock(m_mutex);
    m_watchingForSilence = true;
    m_silent = false;
}

bool FakeEtherdreamDac::Silent() const
{
    std::lock_guard lock(m_mutex);
    return m_silent;
}

EtherdreamPlayback FakeEtherdreamDac::Playback() const
{
    std::lock_guard lock(m_mutex);
    // Looking plays the buffer up to now.
    m_firmware.PlayUntil(PlayTime());
    return m_firmware.Playback();
}

bool FakeEtherdreamDac::HasUnreadBytes() const
{
    // The connection may close meanwhile: a descriptor gone or reused answers at worst once amiss.
    if (m_handling.load()) return true;
    // A connection waiting to be accepted may already carry commands.
    if (const int listening = m_listenFd.load(); listening >= 0) {
        pollfd pending{listening, POLLIN, 0};
        if (::poll(&pending, 1, 0) > 0) return true;
    }
    const int fd = m_clientFd.load();
    int unread = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;
}

size_t FakeEtherdreamDac::BufferedPoints() const
{
    std::lock_guard lock(m_mutex);
    m_firmware.PlayUntil(PlayTime());
    return m_firmware.Buffered();
}

void FakeEtherdreamDac::ClearRecords()
{
    std::lock_guard lock(m_mutex);
    m_bytes.clear();
    m_commands.clear();
    m_points.clear();
    m_firmware.ForgetPlayed();
    m_pointCount = 0;
}

bool FakeEtherdreamDac::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) const
{
    // pred may use the accessors, so it runs without the lock.
    const auto end = Clock::now() + limit;
    for (;;) {
        if (pred()) return true;
        if (Clock::now() >= end) return false;
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5ms);
    }
}
