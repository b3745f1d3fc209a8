#include "output/etherdream/EtherdreamDac.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>

#include "output/ThreadPriority.h"
#include "platform/Log.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectLimit = 2000ms;
constexpr auto kReadLimit = 2000ms;
constexpr auto kWritableLimit = 1500ms;
constexpr auto kAckWait = 1500us;
constexpr auto kParkLimit = 500ms;
constexpr auto kPingAfter = 200ms;
// A DAC that stays silent this long while answers are due is gone (cable pulled, power lost):
// without this limit the acknowledgement waits would loop for ever on a half-open connection.
// It counts from the last answer or, when none was due, from the command that made one due: a
// connection left idle for a while is not silent.
constexpr auto kSilenceLimit = 2000ms;
// Longest pause between two looks at the DAC when its buffer is full; a hostile fullness value
// must not stall the stream for seconds.
constexpr auto kLongestNap = 100ms;
constexpr size_t kSendPoints = 1000;
// Points of the DAC's room left free while its begin command is on the way, should the command
// take longer to arrive than the stream reckons: the DAC then holds about 800 points, 12 ms at
// 65535 points per second, and takes 15 ms more of delay before it is full.
constexpr int kBeginMargin = 800;

bool IsDataCommand(uint8_t c) { return c == 'd' || c == 'P' || c == 'D' || c == 'e'; }

}  // namespace

EtherdreamDac::EtherdreamDac(uint32_t address, uint16_t port, std::span<const uint8_t, kEtherdreamBroadcastSize> announcement,
                             IClock& clock)
    : m_clock(clock), m_address(address), m_port(port), m_announcement([&] {
          std::array<uint8_t, kEtherdreamBroadcastSize> a{};
          std::copy(announcement.begin(), announcement.end(), a.begin());
          return a;
      }()),
      m_progress(clock), m_leave(clock)
{
    for (auto& b : m_buffers) b.points.resize(kEtherdreamBufferPoints);
    m_send.resize(kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize * kSendPoints);
}

EtherdreamDac::~EtherdreamDac() { Disconnect(); }

EtherdreamDacState EtherdreamDac::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void EtherdreamDac::CloseConnection() { m_socket.Close(); }

bool EtherdreamDac::Connect()
{
    if (m_thread.joinable()) Disconnect();
    {
        std::lock_guard lock(m_mutex);
        m_readIndex = 0;
        m_fullness = 0;
        m_cutIn = false;
        m_playsDark = false;
    }
    m_receiveFill = 0;
    m_connectionLost = false;
    m_beginSent = false;
    m_acks.Clear();
    m_unackedPoints = 0;
    m_pendingMetaAcks = 0;
    m_rates.Clear();
    m_ackedPoints = 0;
    m_darkTail = 0;
    m_commandsSent = 0;
    m_answersRead = 0;
    m_playClock.Clear();
    m_beginMarginTime = {};
    m_beganAt = {};
    m_beginPlaced = false;
    m_fullLogged = false;
    m_version.fill(0);
    m_lastResponse = {};

    m_socket = Socket::Tcp();
    if (!m_socket.Connect({m_address, m_port}, kConnectLimit)) {
        CloseConnection();
        LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " could not be connected.");
        return false;
    }
    m_socket.SetNoDelay();

    // The greeting and the answer to the first prepare may fail harmlessly (a DAC that is
    // already prepared answers 'I').
    m_lastAckTime = m_awaitSince = m_clock.Now();
    ReadResponse(false);
    if (!SendCommand('p')) {
        CloseConnection();
        return false;
    }
    ReadResponse(false);

    const auto broadcast = ParseEtherdreamBroadcast(m_announcement);
    if (broadcast && broadcast->softwareRevision >= 2) {
        if (!SendCommand('v') || !ReadBytes(kEtherdreamVersionSize, m_version)) {
            CloseConnection();
            return false;
        }
    }

    const uint8_t stopPrepare[2] = {'s', 'p'};
    if (!SendBytes(stopPrepare, 2)) {
        CloseConnection();
        return false;
    }
    m_pendingMetaAcks = 2;
    if (!WaitForMetaAcks()) {
        CloseConnection();
        LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " did not answer.");
        return false;
    }

    std::lock_guard lock(m_mutex);
    m_state = EtherdreamDacState::Ready;
    m_leave.Reset();
    m_thread = std::thread([this] { StreamThread(); });
    return true;
}

