// The library's state: the 64-slot device table, the transports, the maker's PCI libraries and
// the two locks. Built when the library loads (the D2XX and PCI libraries are loaded then) and
// destroyed when it unloads. OpenDevices and CloseDevices take no lock and must not overlap
// any other call (OpenDevices asks the network controllers on threads of its own and joins
// them before it returns); device calls run on the caller's threads.
#pragma once

#include <array>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "marlnetserver/LightTransport.h"
#include "marlnetserver/Net2Transport.h"
#include "marlnetserver/NetTransport.h"
#include "marlnetserver/OutputObjects.h"
#include "marlnetserver/PciLibraries.h"
#include "marlnetserver/UsbTransport.h"
#include "platform/DynamicLibrary.h"

namespace marl {

constexpr int kTableSlots = 64;

// The lines of a settings file: white space and CR trimmed, blank lines skipped.
std::vector<std::string> SettingLines(std::string_view text);
// "network.ini": each line a dotted IPv4 address (no name look-up); other lines are dropped.
std::vector<std::string> ParseNetworkIni(std::string_view text);
// "serial.ini": extra serial ports, each an absolute path under /dev/.
std::vector<std::string> ParseSerialIni(std::string_view text);
// A settings file from the configuration folder, else the working directory; nothing when
// neither has it or it cannot be read.
bool ReadSettingFile(const std::string& name, std::string& text);

struct ServerSeams {
    Connector connector = TcpConnector();
    std::chrono::milliseconds replyLimit = kReplyLimit;
    // The network controllers are asked all at once; an answer later than this is no answer.
    std::chrono::milliseconds networkProbeLimit = kConnectLimit + 2 * kReplyLimit;
    std::chrono::milliseconds serialReplyLimit = kSerialReplyLimit;
    std::filesystem::path serialFolder = "/dev";
};

class MarlServer {
public:
    MarlServer();
    explicit MarlServer(ServerSeams seams);
    ~MarlServer();
    MarlServer(const MarlServer&) = delete;
    MarlServer& operator=(const MarlServer&) = delete;

    // Enumerates every kind into the table; the number of devices, 255 when nothing was counted.
    uint8_t OpenDevices();
    void CloseDevices();
    // The device of the slot dev & 0x3F, or nullptr.
    TOutputObject* Device(uint8_t dev) const;

private:
    struct ProbeAnswer {
        std::string text;          // NetProbeDevice's answer
        std::exception_ptr error;  // what the probe threw instead
    };
    // The answer of each address (at most kTableSlots), asked all at once on threads of their own.
    std::vector<ProbeAnswer> ProbeAll(const std::vector<std::string>& addresses) const;
    bool Place(int slot, std::unique_ptr<TOutputObject> device, const std::string& name, std::string kindText);

    ServerSeams m_seams;
    std::mutex m_pciLock;
    std::mutex m_netSerialLock;
    PciLibrary m_deviceLaser;
    PciLibrary m_threeInOne;
    DynamicLibrary m_ftdiLibrary;
    UsbTransport m_usb;
    NetTransport m_net;
    Net2Transport m_net2;
    LightTransport m_light;
    std::array<std::unique_ptr<TOutputObject>, kTableSlots> m_table;
};

}  // namespace marl
