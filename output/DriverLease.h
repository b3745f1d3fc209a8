// One user's hold on a shared driver, handed out by OpenDeviceDriver (and a manager's
// OpenDriver): while the lease lives the driver stays open; destroying, moving over or
// Release() gives the use back, and the last user's release stops and deletes the driver. The
// frame, TTL and DMX interfaces were resolved when the driver was made, so output loops reach
// them without a cast. A lease belongs to one thread at a time; the managers it comes from
// outlive it.
#pragma once

#include "output/DeviceDriver.h"

class CDeviceDriverManager;

class DriverLease {
public:
    DriverLease() = default;
    ~DriverLease() { Release(); }
    DriverLease(DriverLease&& other) noexcept;
    DriverLease& operator=(DriverLease&& other) noexcept;
    DriverLease(const DriverLease&) = delete;
    DriverLease& operator=(const DriverLease&) = delete;

    // Gives the use back (under the registry lock; the last user's dark end and stop run on this
    // thread without it); the lease is empty afterwards. Nothing when empty. An error of stopping
    // the driver is logged, never thrown.
    void Release() noexcept;

    explicit operator bool() const { return m_driver != nullptr; }
    CDeviceDriver* Driver() const { return m_driver; }
    // Null when the lease is empty or the driver lacks the interface.
    IFrameDevice* FrameDevice() const { return m_driver ? m_driver->FrameDevice() : nullptr; }
    ITtlDevice* TtlDevice() const { return m_driver ? m_driver->TtlDevice() : nullptr; }
    IDmxDevice* DmxDevice() const { return m_driver ? m_driver->DmxDevice() : nullptr; }

private:
    friend class CDeviceDriverManager;
    DriverLease(CDeviceDriverManager* manager, CDeviceDriver* driver) : m_manager(manager), m_driver(driver) {}

    CDeviceDriverManager* m_manager = nullptr;
    CDeviceDriver* m_driver = nullptr;
};
