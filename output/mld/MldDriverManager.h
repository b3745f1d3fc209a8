// The manager of one plug-in family: the plug-in's devices are found once, when the manager is
// made, and stay listed for the life of the process (releasing the last driver does not close
// the plug-in). A file that is no usable plug-in gives a manager without devices and with an
// empty name, which never serves a family. Used under the registry lock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "output/mld/MldLibrary.h"
#include "platform/Clock.h"

class CMLDDriverManager : public CDeviceDriverManager {
public:
    explicit CMLDDriverManager(const std::filesystem::path& file, IClock& clock = SteadyClock());
    ~CMLDDriverManager() override;

    // The plug-in's name; empty without a plug-in.
    const std::wstring& PluginName() const { return m_name; }

    // The devices were found at construction.
    void Enumerate() override {}
    // The list in every case: listing never disturbs a plug-in.
    std::vector<CDeviceController> ListDevices() override { return devices; }
    // The plug-in stays open until the manager goes.
    void CloseAll() override {}

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;

private:
    std::unique_ptr<MldLibrary> m_plugin;
    std::wstring m_name;
    IClock& m_clock;
};

// The plug-in loader of the driver registry: the manager of file, name set to its plug-in's name.
std::unique_ptr<CDeviceDriverManager> CreateMldDriverManager(const std::wstring& file, std::wstring& name);
