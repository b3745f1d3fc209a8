/*
 * Lists one device for each card the kit session counted and makes the drivers, which join that
 * same session by its library name.
 */
#include "output/easylase/EasyLaseDriverManager.h"

#include "output/easylase/EasyLaseDriver.h"

CEasyLaseDriverManager::CEasyLaseDriverManager(std::string_view libraryName, IClock& clock) : m_library(libraryName), m_clock(clock) {}

CEasyLaseDriverManager::~CEasyLaseDriverManager()
{
    // Drivers hold the kit session too; they go before the manager's hold.
    drivers.clear();
}

void CEasyLaseDriverManager::Enumerate()
{
    if (enumerated) return;
    devices.clear();
    // A count of -1, left when the kit did not load or bind, lists nothing.
    for (int32_t i = 0; i < m_library.CardCount(); ++i) devices.emplace_back(L"EasyLase", L"", i);
    // An empty list leaves the flag unset, so the next call builds it again.
    enumerated = !devices.empty();
}

std::unique_ptr<CDeviceDriver> CEasyLaseDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    return std::make_unique<CEasyLaseDriver>(instanceNumber, m_library.Name(), m_clock);
}

std::unique_ptr<CDeviceDriverManager> CreateEasyLaseDriverManager(const std::wstring&)
{
    return std::make_unique<CEasyLaseDriverManager>();
}
