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

// Opening a DAC, from the TCP connect to the last answer, ends within this: a DAC that takes
// the connection but says nothing (frozen) must not hold up the enumeration for long.
constexpr auto kOpenLimit = 1000ms;
// A read of the rest of an answer already begun.
constexpr auto kReadLimit = 2000ms;
constexpr auto kWritableLimit = 1500ms;
// The dark park after a failed stream, new connection included: a DAC that is really gone must
// not hold up the end of the stream, nor the release waiting for it.
constexpr auto kParkLimit = 500ms;
// The park's dark point plays this long; the DAC is asked again at this pace until its answers
// show it played.
constexpr uint32_t kParkRate = 1000;
constexpr auto kParkPoll = 1ms;

std::string DacName(uint32_t address) { return "Ether Dream DAC " + FormatIpv4(address); }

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
    m_send.resize(kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize * kEtherdreamMaxPointsPerSend);
}

EtherdreamDac::~EtherdreamDac() { Disconnect(); }

EtherdreamDacState EtherdreamDac::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void EtherdreamDac::CloseConnection()
{
    std::lock_guard lock(m_socketMutex);
    m_socket.Close();
}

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
    m_lostLogged = false;
    m_version.fill(0);
    // One limit for the whole opening, on the DAC's clock for its answers.
    const auto deadline = m_clock.Now() + kOpenLimit;

    {
        std::lock_guard lock(m_socketMutex);
        m_socket = Socket::Tcp();
    }
    if (!m_socket.Connect({m_address, m_port}, kOpenLimit)) {
        CloseConnection();
        LogWarning(DacName(m_address) + " could not be connected.");
        return false;
    }
    m_socket.SetNoDelay();

    // The greeting and the answer to the first prepare may fail harmlessly (a DAC that is
    // already prepared answers 'I').
    m_placement.Reset(m_clock.Now());
    ReadResponse(deadline, false);
    if (!SendCommand('p')) {
        CloseConnection();
        return false;
    }
    ReadResponse(deadline, false);

    const auto broadcast = ParseEtherdreamBroadcast(m_announcement);
    if (broadcast && broadcast->softwareRevision >= 2) {
        if (!SendCommand('v') || !ReadBytes(kEtherdreamVersionSize, m_version, deadline)) {
            CloseConnection();
            LogWarning(DacName(m_address) + " did not answer.");
            return false;
        }
    }

    const uint8_t stopPrepare[2] = {'s', 'p'};
    const auto from = m_clock.Now();
    if (!SendBytes(stopPrepare)) {
        CloseConnection();
        return false;
    }
    const auto until = m_clock.Now();
    m_placement.SentCommand('s', from, until);
    m_placement.SentCommand('p', from, until);
    if (!WaitForMetaAcks(deadline)) {
        CloseConnection();
        LogWarning(DacName(m_address) + " did not answer.");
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
        {
            // Wakes a thread blocked on the socket at once, the dark park's new one included.
            std::lock_guard lock(m_socketMutex);
            m_socket.ShutDown();
        }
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
        if (!ok) ParkDark();
    } catch (const std::exception& e) {
        LogError(std::string("Ether Dream stream failed: ") + e.what());
    } catch (...) {
        LogError("Ether Dream stream failed.");
    }
    std::lock_guard lock(m_mutex);
    if (!ok && m_state != EtherdreamDacState::ShuttingDown) {
        m_state = EtherdreamDacState::Broken;
        LogWarning(DacName(m_address) + " lost its connection.");
    }
    SignalProgress();
}

void EtherdreamDac::ParkDark()
{
    // The stream failed: left alone the DAC would play out the lit points it holds and stay on
    // the last one (or, if it stops when its connection ends, stay on the one it shows). A stop,
    // a prepare, one dark point and a begin leave it dark instead. A connection the DAC or the
    // network dropped takes nothing more; the DAC, likely still there, is reached on a new one.
    if (m_leave.IsSet()) return;  // a release, not a failure
    const auto deadline = m_clock.Now() + kParkLimit;
    Parked parked = Parked::ConnectionLost;
    if (!m_connectionLost) parked = ParkOn(m_placement.CommandsSent() - m_placement.AnswersRead(), deadline);
    if (parked == Parked::ConnectionLost && !m_leave.IsSet()) {
        {
            std::lock_guard lock(m_socketMutex);
            m_socket = Socket::Tcp();
        }
        m_receiveFill = 0;
        m_connectionLost = false;
        // A release meanwhile has shut the new socket down, or set m_leave before it was made.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - m_clock.Now());
        if (!m_leave.IsSet() && left > 0ms && m_socket.Connect({m_address, m_port}, std::min<std::chrono::milliseconds>(left, kParkLimit))) {
            m_socket.SetNoDelay();
            parked = ParkOn(1, deadline);  // after the greeting
        }
    }
    if (m_leave.IsSet()) return;
    if (parked == Parked::Dark) {
        // Every answer read: the close is a clean one, after the DAC played the dark point.
        CloseConnection();
        return;
    }
    if (parked == Parked::Unconfirmed) return;  // a DAC that stopped answering may still have taken the commands
    LogWarning(DacName(m_address) + " could not be told to go dark.");
}

