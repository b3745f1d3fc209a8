// The "LaserDock" family's driver: converts corrected frames to the device's samples, sets the
// DAC rate and sends them; the device does not repeat frames by itself. The driver estimates
// what the device still has to play from the transfers it completed, so that the output goes off
// only after the centre sample it sent last has played, waiting at most a second for it. A
// driver whose device vanished between listing and opening fails every frame. Output threads
// call DoWriteFrame / DoBlank, the manager calls EndDark and Stop; each holds the driver's mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "output/DeviceDriver.h"
#include "output/laserdock/LaserDockDevice.h"
#include "platform/Clock.h"

inline constexpr wchar_t kLaserDockFamilyName[] = L"LaserDock";

class CLaserDockDriver : public CDeviceDriver, public IFrameDevice {
public:
    // deviceIndex is the 0-based list position; device is null when it could not be opened. The
    // output is switched on.
    CLaserDockDriver(int32_t deviceIndex, std::unique_ptr<LaserDockDevice> device, IClock& clock = SteadyClock());
    ~CLaserDockDriver() override;

    std::wstring GetFamilyName() const override { return kLaserDockFamilyName; }
    // Sends the centre sample at the current rate and waits until the device has played it:
    // its transfer completed and the samples queued before it played by the estimate. False
    // when that takes longer than a second (waited out) or the transfer fails.
    bool EndDark() override;
    // Switches the output off; ends dark first unless EndDark was tried and nothing was sent
    // since.
    void Stop() override;
    // False for more than 16000 points, no device or a refused transfer; an empty frame is a
    // Blank.
    bool DoWriteFrame(const OutputFrame& frame) override;
    // The centre sample alone at 10000 points per second.
    bool DoBlank() override;
    bool RepeatsFrame() const override { return false; }

    bool HasDevice() const;

private:
    // Sets the rate (when it differs from the device's) and sends count samples of m_bytes in
    // one transfer of at most limit; mutex held.
    bool Send(size_t count, int32_t rate, std::chrono::milliseconds limit);
    // Samples the device holds now by the estimate; mutex held.
    double PendingSamples(IClock::TimePoint now) const;
    // EndDark's work; mutex held.
    bool EndDarkLocked();
    bool PlayDarkSample();

    std::unique_ptr<LaserDockDevice> m_device;  // guarded by mutex
    IClock& m_clock;
    std::vector<uint8_t> m_bytes;               // 16000 packed samples; guarded by mutex
    int32_t m_rate = 0;                         // the device's rate as last set; guarded by mutex
    // Estimate of the device's queue: pending samples at m_pendingAt, played at m_rate.
    double m_pending = 0;                       // guarded by mutex
    IClock::TimePoint m_pendingAt{};            // guarded by mutex
    bool m_darkEndTried = false;                // a dark end ran and nothing was sent since; guarded by mutex
};
