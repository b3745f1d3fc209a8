/*
 * Moves a driver's use between leases and gives it back exactly once. Release works in three
 * steps: it drops the use under the registry lock, ends the output without it if this was the last
 * user, then takes the lock again to have the manager delete the driver.
 */
#include "output/DriverLease.h"

#include <utility>

#include "output/DeviceDriverManager.h"
#include "output/DriverManagerRegistry.h"
#include "platform/Log.h"

DriverLease::DriverLease(DriverLease&& other) noexcept
    : m_manager(std::exchange(other.m_manager, nullptr)), m_driver(std::exchange(other.m_driver, nullptr))
{
}

DriverLease& DriverLease::operator=(DriverLease&& other) noexcept
{
    if (this != &other) {
        // The use held so far is given back before the new one is taken over.
        Release();
        m_manager = std::exchange(other.m_manager, nullptr);
        m_driver = std::exchange(other.m_driver, nullptr);
    }
    return *this;
}

void DriverLease::Release() noexcept
{
    // Emptied first, so a repeated Release, such as the destructor's, does nothing.
    CDeviceDriverManager* manager = std::exchange(m_manager, nullptr);
    CDeviceDriver* driver = std::exchange(m_driver, nullptr);
    if (!manager || !driver) return;
    RunLoggingFailure("Releasing a device driver", [&] {
        std::shared_ptr<EndingDriver> ending;
        {
            auto lock = DriverManagerRegistry::Lock();
            ending = manager->ReleaseDriver(driver);
        }
        if (!ending) return;
        // The dark end may wait for the device: never under the registry lock.
        ending->End();
        auto lock = DriverManagerRegistry::Lock();
        manager->FinishEnding(ending);
    });
}
