/*
 * Draws frames on one device of a plug-in that it borrows by reference. Setting the rate and
 * drawing the points happen under one hold of the device mutex, so no other draw comes between
 * them. The plug-in functions are called without null tests because MldLibrary throws unless all
 * its names are bound; a driver must therefore not be used after MldLibrary::Close empties the
 * table.
 */
#include "output/mld/MldDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "output/VendorLibrary.h"

namespace {

std::array<uint8_t, kMldPointBytes> DarkPoint()
{
    std::array<uint8_t, kMldPointBytes> point{};
    // The dark point sits at 1000, 1000 of 0..4095, not in the middle; byte 12 is 0xFF as in a
    // drawn point.
    PutU16(point.data(), 1000);
    PutU16(point.data() + 2, 1000);
    point[12] = 0xFF;
    return point;
}

const std::array<uint8_t, kMldPointBytes> kDarkPoint = DarkPoint();

}  // namespace

void WriteMldPoint(uint8_t* at, const LaserPoint& point)
{
    std::memset(at, 0, kMldPointBytes);
    PutU16(at, Coordinate12(point.x));
    PutU16(at + 2, Coordinate12(point.y));
    at[6] = Red(point.colour);
    at[7] = Green(point.colour);
    at[8] = Blue(point.colour);
    at[12] = 0xFF;
}

CMLDDriver::CMLDDriver(int32_t index, MldLibrary& plugin, std::wstring familyName, IClock& clock)
    : CDeviceDriver(index, L""), m_plugin(plugin), m_familyName(std::move(familyName)), m_clock(clock)
{
    std::lock_guard lock(DeviceMutex());
    // The throw leaves the constructor, so no driver exists and the lock is released.
    if (m_plugin.Functions().MLInitShow(m_plugin.Id(), index) == 0) throw std::runtime_error("InitShow failed.");
    BlankLocked();
}

bool CMLDDriver::DoWriteFrame(const OutputFrame& frame)
{
    if (frame.points.empty()) return Blank();
    const int32_t rate = LimitRate(frame.pointRate, 1000, 65535);
    const MldFunctions& f = m_plugin.Functions();
    std::lock_guard lock(DeviceMutex());
    // Of 20000 points the first 16000 are drawn, which fills m_points exactly.
    const size_t count = std::min(frame.points.size(), static_cast<size_t>(kMldMaxPoints));
    for (size_t i = 0; i < count; ++i) WriteMldPoint(&m_points[i * kMldPointBytes], frame.points[i]);
    // Seven bytes: the value 7 in two, the rate in four, and a last one left zero.
    std::array<uint8_t, 7> parameters{};
    PutU16(parameters.data(), 7);
    PutU32(parameters.data() + 2, static_cast<uint32_t>(rate));
    // A refused rate means the frame did not reach the device.
    if (f.MLParams(m_plugin.Id(), deviceIndex, parameters.data()) == 0) return false;
    return f.MLDraw(m_plugin.Id(), deviceIndex, m_points.data(), static_cast<int32_t>(count)) != 0;
}

bool CMLDDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return BlankLocked();
}

bool CMLDDriver::BlankLocked() { return m_plugin.Functions().MLDraw(m_plugin.Id(), deviceIndex, kDarkPoint.data(), 1) != 0; }

void CMLDDriver::Stop()
{
    // The results are ignored, so the show is halted even when a dark point is refused.
    DoBlank();
    m_clock.SleepUntil(m_clock.Now() + std::chrono::milliseconds(100));
    DoBlank();
    std::lock_guard lock(DeviceMutex());
    m_plugin.Functions().MLHaltShow(m_plugin.Id(), deviceIndex);
}
