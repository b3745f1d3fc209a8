// The "USBMicro" family's driver: 16 TTL outputs on a USBMicro U401 / U421 / U451 board (port A
// outputs 0-7, port B 8-15). A port is written only when its byte changes; Stop writes both
// ports 0 and lets the board go. Without a board (none found at construction) nothing is sent.
// Players and the manager call in; each write holds the driver's mutex.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "output/DeviceDriver.h"
#include "platform/Hid.h"

inline constexpr wchar_t kUsbMicroFamilyName[] = L"USBMicro";

// The HID search met an interface without a path.
class HidDeviceNameError : public std::runtime_error {
public:
    HidDeviceNameError() : std::runtime_error("Could not get the name of this HID device") {}
};

// The board: the first product name of U401, U421, U451 (in this order) that some HID interface
// reports and that opens; null when none. Throws HidDeviceNameError for an interface without a
// path met on the way.
std::unique_ptr<IHidDevice> FindUsbMicroBoard(IHid& hid);

class CUsbMicroDriver : public CDeviceDriver, public ITtlDevice {
public:
    // Opens the board (a failed search leaves the driver without one), writes both ports 0 and
    // makes every line an output. hid outlives the driver.
    CUsbMicroDriver(int32_t deviceIndex, IHid& hid);
    ~CUsbMicroDriver() override = default;

    std::wstring GetFamilyName() const override { return kUsbMicroFamilyName; }
    void Stop() override;
    bool HasBoard() const;

protected:
    void WriteTtlState(uint16_t state) override;

private:
    void Write(const std::array<uint8_t, 9>& report);  // mutex held

    std::unique_ptr<IHidDevice> m_board; // guarded by mutex
    uint16_t m_ports = 0;                // last written: low byte port A, high byte port B; guarded by mutex
};
