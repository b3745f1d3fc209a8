// One EasyLase card, reached through the shared kit session (EasyLaseLibrary): frames of 1 to
// 16000 8-byte points at 1000..65535 points per second, 16 TTL outputs and DMX out. The card
// repeats its last frame. A busy card is asked again for up to 1 s. Every device call holds the
// driver's mutex; made and released under the registry lock.
#pragma once

#include <array>
#include <cstdint>

#include "output/DeviceDriver.h"
#include "output/easylase/EasyLaseLibrary.h"
#include "platform/Clock.h"

constexpr size_t kEasyLasePointBytes = 8;
constexpr int32_t kEasyLaseMaxPoints = 16000;

// x, y as 0..4095 (little-endian), red, green, blue, then 255 for a lit point and 0 for a dark one.
void WriteEasyLasePoint(uint8_t* at, const LaserPoint& point);

class CEasyLaseDriver : public CDeviceDriver, public IFrameDevice, public ITtlDevice, public IDmxDevice {
public:
    CEasyLaseDriver(int32_t index, std::string_view libraryName = kEasyLaseLibraryName, IClock& clock = SteadyClock());

    std::wstring GetFamilyName() const override { return L"EasyLase"; }
    // TTL off, the dark point written and taken by the card, then the card stopped.
    void Stop() override;

    bool DoWriteFrame(const OutputFrame& frame) override;
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }
    void WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count) override;

protected:
    void WriteTtlState(uint16_t state) override;

private:
    // Waits until the card is ready, then writes bytes at rate: the write's result; false when
    // the card fails or stays busy for 1 s. Called with the mutex held.
    bool WriteWhenReady(const uint8_t* points, int32_t bytes, uint16_t rate);
    bool WaitReady();

    EasyLaseLibrary m_library;
    IClock& m_clock;
    const int32_t m_card;
    std::array<uint8_t, kEasyLaseMaxPoints * kEasyLasePointBytes> m_points{};  // guarded by the driver's mutex
};
