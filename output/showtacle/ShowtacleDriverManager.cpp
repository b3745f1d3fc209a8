/*
 * Lists the kit's devices and builds drivers that call through the kit's function table. Enumerate
 * leaves the kit open once it has found a device, because the drivers need it open; CloseDevices
 * closes it. With an unbound kit, Enumerate lists nothing and CreateDriver returns null.
 */
#include "output/showtacle/ShowtacleDriverManager.h"

#include <array>

#include "output/showtacle/ShowtacleDriver.h"
#include "platform/Log.h"
#include "platform/Text.h"

CShowtacleDriverManager::CShowtacleDriverManager(std::string_view libraryName, IClock& clock)
    : CDeviceDriverManager(Keying::ByDeviceId), m_library(libraryName), m_clock(clock)
{
}

CShowtacleDriverManager::~CShowtacleDriverManager()
{
    // An exception leaving a destructor would end the process, so it is logged instead.
    try {
        CloseAll();
    } catch (const std::exception& e) {
        LogError(std::string("Closing the Showtacle kit failed: ") + e.what());
    }
    // The drivers refer to the function table inside m_library, which is destroyed before the base
    // class's members, so they must go here.
    drivers.clear();
}

void CShowtacleDriverManager::Enumerate()
{
    const StclFunctions* kit = m_library.Functions();
    if (enumerated || !kit) return;
    if (kit->OpenDll() != 0) return;
    int32_t count = 0;
    kit->CreateDeviceList(&count);
    devices.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::array<uint8_t, kStclDeviceInfoBytes> info{};
        kit->GetDeviceInfo(i, info.data());
        // The kit is told 256 bytes while the array has 257, so the last byte can always hold the
        // terminator.
        std::array<char, 257> id{};
        kit->GetDeviceIdentifier(i, id.data(), static_cast<int32_t>(id.size() - 1));
        id.back() = 0;
        devices.emplace_back(L"Showtacle", Utf8ToWide(id.data()), i);
    }
    enumerated = !devices.empty();
    // An opened kit without devices is closed again; the next search opens it anew.
    if (!enumerated) kit->CloseDll();
}

std::unique_ptr<CDeviceDriver> CShowtacleDriverManager::CreateDriver(const CDeviceController& entry, int32_t)
{
    const StclFunctions* kit = m_library.Functions();
    if (!kit) return nullptr;
    // The device index comes from the listed entry, not from the unnamed parameter.
    return std::make_unique<CShowtacleDriver>(entry.instanceNumber, entry.data, *kit, m_clock);
}

void CShowtacleDriverManager::CloseDevices()
{
    if (const StclFunctions* kit = m_library.Functions()) kit->CloseDll();
}

std::unique_ptr<CDeviceDriverManager> CreateShowtacleDriverManager(const std::wstring&)
{
    return std::make_unique<CShowtacleDriverManager>();
}
