#include "output/etherdream/EtherdreamDriver.h"

#include <algorithm>
#include <chrono>

#include "output/etherdream/EtherdreamDiscovery.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kQueueWait = 1s;
// Enough for the DAC to play out a full buffer at the slowest rate a frame is queued with.
constexpr auto kEtherdreamDarkWait = 3s;
constexpr int32_t kEtherdreamBlankRate = 30000;

}  // namespace

CEtherdreamDriver::CEtherdreamDriver(int32_t deviceIndex, EtherdreamDiscovery* listener, uint32_t dacAddress)
    : CDeviceDriver(deviceIndex, L""), m_listener(listener), m_dacAddress(dacAddress),
      m_points(kEtherdreamBufferPoints)
{
}

EtherdreamDac* CEtherdreamDriver::Dac() const { return m_listener ? m_listener->Find(m_dacAddress) : nullptr; }

bool CEtherdreamDriver::Queue(EtherdreamDac& dac, std::span<const EtherdreamPoint> points, int32_t rate)
{
    // Waits for a frame boundary on the DAC's clock instead of spinning.
    const auto deadline = dac.Clock().Now() + kQueueWait;
    for (;;) {
        switch (dac.QueueFrame(points, rate)) {
        case EtherdreamQueueResult::Queued:
            return true;
        case EtherdreamQueueResult::Unavailable:
            return false;
        case EtherdreamQueueResult::Full:
            if (!dac.WaitForRoom(deadline)) return false;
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
    EtherdreamDac* dac = Dac();
    if (!dac) return false;
    m_pointCount = static_cast<int32_t>(frame.points.size());
    for (int32_t i = 0; i < m_pointCount; ++i) m_points[static_cast<size_t>(i)] = ConvertToEtherdreamPoint(frame.points[static_cast<size_t>(i)]);
    return Queue(*dac, std::span<const EtherdreamPoint>(m_points.data(), static_cast<size_t>(m_pointCount)), rate);
}

bool CEtherdreamDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    EtherdreamDac* dac = Dac();
    return dac && Queue(*dac, std::span<const EtherdreamPoint>(&m_blank, 1), kEtherdreamBlankRate);
}

bool CEtherdreamDriver::EndDark()
{
    std::lock_guard lock(DeviceMutex());
    EtherdreamDac* dac = Dac();
    if (!dac) return false;
    // Stopping the stream with lit points in the DAC's buffer would leave the last of them
    // showing on a DAC that holds its output: the blank must have been played first.
    if (dac->QueueFrame(std::span<const EtherdreamPoint>(&m_blank, 1), kEtherdreamBlankRate, true) != EtherdreamQueueResult::Queued) return false;
    return dac->WaitUntilDark(dac->Clock().Now() + kEtherdreamDarkWait);
}

void CEtherdreamDriver::Stop()
{
    std::lock_guard lock(DeviceMutex());
    if (EtherdreamDac* dac = Dac()) dac->Pause();
}
