#include "output/etherdream/EtherdreamDac.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "output/ThreadPriority.h"
#include "platform/Log.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kConnectLimit = 2000ms;
constexpr auto kReadLimit = 2000ms;
constexpr auto kWritableLimit = 1500ms;
constexpr auto kAckWait = 1500us;
constexpr auto kPingAfter = 200ms;
// A DAC that stays silent this long while answers are due is gone (cable pulled, power lost):
// without this limit the acknowledgement waits would loop for ever on a half-open connection.
constexpr auto kSilenceLimit = 2000ms;
// Longest pause between two looks at the DAC when its buffer is full; a hostile fullness value
// must not stall the stream for seconds.
constexpr auto kLongestNap = 100ms;
constexpr size_t kSendPoints = 1000;

bool IsDataCommand(uint8_t c) { return c == 'd' || c == 'P' || c == 'D' || c == 'e'; }

}  // namespace

EtherdreamDac::EtherdreamDac(uint32_t address, uint16_t port, std::span<const uint8_t, kEtherdreamBroadcastSize> announcement)
    : m_address(address), m_port(port), m_announcement([&] {
          std::array<uint8_t, kEtherdreamBroadcastSize> a{};
          std::copy(announcement.begin(), announcement.end(), a.begin());
          return a;
      }())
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
    }
    m_receiveFill = 0;
    m_beginSent = false;
    m_acks.Clear();
    m_unackedPoints = 0;
    m_pendingMetaAcks = 0;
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
    m_lastAckTime = Clock::now();
    ReadResponse();
    if (!SendCommand('p')) {
        CloseConnection();
        return false;
    }
    ReadResponse();

    const auto broadcast = ParseEtherdreamBroadcast(m_announcement);
    if (broadcast && broadcast->softwareRevision >= 2) {
        if (!SendCommand('v') || !ReadBytes(kEtherdreamVersionSize, m_version)) {
            CloseConnection();
            return false;
        }
    }

    const uint8_t stopPrepare[2] = {'s', 'p'};
    m_pendingMetaAcks = 2;
    if (!SendBytes(stopPrepare) || !WaitForMetaAcks()) {
        CloseConnection();
        LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " did not answer.");
        return false;
    }

    std::lock_guard lock(m_mutex);
    m_state = EtherdreamDacState::Ready;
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
            m_roomFreed.notify_all();
        }
        // Wakes a thread blocked on the socket at once.
        m_socket.ShutDown();
        m_thread.join();
    }
    CloseConnection();
    std::lock_guard lock(m_mutex);
    m_state = EtherdreamDacState::Disconnected;
    m_roomFreed.notify_all();
}

EtherdreamQueueResult EtherdreamDac::QueueFrame(std::span<const EtherdreamPoint> points, int pointRate)
{
    if (points.empty() || points.size() > static_cast<size_t>(kEtherdreamBufferPoints)) return EtherdreamQueueResult::Unavailable;
    const EtherdreamFramePlan plan = PlanEtherdreamFrame(static_cast<int>(points.size()), pointRate);
    size_t index;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != EtherdreamDacState::Ready && m_state != EtherdreamDacState::Running) return EtherdreamQueueResult::Unavailable;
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
    if (m_state != EtherdreamDacState::Ready && m_state != EtherdreamDacState::Running) return EtherdreamQueueResult::Unavailable;
    b.npoints = filled;
    b.pps = plan.dacRate;
    b.position = 0;
    ++m_fullness;
    m_state = EtherdreamDacState::Running;
    m_wakeUp.notify_all();
    return EtherdreamQueueResult::Queued;
}

bool EtherdreamDac::WaitForRoom(Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    auto usable = [this] { return m_state == EtherdreamDacState::Ready || m_state == EtherdreamDacState::Running; };
    m_roomFreed.wait_until(lock, deadline, [&] { return !usable() || m_fullness < 2; });
    return usable() && m_fullness < 2;
}

