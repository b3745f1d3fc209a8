/*
 * Finds, shares and shuts down the drivers of one family. OpenDriver lists the devices, makes or
 * reuses the driver filed under the device's key and counts its users. ReleaseDriver moves a
 * driver without users from `drivers` to `m_ending`; the caller then runs EndingDriver::End, and
 * FinishEnding deletes the driver and, once both collections are empty, closes the devices. The
 * manager's own state has no mutex here and relies on the caller's lock, while an EndingDriver has
 * one because its end is signalled between threads.
 */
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

void EndingDriver::End() noexcept
{
    // A failure to stop is logged here, so the code below still marks the end and threads in
    // WaitEnded are not left blocked.
    RunLoggingFailure("Stopping a device driver", [this] { EndDarkAndStop(*m_driver); });
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_endedSignal.notify_all();
}

bool EndingDriver::Ended() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void EndingDriver::WaitEnded() const
{
    std::unique_lock lock(m_mutex);
    // The predicate also covers an end signalled before this call: the wait then returns at once.
    m_endedSignal.wait(lock, [this] { return m_ended; });
}

CDeviceController ControllerForListEntry(const CDeviceController& entry)
{
    // The first list entry, numbered 0, becomes instance number 1, which OpenDriver turns back
    // into position 0.
    CDeviceController controller(entry.name, entry.data, InstanceNumberOfListEntry(entry.instanceNumber));
    return controller;
}

std::vector<CDeviceController> CDeviceDriverManager::ListDevices()
{
    // An enumerated family is in use, and the CloseAll below would stop its running drivers.
    if (enumerated) return {};
    Enumerate();
    // Copied first because CloseAll clears `devices`.
    std::vector<CDeviceController> list = devices;
    CloseAll();
    return list;
}

void CDeviceDriverManager::CloseAll()
{
    if (!enumerated) return;
    for (auto& [key, driver] : drivers) EndDarkAndStop(*driver);
    // A driver still ending its output uses the family's devices: the end of the last one
    // closes them (FinishEnding).
    if (!m_ending.empty()) return;
    devices.clear();
    CloseDevices();
    enumerated = false;
}

CDeviceDriverManager::DriverKey CDeviceDriverManager::KeyOf(int32_t instanceNumber, const std::wstring& deviceId) const
{
    // In a family keyed by id, instance numbers 1 and 2 with the same id give one key and so share
    // one driver.
    if (m_keying == Keying::ByIndex) return instanceNumber;
    return deviceId;
}

std::shared_ptr<EndingDriver> CDeviceDriverManager::EndingOf(int32_t instanceNumber, const std::wstring& deviceId) const
{
    const DriverKey key = KeyOf(instanceNumber, deviceId);
    for (const auto& ending : m_ending)
        if (ending->m_key == key) return ending;
    return nullptr;
}

DriverLease CDeviceDriverManager::OpenDriver(int32_t instanceNumber, const std::wstring& deviceId)
{
    // The device is opened anew only once its old driver has stopped: two drivers never share
    // a device.
    if (std::shared_ptr<EndingDriver> ending = EndingOf(instanceNumber, deviceId)) {
        ending->WaitEnded();
        // Removes the ended driver before the search below; if it was the last one, the family
        // closes and Enumerate starts afresh.
        FinishEnding(ending);
    }
    // A failed open with nothing else open resets the family; otherwise `enumerated` would stay
    // set with no driver and the family would never list or find devices again.
    auto resetWhenIdle = [this] {
        if (Idle()) CloseAll();
    };
    try {
        Enumerate();
        if (!enumerated) return {};

        const CDeviceController* entry = nullptr;
        const DriverKey key = KeyOf(instanceNumber, deviceId);
        if (m_keying == Keying::ByIndex) {
            const int64_t position = ListEntryOfInstanceNumber(instanceNumber);
            // With three devices, number 3 gives position 2 and is accepted; 4 gives 3 and 0 gives
            // -1, and both leave entry null.
            if (position >= 0 && static_cast<uint64_t>(position) < devices.size()) entry = &devices[static_cast<size_t>(position)];
        } else {
            auto it = std::find_if(devices.begin(), devices.end(), [&](const CDeviceController& d) { return d.data == deviceId; });
            if (it != devices.end()) entry = &*it;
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
            // Done before the driver is stored, so a throw here deletes it and leaves `drivers`
            // unchanged.
            driver->ResolveInterfaces();
            found = drivers.emplace(key, std::move(driver)).first;
        }
        // Counted for new and shared drivers alike: after two opens the first release leaves 1 and
        // the second reaches 0, which starts the ending.
        ++found->second->m_userCount;
        return DriverLease(this, found->second.get());
    } catch (...) {
        resetWhenIdle();
        throw;
    }
}

std::shared_ptr<EndingDriver> CDeviceDriverManager::ReleaseDriver(CDeviceDriver* driver)
{
    // Compares addresses only, so a pointer this manager does not hold is not dereferenced.
    auto it = std::find_if(drivers.begin(), drivers.end(), [&](const auto& entry) { return entry.second.get() == driver; });
    if (it == drivers.end()) return nullptr;
    if (--driver->m_userCount > 0) return nullptr;
    auto ending = std::make_shared<EndingDriver>(it->first, std::move(it->second));
    drivers.erase(it);
    m_ending.push_back(ending);
    return ending;
}

void CDeviceDriverManager::FinishEnding(const std::shared_ptr<EndingDriver>& ending)
{
    auto it = std::find(m_ending.begin(), m_ending.end(), ending);
    // Both the releasing thread and a waiting open call this for the same driver; whichever comes
    // second finds nothing to do.
    if (it == m_ending.end()) return;
    m_ending.erase(it);
    // The driver goes before CloseAll, since its destructor may still need what CloseDevices
    // closes.
    ending->m_driver.reset();
    if (Idle()) CloseAll();
}
