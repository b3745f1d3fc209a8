// Show map file bytes: read, asked for devices, written and read back to the same map.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Log.h"
#include "playback/ShowMap.h"

namespace {

const CAppConfiguration& Configuration()
{
    static const CAppConfiguration* configuration = [] {
        auto* c = new CAppConfiguration;
        c->ProjectorConfigs.emplace_back();
        c->TtlDeviceConfigs.emplace_back();
        c->TtlDeviceConfigs.back().id = L"t";
        c->DmxDeviceConfigs.emplace_back();
        return c;
    }();
    return *configuration;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader's warnings go to a file removed at once: the log keeps writing into it unseen.
    static const bool quiet = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("showmapfuzz-" + std::to_string(::getpid()) + ".log");
        ConfigureLogFile(file);
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return true;
    }();
    (void)quiet;
    CShowMap map;
    map.LoadXml(std::span(data, size));
    for (const auto& [name, configured] : map.projectorMap) map.FindProjector(name, Configuration());
    for (const auto& [key, configured] : map.ttlMap) map.FindTtlDevice(key, Configuration());
    for (const auto& [key, configured] : map.dmxMap) map.FindDmxDevice(key, Configuration());
    const std::string xml = map.SaveXml();
    CShowMap back;
    back.LoadXml(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    if (back.SaveXml() != xml) std::abort();
    return 0;
}
