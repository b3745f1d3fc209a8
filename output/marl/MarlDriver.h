// One MARL controller reached through libMarlNetServer.so: frames of 8-byte points (at most the
// first 3000 of a frame, period in 30 ns units), a 16-bit TTL port and one DMX universe. The
// controller repeats its last frame. Every device call holds the driver's mutex; the driver is
// made and released under the registry lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "output/DeviceDriver.h"
#include "output/marl/MarlLibrary.h"
#include "platform/Clock.h"

constexpr size_t kMarlPointBytes = 8;
constexpr int32_t kMarlMaxFramePoints = 16000;
constexpr int32_t kMarlSentPoints = 3000;

// One point as the controller takes it: x, y as 0..4095 (little-endian), red, green, blue, and
// 0xFF when any colour is lit.
void WriteMarlPoint(uint8_t* at, const LaserPoint& point);
// The point time in 30 ns units for a rate already limited to 1000..65535.
int32_t MarlPeriod(int32_t pointRate);

class CMarlDriver : public CDeviceDriver, public IFrameDevice, public ITtlDevice, public IDmxDevice {
public:
    // Loads its own copy of the library (libraryName) and prepares controller index - 1: 8-byte
    // points, show stopped, TTL off, DMX out on, a dark point shown.
    CMarlDriver(int32_t index, std::wstring familyName, std::string_view libraryName, IClock& clock = SteadyClock());

    std::wstring GetFamilyName() const override { return m_familyName; }
    // TTL off, the dark point twice 100 ms apart, then the show stopped: the controller ends dark.
    void Stop() override;

    bool DoWriteFrame(const OutputFrame& frame) override;
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }
    void WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count) override;

protected:
    void WriteTtlState(uint16_t state) override;

private:
    bool BlankLocked();

    const std::wstring m_familyName;
    MarlLibrary m_library;
    IClock& m_clock;
    const uint8_t m_device;
    // Guarded by the driver's mutex.
    std::array<uint8_t, kMarlSentPoints * kMarlPointBytes> m_points{};
    std::array<uint8_t, 512> m_dmx{};  // byte 0 is the start code; channel k in byte k (1..511)
};
