/*
 * Drives up to six second-generation controllers, each by requests and answers over its own kept
 * link. A frame is assembled in the slot's buffer and sent packet by packet, and the first one is
 * followed by a start command. Each slot remembers whether output was started, the point size and
 * the buffer. Nothing here locks, so the caller must keep calls apart.
 */
#include "marlnetserver/Net2Transport.h"

#include <cstring>
#include <thread>

#include "marlnetserver/MarlError.h"
#include "marlnetserver/SecondGenProtocol.h"

namespace marl {

Net2Transport::Net2Transport(Connector connector, std::chrono::milliseconds replyLimit)
    : m_links(std::move(connector), replyLimit)
{
}

Net2Transport::Slot& Net2Transport::At(int slot)
{
    if (slot < 0 || slot >= 6) throw MarlError("slot out of range");
    return m_slots[static_cast<size_t>(slot)];
}

// The size of answer decides how many bytes are awaited. It must match what the controller sends,
// because unread bytes would be taken for the start of the next answer.
void Net2Transport::Command(int slot, const std::string& address, std::span<const uint8_t> request,
                            std::span<uint8_t> answer)
{
    m_links.Send(slot, address, request);
    m_links.Receive(slot, address, answer);
}

void Net2Transport::SetShowCadr(int slot, const std::string& address, const uint8_t* points, int32_t count,
                                int32_t period, uint8_t flags)
{
    Slot& s = At(slot);
    // These checks come before the first send, so a refused frame leaves the controller's state
    // alone.
    const auto rate = RateWord(period);
    if (!rate) throw MarlError("period out of range");
    if (!points || count < 1 || count > kNet2MaxPoints) throw MarlError("frame larger than the frame buffer");
    if (s.frame.empty()) s.frame.resize(kFrameBufferSize);

    // Points go on the wire in 8-byte form; of 16-byte points only the first 8 bytes.
    uint8_t* out = s.frame.data() + kNet2HeaderSize;
    if (s.pointSize == 16) {
        // Point 3, for example, is read from byte 48 and written to byte 24 after the header.
        for (int32_t i = 0; i < count; ++i) std::memcpy(out + 8 * i, points + 16 * static_cast<size_t>(i), 8);
    } else {
        std::memcpy(out, points, static_cast<size_t>(count) * 8);
    }
    // The buffer is reused, so bytes of an earlier frame would otherwise still stand here.
    std::memset(s.frame.data(), 0, 6);

    const uint8_t flagByte = FrameFlagByte(flags);
    const int packets = Net2PacketCount(count);
    // Packets are built in the shared frame buffer, so each is sent and answered before the next
    // one is built.
    for (int h = 0; h < packets; ++h) {
        const PacketRange range = BuildNet2Packet(s.frame, count, *rate, flagByte, h);
        // Only the arrival of this byte matters; its value is not examined.
        uint8_t ack[1];
        Command(slot, address, std::span<const uint8_t>(s.frame.data() + range.offset, range.size), ack);
    }
    // Started after the points are delivered, so that output has a frame to begin with.
    if (!s.started) StartShow(slot, address);
}

void Net2Transport::StartShow(int slot, const std::string& address)
{
    Slot& s = At(slot);
    const uint8_t request[1] = {kCmdStart};
    m_links.Send(slot, address, request);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint8_t ack[1];
    m_links.Receive(slot, address, ack);
    // Marked only once the controller took it, so that a failed start is tried again.
    s.started = true;
}

void Net2Transport::StopShow(int slot, const std::string& address)
{
    Slot& s = At(slot);
    const uint8_t request[1] = {kCmdStop};
    m_links.Send(slot, address, request);
    // Cleared before the answer is awaited: if that fails, the next frame still sends a start.
    s.started = false;
    uint8_t ack[1];
    m_links.Receive(slot, address, ack);
}

void Net2Transport::SetTTL(int slot, const std::string& address, uint16_t value)
{
    // Called for its range check alone, which throws before anything is sent.
    At(slot);
    // Low byte first: 0x1234 goes out as 0x34, 0x12.
    const uint8_t request[3] = {kCmdSetTtl, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    uint8_t ack[1];
    Command(slot, address, request, ack);
}

int16_t Net2Transport::GetVersionID(int slot, const std::string& address)
{
    At(slot);
    const uint8_t request[1] = {kCmdVersion};
    std::array<uint8_t, kVersionAnswerSize> answer{};
    Command(slot, address, request, answer);
    return VersionFromAnswer(answer);
}

bool Net2Transport::SetIntCh(int slot, const std::string& address)
{
    At(slot);
    const uint8_t request[1] = {kCmdReady};
    std::array<uint8_t, kReadyAnswerSize> answer{};
    Command(slot, address, request, answer);
    return ReadyFromAnswer(answer);
}

// Sends nothing; the chosen point size applies from the next SetShowCadr on.
void Net2Transport::InitChanal(int slot, int32_t flags) { At(slot).pointSize = (flags & 0x08) ? 16 : 8; }

}  // namespace marl
