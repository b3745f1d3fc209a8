// The manager of the "EasyLase" family: holds the kit session for the life of the process, so
// the cards are counted once, when the manager is made. Used under the registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "output/easylase/EasyLaseLibrary.h"
#include "platform/Clock.h"

class CEasyLaseDriverManager : public CDeviceDriverManager {
public:
    explicit CEasyLaseDriverManager(std::string_view libraryName = kEasyLaseLibraryName, IClock& clock = SteadyClock());
    ~CEasyLaseDriverManager() override;

    void Enumerate() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;

private:
    EasyLaseLibrary m_library;
    IClock& m_clock;
};

// Factory of the built-in family table.
std::unique_ptr<CDeviceDriverManager> CreateEasyLaseDriverManager(const std::wstring& familyName);
