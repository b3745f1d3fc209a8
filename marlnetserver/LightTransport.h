// MARL Light USB controllers on serial ports: discovery among candidate ports (the probe of
// the network controllers, five answer bytes), frames as one Light packet, and the one-letter
// commands of the second-generation network controllers. Six slots. Operations throw
// MarlError on failure. Calls must not overlap (the library's network-and-serial lock).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "marlnetserver/SerialPort.h"

namespace marl {

// The serial ports to probe: devFolder's ttyACM<n> in numeric order, then the extra ports,
// without repeats.
std::vector<std::string> LightCandidatePorts(const std::filesystem::path& devFolder,
                                             const std::vector<std::string>& extraPorts);

class LightTransport {
public:
    explicit LightTransport(std::chrono::milliseconds replyLimit = kSerialReplyLimit) : m_replyLimit(replyLimit) {}

    // Opens and probes each candidate; a controller goes into the next free slot (at most six),
    // any other port is closed again. Answers the number of controllers found.
    int OpenDevices(const std::vector<std::string>& candidates);
    // Takes an already open port into a slot without probing (fuzz targets and tests).
    void Attach(int slot, SerialPort port);
    void CloseDevices();
    bool HasPort(int slot) const;

    void SetShowCadr(int slot, const uint8_t* points, int32_t count, int32_t period, uint8_t flags);
    void StopShow(int slot);
    bool SetIntCh(int slot);
    int16_t GetVersionID(int slot);
    void SetTTL(int slot, uint16_t value);
    void InitChanal(int slot, int32_t flags);

private:
    struct Slot {
        SerialPort port;
        bool started = false;
        int pointSize = 8;
        std::vector<uint8_t> frame;  // header + points; allocated on the first frame
    };
    Slot& Open(int slot);

    std::chrono::milliseconds m_replyLimit;
    std::array<Slot, 6> m_slots;
};

bool LightProbePort(SerialPort& port);

}  // namespace marl
