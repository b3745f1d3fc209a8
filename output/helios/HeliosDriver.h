// The "Helios" family's driver: converts corrected frames to the DAC's 12-bit points and sends
// a frame only when the DAC reports that it is ready for one (a busy DAC drops the frame). The
// DAC repeats its last frame by itself. Stop leaves the DAC dark: a blank frame is sent and
// played before the shutter closes and the DAC stops. Output threads call DoWriteFrame /
// DoBlank, the manager calls Stop; each holds the driver's mutex.
#pragma once

#include <cstdint>
#include <vector>

#include "output/DeviceDriver.h"
#include "output/helios/HeliosDac.h"
#include "platform/Clock.h"

inline constexpr wchar_t kHeliosFamilyName[] = L"Helios";

class CHeliosDriver : public CDeviceDriver, public IFrameDevice {
public:
    // deviceIndex is the 1-based list position; dac is the manager's set and outlives the driver.
    CHeliosDriver(int32_t deviceIndex, HeliosDac* dac, IClock& clock = SteadyClock());
    ~CHeliosDriver() override = default;

    std::wstring GetFamilyName() const override { return kHeliosFamilyName; }
    // Plays a blank to the end, closes the shutter and stops the DAC.
    void Stop() override;
    // False for more than 4096 points, a busy or failing DAC, or a failed transfer; an empty
    // frame is a Blank.
    bool DoWriteFrame(const OutputFrame& frame) override;
    // One dark point at the centre at 30000 points per second, when the DAC is ready.
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }

private:
    // Writes points when the DAC is ready; mutex held.
    bool WriteWhenReady(std::span<const HeliosPoint> points, int32_t rate);
    // Waits until the DAC is ready, at most playing (what must play out first) and a margin;
    // false when it fails or stays busy. Mutex held.
    bool WaitUntilReady(IClock::Duration playing);

    const int32_t m_dacIndex;            // deviceIndex - 1
    HeliosDac* const m_dac;
    IClock& m_clock;
    std::vector<HeliosPoint> m_points;   // 4096 conversion slots; guarded by mutex
    const HeliosPoint m_blank{};         // centre, dark
    IClock::Duration m_playTime{};          // play time of the last frame sent; guarded by mutex
    IClock::Duration m_previousPlayTime{};  // and of the one before; guarded by mutex
};
