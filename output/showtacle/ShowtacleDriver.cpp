/*
 * Packs laser points into the kit's byte layout and sends them to one device. The constructor
 * reads the rate limits that DoWriteFrame later clamps to. Construction, frames and blanks all
 * take the same mutex, which also covers the reused point buffer.
 */
#include "output/showtacle/ShowtacleDriver.h"

#include <algorithm>
#include <chrono>

#include "output/VendorLibrary.h"

void WriteShowtaclePoint(uint8_t* at, const LaserPoint& point)
{
    PutU16(at, Coordinate16(point.x));
    PutU16(at + 2, Coordinate16(point.y));
    at[4] = Red(point.colour);
    at[5] = Green(point.colour);
    at[6] = Blue(point.colour);
    at[7] = at[8] = at[9] = 0x80;
}

CShowtacleDriver::CShowtacleDriver(int32_t device, std::wstring id, const StclFunctions& kit, IClock& clock)
    : CDeviceDriver(device, std::move(id)), m_kit(kit), m_clock(clock), m_device(device)
{
    std::array<uint8_t, kStclDeviceInfoBytes> info{};
    std::lock_guard lock(DeviceMutex());
    m_kit.GetDeviceInfo(m_device, info.data());
    auto int32At = [&](size_t at) {
        // Assembled byte by byte, so the result does not depend on the host's byte order: 10 27 00
        // 00 (hex) gives 10000.
        return static_cast<int32_t>(uint32_t{info[at]} | uint32_t{info[at + 1]} << 8 | uint32_t{info[at + 2]} << 16 |
                                    uint32_t{info[at + 3]} << 24);
    };
    m_maxRate = int32At(0);
    m_minRate = int32At(4);
}

bool CShowtacleDriver::DoWriteFrame(const OutputFrame& frame)
{
    std::lock_guard lock(DeviceMutex());
    const size_t count = std::min(frame.points.size(), static_cast<size_t>(kShowtacleMaxPoints));
    for (size_t i = 0; i < count; ++i) WriteShowtaclePoint(&m_points[i * kShowtaclePointBytes], frame.points[i]);
    // The upper limit is applied last and so wins: with limits 1000 and 30000, a rate of 500
    // becomes 1000 and 40000 becomes 30000.
    int32_t rate = frame.pointRate <= m_minRate ? m_minRate : frame.pointRate;
    rate = std::min(rate, m_maxRate);
    return m_kit.SendFrame(m_device, m_points.data(), static_cast<int32_t>(count), rate) == 0;
}

bool CShowtacleDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return m_kit.SendBlank(m_device, 0, 0) == 0;
}

void CShowtacleDriver::Stop()
{
    // DoBlank locks for itself, so the mutex is free during the wait.
    DoBlank();
    m_clock.SleepUntil(m_clock.Now() + std::chrono::milliseconds(100));
    DoBlank();
}
