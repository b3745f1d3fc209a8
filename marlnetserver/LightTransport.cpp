/*
 * Finds Light controllers on serial ports and drives them by slot. LightCandidatePorts lists the
 * ports, OpenDevices probes them and Attach stores the ones that answer correctly. Each slot keeps
 * its port, point size, frame buffer and whether the start command has been sent. Apart from
 * InitChanal, the device operations go through Open, which throws when the slot has no port, and
 * an exchange that gets no answer becomes a MarlError.
 */
#include "marlnetserver/LightTransport.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include "marlnetserver/MarlError.h"
#include "marlnetserver/SecondGenProtocol.h"

namespace marl {

std::vector<std::string> LightCandidatePorts(const std::filesystem::path& devFolder,
                                             const std::vector<std::string>& extraPorts)
{
    std::vector<std::pair<unsigned, std::string>> numbered;
    std::error_code ec;
    // Errors end the scan instead of throwing: with a missing folder the loop body never runs and
    // only the extra ports are returned.
    for (std::filesystem::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyACM", 0) != 0 || name.size() == 6) continue;
        unsigned number = 0;
        const char* first = name.data() + 6;
        const char* last = name.data() + name.size();
        const auto [next, err] = std::from_chars(first, last, number);
        // The digits must reach the end of the name: "ttyACM3x" stops at the x and is skipped, as
        // is a number too large for unsigned.
        if (err != std::errc() || next != last) continue;
        numbered.emplace_back(number, it->path().string());
    }
    // Sorting on the parsed number puts ttyACM2 before ttyACM10, which sorting by name would not.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> ports;
    for (auto& [number, path] : numbered) ports.push_back(std::move(path));
    // Repeats are recognised by the exact path text, so an extra port should be written the way
    // the scan writes it.
    for (const std::string& extra : extraPorts)
        if (std::find(ports.begin(), ports.end(), extra) == ports.end()) ports.push_back(extra);
    return ports;
}

bool LightProbePort(SerialPort& port)
{
    std::array<uint8_t, 5> answer{};
    // The answer is judged only when the exchange succeeded; otherwise the buffer holds just its
    // zeros.
    return port.Transact(kIdentifyRequest, answer) && IsLightIdentity(answer);
}

// found is both the count and the next slot number, so slots fill from 0 without gaps. Slots past
// the last controller found are left as they were; CloseDevices is what empties them.
int LightTransport::OpenDevices(const std::vector<std::string>& candidates)
{
    int found = 0;
    for (const std::string& path : candidates) {
        if (found == static_cast<int>(m_slots.size())) break;
        SerialPort port = SerialPort::Open(path, m_replyLimit);
        if (!port.IsOpen()) continue;
        if (!LightProbePort(port)) continue;  // closed again as it goes out of scope
        Attach(found++, std::move(port));
    }
    return found;
}

void LightTransport::Attach(int slot, SerialPort port)
{
    if (slot < 0 || slot >= static_cast<int>(m_slots.size())) throw MarlError("slot out of range");
    Slot& s = m_slots[static_cast<size_t>(slot)];
    s.port = std::move(port);
    // A newly attached port has not been sent the start command, so its first frame must send it.
    // The point size and frame buffer of the slot are kept.
    s.started = false;
}

void LightTransport::CloseDevices()
{
    for (Slot& s : m_slots) {
        s.port.Close();
        s.started = false;
    }
}

bool LightTransport::HasPort(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(m_slots.size()) && m_slots[static_cast<size_t>(slot)].port.IsOpen();
}

LightTransport::Slot& LightTransport::Open(int slot)
{
    if (!HasPort(slot)) throw MarlError("no port in the slot");
    return m_slots[static_cast<size_t>(slot)];
}

void LightTransport::SetShowCadr(int slot, const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    Slot& s = Open(slot);
    const auto rate = RateWord(period);
    if (!rate) throw MarlError("period out of range");
    // The count is checked before any copying, since it sets how much is read from points and
    // written to the buffer.
    if (!points || count < 1 || count > kLightMaxPoints) throw MarlError("frame larger than the frame buffer");
    // Allocated once at full size and reused for later frames, whatever their count.
    if (s.frame.empty()) s.frame.resize(kFrameBufferSize);
    uint8_t* out = s.frame.data() + kLightHeaderSize;
    if (s.pointSize == 16) {
        // Only the first 8 bytes of each 16-byte point are sent: point 2 is read from offset 32
        // and written at offset 16 after the header.
        for (int32_t i = 0; i < count; ++i) std::memcpy(out + 8 * i, points + 16 * static_cast<size_t>(i), 8);
    } else {
        std::memcpy(out, points, static_cast<size_t>(count) * 8);
    }
    BuildLightHeader(s.frame, count, *rate, FrameFlagByte(flags));
    uint8_t ack[1];
    // Only the used part of the buffer goes out: 100 points make the header plus 800 bytes.
    if (!s.port.Transact(std::span<const uint8_t>(s.frame.data(), kLightHeaderSize + static_cast<size_t>(count) * 8),
                         ack))
        throw MarlError("frame not answered");
    // Start follows the first answered frame, so the controller already holds one. If start fails,
    // started stays false and the next frame tries again.
    if (!s.started) {
        if (!s.port.SendCommand(kCmdStart)) throw MarlError("start not answered");
        s.started = true;
    }
}

void LightTransport::StopShow(int slot)
{
    Slot& s = Open(slot);
    // Cleared before the command, so even after an unanswered stop the next frame sends start
    // again.
    s.started = false;
    if (!s.port.SendCommand(kCmdStop)) throw MarlError("stop not answered");
}

bool LightTransport::SetIntCh(int slot)
{
    Slot& s = Open(slot);
    const uint8_t request[1] = {kCmdReady};
    std::array<uint8_t, kReadyAnswerSize> answer{};
    if (!s.port.Transact(request, answer)) throw MarlError("ready not answered");
    return ReadyFromAnswer(answer);
}

int16_t LightTransport::GetVersionID(int slot)
{
    Slot& s = Open(slot);
    const uint8_t request[1] = {kCmdVersion};
    std::array<uint8_t, kVersionAnswerSize> answer{};
    if (!s.port.Transact(request, answer)) throw MarlError("version not answered");
    return VersionFromAnswer(answer);
}

void LightTransport::SetTTL(int slot, uint16_t value)
{
    Slot& s = Open(slot);
    // Low byte first: 0x1234 goes out as 0x34, 0x12.
    const uint8_t request[3] = {kCmdSetTtl, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    uint8_t ack[1];
    if (!s.port.Transact(request, ack)) throw MarlError("TTL not answered");
}

void LightTransport::InitChanal(int slot, int32_t flags)
{
    // Needs a valid slot but no open port, so the point size can be set before a controller is
    // attached, and it outlasts CloseDevices.
    if (slot < 0 || slot >= static_cast<int>(m_slots.size())) throw MarlError("slot out of range");
    // Only bit 0x08 counts: flags 0x0C give 16-byte points, 0x04 gives 8. It takes effect with the
    // next frame.
    m_slots[static_cast<size_t>(slot)].pointSize = (flags & 0x08) ? 16 : 8;
}

}  // namespace marl
