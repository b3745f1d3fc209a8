// One LaserDock opened over the USB seam: interface 0 for commands, interface 1 (alternate
// setting 1) for samples. Every call returns false when the device refused or failed (an
// unplugged device fails within the time limits, it never blocks). Used under its driver's
// mutex, or by the manager alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/Usb.h"

class LaserDockDevice {
public:
    // Opens and claims the device listed as info; null when it is not usable.
    static std::unique_ptr<LaserDockDevice> Open(IUsb& usb, const UsbDeviceInfo& info);

    bool SetOutput(bool on);
    bool SetRate(uint32_t rate);
    // Sends packed samples; true when the device took all of them within limit.
    bool SendSamples(std::span<uint8_t> bytes, std::chrono::milliseconds limit);

private:
    explicit LaserDockDevice(std::unique_ptr<IUsbDevice> usb) : m_usb(std::move(usb)) {}
    bool Command(std::span<uint8_t> command);

    std::unique_ptr<IUsbDevice> m_usb;
};
