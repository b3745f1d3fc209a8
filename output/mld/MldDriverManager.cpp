/*
 * Loads one plug-in and lists its devices at construction, then makes drivers that borrow the
 * plug-in.
 */
#include "output/mld/MldDriverManager.h"

#include "output/mld/MldDriver.h"
#include "platform/Log.h"
#include "platform/Text.h"

CMLDDriverManager::CMLDDriverManager(const std::filesystem::path& file, IClock& clock) : m_clock(clock)
{
    try {
        m_plugin = std::make_unique<MldLibrary>(file);
    } catch (const std::exception& e) {
        LogWarning(std::string(e.what()) + " " + PathToUtf8(file));
        return;
    }
    // Read before the device checks, so a plug-in without devices still has its name.
    m_name = m_plugin->Name();
    const MldFunctions& f = m_plugin->Functions();
    if (f.MLDevicePresent() == 0) return;
    const int32_t count = f.MLNumDevices(m_plugin->Id());
    if (count == 0 || f.MLInitDevice(m_plugin->Id()) == 0) return;
    for (int32_t i = 0; i < count; ++i) devices.emplace_back(m_name, L"", i);
    // A negative count adds no entries either, and enumerated then stays false.
    enumerated = !devices.empty();
}

CMLDDriverManager::~CMLDDriverManager()
{
    // The drivers refer to *m_plugin, so they go before Close empties its function table and
    // unloads it.
    drivers.clear();
    if (m_plugin) m_plugin->Close();
}

std::unique_ptr<CDeviceDriver> CMLDDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    if (!m_plugin) return nullptr;
    return std::make_unique<CMLDDriver>(instanceNumber, *m_plugin, m_name, m_clock);
}

std::unique_ptr<CDeviceDriverManager> CreateMldDriverManager(const std::wstring& file, std::wstring& name)
{
    auto manager = std::make_unique<CMLDDriverManager>(PathFromWide(file));
    // After a failed load name becomes empty, but a manager is still returned, never null.
    name = manager->PluginName();
    return manager;
}
