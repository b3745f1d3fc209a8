// Second-generation MARL network controllers over TCP port 21324: frames as packets of up to
// 180 points carrying the output rate, and one-letter commands. Six slots, one kept connection
// each. Operations throw MarlError on failure. Calls must not overlap (network lock).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "marlnetserver/ControllerLink.h"

namespace marl {

class Net2Transport {
public:
    explicit Net2Transport(Connector connector = TcpConnector(), std::chrono::milliseconds replyLimit = kReplyLimit);

    // Sends one frame (count points of 8 or 16 bytes as InitChanal chose) and starts output after
    // the first frame since opening or the last stop. Throws for a period of 0 or less, a count
    // outside 1..16382 or a failed exchange.
    void SetShowCadr(int slot, const std::string& address, const uint8_t* points, int32_t count, int32_t period,
                     uint8_t flags);
    void StartShow(int slot, const std::string& address);
    void StopShow(int slot, const std::string& address);
    void SetTTL(int slot, const std::string& address, uint16_t value);
    int16_t GetVersionID(int slot, const std::string& address);
    bool SetIntCh(int slot, const std::string& address);
    void InitChanal(int slot, int32_t flags);
    void CloseSockets() { m_links.DropAll(); }
    bool IsConnected(int slot) const { return m_links.IsConnected(slot); }

private:
    struct Slot {
        bool started = false;
        int pointSize = 8;
        std::vector<uint8_t> frame;  // packets are built here; allocated on the first frame
    };
    Slot& At(int slot);
    void Command(int slot, const std::string& address, std::span<const uint8_t> request, std::span<uint8_t> answer);

    ControllerLinks m_links;
    std::array<Slot, 6> m_slots;
};

}  // namespace marl
