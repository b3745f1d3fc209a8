// The manager of the "Marl" family and of its second name "MarlEthernet": both drive the
// controllers of libMarlNetServer.so and share the library's one device session (MarlLibrary).
// Listing while the session is open copies the current list instead of opening the devices
// anew. Used under the registry lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/DeviceDriverManager.h"
#include "output/marl/MarlLibrary.h"
#include "platform/Clock.h"

class CMarlDriverManager : public CDeviceDriverManager {
public:
    // familyName is "Marl" or "MarlEthernet"; the drivers report it as theirs.
    explicit CMarlDriverManager(std::wstring familyName, std::string_view libraryName = kMarlLibraryName,
                                IClock& clock = SteadyClock());
    ~CMarlDriverManager() override;

    void Enumerate() override;
    std::vector<CDeviceController> ListDevices() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;
    void CloseDevices() override;

private:
    const std::wstring m_familyName;
    MarlLibrary m_library;
    IClock& m_clock;
    bool m_sessionHeld = false;
};

// Factories of the built-in family table ("Marl", "MarlEthernet").
std::unique_ptr<CDeviceDriverManager> CreateMarlDriverManager(const std::wstring& familyName);
