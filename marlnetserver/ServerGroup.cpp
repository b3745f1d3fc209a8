/*
 * Builds the announcement text from a given address prefix or, without one, from the first IPv4
 * address the system lists. Interfaces are looked up only when the prefix is empty, and nothing is
 * sent.
 */
#include "marlnetserver/ServerGroup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>

#include "platform/Socket.h"

namespace marl {

std::string LocalIPv4Addresses()
{
    std::string text;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return text;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        text += FormatIpv4(ntohl(in->sin_addr.s_addr)) + ",";
    }
    ::freeifaddrs(list);
    if (!text.empty()) text.pop_back();
    return text;
}

std::string ServerAnnouncement(const std::string& prefix)
{
    return ServerAnnouncement(prefix, prefix.empty() ? LocalIPv4Addresses() : std::string());
}

std::string ServerAnnouncement(const std::string& prefix, const std::string& localAddresses)
{
    std::string address;
    if (!prefix.empty()) {
        address = prefix + ".255";
    } else {
        const std::string first = localAddresses.substr(0, localAddresses.find(','));
        const size_t dot = first.rfind('.');
        address = (dot == std::string::npos ? std::string() : first.substr(0, dot + 1)) + "255";
    }
    return "GIDE" + address;
}

}  // namespace marl
