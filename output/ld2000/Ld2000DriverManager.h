// The manager of the "QM2000" family: its own library connection, opened once with the manager,
// decides for the life of the process whether the one device is listed. Used under the
// registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "output/ld2000/Ld2000Connection.h"

class CLD2000DriverManager : public CDeviceDriverManager {
public:
    explicit CLD2000DriverManager(std::string_view libraryName = kLd2000LibraryName,
                                  IDeviceWarningNotifier& warnings = DeviceWarningNotifier());
    ~CLD2000DriverManager() override { drivers.clear(); }

    void Enumerate() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;

private:
    std::string m_libraryName;
    IDeviceWarningNotifier& m_warnings;
    Ld2000Connection m_connection;
};

// Factory of the built-in family table.
std::unique_ptr<CDeviceDriverManager> CreateLd2000DriverManager(const std::wstring& familyName);
