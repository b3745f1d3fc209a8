// The Ether Dream discovery listener: a thread that hears the DACs' UDP broadcasts and keeps one
// EtherdreamDac per sender address, in the order of the address taken as a little-endian
// integer of its network-order bytes. DACs are never removed while the listener lives, so a
// pointer from Find stays valid until destruction. Any thread may call the public operations;
// the listener's mutex guards the DAC map. Ports and the bound address are injectable.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "output/etherdream/EtherdreamDac.h"
#include "platform/Socket.h"

struct EtherdreamNetwork {
    uint32_t listenAddress = kIpv4Any;                // where the broadcasts are heard (host order)
    uint16_t discoveryPort = kEtherdreamDiscoveryPort;  // 0 = any free port (tests)
    uint16_t dacPort = kEtherdreamDacPort;              // the DACs' TCP port
    std::chrono::milliseconds settleTime{1100};         // listening time before the first enumeration (steady clock)
    IClock* clock = &SteadyClock();                     // the DACs' streaming and waits; outlives the listener
};

class EtherdreamDiscovery {
public:
    explicit EtherdreamDiscovery(const EtherdreamNetwork& network = {});
    virtual ~EtherdreamDiscovery();
    EtherdreamDiscovery(const EtherdreamDiscovery&) = delete;
    EtherdreamDiscovery& operator=(const EtherdreamDiscovery&) = delete;

    // Opens the socket and starts the thread; false (no DACs will be found) when the socket
    // cannot be opened or bound.
    bool Start();
    // Sets the stop flag and waits for the thread.
    void StopListening();
    // The port actually bound (after Start), 0 before.
    uint16_t BoundPort() const { return m_boundPort; }

    // Disconnects every DAC, waits until the settle time after Start has passed, connects
    // every DAC in map order (failures are kept in the list) and returns their addresses.
    std::vector<uint32_t> ConnectAll();
    void DisconnectAll();

    // The DAC heard from address (host order), or null.
    EtherdreamDac* Find(uint32_t address) const;
    std::vector<uint32_t> Addresses() const;
    // Blocks, at most limit, until count DACs have been heard; true when they have.
    bool WaitForDacs(size_t count, std::chrono::milliseconds limit) const;

    // Map key: the network-order bytes of the address read as a little-endian integer.
    static uint32_t MapKey(uint32_t address);

private:
    void Listen();

    const EtherdreamNetwork m_network;
    Socket m_socket;  // the listener thread's alone while it runs
    SocketWaker m_waker;
    uint16_t m_boundPort = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::chrono::steady_clock::time_point m_createdAt;

    mutable std::mutex m_mutex;                                  // guards m_dacs
    mutable std::condition_variable m_heard;                    // a DAC joined m_dacs
    std::map<uint32_t, std::unique_ptr<EtherdreamDac>> m_dacs;  // by MapKey
};
