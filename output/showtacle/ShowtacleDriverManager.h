// The manager of the "Showtacle" family: devices are told apart by the id text the kit gives
// them; a kit that does not open leaves the family without devices until the next search. Used
// under the registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "output/showtacle/StclLibrary.h"
#include "platform/Clock.h"

class CShowtacleDriverManager : public CDeviceDriverManager {
public:
    explicit CShowtacleDriverManager(std::string_view libraryName = kStclLibraryName, IClock& clock = SteadyClock());
    ~CShowtacleDriverManager() override;

    void Enumerate() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;
    void CloseDevices() override;

private:
    StclLibrary m_library;
    IClock& m_clock;
};

// Factory of the built-in family table.
std::unique_ptr<CDeviceDriverManager> CreateShowtacleDriverManager(const std::wstring& familyName);