EtherdreamDac::Parked EtherdreamDac::ParkOn(uint64_t answersAhead, IClock::TimePoint deadline)
{
    const EtherdreamDacPoint darkPoint{};
    std::array<uint8_t, 2 + kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize + kEtherdreamBeginSize> bytes{};
    bytes[0] = 's';
    bytes[1] = 'p';
    const size_t data = EncodeEtherdreamQueueAndData(kParkRate, std::span<const EtherdreamDacPoint>(&darkPoint, 1),
                                                     std::span<uint8_t>(bytes).subspan(2, kEtherdreamQueueDataHeaderSize + kEtherdreamDacPointSize));
    const auto begin = EncodeEtherdreamBegin(kParkRate);
    std::copy(begin.begin(), begin.end(), bytes.begin() + static_cast<std::ptrdiff_t>(2 + data));
    if (data == 0 || !SendBytes(std::span<const uint8_t>(bytes.data(), 2 + data + begin.size()))) return Parked::ConnectionLost;

    // The answers still due to the stream, then those to the stop, prepare, rate, data and
    // begin, then to pings until one shows the dark point played (the DAC no longer holds it);
    // every answer is read before the connection may close.
    const uint64_t beginAnswer = answersAhead + 5;
    uint64_t due = beginAnswer;
    bool begun = false;
    bool dark = false;
    for (uint64_t read = 0;; ++read) {
        if (read == due) {
            if (!begun) return Parked::Failed;
            if (dark) return Parked::Dark;
            if (m_leave.WaitUntil(std::min(deadline, m_clock.Now() + kParkPoll)) || m_clock.Now() >= deadline) return Parked::Unconfirmed;
            const uint8_t ping = '?';
            if (!SendBytes(std::span<const uint8_t>(&ping, 1))) return Parked::ConnectionLost;
            ++due;
        }
        std::array<uint8_t, kEtherdreamResponseSize> answer;
        if (!ReadBytes(answer.size(), answer, deadline)) return m_connectionLost ? Parked::ConnectionLost : Parked::Unconfirmed;
        const auto response = ParseEtherdreamResponse(answer);
        if (!response) return Parked::Failed;
        if (read + 1 < beginAnswer) continue;
        if (read + 1 == beginAnswer) begun = response->code == 'a' && response->command == 'b';
        dark = dark || (begun && (response->status.bufferFullness == 0 || response->status.playbackState == EtherdreamPlayback::Idle));
    }
}

void EtherdreamDac::NoteDark()
{
    const bool dark = m_placement.PlaysOnlyDark();
    std::lock_guard lock(m_mutex);
    if (dark == m_playsDark) return;
    m_playsDark = dark;
    SignalProgress();
}

// True when the thread ends because it was told to, false on a connection failure.
bool EtherdreamDac::StreamLoop()
{
    using Kind = EtherdreamStep::Kind;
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
            resumed = false;
            m_placement.Restart();
        }

        int n = 0;
        bool paused = false;
        for (int looks = 0; n == 0;) {
            // Paused while waiting for the DAC: nothing more is sent until the stream starts again,
            // and then only after the restart step.
            if (m_pauses.load(std::memory_order_relaxed) != pauses) {
                paused = true;
                break;
            }
            const EtherdreamStep step = m_placement.Next(m_clock.Now(), npoints - b.position, pps, looks);
            switch (step.kind) {
            case Kind::Send:
                n = step.points;
                break;
            case Kind::Ping:
            case Kind::Prepare:
            case Kind::Stop:
                if (!SendCommand(step.kind == Kind::Ping ? '?' : step.kind == Kind::Prepare ? 'p' : 's') || !WaitForMetaAcks()) return false;
                break;
            case Kind::Begin: {
                // At the rate of the first point the DAC plays, which may be a frame before this
                // one: the DAC takes that point a tick of the begin's rate after it begins.
                const auto bytes = EncodeEtherdreamBegin(static_cast<uint32_t>(step.rate));
                const auto from = m_clock.Now();
                if (!SendBytes(bytes)) return false;
                m_placement.SentBegin(from, m_clock.Now());
                break;
            }
            case Kind::Await:
                ++looks;
                if (!WaitForAcks(step.until)) return false;
                if (m_placement.Silent(m_clock.Now())) return false;
                break;
            case Kind::Nap:
                ++looks;
                // On the DAC's clock, as every timing rule of the stream.
                if (m_leave.WaitUntil(step.until)) return true;
                break;
            }
        }
        if (paused) {
            lock.lock();
            continue;
        }

        const auto batch = std::span<const EtherdreamDacPoint>(b.points.data() + b.position, static_cast<size_t>(n));
        const size_t size = EncodeEtherdreamQueueAndData(static_cast<uint32_t>(pps), batch, m_send);
        const auto from = m_clock.Now();
        if (size == 0 || !SendBytes(std::span<const uint8_t>(m_send.data(), size))) return false;
        m_placement.SentPoints(batch, pps, from, m_clock.Now());
        // Answers already there are read at once.
        if (!WaitForAcks(m_clock.Now())) return false;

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

