#include "output/idn/IdnDriverManager.h"

#include <mutex>

#include "platform/NarrowString.h"
#include "output/idn/IdnDriver.h"

namespace {

std::mutex g_defaultMutex;
IdnNetwork g_defaultNetwork;

}  // namespace

void CIDNDriverManager::SetDefaultNetwork(IdnNetwork network)
{
    std::lock_guard lock(g_defaultMutex);
    g_defaultNetwork = std::move(network);
}

IdnNetwork CIDNDriverManager::DefaultNetwork()
{
    std::lock_guard lock(g_defaultMutex);
    return g_defaultNetwork;
}

CIDNDriverManager::CIDNDriverManager(IdnNetwork network) : CDeviceDriverManager(Keying::ByDeviceId), m_network(std::move(network)) {}

void CIDNDriverManager::Enumerate()
{
    if (enumerated) return;
    devices.clear();
    serverAddresses.clear();
    m_serverPorts.clear();
    std::unique_ptr<IIdnServerList> list = m_network.serverList ? m_network.serverList() : std::make_unique<IdnHelloServerList>();
    if (!list) return;
    for (const IdnDiscoveredServer& server : DiscoverIdnServers(*list)) {
        // Two servers with one id text cannot be told apart by a configuration: the first wins.
        if (serverAddresses.count(server.id)) continue;
        devices.emplace_back(kIdnFamilyName, server.id, static_cast<int32_t>(devices.size()));
        serverAddresses[server.id] = server.address;
        m_serverPorts[server.id] = server.port;
    }
    enumerated = !devices.empty();
}

std::unique_ptr<CDeviceDriver> CIDNDriverManager::CreateDriver(const CDeviceController& entry, int32_t)
{
    const auto it = serverAddresses.find(entry.data);
    if (it == serverAddresses.end()) return nullptr;
    // "<error>" and anything else that is no IPv4 address reaches no server.
    const auto address = ParseIpv4(NarrowString(it->second));
    if (!address) return nullptr;
    // Frames go where the server answered from; a list that gives no port means the standard one.
    const auto port = m_serverPorts.find(entry.data);
    const uint16_t streamPort = port != m_serverPorts.end() && port->second != 0 ? port->second : kIdnPort;
    return std::make_unique<CIDNDriver>(entry.data, SocketAddress{*address, streamPort}, *m_network.clock);
}

void CIDNDriverManager::CloseDevices()
{
    serverAddresses.clear();
    m_serverPorts.clear();
}

std::unique_ptr<CDeviceDriverManager> CreateIdnDriverManager(const std::wstring&)
{
    return std::make_unique<CIDNDriverManager>();
}
