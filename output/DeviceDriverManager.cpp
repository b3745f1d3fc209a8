#include "output/DeviceDriverManager.h"

#include <algorithm>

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
    for (auto& [key, driver] : drivers) driver->Stop();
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
    driver->Stop();
    drivers.erase(it);
    if (drivers.empty()) CloseAll();
}
