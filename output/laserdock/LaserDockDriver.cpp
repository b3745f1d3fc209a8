#include "output/laserdock/LaserDockDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "output/laserdock/LaserDockProtocol.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 65535;
constexpr int32_t kLaserDockBlankRate = 10000;
// Beyond the samples' play time: USB latency of a full transfer.
constexpr auto kTransferMargin = 100ms;
// After the estimated drain: the device's last USB packet and its output stage.
constexpr auto kDrainMargin = 5ms;
// The longest a dark end waits: for the transfer of the dark sample and for the samples queued
// before it to play. A full queue at a slow rate would take 16 s.
constexpr auto kDarkEndLimit = 1s;

std::chrono::milliseconds PlayTimeMs(size_t count, int32_t rate)
{
    return std::chrono::milliseconds(static_cast<int64_t>(count) * 1000 / std::max(rate, 1) + 1);
}

}  // namespace

CLaserDockDriver::CLaserDockDriver(int32_t deviceIndex, std::unique_ptr<LaserDockDevice> device, IClock& clock)
    : CDeviceDriver(deviceIndex, L""), m_device(std::move(device)), m_clock(clock),
      m_bytes(static_cast<size_t>(kLaserDockMaxSamples) * kLaserDockSampleBytes)
{
    if (m_device) m_device->SetOutput(true);
}

CLaserDockDriver::~CLaserDockDriver() = default;

bool CLaserDockDriver::HasDevice() const
{
    std::lock_guard lock(DeviceMutex());
    return m_device != nullptr;
}

double CLaserDockDriver::PendingSamples(IClock::TimePoint now) const
{
    if (m_rate <= 0) return 0;
    const double played = std::chrono::duration<double>(now - m_pendingAt).count() * m_rate;
    return std::max(0.0, m_pending - played);
}

bool CLaserDockDriver::Send(size_t count, int32_t rate, std::chrono::milliseconds limit)
{
    if (!m_device) return false;
    const auto start = m_clock.Now();
    m_pending = PendingSamples(start);
    m_pendingAt = start;
    if (rate != m_rate) {
        // The new rate applies at once, also to the samples still queued.
        if (!m_device->SetRate(static_cast<uint32_t>(rate))) return false;
        m_rate = rate;
    }
    m_darkEndTried = false;
    if (!m_device->SendSamples(std::span(m_bytes.data(), count * kLaserDockSampleBytes), limit)) return false;
    // The device takes a transfer's samples as room comes free and plays on meanwhile: once the
    // transfer completed it holds what it held at the start and the new samples, less what it
    // played while the transfer ran.
    const auto done = m_clock.Now();
    const double played = std::chrono::duration<double>(done - start).count() * m_rate;
    m_pending = std::max(0.0, m_pending + static_cast<double>(count) - played);
    m_pendingAt = done;
    return true;
}

bool CLaserDockDriver::DoWriteFrame(const OutputFrame& frame)
{
    if (frame.points.empty()) return Blank();
    if (frame.points.size() > static_cast<size_t>(kLaserDockMaxSamples)) return false;
    const int32_t rate = std::clamp(frame.pointRate, kMinRate, kMaxRate);
    std::lock_guard lock(DeviceMutex());
    if (!m_device) return false;
    const size_t n = frame.points.size();
    for (size_t i = 0; i < n; ++i)
        PackLaserDockSample(frame.points[i], std::span<uint8_t, kLaserDockSampleBytes>(m_bytes.data() + i * kLaserDockSampleBytes, kLaserDockSampleBytes));
    return Send(n, rate, PlayTimeMs(n, rate) + kTransferMargin);
}

bool CLaserDockDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    if (!m_device) return false;
    const auto centre = LaserDockCentreSample();
    std::memcpy(m_bytes.data(), centre.data(), centre.size());
    return Send(1, kLaserDockBlankRate, PlayTimeMs(1, kLaserDockBlankRate) + kTransferMargin);
}

bool CLaserDockDriver::EndDark()
{
    std::lock_guard lock(DeviceMutex());
    return EndDarkLocked();
}

bool CLaserDockDriver::EndDarkLocked()
{
    const bool dark = PlayDarkSample();
    // Tried once: Stop switches the output off without waiting again.
    m_darkEndTried = true;
    return dark;
}

bool CLaserDockDriver::PlayDarkSample()
{
    if (!m_device) return false;
    // Switching the output off cuts the samples still queued and may hold a lit one: the centre
    // sample goes last, at the current rate, and counts once the transfer holding it completed
    // and the samples queued before it have played, all within the limit.
    const auto deadline = m_clock.Now() + kDarkEndLimit;
    const auto centre = LaserDockCentreSample();
    std::memcpy(m_bytes.data(), centre.data(), centre.size());
    if (!Send(1, m_rate > 0 ? m_rate : kLaserDockBlankRate, std::chrono::duration_cast<std::chrono::milliseconds>(kDarkEndLimit))) return false;
    const auto now = m_clock.Now();
    const auto drain = std::chrono::duration_cast<IClock::Duration>(std::chrono::duration<double>(PendingSamples(now) / m_rate));
    if (now >= deadline || drain + kDrainMargin > deadline - now) {
        m_clock.SleepUntil(deadline);
        return false;
    }
    m_clock.SleepUntil(now + drain + kDrainMargin);
    return true;
}

void CLaserDockDriver::Stop()
{
    std::lock_guard lock(DeviceMutex());
    if (!m_device) return;
    if (!m_darkEndTried) EndDarkLocked();
    m_device->SetOutput(false);
    m_pending = 0;
}
