#include "output/DriverManagerRegistry.h"

#include <map>

#include "platform/Folders.h"
#include "platform/FindFiles.h"
#include "output/etherdream/EtherdreamDriverManager.h"
#include "output/idn/IdnDriverManager.h"

namespace {

using ManagerFactory = std::unique_ptr<CDeviceDriverManager> (*)(const std::wstring& familyName);

struct BuiltInFamily {
    std::wstring_view name;
    ManagerFactory create;  // null: the family has no devices on this system
};

// Parallel to kDriverFamilyNames; a family joins by naming its manager's factory here.
const std::array<BuiltInFamily, kDriverFamilyNames.size()> kBuiltInFamilies = {{
    {kDriverFamilyNames[0], nullptr},   // Showtacle
    {kDriverFamilyNames[1], nullptr},   // EasyLase
    {kDriverFamilyNames[2], &CreateEtherdreamDriverManager},
    {kDriverFamilyNames[3], nullptr},   // Marl
    {kDriverFamilyNames[4], nullptr},   // MarlEthernet
    {kDriverFamilyNames[5], nullptr},   // Minilumax
    {kDriverFamilyNames[6], nullptr},   // SoundCard
    {kDriverFamilyNames[7], nullptr},   // USBMicro
    {kDriverFamilyNames[8], nullptr},   // iShow
    {kDriverFamilyNames[9], nullptr},   // QM2000
    {kDriverFamilyNames[10], nullptr},  // LaserDock
    {kDriverFamilyNames[11], nullptr},  // Helios
    {kDriverFamilyNames[12], &CreateIdnDriverManager},
}};

struct Registry {
    std::recursive_mutex mutex;
    std::map<std::wstring, std::unique_ptr<CDeviceDriverManager>> managers;
    PluginManagerFactory pluginFactory;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// The manager for a family not yet registered, or null when no family answers to the name.
std::unique_ptr<CDeviceDriverManager> CreateManager(const std::wstring& familyName, const PluginManagerFactory& pluginFactory)
{
    for (const BuiltInFamily& family : kBuiltInFamilies) {
        if (family.name != familyName) continue;
        return family.create ? family.create(familyName) : nullptr;
    }
    if (!pluginFactory) return nullptr;
    return FindPluginManager(GetProgramFolder(false), familyName, pluginFactory);
}

}  // namespace

std::unique_lock<std::recursive_mutex> DriverManagerRegistry::Lock() { return std::unique_lock(TheRegistry().mutex); }

CDeviceDriverManager* DriverManagerRegistry::Find(const std::wstring& familyName)
{
    auto lock = Lock();
    auto& managers = TheRegistry().managers;
    auto it = managers.find(familyName);
    return it == managers.end() ? nullptr : it->second.get();
}

CDeviceDriverManager* DriverManagerRegistry::Add(const std::wstring& familyName, std::unique_ptr<CDeviceDriverManager> manager)
{
    auto lock = Lock();
    auto& slot = TheRegistry().managers[familyName];
    if (!slot) slot = std::move(manager);
    return slot.get();
}

CDeviceDriver* OpenDeviceDriver(const std::wstring& familyName, int32_t instanceNumber, const std::wstring& deviceId)
{
    auto lock = DriverManagerRegistry::Lock();
    CDeviceDriverManager* manager = DriverManagerRegistry::Find(familyName);
    if (!manager) {
        std::unique_ptr<CDeviceDriverManager> created = CreateManager(familyName, TheRegistry().pluginFactory);
        if (!created) return nullptr;
        manager = DriverManagerRegistry::Add(familyName, std::move(created));
    }
    return manager->OpenDriver(instanceNumber, deviceId);
}

void ReleaseDeviceDriver(CDeviceDriver* driver)
{
    if (!driver) return;
    auto lock = DriverManagerRegistry::Lock();
    if (CDeviceDriverManager* manager = DriverManagerRegistry::Find(driver->GetFamilyName())) manager->ReleaseDriver(driver);
}

void SetPluginManagerFactory(PluginManagerFactory factory)
{
    auto lock = DriverManagerRegistry::Lock();
    TheRegistry().pluginFactory = std::move(factory);
}

std::unique_ptr<CDeviceDriverManager> FindPluginManager(const std::wstring& folder, const std::wstring& familyName,
                                                        const PluginManagerFactory& factory)
{
    for (const std::wstring& file : FindFiles(folder, L"*.mld")) {
        std::wstring name;
        std::unique_ptr<CDeviceDriverManager> manager = factory(file, name);
        // An empty name is a file that did not load; it never serves a family.
        if (manager && !name.empty() && name == familyName) return manager;
    }
    return nullptr;
}
