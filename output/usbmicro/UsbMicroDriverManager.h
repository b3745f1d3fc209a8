// The "USBMicro" family's manager: at most one board (FindUsbMicroBoard), listed as entry 0; a
// driver opens the board itself. The search error of an interface without a path passes out of
// Enumerate (and so out of OpenDeviceDriver). Used under the registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "platform/Hid.h"

class CUsbMicroDriverManager : public CDeviceDriverManager {
public:
    explicit CUsbMicroDriverManager(HidFactory hid);
    ~CUsbMicroDriverManager() override;

    void Enumerate() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;

private:
    IHid* Session();

    HidFactory m_factory;
    std::unique_ptr<IHid> m_hid;  // made on first use, kept for the manager's life
};

// Factory of the built-in family table (the HID session of DefaultHidFactory).
std::unique_ptr<CDeviceDriverManager> CreateUsbMicroDriverManager(const std::wstring& familyName);
