// Finding IDN servers with IDN-Hello: a scan request to UDP port 7255 (broadcast on every IPv4
// interface, or the injected targets), the servers' scan replies with unit id and host name,
// then each server's service map. IIdnServerList is the seam the IDN manager uses; tests give it
// a fake list or point IdnHelloServerList at a fake server on 127.0.0.x. DiscoverIdnServers
// turns a list into the family's id and address texts and reports each server to the log.
// Blocking calls for the UI thread: a scan asks every server at once and ends within the scan
// time plus the service-map time (one second by default) however many servers stay silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Socket.h"

struct IdnServerAddress {
    uint32_t address = 0;  // host order
    uint8_t flags = 0;     // bit 0 unreachable, bit 1 ambiguous (another server answered from it too)
    uint16_t port = 0;     // the port the server answered from (its stream port); 0 = not known
};

struct IdnServiceInfo {
    uint8_t serviceId = 0;
    std::string name;       // empty when the server gives none
    bool relayed = false;   // reached through a relay of the server
    std::string relayName;  // the relay's name, empty when it has none
};

struct IdnServerInfo {
    std::vector<uint8_t> unitId;  // the unit id's bytes (category first), 1..15 of them
    std::string hostName;
    std::vector<IdnServerAddress> addresses;  // in the order the replies came
    std::vector<IdnServiceInfo> services;
};

// A list entry is one server at one address: answers with one unit id from two addresses may
// come from two units that share the id (cloned firmware), and frames for one must never light
// the other.

class IIdnServerList {
public:
    virtual ~IIdnServerList() = default;
    // Fills servers; 0 on success, else an error number (the list is then empty).
    virtual int GetServerList(std::vector<IdnServerInfo>& servers) = 0;
};

struct IdnHelloSettings {
    // Where scan requests go; empty = the broadcast address of every IPv4 interface that is up,
    // and 127.0.0.1, all on port 7255.
    std::vector<SocketAddress> targets;
    uint32_t bindAddress = kIpv4Any;
    std::chrono::milliseconds scanTime{500};        // how long replies are collected
    std::chrono::milliseconds serviceMapTime{500};  // how long the service maps (asked of all servers at once) are awaited
    IClock* clock = &SteadyClock();                 // times the scan; outlives the list
};

class IdnHelloServerList : public IIdnServerList {
public:
    explicit IdnHelloServerList(IdnHelloSettings settings = {});
    int GetServerList(std::vector<IdnServerInfo>& servers) override;

    // Error numbers of GetServerList.
    static constexpr int kSocketError = 1;
    static constexpr int kBindError = 2;

private:
    IdnHelloSettings m_settings;
};

struct IdnDiscoveredServer {
    std::wstring id;       // the id text stored in configurations
    std::wstring address;  // dotted IPv4 text of the server's last address, "<error>" without one
    uint16_t port = 0;     // the port that address answered from; 0 = not known
};

// Runs the list, logs each server (or the list's failure) and gives the servers in list order.
// When servers share a unit id, each one's id text ends in its address in brackets
// ("01-0004A3112233(Lab)[10.0.0.7]"), so that the text names one server whichever answered first.
std::vector<IdnDiscoveredServer> DiscoverIdnServers(IIdnServerList& list);
// The report lines of one server: "<id> at <address> (flags), ..." and one line per service.
std::vector<std::string> FormatIdnServerReport(const IdnServerInfo& server);
