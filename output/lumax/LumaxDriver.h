// One Minilumax controller (liblumax.so): frames of 18-byte points at 250..70000 points per
// second (a frame the controller has no room for is dropped), 16 TTL outputs and one DMX
// universe. The controller repeats its last frame. Every device call holds the driver's mutex;
// made and released under the registry lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "output/DeviceDriver.h"
#include "output/lumax/LumaxLibrary.h"

constexpr size_t kLumaxPointBytes = 18;

// x, y + 32768, red, green, blue × 256 (little-endian uint16), then four zero uint16.
void WriteLumaxPoint(uint8_t* at, const LaserPoint& point);

class CLumaxDriver : public CDeviceDriver, public IFrameDevice, public ITtlDevice, public IDmxDevice {
public:
    // Opens controller index (1-based, as the library counts) with DMX out on and zeroed.
    CLumaxDriver(int32_t index, std::string_view libraryName = kLumaxLibraryName);

    std::wstring GetFamilyName() const override { return L"Minilumax"; }
    // DMX and TTL off, the dark point taken, the frame stopped, the controller closed.
    void Stop() override;

    bool DoWriteFrame(const OutputFrame& frame) override;
    // False while held for test, else DoBlank.
    bool Blank() override;
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }
    void WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count) override;

protected:
    void WriteTtlState(uint16_t state) override;

private:
    bool BlankLocked();

    LumaxLibrary m_library;
    int32_t m_handle = 0;
    // Guarded by the driver's mutex.
    std::vector<uint8_t> m_points;
    std::array<uint8_t, 513> m_dmx{};  // byte 0 is the start code; channel k in byte k
};