void EtherdreamDac::Disconnect()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_state = EtherdreamDacState::ShuttingDown;
            m_wakeUp.notify_all();
            m_leave.Set();
            SignalProgress();
        }
        // Wakes a thread blocked on the socket at once.
        m_socket.ShutDown();
        m_thread.join();
    }
    CloseConnection();
    std::lock_guard lock(m_mutex);
    m_state = EtherdreamDacState::Disconnected;
    SignalProgress();
}

EtherdreamQueueResult EtherdreamDac::QueueFrame(std::span<const EtherdreamPoint> points, int pointRate, bool cutIn)
{
    if (points.empty() || points.size() > static_cast<size_t>(kEtherdreamBufferPoints)) return EtherdreamQueueResult::Unavailable;
    const EtherdreamFramePlan plan = PlanEtherdreamFrame(static_cast<int>(points.size()), pointRate);
    size_t index;
    {
        std::lock_guard lock(m_mutex);
        if (!Usable()) return EtherdreamQueueResult::Unavailable;
        if (cutIn && m_fullness >= 2) {
            // The frame waiting behind the current one is never shown; its buffer is ours.
            --m_fullness;
            m_cutIn = false;
        }
        if (m_fullness >= 2) {
            // Paused with both buffers full: streaming resumes so that the current frame ends
            // and frees its buffer; otherwise the queue would stay full for ever.
            if (m_state == EtherdreamDacState::Ready) {
                m_state = EtherdreamDacState::Running;
                m_wakeUp.notify_all();
            }
            return EtherdreamQueueResult::Full;
        }
        index = static_cast<size_t>((m_readIndex + m_fullness) % 2);
    }
    // The buffer after the one being played is the producer's alone until fullness counts it.
    FrameBuffer& b = m_buffers[index];
    const int filled = FillEtherdreamFrame(points, plan, b.points);
    std::lock_guard lock(m_mutex);
    if (!Usable()) return EtherdreamQueueResult::Unavailable;
    b.npoints = filled;
    b.pps = plan.dacRate;
    b.position = 0;
    if (cutIn) {
        m_cutIn = m_fullness >= 1;
        m_playsDark = false;
    }
    ++m_fullness;
    m_state = EtherdreamDacState::Running;
    m_wakeUp.notify_all();
    return EtherdreamQueueResult::Queued;
}

template <typename Done>
bool EtherdreamDac::WaitFor(IClock::TimePoint deadline, Done done)
{
    // Producers are one at a time (the driver's mutex), so resetting the event cannot swallow
    // another waiter's wake-up; the reset comes before the check, so no change is missed.
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (done()) return true;
            if (!Usable() || m_clock.Now() >= deadline) return false;
            m_progress.Reset();
        }
        m_progress.WaitUntil(deadline);
    }
}

bool EtherdreamDac::WaitForRoom(IClock::TimePoint deadline)
{
    return WaitFor(deadline, [this] { return Usable() && m_fullness < 2; });
}

bool EtherdreamDac::WaitUntilDark(IClock::TimePoint deadline)
{
    return WaitFor(deadline, [this] { return Usable() && m_playsDark; });
}

void EtherdreamDac::Pause()
{
    std::lock_guard lock(m_mutex);
    // Only a streaming DAC goes back to ready; a broken or closed one stays as it is, so that
    // later frames are not reported as sent.
    if (m_state == EtherdreamDacState::Running) {
        m_state = EtherdreamDacState::Ready;
        m_pauses.fetch_add(1, std::memory_order_relaxed);
        m_wakeUp.notify_all();
    }
}

void EtherdreamDac::StreamThread()
{
    bool ok = false;
    try {
        // The DAC holds only about 25 ms of points at high rates: this thread must not starve.
        RaiseThreadPriority();
        ok = StreamLoop();
    } catch (const std::exception& e) {
        LogError(std::string("Ether Dream stream failed: ") + e.what());
    } catch (...) {
        LogError("Ether Dream stream failed.");
    }
    bool shuttingDown;
    {
        std::lock_guard lock(m_mutex);
        shuttingDown = m_state == EtherdreamDacState::ShuttingDown;
    }
    if (!ok && !shuttingDown) {
        // A connection the DAC or the network dropped takes nothing more; the DAC, likely still
        // there, is reached on a new one.
        if (m_connectionLost || !ParkDark(m_socket)) ParkDarkAfresh();
    }
    std::lock_guard lock(m_mutex);
    if (!ok && m_state != EtherdreamDacState::ShuttingDown) {
        m_state = EtherdreamDacState::Broken;
        LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " lost its connection.");
    }
    SignalProgress();
}

