/*
 * Turns the DACs the listener has heard into the family's device list and makes a driver for a
 * chosen entry. Enumerate connects the DACs and keeps their addresses in list order; CreateDriver
 * later picks from that same list, so an entry and its driver mean the same DAC.
 */
#include "output/etherdream/EtherdreamDriverManager.h"

#include <mutex>

#include "output/etherdream/EtherdreamDriver.h"

namespace {

std::mutex g_defaultMutex;
EtherdreamNetwork g_defaultNetwork;

}  // namespace

void CEtherdreamDriverManager::SetDefaultNetwork(const EtherdreamNetwork& network)
{
    std::lock_guard lock(g_defaultMutex);
    g_defaultNetwork = network;
}

EtherdreamNetwork CEtherdreamDriverManager::DefaultNetwork()
{
    std::lock_guard lock(g_defaultMutex);
    return g_defaultNetwork;
}

CEtherdreamDriverManager::CEtherdreamDriverManager(const EtherdreamNetwork& network) : m_listener(network)
{
    // Without a socket the family simply finds no DACs.
    m_listener.Start();
}

CEtherdreamDriverManager::~CEtherdreamDriverManager()
{
    // The drivers point at the listener's DACs: they go first.
    drivers.clear();
    m_listener.StopListening();
    m_listener.DisconnectAll();
}

void CEtherdreamDriverManager::Enumerate()
{
    if (enumerated) return;
    m_addresses = m_listener.ConnectAll();
    // With no DAC heard, enumerated stays false, so the next call looks again.
    if (m_addresses.empty()) return;
    devices.clear();
    for (size_t i = 0; i < m_addresses.size(); ++i) devices.emplace_back(kEtherdreamFamilyName, L"", static_cast<int32_t>(i));
    enumerated = true;
}

std::unique_ptr<CDeviceDriver> CEtherdreamDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    const int64_t position = ListEntryOfInstanceNumber(instanceNumber);
    // Refuses a negative position or one past the last enumeration's list.
    if (position < 0 || static_cast<size_t>(position) >= m_addresses.size()) return nullptr;
    return std::make_unique<CEtherdreamDriver>(instanceNumber, &m_listener, m_addresses[static_cast<size_t>(position)]);
}

std::unique_ptr<CDeviceDriverManager> CreateEtherdreamDriverManager(const std::wstring&)
{
    // The manager takes the default network as it stands at this moment; later changes do not
    // reach it.
    return std::make_unique<CEtherdreamDriverManager>();
}
