/*
 * Lists at most one board and builds drivers on a shared HID session. Enumerate and CreateDriver
 * both get it from Session, which asks the factory again if no session was made before.
 */
#include "output/usbmicro/UsbMicroDriverManager.h"

#include "output/usbmicro/UsbMicroDriver.h"

CUsbMicroDriverManager::CUsbMicroDriverManager(HidFactory hid) : m_factory(std::move(hid)) {}

// The drivers must go before m_hid, which is destroyed ahead of the base class's members.
CUsbMicroDriverManager::~CUsbMicroDriverManager() { drivers.clear(); }

IHid* CUsbMicroDriverManager::Session()
{
    if (!m_hid && m_factory) m_hid = m_factory();
    return m_hid.get();
}

void CUsbMicroDriverManager::Enumerate()
{
    if (enumerated) return;
    IHid* hid = Session();
    // Returning before enumerated is set lets the next call search again.
    if (!hid || !FindUsbMicroBoard(*hid)) return;  // counted, then closed again
    devices.clear();
    devices.emplace_back(kUsbMicroFamilyName, L"", 0);
    enumerated = true;
}

std::unique_ptr<CDeviceDriver> CUsbMicroDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    IHid* hid = Session();
    if (!hid) return nullptr;
    return std::make_unique<CUsbMicroDriver>(instanceNumber, *hid);
}

std::unique_ptr<CDeviceDriverManager> CreateUsbMicroDriverManager(const std::wstring&)
{
    return std::make_unique<CUsbMicroDriverManager>(DefaultHidFactory());
}
