/*
 * Packs laser points into the kit's byte records and passes them, along with blanking, DMX and TTL
 * output, to one card. Frames and dark points both go through WriteWhenReady, which polls the
 * card's status before handing over the bytes. The kit's function pointers may be null until the
 * shared session is ready, so each call is made only after a readiness check.
 */
#include "output/easylase/EasyLaseDriver.h"

#include <chrono>

#include "output/VendorLibrary.h"

namespace {

// Dark and centred: 0x00, 0x08 is 0x0800 in little-endian order, or 2048, which is also what
// Coordinate12 gives for 0.
constexpr std::array<uint8_t, kEasyLasePointBytes> kEasyLaseBlankPoint = {0x00, 0x08, 0x00, 0x08, 0, 0, 0, 0};
constexpr uint16_t kEasyLaseBlankRate = 30000;
constexpr auto kBusyLimit = std::chrono::seconds(1);

}  // namespace

void WriteEasyLasePoint(uint8_t* at, const LaserPoint& point)
{
    PutU16(at, Coordinate12(point.x));
    PutU16(at + 2, Coordinate12(point.y));
    at[4] = Red(point.colour);
    at[5] = Green(point.colour);
    at[6] = Blue(point.colour);
    // The mask drops the top byte, so a colour of 0xFF000000 still counts as dark.
    at[7] = (point.colour & 0xFFFFFF) ? 255 : 0;
}

// Indexes start at 1 and the kit's cards at 0: index 1 drives card 0.
CEasyLaseDriver::CEasyLaseDriver(int32_t index, std::string_view libraryName, IClock& clock)
    : CDeviceDriver(index, L""), m_library(libraryName), m_clock(clock), m_card(index - 1)
{
    std::lock_guard lock(DeviceMutex());
    if (m_library.Ready()) m_library.Functions().EasyLaseWriteTTL(&m_card, 0);
}

bool CEasyLaseDriver::WaitReady()
{
    const EasyLaseFunctions& f = m_library.Functions();
    const IClock::TimePoint start = m_clock.Now();
    // The status is asked before the clock is checked, so the card is queried at least once. Any
    // status other than 1 or 0 means busy and goes round again.
    for (;;) {
        if (m_library.Ready()) {
            const int32_t status = f.EasyLaseGetStatus(&m_card);
            if (status == 1) return true;
            if (status == 0) return false;
        }
        if (m_clock.Now() - start > kBusyLimit) return false;
    }
}

bool CEasyLaseDriver::WriteWhenReady(const uint8_t* points, int32_t bytes, uint16_t rate)
{
    if (!WaitReady()) return false;
    return m_library.Functions().EasyLaseWriteFrame(&m_card, points, bytes, rate) != 0;
}

bool CEasyLaseDriver::DoWriteFrame(const OutputFrame& frame)
{
    if (frame.points.empty()) return Blank();
    // Checked before packing, as m_points has room for exactly 16000 records.
    if (frame.points.size() > static_cast<size_t>(kEasyLaseMaxPoints)) return false;
    // The upper limit keeps the cast to 16 bits lossless: 80000 becomes 65535 here, where the bare
    // cast would wrap it to 14464.
    const int32_t rate = LimitRate(frame.pointRate, 1000, 65535);
    std::lock_guard lock(DeviceMutex());
    for (size_t i = 0; i < frame.points.size(); ++i) WriteEasyLasePoint(&m_points[i * kEasyLasePointBytes], frame.points[i]);
    return WriteWhenReady(m_points.data(), static_cast<int32_t>(frame.points.size() * kEasyLasePointBytes), static_cast<uint16_t>(rate));
}

bool CEasyLaseDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return WriteWhenReady(kEasyLaseBlankPoint.data(), static_cast<int32_t>(kEasyLaseBlankPoint.size()), kEasyLaseBlankRate);
}

void CEasyLaseDriver::WriteTtlState(uint16_t state)
{
    if (m_library.Ready()) m_library.Functions().EasyLaseWriteTTL(&m_card, state);
}

void CEasyLaseDriver::WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count)
{
    std::lock_guard lock(DeviceMutex());
    // Only what fits into channels 1..512 is passed on.
    const DmxRange range = ClampDmxRange(firstChannel, count);
    // The kit counts DMX channels from 0, so channel 1 goes out as base address 0.
    if (!m_library.Ready() || range.count == 0 || !data) return;
    m_library.Functions().EasyLaseDMXOut(&m_card, data + range.dataOffset, static_cast<uint16_t>(range.firstChannel - 1),
                                         static_cast<uint16_t>(range.count));
}

void CEasyLaseDriver::Stop()
{
    SetTtl(0, 16, 0);
    std::lock_guard lock(DeviceMutex());
    if (!m_library.Ready()) return;
    // The card must have taken the dark point (ready again) before it is stopped, so that it
    // does not stop on a lit one.
    if (WriteWhenReady(kEasyLaseBlankPoint.data(), static_cast<int32_t>(kEasyLaseBlankPoint.size()), kEasyLaseBlankRate)) WaitReady();
    // Reached even when the dark point was not accepted, so a busy or failed card is still told to
    // stop.
    m_library.Functions().EasyLaseStop(&m_card);
}
