/*
 * Finds servers in two timed rounds on one UDP socket, then turns them into id and address texts
 * and log lines. GetServerList first collects scan replies that echo the scan's sequence number,
 * then sends each entry a service map request with a number of its own, so that a reply can be
 * matched to its entry. ReceiveUntil drives both rounds and passes every usable datagram to the
 * round's handler. DiscoverIdnServers needs only the IIdnServerList interface, so it works the
 * same on any list.
 */
#include "output/idn/IdnDiscovery.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "output/idn/IdnProtocol.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Collects one broadcast address per IPv4 network. If the interface list cannot be read, loopback
// is the only target left.
std::vector<SocketAddress> DefaultTargets()
{
    std::vector<SocketAddress> targets;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // getifaddrs gives a null ifa_addr for an interface without an address, so that is
            // tested before the family is read.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
            if (!(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) continue;
            const auto* sa = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr);
            const SocketAddress target{ntohl(sa->sin_addr.s_addr), kIdnPort};
            // Two interfaces on one network share a broadcast address; a second scan there would
            // only bring every reply twice.
            if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
        }
        ::freeifaddrs(list);
    }
    // Servers on this machine (simulators, bridges) answer on loopback.
    targets.push_back({kIpv4Loopback, kIdnPort});
    return targets;
}

// The low 16 bits of the clock's tick count, so that successive scans are likely to start from
// different numbers.
uint16_t StartSequence()
{
    return static_cast<uint16_t>(Clock::now().time_since_epoch().count());
}

// Only the port is compared: a server reached by broadcast replies from its own address, which is
// not among the targets.
bool FromTarget(const SocketAddress& from, const std::vector<SocketAddress>& targets)
{
    return std::any_of(targets.begin(), targets.end(), [&](const SocketAddress& t) { return t.port == from.port; });
}

// Receives datagrams until deadline on clock; handle returns true to stop early. The socket is
// waited on in short slices so that a test clock's deadline is seen too.
template <typename Handle>
void ReceiveUntil(Socket& socket, const IClock& clock, IClock::TimePoint deadline, Handle handle)
{
    constexpr auto kSlice = std::chrono::milliseconds(20);
    std::array<uint8_t, 1500> buffer{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock.Now());
        if (left.count() <= 0) return;
        const WaitResult wait = socket.WaitReadable(std::min<std::chrono::microseconds>(left, kSlice));
        if (wait == WaitResult::Failed) return;
        // A slice that runs out only leads back to reading the clock again; the loop ends at the
        // deadline, on a failed wait or when handle returns true.
        if (wait == WaitResult::TimedOut) continue;
        SocketAddress from;
        size_t size = 0;
        const long n = socket.ReceiveFrom(buffer, from, size);
        if (n < 0 || size > buffer.size()) continue;  // errors and oversized datagrams are foreign
        if (handle(from, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)))) return;
    }
}

}  // namespace

IdnHelloServerList::IdnHelloServerList(IdnHelloSettings settings) : m_settings(std::move(settings)) {}

