// First-generation MARL network controllers over TCP port 21324: the register protocol over
// one kept connection per slot (six slots), and the identification probe the enumeration
// uses. Every operation throws MarlError on failure. Calls must not overlap (network lock).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "marlnetserver/ControllerLink.h"
#include "marlnetserver/RegisterProtocol.h"

namespace marl {

constexpr uint64_t kNetUpperFrameAddress = 0x40000;

// Connects to the address, sends the identification request and answers the 4-character text
// (IdentifyText); "None" when the address cannot be reached or does not answer in time.
std::string NetProbeDevice(const Connector& connector, const std::string& address,
                           std::chrono::milliseconds replyLimit = kReplyLimit);

class NetTransport final : public RegisterLink {
public:
    explicit NetTransport(Connector connector = TcpConnector(), std::chrono::milliseconds replyLimit = kReplyLimit);

    // The address the slot's next operation uses (the device class passes it with every call).
    void UseAddress(int slot, const std::string& address);
    void CloseSockets() { m_links.DropAll(); }
    bool IsConnected(int slot) const { return m_links.IsConnected(slot); }

    RegisterImage& Image(int slot) override;
    void WritePort(int slot, uint32_t value, int index) override;
    uint8_t ReadPort(int slot, uint8_t port) override;
    uint32_t ReadRegister(int slot, int index) override;
    void WriteFrameMemory(int slot, const uint8_t* data, uint64_t address, size_t length) override;
    void WriteMemory(int slot, const uint8_t* data, uint32_t address, size_t length) override;
    void ReadMemory(int slot, uint8_t* data, uint32_t address, size_t length) override;
    uint64_t UpperFrameAddress(int) const override { return kNetUpperFrameAddress; }
    uint64_t FrameLengthLimit(int) const override { return UINT64_MAX; }

private:
    struct Slot {
        std::string address;
        RegisterImage image;
        std::vector<uint8_t> packet;  // one memory write, allocated when the slot is first used
    };
    Slot& At(int slot);

    ControllerLinks m_links;
    std::array<Slot, kSlotsPerTransport> m_slots;
};

}  // namespace marl
