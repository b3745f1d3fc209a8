/*
 * Lists the single controller when the manager's own connection opened, and gives each driver the
 * same library name and warning notifier to open another one.
 */
#include "output/ld2000/Ld2000DriverManager.h"

#include "output/ld2000/Ld2000Driver.h"

CLD2000DriverManager::CLD2000DriverManager(std::string_view libraryName, IDeviceWarningNotifier& warnings)
    : m_libraryName(libraryName), m_warnings(warnings), m_connection(libraryName, warnings)
{
}

void CLD2000DriverManager::Enumerate()
{
    // Valid is settled in the constructor, so calling again after a failed opening cannot make the
    // device appear.
    if (enumerated || !m_connection.Valid()) return;
    devices.clear();
    devices.emplace_back(L"QM2000", L"", 0);
    enumerated = true;
}

std::unique_ptr<CDeviceDriver> CLD2000DriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    return std::make_unique<CLD2000Driver>(instanceNumber, m_libraryName, m_warnings);
}

std::unique_ptr<CDeviceDriverManager> CreateLd2000DriverManager(const std::wstring&)
{
    return std::make_unique<CLD2000DriverManager>();
}
