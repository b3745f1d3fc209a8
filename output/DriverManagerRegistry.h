// The process-wide registry of driver-family managers, keyed by family name (exact,
// case-sensitive), and the only way to obtain a driver: OpenDeviceDriver. Entries are only added;
// the registry deletes every manager, with its drivers and device libraries, when the process
// ends. Opening, releasing and listing happen on the UI thread and at the end of output threads,
// so every use of the registry and of its managers holds one lock; waits for devices never do
// (a last release's dark end, an open waiting for it: DeviceDriverManager.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <span>
#include <string_view>

#include "output/DeviceDriverManager.h"

// Makes the manager of a built-in family (given the family's name).
using DriverManagerFactory = std::unique_ptr<CDeviceDriverManager> (*)(const std::wstring& familyName);

// A built-in family: its name and its manager's factory (null: no devices on this system yet).
struct DriverFamily {
    std::wstring_view name;
    DriverManagerFactory create = nullptr;
};

// The built-in families, in the order OpenDeviceDriver compares names (Showtacle, EasyLase,
// Etherdream, Marl, MarlEthernet, Minilumax, SoundCard, USBMicro, iShow, QM2000, LaserDock,
// Helios, IDN); a family joins by naming its factory in the list. After them come plug-ins.
std::span<const DriverFamily> DriverFamilies();

class DriverManagerRegistry {
public:
    // Held around every use of the registry and of a manager found in it. Recursive so that code
    // holding it may open drivers and release leases.
    static std::unique_lock<std::recursive_mutex> Lock();
    // The manager registered under familyName, or null. Hold Lock() while using it.
    static CDeviceDriverManager* Find(const std::wstring& familyName);
    // Registers manager under familyName unless the name is taken; returns the registered one.
    static CDeviceDriverManager* Add(const std::wstring& familyName, std::unique_ptr<CDeviceDriverManager> manager);
};

// A lease on the driver of a family's device (see CDeviceDriverManager::OpenDriver), the
// family's manager being made on first use: a built-in family by name, otherwise the first
// plug-in of the program folder that reports familyName. An empty lease when the family or
// device is unknown; errors of enumeration and driver construction pass out to the caller.
DriverLease OpenDeviceDriver(const std::wstring& familyName, int32_t instanceNumber, const std::wstring& deviceId);

// Makes the manager of the plug-in in file (loaded by that path, never a case-changed one) and
// sets name to the name the plug-in reports; a file that is no usable plug-in gives a manager
// with an empty name, or null.
using PluginManagerFactory = std::function<std::unique_ptr<CDeviceDriverManager>(const std::wstring& file, std::wstring& name)>;

// Installs the plug-in loader used by OpenDeviceDriver (by default the "*.mld" loader,
// CreateMldDriverManager); with an empty one no plug-in family exists.
void SetPluginManagerFactory(PluginManagerFactory factory);

// The manager of the first "*.mld" file in folder (FindFiles order) whose plug-in reports
// familyName; every other manager made on the way is deleted. Null when none does.
std::unique_ptr<CDeviceDriverManager> FindPluginManager(const std::wstring& folder, const std::wstring& familyName,
                                                        const PluginManagerFactory& factory);
