/*
 * Scales frames to the controller's range and passes them to the driver's own connection.
 * DoWriteFrame and DoBlank each take the mutex and end in WriteFrame, which returns false if the
 * connection never became valid. Stop is just a DoBlank.
 */
#include "output/ld2000/Ld2000Driver.h"

#include "output/VendorLibrary.h"

namespace {

constexpr int32_t kLd2000BlankRate = 20000;
constexpr Ld2000Point kLd2000BlankPoint{};

}  // namespace

Ld2000Point ToLd2000Point(const LaserPoint& point)
{
    // The shift maps -32768 to -8192 and 32767 to 8191.
    return {static_cast<int16_t>(point.x >> 2), static_cast<int16_t>(point.y >> 2), Red(point.colour), Green(point.colour),
            Blue(point.colour)};
}

CLD2000Driver::CLD2000Driver(int32_t index, std::string_view libraryName, IDeviceWarningNotifier& warnings)
    : CDeviceDriver(index, L""), m_connection(libraryName, warnings)
{
}

bool CLD2000Driver::DoWriteFrame(const OutputFrame& frame)
{
    if (frame.points.empty()) return Blank();
    // Refused here because m_points has no room for more, and WriteFrame would silently cut the
    // frame short.
    if (frame.points.size() > static_cast<size_t>(kLd2000MaxPoints)) return false;
    const int32_t rate = LimitRate(frame.pointRate, 1000, 65535);
    std::lock_guard lock(DeviceMutex());
    for (size_t i = 0; i < frame.points.size(); ++i) m_points[i] = ToLd2000Point(frame.points[i]);
    return m_connection.WriteFrame(std::span(m_points.data(), frame.points.size()), rate);
}

bool CLD2000Driver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return m_connection.WriteFrame(std::span(&kLd2000BlankPoint, 1), kLd2000BlankRate);
}

void CLD2000Driver::Stop() { DoBlank(); }
