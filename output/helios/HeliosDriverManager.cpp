/*
 * Lists the DACs that HeliosDac opens and creates drivers that share this one set, which therefore
 * has to outlive them.
 */
#include "output/helios/HeliosDriverManager.h"

#include "output/helios/HeliosDriver.h"

CHeliosDriverManager::CHeliosDriverManager(std::unique_ptr<IUsb> usb, IClock& clock) : m_clock(clock), m_dac(std::move(usb), clock) {}

CHeliosDriverManager::~CHeliosDriverManager()
{
    // The drivers use the set: they go first.
    drivers.clear();
    m_dac.CloseDevices();
}

void CHeliosDriverManager::Enumerate()
{
    if (enumerated) return;
    const int n = m_dac.OpenDevices();
    // Leaves enumerated false, so the next call looks for DACs again.
    if (n <= 0) return;
    devices.clear();
    for (int i = 0; i < n; ++i) devices.emplace_back(kHeliosFamilyName, L"", i);
    enumerated = true;
}

std::unique_ptr<CDeviceDriver> CHeliosDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    auto driver = std::make_unique<CHeliosDriver>(instanceNumber, &m_dac, m_clock);
    // Instance numbers start at 1, DAC indices at 0. The driver is returned even if the shutter
    // command fails.
    m_dac.SetShutter(instanceNumber - 1, true);
    return driver;
}

void CHeliosDriverManager::CloseDevices() { m_dac.CloseDevices(); }

std::unique_ptr<CDeviceDriverManager> CreateHeliosDriverManager(const std::wstring&)
{
    return std::make_unique<CHeliosDriverManager>(DefaultUsbFactory()());
}
