// The "LaserDock" family's manager: Enumerate counts the usable LaserDocks on the bus (opened and
// claimed, then let go again); a new driver takes device number instanceNumber - 1 of a fresh
// list. Used under the registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "platform/Clock.h"
#include "platform/Usb.h"

class LaserDockDevice;

class CLaserDockDriverManager : public CDeviceDriverManager {
public:
    explicit CLaserDockDriverManager(std::unique_ptr<IUsb> usb, IClock& clock = SteadyClock());
    ~CLaserDockDriverManager() override;

    void Enumerate() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;
    void CloseDevices() override;

private:
    // Device number position of a fresh list of usable devices (the others are let go).
    std::unique_ptr<LaserDockDevice> OpenUsable(int64_t position, int& count);

    std::unique_ptr<IUsb> m_usb;
    IClock& m_clock;
    bool m_sessionOpen = false;
};

// Factory of the built-in family table (the USB session of DefaultUsbFactory).
std::unique_ptr<CDeviceDriverManager> CreateLaserDockDriverManager(const std::wstring& familyName);
