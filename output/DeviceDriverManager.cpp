#include "output/DeviceDriverManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/Log.h"
#include "platform/Text.h"

namespace {

// The dark end comes before every stop (DeviceDriver.h); a failure to confirm it is logged and
// the driver is stopped all the same.
void EndDarkAndStop(CDeviceDriver& driver)
{
    try {
        if (IFrameDevice* frames = driver.FrameDevice(); frames && !frames->EndDark())
            LogWarning("A " + WideToUtf8(driver.GetFamilyName()) + " device could not be confirmed dark before it stopped.");
    } catch (const std::exception& e) {
        LogError(std::string("Blanking a device before its stop failed: ") + e.what());
    }
    driver.Stop();
}

}  // namespace

CDeviceController ControllerForListEntry(const CDeviceController& entry)
{
    CDeviceController controller(entry.name, entry.data, InstanceNumberOfListEntry(entry.instanceNumber));
    return controller;
}

std::vector<CDeviceController> CDeviceDriverManager::ListDevices()
{
    if (enumerated) return {};
    Enumerate();
    std::vector<CDeviceController> list = devices;
    CloseAll();
    return list;
}

void CDeviceDriverManager::CloseAll()
{
    if (!enumerated) return;
    devices.clear();
    for (auto& [key, driver] : drivers) EndDarkAndStop(*driver);
    CloseDevices();
    enumerated = false;
}

DriverLease CDeviceDriverManager::OpenDriver(int32_t instanceNumber, const std::wstring& deviceId)
{
    // A failed open with nothing else open resets the family; otherwise `enumerated` would stay
    // set with no driver and the family would never list or find devices again.
    auto resetWhenIdle = [this] {
        if (drivers.empty()) CloseAll();
    };
    try {
        Enumerate();
        if (!enumerated) return {};

        const CDeviceController* entry = nullptr;
        DriverKey key;
        if (m_keying == Keying::ByIndex) {
            const int64_t position = ListEntryOfInstanceNumber(instanceNumber);
            if (position >= 0 && static_cast<uint64_t>(position) < devices.size()) entry = &devices[static_cast<size_t>(position)];
            key = instanceNumber;
        } else {
            auto it = std::find_if(devices.begin(), devices.end(), [&](const CDeviceController& d) { return d.data == deviceId; });
            if (it != devices.end()) entry = &*it;
            key = deviceId;
        }
        if (!entry) {
            resetWhenIdle();
            return {};
        }
        auto found = drivers.find(key);
        if (found == drivers.end()) {
            std::unique_ptr<CDeviceDriver> driver = CreateDriver(*entry, instanceNumber);
            if (!driver) {
                resetWhenIdle();
                return {};
            }
            driver->ResolveInterfaces();
            found = drivers.emplace(key, std::move(driver)).first;
        }
        ++found->second->m_userCount;
        return DriverLease(this, found->second.get());
    } catch (...) {
        resetWhenIdle();
        throw;
    }
}

void CDeviceDriverManager::ReleaseDriver(CDeviceDriver* driver)
{
    auto it = std::find_if(drivers.begin(), drivers.end(), [&](const auto& entry) { return entry.second.get() == driver; });
    if (it == drivers.end()) return;
    if (--driver->m_userCount > 0) return;
    EndDarkAndStop(*driver);
    drivers.erase(it);
    if (drivers.empty()) CloseAll();
}
