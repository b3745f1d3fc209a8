// The manager of one driver family: finds the family's devices, makes a driver on the first
// open, shares it among its users and stops and deletes it on the last release; with no driver
// left the family forgets its devices and finds them anew at the next open. Managers live in
// DriverManagerRegistry and are used only while its lock is held (OpenDeviceDriver, a lease's
// release and DriverManagerRegistry::Lock do that).
//
// The last release ends the driver's output (EndDark, then Stop) on the releasing thread without
// the registry lock: a device that takes seconds to play out never holds up the opening of other
// devices. Meanwhile the driver is an EndingDriver: an open of the same device waits for it
// (OpenDeviceDriver waits without the lock) and the family keeps its devices open.
//
// Numbering: a device list counts its entries from 0 (`instanceNumber` of each entry), while
// OpenDriver of an index-keyed family takes the 1-based position. The two functions below are
// the only place that converts between them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/DeviceController.h"
#include "output/DeviceDriver.h"
#include "output/DriverLease.h"

// The number OpenDriver takes for the list entry at position (counted from 0).
constexpr int32_t InstanceNumberOfListEntry(int32_t position) { return position < INT32_MAX ? position + 1 : INT32_MAX; }
// The list position (from 0) that an instance number given to OpenDriver stands for; wide
// enough for any number a file holds.
constexpr int64_t ListEntryOfInstanceNumber(int32_t instanceNumber) { return int64_t{instanceNumber} - 1; }
// The controller a configuration stores for a listed device: same family and id, and the
// instance number that OpenDriver expects.
CDeviceController ControllerForListEntry(const CDeviceController& entry);

using DriverKey = std::variant<int32_t, std::wstring>;

// A driver whose last user let go, while its output ends. Made and finished by its manager under
// the registry lock; End runs on the releasing thread without it.
class EndingDriver {
public:
    EndingDriver(DriverKey key, std::unique_ptr<CDeviceDriver> driver) : m_key(std::move(key)), m_driver(std::move(driver)) {}
    EndingDriver(const EndingDriver&) = delete;
    EndingDriver& operator=(const EndingDriver&) = delete;

    // Ends the output dark and stops the driver (errors are logged); once, by the releasing thread.
    void End() noexcept;
    bool Ended() const;
    // Blocks until End has finished; never call it with the registry lock held unless the
    // releasing thread does not need it (End does not).
    void WaitEnded() const;

private:
    friend class CDeviceDriverManager;
    const DriverKey m_key;
    std::unique_ptr<CDeviceDriver> m_driver;  // deleted by the manager once ended
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_endedSignal;
    bool m_ended = false;  // guarded by m_mutex
};

class CDeviceDriverManager {
public:
    // How a family tells its opened drivers apart.
    enum class Keying {
        ByIndex,     // the 1-based instance number
        ByDeviceId,  // the device id text (the list entry's `data`); the instance number is ignored
    };
    using DriverKey = ::DriverKey;

    // Finds the family's devices unless `enumerated` is set: fills `devices` (instance numbers
    // 0, 1, 2 ... in discovery order) and sets `enumerated` when at least one was found.
    virtual void Enumerate() = 0;
    virtual ~CDeviceDriverManager() = default;
    CDeviceDriverManager(const CDeviceDriverManager&) = delete;
    CDeviceDriverManager& operator=(const CDeviceDriverManager&) = delete;

    // A copy of the device list found now, without disturbing running output: empty while the
    // family has open drivers.
    virtual std::vector<CDeviceController> ListDevices();
    // Forgets the device list: stops every driver still stored and lets the family close what
    // Enumerate opened (CloseDevices). Nothing while not enumerated. While a driver still ends
    // its output the devices stay open; the end of the last one closes them.
    virtual void CloseAll();
    // A lease on the shared driver of a device, its user count raised; an empty lease when the
    // family has no such device. When nothing was opened the family is reset, so the next call
    // finds devices anew. Errors of enumeration or driver construction pass out to the caller.
    // A driver of the device that still ends its output is waited for first (OpenDeviceDriver
    // does that wait without the registry lock).
    virtual DriverLease OpenDriver(int32_t instanceNumber, const std::wstring& deviceId);
    // The driver of the device that OpenDriver would wait for, or null.
    std::shared_ptr<EndingDriver> EndingOf(int32_t instanceNumber, const std::wstring& deviceId) const;

    bool enumerated = false;
    std::vector<CDeviceController> devices;
    std::map<DriverKey, std::unique_ptr<CDeviceDriver>> drivers;  // erasing deletes the driver

protected:
    explicit CDeviceDriverManager(Keying keying = Keying::ByIndex) : m_keying(keying) {}

    // Makes the driver for one listed device: entry is the list entry, instanceNumber the
    // 1-based number (ByIndex) or the instance number given to OpenDriver (ByDeviceId).
    virtual std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) = 0;
    // Closes what Enumerate opened (libraries, sessions, USB contexts).
    virtual void CloseDevices() {}
    // One user lets go (called by DriverLease): after the last one the driver becomes an ending
    // driver, which the caller ends (EndingDriver::End, without the registry lock) and then
    // hands to FinishEnding. Null while other users hold the driver, and for a driver of
    // another manager.
    virtual std::shared_ptr<EndingDriver> ReleaseDriver(CDeviceDriver* driver);
    // Deletes an ended driver (nothing when an open of its device did so already); with no
    // driver left the family forgets its devices.
    void FinishEnding(const std::shared_ptr<EndingDriver>& ending);

private:
    friend class DriverLease;

    DriverKey KeyOf(int32_t instanceNumber, const std::wstring& deviceId) const;
    bool Idle() const { return drivers.empty() && m_ending.empty(); }

    const Keying m_keying;
    std::vector<std::shared_ptr<EndingDriver>> m_ending;  // drivers whose output is ending
};
