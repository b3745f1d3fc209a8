/*
 * Each frame is converted into one reused point buffer and written to the card within the calling
 * thread, so the result reports that frame's own transfer.
 */
#include "output/ishow/IShowDriver.h"

#include "core/ProjectorConfiguration.h"

namespace {

constexpr size_t kPointReserve = 16000;
// MaxPPS of a projector record as made; used for a frame outside a projector's output.
constexpr int32_t kDefaultMaxPps = 15000;

}  // namespace

CIShowDriver::CIShowDriver(int32_t deviceIndex, IShowCard card) : CDeviceDriver(deviceIndex, L""), m_card(std::move(card))
{
    m_points.reserve(kPointReserve);
}

bool CIShowDriver::HasCard() const
{
    std::lock_guard lock(DeviceMutex());
    return m_card.IsOpen();
}

bool CIShowDriver::DoWriteFrame(const OutputFrame& frame)
{
    if (frame.points.empty()) return true;
    const int32_t rate = frame.projector ? frame.projector->MaxPPS : kDefaultMaxPps;
    // Held through conversion and transfer: m_points is shared between calls, and Stop must not
    // close the card in the middle of a write.
    std::lock_guard lock(DeviceMutex());
    m_points.resize(frame.points.size());
    for (size_t i = 0; i < frame.points.size(); ++i) m_points[i] = ToIShowPoint(frame.points[i]);
    return m_card.Write(m_points, rate);
}

void CIShowDriver::Stop()
{
    Blank();
    std::lock_guard lock(DeviceMutex());
    m_card.Close();
}