bool EtherdreamDac::ParkDark(Socket& socket)
{
    // The stream failed: left alone the DAC would play out the lit points it holds and stay on
    // the last one. A stop, a prepare, one dark point and a begin leave it dark instead. Nothing
    // is awaited: a DAC that stopped answering may still take commands.
    constexpr uint32_t kParkRate = 1000;
    const EtherdreamDacPoint dark{};
    std::array<uint8_t, 2 + kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize + kEtherdreamBeginSize> bytes{};
    bytes[0] = 's';
    bytes[1] = 'p';
    const size_t data = EncodeEtherdreamQueueAndData(kParkRate, std::span<const EtherdreamDacPoint>(&dark, 1),
                                                     std::span<uint8_t>(bytes).subspan(2, kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize));
    const auto begin = EncodeEtherdreamBegin(kParkRate);
    std::copy(begin.begin(), begin.end(), bytes.begin() + static_cast<std::ptrdiff_t>(2 + data));
    return data != 0 && socket.SendAll(std::span<const uint8_t>(bytes.data(), 2 + data + begin.size()), kWritableLimit);
}

void EtherdreamDac::ParkDarkAfresh()
{
    // Briefly: a DAC that is really gone must not hold up the end of the stream.
    Socket socket = Socket::Tcp();
    bool parked = socket.Connect({m_address, m_port}, kParkLimit);
    if (parked) {
        socket.SetNoDelay();
        // The greeting, then the answers to the stop, prepare, data and begin, are read before
        // closing: a close with answers unread resets the connection, which may drop commands the
        // DAC has not taken yet.
        parked = ParkDark(socket);
        size_t left = kEtherdreamResponseSize * 5;
        std::array<uint8_t, kEtherdreamResponseSize * 5> answers;
        // Within the limit in all, not for each read.
        const auto deadline = std::chrono::steady_clock::now() + kParkLimit;
        while (parked && left > 0) {
            const auto remaining = std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (remaining <= 0us || socket.WaitReadable(remaining) != WaitResult::Ready) break;
            const long got = socket.Receive(std::span<uint8_t>(answers.data(), left));
            if (got <= 0) break;
            left -= static_cast<size_t>(got);
        }
    }
    if (!parked) LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " could not be told to go dark.");
}

bool EtherdreamDac::PlaysOnlyDark() const
{
    // Every point the DAC holds or is still to take is in the dark tail, and at least one more:
    // the last point it played is dark as well.
    const EtherdreamStatus& s = m_lastResponse.status;
    return s.playbackState == EtherdreamPlayback::Playing && int64_t{s.bufferFullness} + m_unackedPoints < m_darkTail;
}

void EtherdreamDac::NoteDark()
{
    const bool dark = PlaysOnlyDark();
    std::lock_guard lock(m_mutex);
    if (dark == m_playsDark) return;
    m_playsDark = dark;
    SignalProgress();
}

