/*
 * Packs frames into a fixed buffer and hands them to one controller, addressed by a zero-based
 * device number. A frame is first preceded by a readiness question and dropped when the answer is
 * no. The constructor stops any running show and sends a dark point, and Stop goes dark again
 * before it ends the show. DoBlank takes the device mutex, while BlankLocked is for callers that
 * already hold it.
 */
#include "output/marl/MarlDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "output/VendorLibrary.h"

namespace {

constexpr uint8_t kFrameFlags = 30;
constexpr uint8_t kBlankFlags = 28;
// The period MarlPeriod gives for 30000 points per second.
constexpr int32_t kBlankPeriod = 1111;
// The bytes 00 08 are 2048 in little-endian order, the middle of 0..4095; the colours and the lit
// byte are zero.
constexpr std::array<uint8_t, kMarlPointBytes> kMarlBlankPoint = {0x00, 0x08, 0x00, 0x08, 0, 0, 0, 0};

}  // namespace

void WriteMarlPoint(uint8_t* at, const LaserPoint& point)
{
    PutU16(at, Coordinate12(point.x));
    PutU16(at + 2, Coordinate12(point.y));
    const uint8_t r = Red(point.colour), g = Green(point.colour), b = Blue(point.colour);
    at[4] = r;
    at[5] = g;
    at[6] = b;
    at[7] = (r | g | b) ? 0xFF : 0x00;
}

// For example, 1000 points per second give 33333 and 65535 give 508.6, rounded to 509. The rate
// must be above zero, as it is the divisor.
int32_t MarlPeriod(int32_t pointRate) { return static_cast<int32_t>(RoundHalfAway(1e9 / (30.0 * pointRate))); }

CMarlDriver::CMarlDriver(int32_t index, std::wstring familyName, std::string_view libraryName, IClock& clock)
    : CDeviceDriver(index, L""),
      m_familyName(std::move(familyName)),
      m_library(libraryName),
      m_clock(clock),
      m_device(static_cast<uint8_t>(index - 1))
{
    const MarlFunctions& f = m_library.Functions();
    std::lock_guard lock(DeviceMutex());
    if (f.Ma_InitChanal) f.Ma_InitChanal(m_device, 16);
    if (f.MaStopShow) f.MaStopShow(m_device);
    if (f.MaSetTTL) f.MaSetTTL(m_device, 0);
    if (f.Ma_EnableDMX) f.Ma_EnableDMX(m_device, 1, 0, 0);
    BlankLocked();
}

bool CMarlDriver::DoWriteFrame(const OutputFrame& frame)
{
    const MarlFunctions& f = m_library.Functions();
    {
        // The lock covers only the question and is released before the blank below, since DoBlank
        // takes the mutex itself.
        std::lock_guard lock(DeviceMutex());
        // Not ready for a frame: this one is dropped and the caller sends the next in its turn.
        if (!f.Ma_SetIntCh || f.Ma_SetIntCh(m_device) == 0) return false;
    }
    if (frame.points.empty()) return Blank();
    // Above 16000 points the whole frame is refused; between 3001 and 16000 it is cut to its first
    // 3000 below.
    if (frame.points.size() > static_cast<size_t>(kMarlMaxFramePoints)) return false;
    const int32_t rate = LimitRate(frame.pointRate, 1000, 65535);
    std::lock_guard lock(DeviceMutex());
    // m_points has room for exactly 3000 points, so this limit also keeps the writes inside it.
    const size_t count = std::min(frame.points.size(), static_cast<size_t>(kMarlSentPoints));
    for (size_t i = 0; i < count; ++i) WriteMarlPoint(&m_points[i * kMarlPointBytes], frame.points[i]);
    if (!f.MaSetShowCadr) return false;
    return f.MaSetShowCadr(m_device, m_points.data(), static_cast<int32_t>(count), MarlPeriod(rate), kFrameFlags) == 0;
}

bool CMarlDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return BlankLocked();
}

bool CMarlDriver::BlankLocked()
{
    const MarlFunctions& f = m_library.Functions();
    if (!f.MaSetShowCadr) return false;
    return f.MaSetShowCadr(m_device, kMarlBlankPoint.data(), 1, kBlankPeriod, kBlankFlags) == 0;
}

void CMarlDriver::WriteTtlState(uint16_t state)
{
    const MarlFunctions& f = m_library.Functions();
    if (f.MaSetTTL) f.MaSetTTL(m_device, state);
}

void CMarlDriver::WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count)
{
    const MarlFunctions& f = m_library.Functions();
    std::lock_guard lock(DeviceMutex());
    const DmxRange range = ClampDmxRange(firstChannel, count);
    // The universe buffer holds channels 1..511 only (byte 0 is the start code).
    const int32_t stored = std::min(range.count, static_cast<int32_t>(m_dmx.size()) - range.firstChannel);
    // With channels 510 to 512 asked for, 512 - 510 = 2 bytes are stored and channel 512 is left
    // out. When nothing is stored, the universe is still sent unchanged.
    if (stored > 0 && data) std::memcpy(&m_dmx[static_cast<size_t>(range.firstChannel)], data + range.dataOffset, static_cast<size_t>(stored));
    if (f.Ma_SetDMXBuf) f.Ma_SetDMXBuf(m_device, m_dmx.data(), static_cast<int32_t>(m_dmx.size()));
}

void CMarlDriver::Stop()
{
    SetTtl(0, 16, 0);
    // Dark before the show stops, also while the settings dialog holds the driver: the blank goes
    // out twice, 100 ms apart, so the controller has taken it when its show is stopped.
    DoBlank();
    // The mutex is free during this wait; each DoBlank takes and releases it, and Stop locks only
    // for the final call.
    m_clock.SleepUntil(m_clock.Now() + std::chrono::milliseconds(100));
    DoBlank();
    std::lock_guard lock(DeviceMutex());
    const MarlFunctions& f = m_library.Functions();
    if (f.MaStopShow) f.MaStopShow(m_device);
}
