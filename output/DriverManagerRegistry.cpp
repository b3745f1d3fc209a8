/*
 * Holds the process's driver managers and opens devices through them. OpenDeviceDriver looks the
 * family up, makes its manager on first use from the built-in table or a plug-in file, and asks
 * that manager for a lease. One recursive mutex guards the map and the plug-in factory; it is let
 * go only while waiting for a device whose last driver is still ending.
 */
#include "output/DriverManagerRegistry.h"

#include <map>

#include "platform/Folders.h"
#include "platform/FindFiles.h"
#include "output/easylase/EasyLaseDriverManager.h"
#include "output/etherdream/EtherdreamDriverManager.h"
#include "output/helios/HeliosDriverManager.h"
#include "output/idn/IdnDriverManager.h"
#include "output/ishow/IShowDriverManager.h"
#include "output/laserdock/LaserDockDriverManager.h"
#include "output/ld2000/Ld2000DriverManager.h"
#include "output/lumax/LumaxDriverManager.h"
#include "output/marl/MarlDriverManager.h"
#include "output/mld/MldDriverManager.h"
#include "output/showtacle/ShowtacleDriverManager.h"
#include "output/soundcard/SoundCardDriverManager.h"
#include "output/usbmicro/UsbMicroDriverManager.h"

namespace {

// Marl and MarlEthernet share a factory, which can tell them apart by the family name it is given.
const DriverFamily kDriverFamilies[] = {
    {L"Showtacle", &CreateShowtacleDriverManager},
    {L"EasyLase", &CreateEasyLaseDriverManager},
    {L"Etherdream", &CreateEtherdreamDriverManager},
    {L"Marl", &CreateMarlDriverManager},
    {L"MarlEthernet", &CreateMarlDriverManager},
    {L"Minilumax", &CreateLumaxDriverManager},
    {L"SoundCard", &CreateSoundCardDriverManager},
    {L"USBMicro", &CreateUsbMicroDriverManager},
    {L"iShow", &CreateIShowDriverManager},
    {L"QM2000", &CreateLd2000DriverManager},
    {L"LaserDock", &CreateLaserDockDriverManager},
    {L"Helios", &CreateHeliosDriverManager},
    {L"IDN", &CreateIdnDriverManager},
};

// Members are destroyed in reverse order, so the mutex still exists while the managers and their
// drivers are deleted.
struct Registry {
    std::recursive_mutex mutex;
    std::map<std::wstring, std::unique_ptr<CDeviceDriverManager>> managers;
    PluginManagerFactory pluginFactory = &CreateMldDriverManager;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// The manager for a family not yet registered, or null when no family answers to the name.
std::unique_ptr<CDeviceDriverManager> CreateManager(const std::wstring& familyName, const PluginManagerFactory& pluginFactory)
{
    for (const DriverFamily& family : kDriverFamilies) {
        if (family.name != familyName) continue;
        // A name found in the table ends the search even when its factory is null, so a plug-in
        // cannot take over a built-in name.
        return family.create ? family.create(familyName) : nullptr;
    }
    if (!pluginFactory) return nullptr;
    return FindPluginManager(GetProgramFolder(false), familyName, pluginFactory);
}

}  // namespace

std::span<const DriverFamily> DriverFamilies() { return kDriverFamilies; }

std::unique_lock<std::recursive_mutex> DriverManagerRegistry::Lock() { return std::unique_lock(TheRegistry().mutex); }

CDeviceDriverManager* DriverManagerRegistry::Find(const std::wstring& familyName)
{
    auto lock = Lock();
    auto& managers = TheRegistry().managers;
    auto it = managers.find(familyName);
    // The pointer stays valid after later additions: map nodes do not move and entries are not
    // removed.
    return it == managers.end() ? nullptr : it->second.get();
}

CDeviceDriverManager* DriverManagerRegistry::Add(const std::wstring& familyName, std::unique_ptr<CDeviceDriverManager> manager)
{
    auto lock = Lock();
    auto& slot = TheRegistry().managers[familyName];
    // When the name is taken, the manager passed in is deleted on return and the registered one is
    // kept.
    if (!slot) slot = std::move(manager);
    return slot.get();
}

DriverLease OpenDeviceDriver(const std::wstring& familyName, int32_t instanceNumber, const std::wstring& deviceId)
{
    // Each turn looks everything up again, because during an unlocked wait another thread may have
    // opened the device, or opened and released it once more.
    for (;;) {
        auto lock = DriverManagerRegistry::Lock();
        CDeviceDriverManager* manager = DriverManagerRegistry::Find(familyName);
        if (!manager) {
            std::unique_ptr<CDeviceDriverManager> created = CreateManager(familyName, TheRegistry().pluginFactory);
            if (!created) return {};
            manager = DriverManagerRegistry::Add(familyName, std::move(created));
        }
        // The device's last driver still ends its output: wait for it without the lock, so that
        // every other open and release goes on meanwhile.
        std::shared_ptr<EndingDriver> ending = manager->EndingOf(instanceNumber, deviceId);
        // For an ended driver OpenDriver's own wait returns at once, and it deletes that driver
        // before making a new one. The lock is held from this check to the open, so no other
        // thread can step in between.
        if (!ending || ending->Ended()) return manager->OpenDriver(instanceNumber, deviceId);
        lock.unlock();
        // The shared pointer keeps the ending driver's signal alive even if its manager drops it
        // during the wait.
        ending->WaitEnded();
    }
}

void SetPluginManagerFactory(PluginManagerFactory factory)
{
    auto lock = DriverManagerRegistry::Lock();
    // Affects only families without a manager yet; those already registered stay as they are.
    TheRegistry().pluginFactory = std::move(factory);
}

std::unique_ptr<CDeviceDriverManager> FindPluginManager(const std::wstring& folder, const std::wstring& familyName,
                                                        const PluginManagerFactory& factory)
{
    for (const std::wstring& file : FindFiles(folder, L"*.mld")) {
        // A fresh name for each file, so a factory that leaves it unset cannot match on the
        // previous file's name.
        std::wstring name;
        std::unique_ptr<CDeviceDriverManager> manager = factory(file, name);
        // An empty name is a file that did not load; it never serves a family.
        if (manager && !name.empty() && name == familyName) return manager;
    }
    return nullptr;
}