// True when the thread ends because it was told to, false on a connection failure.
bool EtherdreamDac::StreamLoop()
{
    std::unique_lock lock(m_mutex);
    // The first points go out as after a pause; a pause is seen by its count, as a frame queued
    // since may have set the state running again before this thread looked.
    bool resumed = true;
    uint32_t pauses = m_pauses.load(std::memory_order_relaxed);
    for (;;) {
        m_wakeUp.wait(lock, [this] { return m_state != EtherdreamDacState::Ready; });
        if (m_state != EtherdreamDacState::Running) return true;
        if (const uint32_t seen = m_pauses.load(std::memory_order_relaxed); seen != pauses) {
            pauses = seen;
            resumed = true;
        }
        if (m_cutIn && m_fullness > 1) {
            m_buffers[static_cast<size_t>(m_readIndex)].position = 0;
            m_readIndex ^= 1;
            --m_fullness;
            m_cutIn = false;
            SignalProgress();
        }
        FrameBuffer& b = m_buffers[static_cast<size_t>(m_readIndex)];
        const int pps = std::max(b.pps, 1);
        const int npoints = b.npoints;
        lock.unlock();

        if (resumed) {
            // After a pause the DAC may have played out and gone idle: its state is asked before
            // points are sent, so that they go to a prepared stream.
            resumed = false;
            if (!SendCommand('?')) return false;
            ++m_pendingMetaAcks;
            if (!WaitForMetaAcks()) return false;
            // A DAC still playing out the dark end of the last output would run dry just as the
            // next points arrive and refuse them: it is stopped at once and prepared anew. It
            // holds only dark points, so stopping it shows nothing lit.
            if (PlaysOnlyDark()) {
                if (!SendCommand('s')) return false;
                ++m_pendingMetaAcks;
                if (!WaitForMetaAcks()) return false;
            }
        }

        int n = 0;
        bool paused = false;
        for (int k = 0;; ++k) {
            // Paused while waiting for the DAC: nothing more is sent until the stream starts again,
            // and then only after the restart step.
            if (m_pauses.load(std::memory_order_relaxed) != pauses) {
                paused = true;
                break;
            }
            StreamEstimate e = Estimate();
            if (e.room > 40 || (k > 1 && e.room >= 0)) {
                n = std::clamp(std::min({e.room, npoints - b.position, kEtherdreamMaxPointsPerSend}), 1, kEtherdreamMaxPointsPerSend);
                break;
            }
            if (!Maintain(pps)) return false;
            if (AnswersDue()) {
                // An answer read after a nap would pass for the DAC's state at the end of the nap,
                // and the stream would take the DAC for fuller than it is: answers due are waited
                // for on the connection (a network round trip) before any nap.
                if (!WaitForAcks(kAckWait)) return false;
                if (AnswersDue() && AckOverdue()) return false;
                continue;
            }
            // Asleep until the DAC's buffer, played at the rates its points were queued with,
            // reaches the low-water mark: a slow point playing now says nothing of the fast ones
            // behind it.
            e = Estimate();
            IClock::Duration nap = std::chrono::milliseconds(std::max(40 - e.room, 0) * 1000LL / std::max(pps, 1) + 1);
            if (e.playing) {
                const double until = m_rates.SecondsToPlay(e.playPosition, e.played + std::max(40 - e.room, 0)) - e.since;
                nap = std::chrono::duration_cast<IClock::Duration>(std::chrono::duration<double>(std::max(until, 0.0))) + 1ms;
            }
            // On the DAC's clock, as every timing rule of the stream.
            if (m_leave.WaitUntil(m_clock.Now() + std::min<IClock::Duration>(nap, kLongestNap))) return true;
        }
        if (paused) {
            lock.lock();
            continue;
        }

        if (!Maintain(pps)) return false;
        const auto batch = std::span<const EtherdreamDacPoint>(b.points.data() + b.position, static_cast<size_t>(n));
        const size_t size = EncodeEtherdreamQueueAndData(static_cast<uint32_t>(pps), batch, m_send);
        if (size == 0 || !SendBytes(std::span<const uint8_t>(m_send.data(), size), 2)) return false;
        ++m_pendingMetaAcks;  // the 'q' is answered as a meta command
        m_acks.Push(n);
        m_unackedPoints += n;
        m_rates.Sent(n, pps);
        int64_t darkEnd = 0;
        while (darkEnd < n && IsDarkEtherdreamPoint(batch[batch.size() - 1 - static_cast<size_t>(darkEnd)].point)) ++darkEnd;
        m_darkTail = darkEnd == n ? m_darkTail + n : darkEnd;
        if (!WaitForAcks(0us)) return false;

        lock.lock();
        b.position += n;
        if (b.position < b.npoints) continue;
        b.position = 0;
        if (m_fullness > 1) {
            m_readIndex ^= 1;
            --m_fullness;
            m_cutIn = false;
            SignalProgress();
        }
    }
}

