// The process-wide registry of driver-family managers, keyed by family name (exact,
// case-sensitive), and the only way to obtain a driver: OpenDeviceDriver. Entries are only added;
// the registry deletes every manager, with its drivers and device libraries, when the process
// ends. Opening, releasing and listing happen on the UI thread and at the end of output threads,
// so every use of the registry and of its managers holds one lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "output/DeviceDriverManager.h"

// The built-in families, in the order OpenDeviceDriver compares names.
inline constexpr std::array<std::wstring_view, 13> kDriverFamilyNames = {
    L"Showtacle", L"EasyLase", L"Etherdream", L"Marl", L"MarlEthernet", L"Minilumax", L"SoundCard",
    L"USBMicro", L"iShow", L"QM2000", L"LaserDock", L"Helios", L"IDN"};

class DriverManagerRegistry {
public:
    // Held around every use of the registry and of a manager found in it. Recursive so that code
    // holding it may call OpenDeviceDriver and ReleaseDeviceDriver.
    static std::unique_lock<std::recursive_mutex> Lock();
    // The manager registered under familyName, or null. Hold Lock() while using it.
    static CDeviceDriverManager* Find(const std::wstring& familyName);
    // Registers manager under familyName unless the name is taken; returns the registered one.
    static CDeviceDriverManager* Add(const std::wstring& familyName, std::unique_ptr<CDeviceDriverManager> manager);
};

// The driver of a family's device (see CDeviceDriverManager::OpenDriver), the family's manager
// being made on first use: a built-in family by name, otherwise the first plug-in of the
// program folder that reports familyName. Null when the family or device is unknown; errors of
// enumeration and driver construction pass out to the caller.
CDeviceDriver* OpenDeviceDriver(const std::wstring& familyName, int32_t instanceNumber, const std::wstring& deviceId);

// Gives one use of driver back to the manager it was opened from (found by GetFamilyName). The
// pointer must not be used afterwards. Null is ignored.
void ReleaseDeviceDriver(CDeviceDriver* driver);

// Makes the manager of the plug-in in file (loaded by that path, never a case-changed one) and
// sets name to the name the plug-in reports; a file that is no usable plug-in gives a manager
// with an empty name, or null.
using PluginManagerFactory = std::function<std::unique_ptr<CDeviceDriverManager>(const std::wstring& file, std::wstring& name)>;

// Installs the plug-in loader used by OpenDeviceDriver; without one no plug-in family exists.
void SetPluginManagerFactory(PluginManagerFactory factory);

// The manager of the first "*.mld" file in folder (FindFiles order) whose plug-in reports
// familyName; every other manager made on the way is deleted. Null when none does.
std::unique_ptr<CDeviceDriverManager> FindPluginManager(const std::wstring& folder, const std::wstring& familyName,
                                                        const PluginManagerFactory& factory);
