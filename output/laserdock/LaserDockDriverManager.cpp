/*
 * Finds LaserDocks by walking the USB list afresh each time, within one USB session started on
 * first need. Enumerate and CreateDriver both go through OpenUsable, so a list entry is a position
 * among the devices that could be opened, not among all on the bus. CloseDevices ends the session
 * once no driver is left.
 */
#include "output/laserdock/LaserDockDriverManager.h"

#include "output/laserdock/LaserDockDevice.h"
#include "output/laserdock/LaserDockDriver.h"
#include "output/laserdock/LaserDockProtocol.h"

CLaserDockDriverManager::CLaserDockDriverManager(std::unique_ptr<IUsb> usb, IClock& clock) : m_usb(std::move(usb)), m_clock(clock) {}

CLaserDockDriverManager::~CLaserDockDriverManager()
{
    // Drivers must go first: CloseDevices returns early while any remain, and the session would
    // stay open.
    drivers.clear();
    CloseDevices();
}

std::unique_ptr<LaserDockDevice> CLaserDockDriverManager::OpenUsable(int64_t position, int& count)
{
    count = 0;
    std::unique_ptr<LaserDockDevice> chosen;
    if (!m_usb) return chosen;
    if (!m_sessionOpen) {
        if (m_usb->Init() != 0) return chosen;
        m_sessionOpen = true;
    }
    for (const UsbDeviceInfo& info : m_usb->ListDevices()) {
        if (info.vendorId != kLaserDockVendorId || info.productId != kLaserDockProductId) continue;
        std::unique_ptr<LaserDockDevice> device = LaserDockDevice::Open(*m_usb, info);
        if (!device) continue;
        // count rises only for devices that opened: if the first of three matches fails to open,
        // position 1 picks the third. A device not chosen is released at the end of its pass.
        if (count == position) chosen = std::move(device);
        ++count;
    }
    return chosen;
}

void CLaserDockDriverManager::Enumerate()
{
    if (enumerated) return;
    int count = 0;
    // count never equals -1, so nothing is chosen and each opened device is released again.
    OpenUsable(-1, count);
    if (count <= 0) {
        CloseDevices();
        return;
    }
    devices.clear();
    for (int i = 0; i < count; ++i) devices.emplace_back(kLaserDockFamilyName, L"", i);
    enumerated = true;
}

std::unique_ptr<CDeviceDriver> CLaserDockDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    const int64_t key = ListEntryOfInstanceNumber(instanceNumber);
    int count = 0;
    // A device gone since listing leaves the driver without one; its frames then fail.
    return std::make_unique<CLaserDockDriver>(static_cast<int32_t>(key), OpenUsable(key, count), m_clock);
}

void CLaserDockDriverManager::CloseDevices()
{
    // A driver still holding its device keeps the session.
    if (!drivers.empty()) return;
    if (m_sessionOpen && m_usb) m_usb->Exit();
    m_sessionOpen = false;
}

std::unique_ptr<CDeviceDriverManager> CreateLaserDockDriverManager(const std::wstring&)
{
    return std::make_unique<CLaserDockDriverManager>(DefaultUsbFactory()());
}
