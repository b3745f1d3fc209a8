// One device of a "*.mld" plug-in: frames of 15-byte points, at most the first 16000 drawn, at
// 1000..65535 points per second; the device repeats its last frame. Every device call holds the
// driver's mutex; made and released under the registry lock.
#pragma once

#include <array>
#include <cstdint>

#include "output/DeviceDriver.h"
#include "output/mld/MldLibrary.h"
#include "platform/Clock.h"

constexpr size_t kMldPointBytes = 15;
constexpr int32_t kMldMaxPoints = 16000;

// x, y as 0..4095 (little-endian), two zero bytes, red, green, blue, three zero bytes, 0xFF, two
// zero bytes.
void WriteMldPoint(uint8_t* at, const LaserPoint& point);

class CMLDDriver : public CDeviceDriver, public IFrameDevice {
public:
    // Starts the show of device index (throws std::runtime_error "InitShow failed.") and draws
    // the dark point. plugin and familyName outlive the driver.
    CMLDDriver(int32_t index, MldLibrary& plugin, std::wstring familyName, IClock& clock = SteadyClock());

    std::wstring GetFamilyName() const override { return m_familyName; }
    // The dark point twice, 100 ms apart, then the show halted.
    void Stop() override;

    bool DoWriteFrame(const OutputFrame& frame) override;
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }

private:
    bool BlankLocked();

    MldLibrary& m_plugin;
    const std::wstring m_familyName;
    IClock& m_clock;
    std::array<uint8_t, kMldMaxPoints * kMldPointBytes> m_points{};  // guarded by the driver's mutex
};
