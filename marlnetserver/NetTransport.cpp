/*
 * Carries register and memory access to first-generation controllers over one kept link per slot,
 * and holds the probe that identifies what answers at an address. Reads send a request and wait
 * for a known number of bytes, while writes wait for no answer. UseAddress has to set a slot's
 * address before the slot is used, and nothing here locks.
 */
#include "marlnetserver/NetTransport.h"

#include <cstring>

#include "marlnetserver/MarlError.h"
#include "marlnetserver/SecondGenProtocol.h"

namespace marl {

// Works on a socket of its own and touches no transport slot, so many probes can run at once. The
// limit applies to the sending and to the answer separately.
std::string NetProbeDevice(const Connector& connector, const std::string& address,
                           std::chrono::milliseconds replyLimit)
{
    Socket socket = connector(address);
    if (!socket.IsOpen()) return "None";
    if (!socket.SendAll(kIdentifyRequest, replyLimit)) return "None";
    std::array<uint8_t, 4> answer{};
    if (!ReceiveExactly(socket, answer, replyLimit)) return "None";
    return IdentifyText(answer);
}

NetTransport::NetTransport(Connector connector, std::chrono::milliseconds replyLimit)
    : m_links(std::move(connector), replyLimit)
{
}

NetTransport::Slot& NetTransport::At(int slot)
{
    if (slot < 0 || slot >= kSlotsPerTransport) throw MarlError("slot out of range");
    return m_slots[static_cast<size_t>(slot)];
}

// Only stores the address; the link is used by the next operation.
void NetTransport::UseAddress(int slot, const std::string& address) { At(slot).address = address; }

// Gives a reference into the slot, so changing the image sends nothing by itself.
RegisterImage& NetTransport::Image(int slot) { return At(slot).image; }

void NetTransport::WritePort(int slot, uint32_t value, int index)
{
    uint8_t packet[kPortWriteSize];
    BuildPortWrite(packet, PortOfRegister(index), value);
    m_links.Send(slot, At(slot).address, packet);
}

uint8_t NetTransport::ReadPort(int slot, uint8_t port)
{
    uint8_t request[2];
    BuildPortRead(request, port);
    m_links.Send(slot, At(slot).address, request);
    uint8_t answer[1] = {0};
    m_links.Receive(slot, At(slot).address, answer);
    return answer[0];
}

uint32_t NetTransport::ReadRegister(int slot, int index)
{
    // A register spans four ports: index 3 covers ports 12 to 15. The four read requests go out in
    // one send, which costs one round trip instead of four.
    const uint8_t p = static_cast<uint8_t>(4 * index);
    const uint8_t request[8] = {0x00, p, 0x00, static_cast<uint8_t>(p + 1), 0x00, static_cast<uint8_t>(p + 2),
                                0x00, static_cast<uint8_t>(p + 3)};
    m_links.Send(slot, At(slot).address, request);
    uint8_t answer[4] = {};
    m_links.Receive(slot, At(slot).address, answer);
    // The lowest port holds the highest byte: answers 0x12, 0x34, 0x56, 0x78 give 0x12345678.
    return static_cast<uint32_t>(answer[0]) << 24 | static_cast<uint32_t>(answer[1]) << 16 |
           static_cast<uint32_t>(answer[2]) << 8 | answer[3];
}

void NetTransport::WriteFrameMemory(int slot, const uint8_t* data, uint64_t address, size_t length)
{
    Slot& s = At(slot);
    if (s.packet.empty()) s.packet.resize(kPacketBufferSize);
    // The builder also takes words 0 and 1 of the image, so these must be current before a frame
    // is written.
    const size_t size = BuildFrameMemoryWrite(s.packet, data, address, length, s.image.words[0], s.image.words[1]);
    m_links.Send(slot, s.address, std::span<const uint8_t>(s.packet.data(), size));
}

void NetTransport::WriteMemory(int slot, const uint8_t* data, uint32_t address, size_t length)
{
    Slot& s = At(slot);
    // The header size is subtracted from the constant, because adding it to a huge length could
    // wrap around and pass.
    if (length > kPacketBufferSize - kMemoryHeaderSize) throw MarlError("memory write larger than the packet buffer");
    if (s.packet.empty()) s.packet.resize(kPacketBufferSize);
    BuildMemoryWriteHeader(s.packet, address, length);
    std::memcpy(s.packet.data() + kMemoryHeaderSize, data, length);
    m_links.Send(slot, s.address, std::span<const uint8_t>(s.packet.data(), kMemoryHeaderSize + length));
}

void NetTransport::ReadMemory(int slot, uint8_t* data, uint32_t address, size_t length)
{
    uint8_t request[kMemoryHeaderSize];
    BuildMemoryRead(request, address, length);
    m_links.Send(slot, At(slot).address, request);
    // data must have room for length bytes, and the whole length is awaited.
    m_links.Receive(slot, At(slot).address, std::span<uint8_t>(data, length));
}

}  // namespace marl
