// The "iShow" family's manager: Enumerate reads string 1 (maker) and 2 (product) of every USB
// device on the bus and records up to 10 iShow cards with their models, in bus order; a driver
// opens the card of its slot (instance number - 1). Used under the registry lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/DeviceDriverManager.h"
#include "output/ishow/IShowProtocol.h"
#include "platform/Usb.h"

struct IShowCardEntry {
    UsbDeviceInfo device;
    IShowModel model = IShowModel::Usb20;
};

class CIShowDriverManager : public CDeviceDriverManager {
public:
    explicit CIShowDriverManager(std::unique_ptr<IUsb> usb);
    ~CIShowDriverManager() override;

    void Enumerate() override;
    // The cards of the last enumeration.
    const std::vector<IShowCardEntry>& Cards() const { return m_cards; }

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;
    void CloseDevices() override;

private:
    std::unique_ptr<IUsb> m_usb;
    bool m_sessionOpen = false;
    std::vector<IShowCardEntry> m_cards;
};

// Factory of the built-in family table (the USB session of DefaultUsbFactory).
std::unique_ptr<CDeviceDriverManager> CreateIShowDriverManager(const std::wstring& familyName);
