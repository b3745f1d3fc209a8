/*
 * Lists the controllers the library counts and makes drivers for them. A list with entries is
 * kept, while an empty one leaves enumerated false, so the next call asks the library again.
 */
#include "output/lumax/LumaxDriverManager.h"

#include "output/lumax/LumaxDriver.h"

void CLumaxDriverManager::Enumerate()
{
    if (enumerated) return;
    const LumaxFunctions& f = m_library.Functions();
    const int32_t count = f.Lumax_GetPhysicalDevices ? f.Lumax_GetPhysicalDevices() : 0;
    devices.clear();
    for (int32_t i = 0; i < count; ++i) devices.emplace_back(L"Minilumax", L"", i);
    enumerated = !devices.empty();
}

std::unique_ptr<CDeviceDriver> CLumaxDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    // Only the name is passed on; the driver loads the library for itself.
    return std::make_unique<CLumaxDriver>(instanceNumber, m_library.Name());
}

std::unique_ptr<CDeviceDriverManager> CreateLumaxDriverManager(const std::wstring&)
{
    return std::make_unique<CLumaxDriverManager>();
}
