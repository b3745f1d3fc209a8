/*
 * Keeps one family's hold on the shared device session and makes its drivers. Enumerate takes the
 * hold and notes it in m_sessionHeld, and CloseDevices gives it back.
 */
#include "output/marl/MarlDriverManager.h"

#include "output/marl/MarlDriver.h"
#include "platform/Log.h"

CMarlDriverManager::CMarlDriverManager(std::wstring familyName, std::string_view libraryName, IClock& clock)
    : m_familyName(std::move(familyName)), m_library(libraryName), m_clock(clock)
{
}

CMarlDriverManager::~CMarlDriverManager()
{
    // An exception leaving a destructor would end the program, so it is logged here. In the base
    // destructor a virtual call would no longer reach this class's CloseDevices.
    try {
        CloseAll();
    } catch (const std::exception& e) {
        LogError(std::string("Closing the Marl devices failed: ") + e.what());
    }
    drivers.clear();
}

void CMarlDriverManager::Enumerate()
{
    if (enumerated) return;
    const int count = m_library.OpenSession();
    // No hold was taken in this case, and enumerated stays false, so the next call tries again.
    if (count <= 0) return;
    m_sessionHeld = true;
    devices.clear();
    for (int i = 0; i < count; ++i) devices.emplace_back(m_familyName, L"", i);
    enumerated = true;
}

std::vector<CDeviceController> CMarlDriverManager::ListDevices()
{
    if (enumerated) return devices;
    return CDeviceDriverManager::ListDevices();
}

std::unique_ptr<CDeviceDriver> CMarlDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    return std::make_unique<CMarlDriver>(instanceNumber, m_familyName, m_library.Name(), m_clock);
}

void CMarlDriverManager::CloseDevices()
{
    if (!m_sessionHeld) return;
    // Cleared so that a second call cannot give back a hold that belongs to the other family.
    m_sessionHeld = false;
    m_library.CloseSession();
}

std::unique_ptr<CDeviceDriverManager> CreateMarlDriverManager(const std::wstring& familyName)
{
    return std::make_unique<CMarlDriverManager>(familyName);
}