bool EtherdreamDac::ReadBytes(size_t n, std::span<uint8_t> out, IClock::TimePoint deadline)
{
    if (n > m_receive.size() || out.size() < n) return false;
    while (m_receiveFill < n) {
        const WaitResult r = m_clock.WaitReadable(m_socket, deadline);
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

bool EtherdreamDac::ReadResponse(IClock::TimePoint deadline, bool logRefusal)
{
    std::array<uint8_t, kEtherdreamResponseSize> bytes;
    if (!ReadBytes(bytes.size(), bytes, deadline)) return false;
    const auto response = ParseEtherdreamResponse(bytes);
    if (!response) return false;
    switch (m_placement.Answered(*response, m_clock.Now())) {
    case EtherdreamAnswer::Taken:
    case EtherdreamAnswer::RanDry:
        NoteDark();
        return true;
    case EtherdreamAnswer::PointsLost:
        if (!m_lostLogged && logRefusal) {
            m_lostLogged = true;
            LogWarning(DacName(m_address) + " had no room for points sent to it; they were not shown.");
        }
        NoteDark();
        return true;
    case EtherdreamAnswer::Refused:
        if (logRefusal)
            LogWarning(DacName(m_address) + " refused the command '" + std::string(1, char(response->command)) + "' (" +
                       std::string(1, char(response->code)) + ").");
        return false;
    case EtherdreamAnswer::Unexpected:
        return false;
    }
    return false;
}

bool EtherdreamDac::SendBytes(std::span<const uint8_t> bytes)
{
    if (m_socket.SendAll(bytes, kWritableLimit)) return true;
    m_connectionLost = true;
    return false;
}

bool EtherdreamDac::SendCommand(uint8_t command)
{
    const auto from = m_clock.Now();
    if (!SendBytes(std::span<const uint8_t>(&command, 1))) return false;
    m_placement.SentCommand(command, from, m_clock.Now());
    return true;
}

bool EtherdreamDac::WaitForAcks(IClock::TimePoint deadline)
{
    // The limit holds for the whole wait, not for each answer: answers that keep coming a little
    // apart (late ones leave a slow network together) would otherwise hold the stream here, sending
    // nothing, for as long as they come, while the DAC plays out what it holds. Answers already
    // there are still all read. On the DAC's clock, as every timing rule of the stream.
    while (m_placement.AnswersDue()) {
        // Answers already received are handled before waiting on the socket.
        if (m_receiveFill < kEtherdreamResponseSize) {
            const WaitResult r = m_clock.WaitReadable(m_socket, deadline);
            if (r == WaitResult::TimedOut) return true;
            if (r == WaitResult::Failed) {
                m_connectionLost = true;
                return false;
            }
        }
        if (!ReadResponse(m_clock.Now() + kReadLimit)) return false;
    }
    return true;
}

bool EtherdreamDac::WaitForMetaAcks(IClock::TimePoint deadline)
{
    // The answers awaited are those to the commands sent so far: the pings sent meanwhile to keep
    // a slow DAC talking are answered later, while the stream goes on. Waiting for them too would
    // never end once answers take longer than a ping's period, as each brings the next.
    const uint64_t due = m_placement.CommandsSent();
    for (int k = 0; m_placement.AnswersRead() < due; ++k) {
        if (!WaitForAcks(std::min(deadline, m_clock.Now() + EtherdreamPlacement::kAckWait))) return false;
        if (m_placement.AnswersRead() >= due) break;
        const auto now = m_clock.Now();
        if (m_placement.Silent(now) || now >= deadline) return false;
        if (k % 20 == 0 && !SendCommand('?')) return false;
    }
    return true;
}
