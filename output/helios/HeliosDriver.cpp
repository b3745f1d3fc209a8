#include "output/helios/HeliosDriver.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr int32_t kHeliosBlankRate = 30000;
constexpr int32_t kMinFrameRate = 1000;
// Beyond the frame in play: USB round trips and the DAC's switch to the next frame.
constexpr auto kReadyMargin = 100ms;
constexpr auto kPollInterval = 1ms;

IClock::Duration PlayTime(size_t count, int32_t rate)
{
    const HeliosFrameShape shape = HeliosDropRule(static_cast<int32_t>(count), rate);
    if (shape.rate <= 0) return {};
    return std::chrono::duration_cast<IClock::Duration>(std::chrono::duration<double>(double(shape.count) / shape.rate));
}

}  // namespace

CHeliosDriver::CHeliosDriver(int32_t deviceIndex, HeliosDac* dac, IClock& clock)
    : CDeviceDriver(deviceIndex, L""), m_dacIndex(deviceIndex - 1), m_dac(dac), m_clock(clock), m_points(kHeliosMaxPoints)
{
}

bool CHeliosDriver::WriteWhenReady(std::span<const HeliosPoint> points, int32_t rate)
{
    if (m_dac->GetStatus(m_dacIndex) != 1) return false;
    if (m_dac->WriteFrame(m_dacIndex, rate, 0, points) != HeliosResult::Success) return false;
    m_previousPlayTime = m_playTime;
    m_playTime = PlayTime(points.size(), rate);
    return true;
}

bool CHeliosDriver::DoWriteFrame(const OutputFrame& frame)
{
    if (frame.points.empty()) return Blank();
    if (frame.points.size() > static_cast<size_t>(kHeliosMaxPoints)) return false;
    const int32_t rate = std::clamp(frame.pointRate, kMinFrameRate, kHeliosMaxRate);
    std::lock_guard lock(DeviceMutex());
    const size_t n = frame.points.size();
    for (size_t i = 0; i < n; ++i) m_points[i] = ToHeliosPoint(frame.points[i]);
    return WriteWhenReady(std::span<const HeliosPoint>(m_points.data(), n), rate);
}

bool CHeliosDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return WriteWhenReady(std::span<const HeliosPoint>(&m_blank, 1), kHeliosBlankRate);
}

bool CHeliosDriver::WaitUntilReady(IClock::Duration playing)
{
    const auto deadline = m_clock.Now() + playing + kReadyMargin;
    for (;;) {
        const int status = m_dac->GetStatus(m_dacIndex);
        if (status == 1) return true;
        if (status != 0 || m_clock.Now() >= deadline) return false;
        m_clock.SleepUntil(m_clock.Now() + kPollInterval);
    }
}

void CHeliosDriver::Stop()
{
    std::lock_guard lock(DeviceMutex());
    // The DAC repeats its frame and the stop command may catch it lit: the blank goes in once
    // the DAC has room, and counts as taken when the DAC is ready again, i.e. plays it.
    // While busy, the frame before the last one plays and the last one waits.
    if (WaitUntilReady(std::max(m_playTime, m_previousPlayTime)) &&
        m_dac->WriteFrame(m_dacIndex, kHeliosBlankRate, 0, std::span<const HeliosPoint>(&m_blank, 1)) == HeliosResult::Success) {
        WaitUntilReady(m_playTime);
        m_previousPlayTime = m_playTime = PlayTime(1, kHeliosBlankRate);
    }
    m_dac->SetShutter(m_dacIndex, false);
    if (m_dac->IsInitialised() && m_dacIndex >= 0 && m_dacIndex < m_dac->DacCount()) m_dac->Stop(m_dacIndex);
}