int IdnHelloServerList::GetServerList(std::vector<IdnServerInfo>& servers)
{
    servers.clear();
    const IClock& clock = *m_settings.clock;
    Socket socket = Socket::Udp();
    if (!socket.IsOpen()) return kSocketError;
    socket.SetBroadcast();
    // Port 0 lets the system choose a free port. The socket stays open for both rounds, so the
    // service maps come back to the same port.
    if (!socket.Bind({m_settings.bindAddress, 0})) return kBindError;

    const std::vector<SocketAddress> targets = m_settings.targets.empty() ? DefaultTargets() : m_settings.targets;
    uint16_t sequence = StartSequence();
    const auto scan = EncodeIdnHelloRequest(kIdnScanRequest, sequence);
    for (const SocketAddress& target : targets) socket.SendTo(scan, target);

    // One entry per unit id and address: the same id from two addresses may be two units.
    ReceiveUntil(socket, clock, clock.Now() + m_settings.scanTime, [&](const SocketAddress& from, std::span<const uint8_t> datagram) {
        // The handler returns false on every path: the number of servers is not known in advance,
        // so the scan always uses its full time.
        if (!FromTarget(from, targets)) return false;
        const auto reply = ParseIdnScanReply(datagram);
        if (!reply || reply->sequence != sequence) return false;
        // A server reached through two targets replies twice from one address and is kept once.
        // front() is valid because each entry is created with exactly one address.
        const bool known = std::any_of(servers.begin(), servers.end(), [&](const IdnServerInfo& s) {
            return s.unitId == reply->unitId && s.addresses.front().address == from.address;
        });
        if (!known) servers.push_back({reply->unitId, reply->hostName, {{from.address, 0, from.port}}, {}});
        return false;
    });

    // An address that several servers answered from cannot tell them apart.
    std::map<uint32_t, int> owners;
    // Counted in a first pass and flagged in a second, so that the first server found at a shared
    // address is marked as well.
    for (const auto& s : servers)
        for (const auto& a : s.addresses) ++owners[a.address];
    for (auto& s : servers)
        for (auto& a : s.addresses)
            if (owners[a.address] > 1) a.flags |= 0x02;

    // Every server is asked for its service map at once; the answers are awaited together, so
    // silent servers cost no more time than one.
    std::vector<uint16_t> mapSequences(servers.size());
    // Keeps a repeated reply from lowering waiting twice and adding the same services again.
    std::vector<bool> answered(servers.size(), false);
    for (size_t i = 0; i < servers.size(); ++i) {
        // Incremented before use, so the first map request already differs from the scan's number
        // and a late scan reply cannot share it.
        mapSequences[i] = ++sequence;
        const IdnServerAddress& a = servers[i].addresses.front();
        socket.SendTo(EncodeIdnHelloRequest(kIdnServiceMapRequest, mapSequences[i]), {a.address, a.port});
    }
    size_t waiting = servers.size();
    if (waiting > 0) {
        ReceiveUntil(socket, clock, clock.Now() + m_settings.serviceMapTime, [&](const SocketAddress& from, std::span<const uint8_t> datagram) {
            const auto map = ParseIdnServiceMap(datagram);
            if (!map) return false;
            for (size_t i = 0; i < servers.size(); ++i) {
                // Both the number and the sender's address have to match; a reply that fits no
                // open entry is dropped.
                if (answered[i] || mapSequences[i] != map->sequence || servers[i].addresses.front().address != from.address) continue;
                answered[i] = true;
                --waiting;
                for (const IdnServiceEntry& e : map->services) {
                    IdnServiceInfo info{e.serviceId, e.name, e.relayNumber != 0, {}};
                    // Relays are looked up by number. When none matches, relayName stays empty and
                    // the report prints "<blank>" for a relayed service.
                    for (const IdnServiceEntry& relay : map->relays)
                        if (relay.relayNumber == e.relayNumber) info.relayName = relay.name;
                    servers[i].services.push_back(std::move(info));
                }
                break;
            }
            // Ends the wait as soon as the last server has answered; a silent one makes it run to
            // the deadline.
            return waiting == 0;
        });
    }
    return 0;
}

std::vector<std::string> FormatIdnServerReport(const IdnServerInfo& server)
{
    std::vector<std::string> lines;
    std::string head = FormatIdnServerId(server.unitId, server.hostName);
    for (size_t i = 0; i < server.addresses.size(); ++i) {
        head += i == 0 ? " at " : ", ";
        head += FormatIpv4(server.addresses[i].address);
        // Ambiguous takes precedence: an address with both bits set is reported only as ambiguous.
        if (server.addresses[i].flags & 0x02)
            head += " (ambiguous)";
        else if (server.addresses[i].flags & 0x01)
            head += " (unreachable)";
    }
    lines.push_back(head);
    // The width comes from the number of services, not from the ids: with 12 services id 5 is
    // padded to two places, while id 200 is printed in full.
    const size_t width = std::clamp<size_t>(std::to_string(server.services.size()).size(), 1, 3);
    for (const IdnServiceInfo& service : server.services) {
        std::string id = std::to_string(service.serviceId);
        if (id.size() < width) id.insert(0, width - id.size(), ' ');
        std::string line = "  " + id + ": " + (service.name.empty() ? "<unnamed>" : service.name);
        if (service.relayed) line += "@" + (service.relayName.empty() ? std::string("<blank>") : service.relayName);
        lines.push_back(line);
    }
    return lines;
}

std::vector<IdnDiscoveredServer> DiscoverIdnServers(IIdnServerList& list)
{
    std::vector<IdnServerInfo> servers;
    const int error = list.GetServerList(servers);
    if (error != 0) {
        LogError("getIDNServerList() failed (error: " + std::to_string(error) + ")");
        return {};
    }
    std::map<std::vector<uint8_t>, int> unitIds;
    // Counted before any text is made, so that the first server of a shared id gets its address
    // suffix too.
    for (const IdnServerInfo& server : servers) ++unitIds[server.unitId];
    std::vector<IdnDiscoveredServer> out;
    for (const IdnServerInfo& server : servers) {
        if (server.unitId.empty()) continue;  // no id to store in a configuration
        IdnDiscoveredServer found;
        std::string id = FormatIdnServerId(server.unitId, server.hostName);
        if (!server.addresses.empty()) {
            // The same address goes into the suffix and into found.address, so the id text names
            // the place the frames are sent to.
            const IdnServerAddress& last = server.addresses.back();
            if (unitIds[server.unitId] > 1) id += "[" + FormatIpv4(last.address) + "]";
            found.address = Utf8ToWide(FormatIpv4(last.address));
            found.port = last.port;
        } else {
            found.address = L"<error>";
        }
        found.id = Utf8ToWide(id);
        out.push_back(std::move(found));
        for (const std::string& line : FormatIdnServerReport(server)) LogInfo(line);
    }
    return out;
}
