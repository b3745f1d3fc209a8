/*
 * Both Feed methods append the incoming bytes to a pending buffer, cut whole packets from its
 * front, carry out each one and return the replies in packet order. A packet whose end has not
 * come stays pending, and the next Feed starts again at its first byte. The register emulator
 * answers reads from ports and memory, which packets from the host never change: a port write
 * lands in a separate table and a memory write only in the packet log. The second-generation
 * emulator also builds up frames sent in parts, keeping the unfinished one between calls.
 */
#include "tests/fakes/MarlControllerEmulator.h"

MarlRegisterEmulator::MarlRegisterEmulator() : memory(0x1000, 0)
{
    ports[0x30] = 'L';
    ports[0x31] = 'R';
    ports[0x32] = 'A';
    ports[0x33] = 'M';
}

// Stores value with its top byte first: index 10 and 0x01020304 put 0x01 in port 40 and 0x04 in
// port 43. The index must be 0 to 63, as there are 256 ports.
void MarlRegisterEmulator::SetRegister(int index, uint32_t value)
{
    for (int i = 0; i < 4; ++i) ports[static_cast<size_t>(4 * index + i)] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

std::vector<uint8_t> MarlRegisterEmulator::Feed(std::span<const uint8_t> bytes)
{
    received.insert(received.end(), bytes.begin(), bytes.end());
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    std::vector<uint8_t> answer;
    size_t at = 0;
    for (;;) {
        const size_t left = m_pending.size() - at;
        if (left == 0) break;
        const uint8_t* p = m_pending.data() + at;
        MarlRegisterPacket packet;
        size_t used = 0;
        if (p[0] == 0x00) {
            if (left < 2) break;
            packet.kind = MarlRegisterPacket::Kind::PortRead;
            packet.port = p[1];
            answer.push_back(ports[p[1]]);
            used = 2;
        } else if (p[0] == 0x01) {
            if (left < 6) break;
            packet.kind = MarlRegisterPacket::Kind::PortWrite;
            packet.port = p[1];
            // Port writes carry their value lowest byte first, the reverse of SetRegister: 04 03
            // 02 01 gives 0x01020304.
            packet.value = p[2] | p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24;
            m_written[p[1]] = packet.value;
            used = 6;
        } else if (p[0] == 0x82 || p[0] == 0x83 || (p[0] & 3) == 3) {
            // 0x83 also has its two low bits set, so the kind is chosen by testing for it before
            // falling back to a frame memory write.
            if (left < 6) break;
            // The length field holds the length minus one, top byte first: 00 00 FF means 256
            // bytes, and an empty transfer can't be expressed.
            const uint32_t length = (static_cast<uint32_t>(p[3]) << 16 | p[4] << 8 | p[5]) + 1;
            const bool write = p[0] != 0x82;
            if (write && left < 6 + length) break;
            packet.kind = p[0] == 0x82   ? MarlRegisterPacket::Kind::MemoryRead
                          : p[0] == 0x83 ? MarlRegisterPacket::Kind::MemoryWrite
                                         : MarlRegisterPacket::Kind::FrameMemoryWrite;
            packet.address = static_cast<uint32_t>(p[1]) << 8 | p[2];
            // The first byte carries address bits 16 and up in steps of four: 07 12 34 gives (7 -
            // 3) / 4 = 1 and so address 0x11234.
            if (packet.kind == MarlRegisterPacket::Kind::FrameMemoryWrite)
                packet.address |= static_cast<uint32_t>((p[0] - 3) / 4) << 16;
            packet.length = length;
            if (write) {
                packet.data.assign(p + 6, p + 6 + length);
                used = 6 + length;
            } else {
                for (uint32_t i = 0; i < length; ++i) {
                    const size_t a = packet.address + i;
                    // Addresses past the end of memory read as 0, so the answer still has the full
                    // length asked for.
                    answer.push_back(a < memory.size() ? memory[a] : 0);
                }
                used = 6;
            }
        } else {
            at += 1;  // not a packet start: skipped
            continue;
        }
        packets.push_back(std::move(packet));
        at += used;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(at));
    return answer;
}

// Handles each packet in two steps: the first switch finds its size, the second acts on it once it
// is whole. An unknown first byte counts as a packet of one byte, which is logged but not
// answered.
std::vector<uint8_t> MarlSecondGenEmulator::Feed(std::span<const uint8_t> bytes)
{
    received.insert(received.end(), bytes.begin(), bytes.end());
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    std::vector<uint8_t> answer;
    size_t at = 0;
    for (;;) {
        const size_t left = m_pending.size() - at;
        if (left == 0) break;
        const uint8_t* p = m_pending.data() + at;
        size_t need = 1;
        switch (p[0]) {
        case 0x00: need = 8; break;
        // Until the header is complete, need is just the header size, so the count bytes are not
        // read too early. With count bytes 02 00 the packet takes 9 + 2 * 8 = 25 bytes.
        case 0x30: need = left >= 9 ? 9 + (p[3] | p[4] << 8) * 8u : 9; break;
        // Byte 7 sizes this packet alone; the count stored in the frame comes from bytes 3 and 4.
        case 0x29: need = left >= 8 ? 8 + p[7] * 8u : 8; break;
        case 0x2A: need = left >= 4 ? 4 + p[3] * 8u : 4; break;
        case 0x2B: need = left >= 5 ? 5 + p[3] * 8u : 5; break;
        case 0x34: need = left >= 8 ? 8 + (p[3] | p[4] << 8) * 8u : 8; break;
        case 0x32: need = 3; break;
        default: need = 1; break;
        }
        if (left < need) break;
        std::vector<uint8_t> packet(p, p + need);
        at += need;
        switch (packet[0]) {
        case 0x00:
            answer.insert(answer.end(), {'M', 0, 0, 0});
            if (m_light) answer.push_back(0);
            break;
        case 0x30:
        case 0x34: {
            // The two frame packets differ in header size, and the flag is the last header byte in
            // both: byte 8 or byte 7.
            const size_t header = packet[0] == 0x30 ? 9 : 8;
            MarlSecondGenFrame frame;
            frame.rate = static_cast<uint16_t>(packet[1] | packet[2] << 8);
            frame.count = packet[3] | packet[4] << 8;
            frame.flag = packet[header - 1];
            frame.points.assign(packet.begin() + static_cast<long>(header), packet.end());
            frames.push_back(std::move(frame));
            answer.push_back(0);
            break;
        }
        case 0x29:
            // A new first part drops any frame still unfinished.
            m_partial = MarlSecondGenFrame();
            m_partial.rate = static_cast<uint16_t>(packet[1] | packet[2] << 8);
            m_partial.count = packet[3] | packet[4] << 8;
            m_partial.points.assign(packet.begin() + 8, packet.end());
            answer.push_back(0);
            break;
        case 0x2A:
            m_partial.points.insert(m_partial.points.end(), packet.begin() + 4, packet.end());
            answer.push_back(0);
            break;
        case 0x2B:
            m_partial.points.insert(m_partial.points.end(), packet.begin() + 5, packet.end());
            m_partial.flag = packet[4];
            frames.push_back(std::move(m_partial));
            // The partial frame was moved from, so it is set back to a known empty state for the
            // next parts.
            m_partial = MarlSecondGenFrame();
            answer.push_back(0);
            break;
        case 0x3E:
            ++starts;
            answer.push_back(0);
            break;
        case 0x3F:
            ++stops;
            answer.push_back(0);
            break;
        case 0x32:
            ttl.push_back(static_cast<uint16_t>(packet[1] | packet[2] << 8));
            answer.push_back(0);
            break;
        case 0x20: {
            // The version fills the last two of 17 bytes, high byte first: 0x0203 gives 2, then 3.
            std::vector<uint8_t> v(17, 0);
            v[15] = static_cast<uint8_t>(static_cast<uint16_t>(version) >> 8);
            v[16] = static_cast<uint8_t>(version);
            answer.insert(answer.end(), v.begin(), v.end());
            break;
        }
        case 0x49:
            answer.insert(answer.end(), {0, static_cast<uint8_t>(ready ? 1 : 0)});
            break;
        default: break;
        }
        packets.push_back(std::move(packet));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(at));
    return answer;
}