EtherdreamDac::StreamEstimate EtherdreamDac::Estimate()
{
    StreamEstimate e;
    const EtherdreamStatus& s = m_lastResponse.status;
    e.playing = m_playClock.Playing();
    // The DAC plays on from the oldest point it held at the last answer, from the earliest time
    // it can have been there: a late answer is not taken for the DAC's state when it is read.
    e.playPosition = m_ackedPoints - s.bufferFullness;
    m_rates.Forget(e.playPosition);
    if (e.playing) {
        e.since = std::chrono::duration<double>(m_clock.Now() - m_playClock.Reached()).count();
        e.played = m_rates.Played(e.playPosition, e.since);
    }
    e.room = EtherdreamRoom(e.played, s.bufferFullness, m_unackedPoints);
    // Until an answer says that the DAC plays, it may have begun later than the begin command
    // was sent: some of its room is kept in hand. So it is until a command sent the margin's time
    // after the begin is answered: one sent sooner may have queued behind the begin on its way,
    // and its answer places the DAC as far ahead as the begin's does.
    if (e.playing && (s.playbackState != EtherdreamPlayback::Playing || !m_beginPlaced)) e.room -= kBeginMargin;
    return e;
}

bool EtherdreamDac::ReadBytes(size_t n, std::span<uint8_t> out)
{
    if (n > m_receive.size() || out.size() < n) return false;
    while (m_receiveFill < n) {
        const WaitResult r = m_socket.WaitReadable(kReadLimit);
        if (r != WaitResult::Ready) {
            if (r == WaitResult::Failed) m_connectionLost = true;
            return false;
        }
        const long got = m_socket.Receive(std::span<uint8_t>(m_receive.data() + m_receiveFill, m_receive.size() - m_receiveFill));
        if (got <= 0) {
            m_connectionLost = true;
            return false;
        }
        m_receiveFill += static_cast<size_t>(got);
    }
    std::memcpy(out.data(), m_receive.data(), n);
    std::memmove(m_receive.data(), m_receive.data() + n, m_receiveFill - n);
    m_receiveFill -= n;
    return true;
}

bool EtherdreamDac::ReadResponse(bool logRefusal)
{
    std::array<uint8_t, kEtherdreamResponseSize> bytes;
    if (!ReadBytes(bytes.size(), bytes)) return false;
    const auto response = ParseEtherdreamResponse(bytes);
    if (!response) return false;
    m_lastAckTime = m_clock.Now();
    m_lastResponse = *response;
    // The command answered; none for the greeting.
    IClock::TimePoint sent = m_lastAckTime;
    if (m_answersRead < m_commandsSent) {
        if (m_commandsSent - m_answersRead <= m_sendTimes.size()) sent = m_sendTimes[m_answersRead % m_sendTimes.size()];
        ++m_answersRead;
    }
    const EtherdreamStatus& status = response->status;
    if (status.playbackState == EtherdreamPlayback::Idle) m_beginSent = false;
    if (IsDataCommand(response->command)) {
        const auto count = m_acks.Pop();
        if (!count) return false;
        m_unackedPoints -= *count;
        m_ackedPoints += *count;
    } else if (m_pendingMetaAcks > 0) {
        --m_pendingMetaAcks;
    }
    if (status.playbackState == EtherdreamPlayback::Playing) {
        m_playClock.Answered(m_ackedPoints - status.bufferFullness, sent, m_rates);
        if (sent - m_beganAt >= m_beginMarginTime) m_beginPlaced = true;
    }
    else if (status.playbackState != EtherdreamPlayback::Prepared || !m_beginSent)
        m_playClock.Clear();
    if (response->code != 'a') {
        // A DAC that ran dry stops and refuses points and rates until it is prepared again: those
        // points are lost, and the stream prepares the DAC and goes on (Maintain); a stop that
        // finds it idle has nothing left to do. Any other refusal ('!' stopped, 'I' or 'F' but for
        // the case below) means the stream no longer matches the DAC: a failure.
        const bool ranDry = response->status.playbackState == EtherdreamPlayback::Idle &&
                            (IsDataCommand(response->command) || response->command == 'q' || response->command == 's');
        if (ranDry) return true;
        // A playing DAC with no room for all of a command's points keeps those that fit, drops the
        // rest and plays on, answering 'I' (its firmware) or 'F' (its documentation): they are
        // lost, and counted as taken, which places the DAC behind where it is (less room) until it
        // has played past them. A stream that cannot begin for want of room fails.
        if ((response->code == 'F' || response->code == 'I') && status.playbackState == EtherdreamPlayback::Playing &&
            (IsDataCommand(response->command) || response->command == 'q')) {
            // The dropped points may have been dark ones.
            m_darkTail = std::min<int64_t>(m_darkTail, m_unackedPoints);
            if (!m_fullLogged && logRefusal) {
                m_fullLogged = true;
                LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " had no room for points sent to it; they were not shown.");
            }
            NoteDark();
            return true;
        }
        if (logRefusal)
            LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " refused the command '" + std::string(1, char(response->command)) +
                       "' (" + std::string(1, char(response->code)) + ").");
        return false;
    }
    NoteDark();
    return true;
}

