// IDN-Hello replies from the network: scan replies and service maps, and the id text and
// report lines made from what they carry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/idn/IdnDiscovery.h"
#include "output/idn/IdnProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (const auto reply = ParseIdnScanReply(bytes)) {
        if (reply->unitId.empty() || reply->unitId.size() > 15) __builtin_trap();
        for (char c : reply->hostName)
            if (c < 0x20 || c > 0x7E) __builtin_trap();
        IdnServerInfo server{reply->unitId, reply->hostName, {{0x7F000001, 3}}, {}};
        if (const auto map = ParseIdnServiceMap(bytes)) (void)map;
        (void)FormatIdnServerReport(server);
    }
    if (const auto map = ParseIdnServiceMap(bytes)) {
        IdnServerInfo server{{1}, "", {}, {}};
        for (const auto& s : map->services) server.services.push_back({s.serviceId, s.name, s.relayNumber != 0, {}});
        (void)FormatIdnServerReport(server);
    }
    return 0;
}