void EtherdreamDac::Pause()
{
    std::lock_guard lock(m_mutex);
    // Only a streaming DAC goes back to ready; a broken or closed one stays as it is, so that
    // later frames are not reported as sent.
    if (m_state == EtherdreamDacState::Running) {
        m_state = EtherdreamDacState::Ready;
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
    std::lock_guard lock(m_mutex);
    if (!ok && m_state != EtherdreamDacState::ShuttingDown) {
        m_state = EtherdreamDacState::Broken;
        LogWarning("Ether Dream DAC " + FormatIpv4(m_address) + " lost its connection.");
    }
    m_roomFreed.notify_all();
}

// True when the thread ends because it was told to, false on a connection failure.
bool EtherdreamDac::StreamLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wakeUp.wait(lock, [this] { return m_state != EtherdreamDacState::Ready; });
        if (m_state != EtherdreamDacState::Running) return true;
        FrameBuffer& b = m_buffers[static_cast<size_t>(m_readIndex)];
        const int pps = std::max(b.pps, 1);
        const int npoints = b.npoints;
        lock.unlock();

        int n = 0;
        for (int k = 0;; ++k) {
            const double since = std::chrono::duration<double>(Clock::now() - m_lastAckTime).count();
            const EtherdreamStatus& s = m_lastResponse.status;
            const int room = EtherdreamRoom(s.playbackState == EtherdreamPlayback::Playing, since, pps, s.bufferFullness, m_unackedPoints);
            if (room > 40 || (k > 1 && room >= 0)) {
                n = std::clamp(std::min({room, npoints - b.position, kEtherdreamMaxPointsPerSend}), 1, kEtherdreamMaxPointsPerSend);
                break;
            }
            if (!Maintain(pps) || !PollResponse()) return false;
            const auto nap = std::min<Clock::duration>(std::chrono::milliseconds((40 - room) * 1000LL / pps + 1), kLongestNap);
            lock.lock();
            const bool leaving = m_wakeUp.wait_for(lock, nap, [this] { return m_state == EtherdreamDacState::ShuttingDown; });
            lock.unlock();
            if (leaving) return true;
        }

        if (!Maintain(pps)) return false;
        const size_t size = EncodeEtherdreamQueueAndData(static_cast<uint32_t>(pps),
                                                         std::span<const EtherdreamDacPoint>(b.points.data() + b.position, static_cast<size_t>(n)), m_send);
        if (size == 0 || !SendBytes(std::span<const uint8_t>(m_send.data(), size))) return false;
        ++m_pendingMetaAcks;  // the 'q' is answered as a meta command
        m_acks.Push(n);
        m_unackedPoints += n;
        if (!WaitForAcks(1us)) return false;

        lock.lock();
        b.position += n;
        if (b.position < b.npoints) continue;
        b.position = 0;
        if (m_fullness > 1) {
            m_readIndex ^= 1;
            --m_fullness;
            m_roomFreed.notify_all();
        }
    }
}

bool EtherdreamDac::ReadBytes(size_t n, std::span<uint8_t> out)
{
    if (n > m_receive.size() || out.size() < n) return false;
    while (m_receiveFill < n) {
        if (m_socket.WaitReadable(kReadLimit) != WaitResult::Ready) return false;
        const long got = m_socket.Receive(std::span<uint8_t>(m_receive.data() + m_receiveFill, m_receive.size() - m_receiveFill));
        if (got <= 0) return false;
        m_receiveFill += static_cast<size_t>(got);
    }
    std::memcpy(out.data(), m_receive.data(), n);
    std::memmove(m_receive.data(), m_receive.data() + n, m_receiveFill - n);
    m_receiveFill -= n;
    return true;
}

bool EtherdreamDac::ReadResponse()
{
    std::array<uint8_t, kEtherdreamResponseSize> bytes;
    if (!ReadBytes(bytes.size(), bytes)) return false;
    const auto response = ParseEtherdreamResponse(bytes);
    if (!response) return false;
    m_lastAckTime = Clock::now();
    m_lastResponse = *response;
    if (response->status.playbackState == EtherdreamPlayback::Idle) m_beginSent = false;
    if (IsDataCommand(response->command)) {
        const auto count = m_acks.Pop();
        if (!count) return false;
        m_unackedPoints -= *count;
    } else if (m_pendingMetaAcks > 0) {
        --m_pendingMetaAcks;
    }
    return response->code == 'a' || response->code == 'I';
}

bool EtherdreamDac::SendBytes(std::span<const uint8_t> bytes) { return m_socket.SendAll(bytes, kWritableLimit); }

bool EtherdreamDac::SendCommand(uint8_t command) { return SendBytes(std::span<const uint8_t>(&command, 1)); }

bool EtherdreamDac::AckOverdue() const { return Clock::now() - m_lastAckTime > kSilenceLimit; }

bool EtherdreamDac::WaitForAcks(std::chrono::microseconds limit)
{
    while (m_pendingMetaAcks > 0 || !m_acks.Empty()) {
        // Answers already received are handled before waiting on the socket.
        if (m_receiveFill < kEtherdreamResponseSize) {
            const WaitResult r = m_socket.WaitReadable(limit);
            if (r == WaitResult::TimedOut) return true;
            if (r == WaitResult::Failed) return false;
        }
        if (!ReadResponse()) return false;
    }
    return true;
}

bool EtherdreamDac::PollResponse()
{
    if (m_receiveFill < kEtherdreamResponseSize && m_socket.WaitReadable(1us) != WaitResult::Ready) return true;
    return ReadResponse();
}

bool EtherdreamDac::WaitForMetaAcks()
{
    for (int k = 0; m_pendingMetaAcks > 0; ++k) {
        if (!WaitForAcks(kAckWait)) return false;
        if (m_pendingMetaAcks == 0) break;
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
    if (Clock::now() - m_lastAckTime > kPingAfter) {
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
        if (!SendBytes(begin)) return false;
        ++m_pendingMetaAcks;
        m_beginSent = true;
    }
    return true;
}
