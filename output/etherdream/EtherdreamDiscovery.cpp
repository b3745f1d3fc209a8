/*
 * Hears DAC broadcasts on a background thread and turns each new sender address into one
 * EtherdreamDac in a map, which the other operations read under the same mutex. Start opens the
 * socket and launches the thread; StopListening ends it and closes the socket. Connections are
 * made separately: ConnectAll drops the old ones, gives the listener time to hear the DACs, then
 * connects them in map order.
 */
#include "output/etherdream/EtherdreamDiscovery.h"

#include <exception>
#include <string>

#include "platform/Log.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kReceiveLimit = 1000ms;
constexpr auto kLongestSettle = 2000ms;

}  // namespace

EtherdreamDiscovery::EtherdreamDiscovery(const EtherdreamNetwork& network) : m_network(network), m_createdAt(std::chrono::steady_clock::now()) {}

EtherdreamDiscovery::~EtherdreamDiscovery()
{
    // The thread is joined first, so the map can no longer grow while its DACs are disconnected.
    StopListening();
    DisconnectAll();
}

uint32_t EtherdreamDiscovery::MapKey(uint32_t address)
{
    // Reverses the four bytes: 0x01020304 becomes 0x04030201. The last part of the address thus
    // weighs most in the map's order.
    return (address >> 24) | (address >> 8 & 0xFF00) | (address << 8 & 0xFF0000) | (address << 24);
}

bool EtherdreamDiscovery::Start()
{
    if (m_thread.joinable()) return true;
    m_stop = false;
    // The settle time counts from here, not from construction, since nothing is heard before.
    m_createdAt = std::chrono::steady_clock::now();
    m_socket = Socket::Udp();
    if (!m_socket.IsOpen() || !m_socket.SetReuseAddress() || !m_socket.Bind({m_network.listenAddress, m_network.discoveryPort})) {
        m_socket.Close();
        LogWarning("Ether Dream discovery could not listen on port " + std::to_string(m_network.discoveryPort) + ".");
        return false;
    }
    // With discoveryPort 0 the system picks the port, so it is read back from the socket.
    m_boundPort = m_socket.LocalAddress().value_or(SocketAddress{}).port;
    m_thread = std::thread([this] { Listen(); });
    return true;
}

void EtherdreamDiscovery::StopListening()
{
    m_stop = true;
    // Ends a wait in progress, so the join need not sit out the receive limit. The flag is set
    // before it, for the loop to find.
    m_waker.Signal();
    if (m_thread.joinable()) m_thread.join();
    m_socket.Close();
}

void EtherdreamDiscovery::Listen()
{
    try {
        // One byte more than a broadcast so that longer datagrams are told apart; MSG_TRUNC
        // reports their real size anyway.
        std::array<uint8_t, kEtherdreamBroadcastSize + 1> datagram{};
        while (!m_stop) {
            const WaitResult wait = m_socket.WaitReadable(kReceiveLimit, m_waker.Fd());
            if (wait == WaitResult::Failed) break;
            if (wait == WaitResult::TimedOut) continue;
            SocketAddress from;
            size_t size = 0;
            if (m_socket.ReceiveFrom(datagram, from, size) < 0) break;
            // Only a well-formed 36-byte broadcast makes a DAC; anything else is foreign.
            if (size != kEtherdreamBroadcastSize) continue;
            const auto bytes = std::span<const uint8_t, kEtherdreamBroadcastSize>(datagram.data(), kEtherdreamBroadcastSize);
            if (!ParseEtherdreamBroadcast(bytes)) continue;
            {
                std::lock_guard lock(m_mutex);
                const uint32_t key = MapKey(from.address);
                // DACs repeat their broadcasts; the first one's object stays, which keeps pointers
                // from Find valid.
                if (m_dacs.count(key)) continue;
                m_dacs.emplace(key, std::make_unique<EtherdreamDac>(from.address, m_network.dacPort, bytes, *m_network.clock));
            }
            m_heard.notify_all();
        }
    } catch (const std::exception& e) {
        LogError(std::string("Ether Dream discovery stopped: ") + e.what());
    } catch (...) {
        LogError("Ether Dream discovery stopped.");
    }
}

std::vector<uint32_t> EtherdreamDiscovery::ConnectAll()
{
    DisconnectAll();
    const auto now = std::chrono::steady_clock::now();
    const auto settled = m_createdAt + m_network.settleTime;
    // Sleeps only for what is left: 300 ms after Start with the default 1100 ms, 800 ms remain. A
    // remainder of 2 s or more is not waited for at all.
    if (now < settled && settled - now < kLongestSettle) std::this_thread::sleep_until(settled);

    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> addresses;
    for (auto& [key, dac] : m_dacs) {
        dac->Connect();
        // Added even when Connect failed, so a DAC that does not answer still keeps its place in
        // the list.
        addresses.push_back(dac->Address());
    }
    return addresses;
}

void EtherdreamDiscovery::DisconnectAll()
{
    std::lock_guard lock(m_mutex);
    for (auto& [key, dac] : m_dacs)
        if (dac->State() != EtherdreamDacState::Disconnected) dac->Disconnect();
}

EtherdreamDac* EtherdreamDiscovery::Find(uint32_t address) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_dacs.find(MapKey(address));
    return it == m_dacs.end() ? nullptr : it->second.get();
}

bool EtherdreamDiscovery::WaitForDacs(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_heard.wait_for(lock, limit, [&] { return m_dacs.size() >= count; });
}

std::vector<uint32_t> EtherdreamDiscovery::Addresses() const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> out;
    for (const auto& [key, dac] : m_dacs) out.push_back(dac->Address());
    return out;
}