bool EtherdreamDac::SendBytes(std::span<const uint8_t> bytes, int answers)
{
    const IClock::TimePoint now = m_clock.Now();
    if (m_pendingMetaAcks == 0 && m_acks.Empty()) m_awaitSince = now;
    for (int i = 0; i < answers; ++i) m_sendTimes[m_commandsSent++ % m_sendTimes.size()] = now;
    if (m_socket.SendAll(bytes, kWritableLimit)) return true;
    m_connectionLost = true;
    return false;
}

// 'v' is answered by the version text, every other command by a response.
bool EtherdreamDac::SendCommand(uint8_t command) { return SendBytes(std::span<const uint8_t>(&command, 1), command == 'v' ? 0 : 1); }

bool EtherdreamDac::AckOverdue() const
{
    return m_clock.Now() - std::max(m_lastAckTime, m_awaitSince) > kSilenceLimit;
}

bool EtherdreamDac::WaitForAcks(std::chrono::microseconds limit)
{
    // The limit holds for the whole wait, not for each answer: answers that keep coming a little
    // apart (late ones leave a slow network together) would otherwise hold the stream here, sending
    // nothing, for as long as they come, while the DAC plays out what it holds. Answers already
    // there are still all read. On the DAC's clock, as every timing rule of the stream.
    const auto deadline = m_clock.Now() + limit;
    while (m_pendingMetaAcks > 0 || !m_acks.Empty()) {
        // Answers already received are handled before waiting on the socket.
        if (m_receiveFill < kEtherdreamResponseSize) {
            const WaitResult r = m_clock.WaitReadable(m_socket, deadline);
            if (r == WaitResult::TimedOut) return true;
            if (r == WaitResult::Failed) {
                m_connectionLost = true;
                return false;
            }
        }
        if (!ReadResponse()) return false;
    }
    return true;
}

bool EtherdreamDac::WaitForMetaAcks()
{
    // The answers awaited are those to the commands sent so far: the pings sent meanwhile to keep
    // a slow DAC talking are answered later, while the stream goes on. Waiting for them too would
    // never end once answers take longer than a ping's period, as each brings the next.
    const uint64_t due = m_commandsSent;
    for (int k = 0; m_pendingMetaAcks > 0 && m_answersRead < due; ++k) {
        if (!WaitForAcks(kAckWait)) return false;
        if (m_pendingMetaAcks == 0 || m_answersRead >= due) break;
        if (AckOverdue()) return false;
        if (k % 20 == 0) {
            if (!SendCommand('?')) return false;
            ++m_pendingMetaAcks;
        }
    }
    return true;
}

bool EtherdreamDac::Maintain(int pps)
{
    while (m_acks.Full()) {
        if (!WaitForAcks(kAckWait)) return false;
        if (m_acks.Full() && AckOverdue()) return false;
    }
    if (m_clock.Now() - m_lastAckTime > kPingAfter) {
        if (!SendCommand('?')) return false;
        ++m_pendingMetaAcks;
        if (!WaitForMetaAcks()) return false;
    }
    const EtherdreamStatus& s = m_lastResponse.status;
    if (s.playbackState == EtherdreamPlayback::Idle) {
        if (!SendCommand('p')) return false;
        ++m_pendingMetaAcks;
        if (!WaitForMetaAcks()) return false;
    }
    if (s.bufferFullness > 1500 && s.playbackState == EtherdreamPlayback::Prepared && !m_beginSent) {
        const auto begin = EncodeEtherdreamBegin(static_cast<uint32_t>(pps));
        const IClock::TimePoint sent = m_clock.Now();
        if (!SendBytes(begin, 1)) return false;
        ++m_pendingMetaAcks;
        m_beginSent = true;
        // Its answer comes a round trip later, while the DAC already plays.
        m_playClock.Began(m_ackedPoints - s.bufferFullness, sent);
        m_beganAt = sent;
        m_beginPlaced = false;
        m_beginMarginTime = std::chrono::duration_cast<IClock::Duration>(std::chrono::duration<double>(double(kBeginMargin) / std::max(pps, 1)));
    }
    return true;
}
