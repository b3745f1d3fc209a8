// One Showtacle device, chosen by its id text: frames of 10-byte points (at most the first 3500
// sent) at the device's own rate range; the device repeats its last frame. Every device call
// holds the driver's mutex; made and released under the registry lock. The kit belongs to the
// manager, which outlives its drivers.
#pragma once

#include <array>
#include <cstdint>

#include "output/DeviceDriver.h"
#include "output/showtacle/StclLibrary.h"
#include "platform/Clock.h"

constexpr size_t kShowtaclePointBytes = 10;
constexpr int32_t kShowtacleMaxPoints = 3500;

// x, y + 32768 (little-endian uint16), red, green, blue, then three bytes 0x80.
void WriteShowtaclePoint(uint8_t* at, const LaserPoint& point);

class CShowtacleDriver : public CDeviceDriver, public IFrameDevice {
public:
    // Reads the device's rate range from the kit.
    CShowtacleDriver(int32_t device, std::wstring id, const StclFunctions& kit, IClock& clock = SteadyClock());

    std::wstring GetFamilyName() const override { return L"Showtacle"; }
    // The kit's blank twice, 100 ms apart.
    void Stop() override;

    bool DoWriteFrame(const OutputFrame& frame) override;
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }

    int32_t MinRate() const { return m_minRate; }
    int32_t MaxRate() const { return m_maxRate; }

private:
    const StclFunctions& m_kit;
    IClock& m_clock;
    const int32_t m_device;
    int32_t m_maxRate = 0;
    int32_t m_minRate = 0;
    std::array<uint8_t, kShowtacleMaxPoints * kShowtaclePointBytes> m_points{};  // guarded by the driver's mutex
};
