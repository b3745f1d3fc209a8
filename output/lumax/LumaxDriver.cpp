/*
 * Packs points into a byte buffer and offers them to one controller, dropping the frame when the
 * controller reports no room. Frames, DMX and DoBlank take the device mutex themselves, while
 * BlankLocked expects it to be held, so Stop can send the dark point inside its own locked
 * sequence. A library slot is tested before it is called, because binding may have left it null.
 * The DMX universe is kept between writes and sent whole each time.
 */
#include "output/lumax/LumaxDriver.h"

#include <cstring>

#include "output/VendorLibrary.h"

namespace {

constexpr int32_t kLumaxBlankRate = 1000;
// How long Stop waits for the controller to take the dark point.
constexpr int32_t kBlankTakenTimeoutMs = 100;

// Both coordinates are 32767, one step below the middle value 32768, and the other 14 bytes stay
// zero, so the colours are dark.
std::array<uint8_t, kLumaxPointBytes> BlankPoint()
{
    std::array<uint8_t, kLumaxPointBytes> point{};
    PutU16(point.data(), 0x7FFF);
    PutU16(point.data() + 2, 0x7FFF);
    return point;
}

const std::array<uint8_t, kLumaxPointBytes> kLumaxBlankPoint = BlankPoint();

}  // namespace

void WriteLumaxPoint(uint8_t* at, const LaserPoint& point)
{
    PutU16(at, Coordinate16(point.x));
    PutU16(at + 2, Coordinate16(point.y));
    // A colour of 255 becomes 65280 (0xFF00); the low byte is zero at every level.
    PutU16(at + 4, static_cast<uint16_t>(Red(point.colour) << 8));
    PutU16(at + 6, static_cast<uint16_t>(Green(point.colour) << 8));
    PutU16(at + 8, static_cast<uint16_t>(Blue(point.colour) << 8));
    std::memset(at + 10, 0, 8);
}

CLumaxDriver::CLumaxDriver(int32_t index, std::string_view libraryName) : CDeviceDriver(index, L""), m_library(libraryName)
{
    const LumaxFunctions& f = m_library.Functions();
    std::lock_guard lock(DeviceMutex());
    // Without this slot the handle keeps its initial 0.
    if (f.Lumax_OpenDevice) m_handle = f.Lumax_OpenDevice(index, 0);
    if (f.Lumax_SetDmxMode) f.Lumax_SetDmxMode(m_handle, 512, 0);
    if (f.Lumax_SendDmx) f.Lumax_SendDmx(m_handle, m_dmx.data(), static_cast<int32_t>(m_dmx.size()));
}

bool CLumaxDriver::DoWriteFrame(const OutputFrame& frame)
{
    const int32_t rate = LimitRate(frame.pointRate, 250, 70000);
    // This comes before the lock because blanking takes the mutex itself; it also returns false
    // while the driver is held for test.
    if (frame.points.empty()) return Blank();
    const LumaxFunctions& f = m_library.Functions();
    std::lock_guard lock(DeviceMutex());
    if (!f.Lumax_WaitForBuffer || !f.Lumax_SendFrame) return false;
    const size_t bytes = frame.points.size() * kLumaxPointBytes;
    // The buffer only grows: after a frame of 1000 points it stays at 18000 bytes, and the point
    // count passed to Lumax_SendFrame keeps older points out of a shorter frame.
    if (m_points.size() < bytes) m_points.resize(bytes);
    for (size_t i = 0; i < frame.points.size(); ++i) WriteLumaxPoint(&m_points[i * kLumaxPointBytes], frame.points[i]);
    int32_t waitTime = 0, bufferFree = 0;
    // A timeout of 0 asks without waiting. The result is not looked at: bufferFree starts at 0, so
    // a call that leaves it untouched counts as no room.
    f.Lumax_WaitForBuffer(m_handle, 0, &waitTime, &bufferFree);
    // No room: the frame is dropped and the caller sends the next in its turn.
    if (bufferFree == 0) return false;
    return f.Lumax_SendFrame(m_handle, m_points.data(), static_cast<int32_t>(frame.points.size()), rate, 0, &waitTime) == 0;
}

bool CLumaxDriver::Blank()
{
    if (IsHeldForTest()) return false;
    return DoBlank();
}

bool CLumaxDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return BlankLocked();
}

bool CLumaxDriver::BlankLocked()
{
    const LumaxFunctions& f = m_library.Functions();
    if (!f.Lumax_SendFrame) return false;
    int32_t waitTime = 0;
    return f.Lumax_SendFrame(m_handle, kLumaxBlankPoint.data(), 1, kLumaxBlankRate, 0, &waitTime) == 0;
}

void CLumaxDriver::WriteTtlState(uint16_t state)
{
    const LumaxFunctions& f = m_library.Functions();
    if (f.Lumax_SetTTL) f.Lumax_SetTTL(m_handle, state);
}

void CLumaxDriver::WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count)
{
    const LumaxFunctions& f = m_library.Functions();
    std::lock_guard lock(DeviceMutex());
    const DmxRange range = ClampDmxRange(firstChannel, count);
    // An empty range or null data leaves the stored universe as it was, and it is still sent.
    if (range.count > 0 && data)
        std::memcpy(&m_dmx[static_cast<size_t>(range.firstChannel)], data + range.dataOffset, static_cast<size_t>(range.count));
    if (f.Lumax_SendDmx) f.Lumax_SendDmx(m_handle, m_dmx.data(), static_cast<int32_t>(m_dmx.size()));
}

void CLumaxDriver::Stop()
{
    const LumaxFunctions& f = m_library.Functions();
    // Held to the end of Stop, so no frame or DMX write gets between the dark point and the close;
    // hence BlankLocked below, not DoBlank.
    std::lock_guard lock(DeviceMutex());
    const std::array<uint8_t, 513> zeros{};
    if (f.Lumax_SendDmx) f.Lumax_SendDmx(m_handle, zeros.data(), static_cast<int32_t>(zeros.size()));
    if (f.Lumax_SetTTL) f.Lumax_SetTTL(m_handle, 0);
    // The controller plays what it has queued: the dark point goes in and is waited for before
    // the frame is stopped, so the last point played is dark.
    if (BlankLocked() && f.Lumax_WaitForBuffer) {
        int32_t waitTime = 0, bufferFree = 0;
        // The outcome is not checked: after at most this timeout the frame is stopped and the
        // controller closed anyway.
        f.Lumax_WaitForBuffer(m_handle, kBlankTakenTimeoutMs, &waitTime, &bufferFree);
    }
    if (f.Lumax_StopFrame) f.Lumax_StopFrame(m_handle);
    if (f.Lumax_CloseDevice) f.Lumax_CloseDevice(m_handle);
}
