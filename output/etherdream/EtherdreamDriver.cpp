#include "output/etherdream/EtherdreamDriver.h"

#include <algorithm>
#include <chrono>

#include "output/etherdream/EtherdreamDiscovery.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kQueueWait = 1s;
constexpr int32_t kBlankRate = 30000;

}  // namespace

CEtherdreamDriver::CEtherdreamDriver(int32_t deviceIndex, EtherdreamDiscovery* listener, uint32_t dacAddress)
    : CDeviceDriver(deviceIndex, L""), m_listener(listener), m_dacAddress(dacAddress),
      m_points(kEtherdreamBufferPoints)
{
}

bool CEtherdreamDriver::Queue(std::span<const EtherdreamPoint> points, int32_t rate)
{
    EtherdreamDac* dac = m_listener ? m_listener->Find(m_dacAddress) : nullptr;
    if (!dac) return false;
    // Waits on the DAC's condition variable for a frame boundary instead of spinning.
    const auto deadline = std::chrono::steady_clock::now() + kQueueWait;
    for (;;) {
        switch (dac->QueueFrame(points, rate)) {
        case EtherdreamQueueResult::Queued:
            return true;
        case EtherdreamQueueResult::Unavailable:
            return false;
        case EtherdreamQueueResult::Full:
            if (!dac->WaitForRoom(deadline)) return false;
            break;
        }
    }
}

bool CEtherdreamDriver::DoWriteFrame(const OutputFrame& frame)
{
    if (frame.points.empty()) return Blank();
    if (frame.points.size() > static_cast<size_t>(kEtherdreamBufferPoints)) return false;
    const int32_t rate = std::clamp(frame.pointRate, 1000, 65535);
    std::lock_guard lock(DeviceMutex());
    m_pointCount = static_cast<int32_t>(frame.points.size());
    for (int32_t i = 0; i < m_pointCount; ++i) m_points[static_cast<size_t>(i)] = ConvertToEtherdreamPoint(frame.points[static_cast<size_t>(i)]);
    return Queue(std::span<const EtherdreamPoint>(m_points.data(), static_cast<size_t>(m_pointCount)), rate);
}

bool CEtherdreamDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return Queue(std::span<const EtherdreamPoint>(&m_blank, 1), kBlankRate);
}

void CEtherdreamDriver::Stop()
{
    std::lock_guard lock(DeviceMutex());
    if (EtherdreamDac* dac = m_listener ? m_listener->Find(m_dacAddress) : nullptr) dac->Pause();
}
