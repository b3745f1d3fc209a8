// The "Etherdream" family's manager: listens for DAC broadcasts from its construction on,
// connects every DAC heard when the family is enumerated (after at least 1.1 s of listening),
// and lists them in address order; the k-th entry's driver is bound to the k-th DAC of that
// list. Connections stay open across CloseAll and are renewed by the next enumeration.
// Used under the registry lock (UI thread and the end of output threads).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/DeviceDriverManager.h"
#include "output/etherdream/EtherdreamDiscovery.h"

class CEtherdreamDriverManager : public CDeviceDriverManager {
public:
    explicit CEtherdreamDriverManager(const EtherdreamNetwork& network = DefaultNetwork());
    ~CEtherdreamDriverManager() override;

    void Enumerate() override;

    EtherdreamDiscovery& Listener() { return m_listener; }

    // Ports and addresses of managers made from now on by OpenDeviceDriver (tests move them to
    // loopback); the defaults are the DACs' own.
    static void SetDefaultNetwork(const EtherdreamNetwork& network);
    static EtherdreamNetwork DefaultNetwork();

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;

private:
    EtherdreamDiscovery m_listener;
    std::vector<uint32_t> m_addresses;  // the DACs of the last enumeration, in list order
};

// Factory of the built-in family table.
std::unique_ptr<CDeviceDriverManager> CreateEtherdreamDriverManager(const std::wstring& familyName);
