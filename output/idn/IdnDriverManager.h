// The "IDN" family's manager: an id-keyed family. Enumerate asks the server list (IDN-Hello)
// for the servers and keeps each one's id text and address; OpenDriver makes the driver of the
// server whose id text the controller names; its frames go to the address and port that server
// answered from. Used under the registry lock (UI thread and the end of output threads).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "output/idn/IdnDiscovery.h"
#include "platform/Clock.h"

struct IdnNetwork {
    // Makes the server list each enumeration asks; null = IDN-Hello with its default settings.
    std::function<std::unique_ptr<IIdnServerList>()> serverList;
    IClock* clock = &SteadyClock();  // paces the drivers' frames; outlives the manager
};

class CIDNDriverManager : public CDeviceDriverManager {
public:
    explicit CIDNDriverManager(IdnNetwork network = DefaultNetwork());

    void Enumerate() override;

    // Id text -> dotted IPv4 address text, from the last enumeration.
    std::map<std::wstring, std::wstring> serverAddresses;

    // The network of managers made from now on by OpenDeviceDriver (tests point it at loopback
    // fakes); the default scans every local network for IDN servers on port 7255.
    static void SetDefaultNetwork(IdnNetwork network);
    static IdnNetwork DefaultNetwork();

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;
    void CloseDevices() override;

private:
    IdnNetwork m_network;
    std::map<std::wstring, uint16_t> m_serverPorts;  // id text -> the port its server answered from
};

// Factory of the built-in family table.
std::unique_ptr<CDeviceDriverManager> CreateIdnDriverManager(const std::wstring& familyName);
