/*
 * Encodes and parses the IDN-Hello datagrams and builds the IDN-Stream messages that carry frames.
 * The parsers check lengths before they read and return nothing for a datagram that does not fit.
 * IdnStreamBuilder assembles one frame at a time in a reusable buffer: Open leaves room for the
 * headers, PutSample appends samples, and Push fills in the headers and hands the datagrams to a
 * callback. The sequence number, frame count and time of the last configuration carry over from
 * frame to frame. Close is for the time between frames and refuses while one is open.
 */
#include "output/idn/IdnProtocol.h"

#include <algorithm>
#include <cstring>

#include "platform/Bytes.h"

namespace {

// Channel configuration of the laser projector graphic service: routing, service 0, discrete
// frames; X and Y of 16 bits, red 638 nm, green 532 nm, blue 460 nm.
constexpr uint8_t kConfigHead[4] = {4, 0x01, 0, 0x02};
// The descriptors list the fields in the order PutSample writes them, so the two have to change
// together. A colour's low bits hold its wavelength: 0x527E is 0x5000 plus 638.
constexpr uint16_t kDescriptors[8] = {0x4200, 0x4010, 0x4210, 0x4010, 0x527E, 0x5214, 0x51CC, 0x0000};

// High byte first, written byte by byte, so neither the host's byte order nor the alignment of p
// matters.
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, uint16_t(v >> 16));
    PutU16(p + 2, uint16_t(v));
}

// Text of a fixed-size name field: up to the first NUL, printable ASCII kept, anything else
// (control bytes, non-ASCII) shown as '?'; the text ends up in configurations and the log.
std::string ReadName(ByteReader& r, size_t size)
{
    const auto bytes = r.Bytes(size);
    std::string out;
    for (uint8_t b : bytes) {
        if (b == 0) break;
        out += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
    }
    return out;
}

// Pads a short name with NULs and cuts a long one at size. A name that fills the field has no
// terminator, which ReadName accepts because it also stops at the field's end.
void WriteName(ByteWriter& w, const std::string& name, size_t size)
{
    for (size_t i = 0; i < size; ++i) w.U8(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// On success r stands just after the header. On a wrong command one byte has already been
// consumed, so the caller has to give up on that reader.
bool ReadHeader(ByteReader& r, uint8_t command, uint16_t& sequence)
{
    if (!r.Has(kIdnPacketHeaderSize)) return false;
    if (r.U8() != command) return false;
    r.U8();  // flags
    sequence = r.U16BE();
    return true;
}

IdnServiceEntry ReadEntry(ByteReader& r, size_t entrySize)
{
    IdnServiceEntry e;
    e.serviceId = r.U8();
    e.serviceType = r.U8();
    e.flags = r.U8();
    e.relayNumber = r.U8();
    e.name = ReadName(r, kIdnNameSize);
    // An entry may be longer than the part known here; the rest is skipped so that the next read
    // starts on an entry. entrySize must not be below kIdnServiceEntrySize, or the unsigned
    // subtraction wraps; ParseIdnServiceMap checks that.
    r.Skip(entrySize - kIdnServiceEntrySize);
    return e;
}

void WriteEntry(ByteWriter& w, const IdnServiceEntry& e)
{
    w.U8(e.serviceId), w.U8(e.serviceType), w.U8(e.flags), w.U8(e.relayNumber);
    WriteName(w, e.name, kIdnNameSize);
}

}  // namespace

uint32_t IdnPacingDelay(uint32_t now, uint32_t lastFrame, uint32_t frameDuration, uint32_t frameCount)
{
    // Without an earlier frame lastFrame means nothing, so the first frame goes out at once.
    if (frameCount == 0) return 0;
    const int32_t passed = IdnTimeDiff(now, lastFrame);
    // The clock never goes back: a negative difference means more than half the clock's range
    // (about 36 minutes) has passed.
    if (passed < 0 || static_cast<uint32_t>(passed) >= frameDuration) return 0;
    // With a frame duration of 33000 and 10000 passed, 23000 remain to be waited.
    return frameDuration - static_cast<uint32_t>(passed);
}

std::array<uint8_t, kIdnPacketHeaderSize> EncodeIdnHelloRequest(uint8_t command, uint16_t sequence)
{
    return {command, 0, uint8_t(sequence >> 8), uint8_t(sequence)};
}

std::optional<IdnScanReply> ParseIdnScanReply(std::span<const uint8_t> datagram)
{
    ByteReader r(datagram);
    IdnScanReply reply;
    if (!ReadHeader(r, kIdnScanResponse, reply.sequence)) return std::nullopt;
    if (!r.Has(kIdnScanReplySize)) return std::nullopt;
    const uint8_t structSize = r.U8();
    // The size byte counts itself but has already been read, hence the + 1. A longer structure is
    // accepted if the datagram really holds it; its extra bytes are not read.
    if (structSize < kIdnScanReplySize || structSize > r.Remaining() + 1) return std::nullopt;
    reply.protocolVersion = r.U8();
    reply.status = r.U8();
    r.U8();  // reserved
    const auto unitId = r.Bytes(kIdnUnitIdSize);
    const size_t length = unitId[0];
    // The field's first byte is the length of the id, so at most kIdnUnitIdSize - 1 bytes can
    // follow. The check also keeps the copy below inside the field.
    if (length < 1 || length >= kIdnUnitIdSize) return std::nullopt;
    reply.unitId.assign(unitId.begin() + 1, unitId.begin() + 1 + static_cast<long>(length));
    reply.hostName = ReadName(r, kIdnNameSize);
    return reply;
}

std::optional<IdnServiceMap> ParseIdnServiceMap(std::span<const uint8_t> datagram)
{
    ByteReader r(datagram);
    IdnServiceMap map;
    if (!ReadHeader(r, kIdnServiceMapResponse, map.sequence)) return std::nullopt;
    if (!r.Has(4)) return std::nullopt;
    const size_t structSize = r.U8();
    const size_t entrySize = r.U8();
    const size_t relayCount = r.U8();
    const size_t serviceCount = r.U8();
    // The order matters: structSize is known to be at least 4 before 4 is subtracted from it, as
    // the unsigned result would otherwise wrap to a huge number.
    if (structSize < 4 || entrySize < kIdnServiceEntrySize || !r.Has(structSize - 4)) return std::nullopt;
    r.Skip(structSize - 4);
    // Checks the space for all entries at once, so ReadEntry needs no length checks of its own.
    // The two counts and the size are single bytes, so the product cannot overflow.
    if (r.Remaining() < (relayCount + serviceCount) * entrySize) return std::nullopt;
    // Relays come before services on the wire; EncodeIdnServiceMap writes them in the same order.
    for (size_t i = 0; i < relayCount; ++i) map.relays.push_back(ReadEntry(r, entrySize));
    for (size_t i = 0; i < serviceCount; ++i) map.services.push_back(ReadEntry(r, entrySize));
    return map;
}

std::vector<uint8_t> EncodeIdnScanReply(const IdnScanReply& reply)
{
    ByteWriter w;
    w.U8(kIdnScanResponse), w.U8(0), w.U16BE(reply.sequence);
    w.U8(static_cast<uint8_t>(kIdnScanReplySize)), w.U8(reply.protocolVersion), w.U8(reply.status), w.U8(0);
    // An id too long for the field is cut, which keeps the structure at its fixed size; a short
    // one is padded with zeros below.
    const size_t length = std::min(reply.unitId.size(), kIdnUnitIdSize - 1);
    w.U8(static_cast<uint8_t>(length));
    for (size_t i = 0; i < kIdnUnitIdSize - 1; ++i) w.U8(i < length ? reply.unitId[i] : 0);
    WriteName(w, reply.hostName, kIdnNameSize);
    return w.Take();
}

std::vector<uint8_t> EncodeIdnServiceMap(const IdnServiceMap& map)
{
    ByteWriter w;
    w.U8(kIdnServiceMapResponse), w.U8(0), w.U16BE(map.sequence);
    w.U8(4), w.U8(static_cast<uint8_t>(kIdnServiceEntrySize));
    w.U8(static_cast<uint8_t>(map.relays.size())), w.U8(static_cast<uint8_t>(map.services.size()));
    for (const auto& e : map.relays) WriteEntry(w, e);
    for (const auto& e : map.services) WriteEntry(w, e);
    return w.Take();
}

std::string FormatIdnServerId(std::span<const uint8_t> unitId, const std::string& hostName)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < unitId.size(); ++i) {
        out += kHex[unitId[i] >> 4];
        out += kHex[unitId[i] & 0xF];
        // The dash sets off the category byte: the bytes 01 00 04 become "01-0004".
        if (i == 0) out += '-';
    }
    if (!hostName.empty()) out += "(" + hostName + ")";
    return out;
}

IdnStreamBuilder::IdnStreamBuilder(uint8_t clientGroup) : m_clientGroup(clientGroup) {}

// Grows by doubling from 16384, so a need of 40000 gives 65536 and long frames seldom reallocate.
// Resizing can move the storage, so pointers into m_buffer must be taken after this call, as
// PutSample does.
void IdnStreamBuilder::Grow(size_t needed)
{
    if (m_buffer.size() >= needed) return;
    size_t size = std::max<size_t>(m_buffer.size(), 16384);
    while (size < needed) size *= 2;
    m_buffer.resize(size);
}

// Uses up a sequence number on each call, so it has to run exactly once per datagram and in
// sending order.
void IdnStreamBuilder::PutPacketHeader(size_t at, uint8_t command)
{
    m_buffer[at] = command;
    m_buffer[at + 1] = m_clientGroup;
    PutU16(&m_buffer[at + 2], m_sequence++);
}

void IdnStreamBuilder::PutChannelHeader(size_t at, uint16_t totalSize, uint16_t contentId, uint32_t timestamp)
{
    PutU16(&m_buffer[at], totalSize);
    PutU16(&m_buffer[at + 2], contentId);
    PutU32(&m_buffer[at + 4], timestamp);
}

bool IdnStreamBuilder::Open()
{
    if (IsOpen()) return false;
    Grow(16384);
    // Room for the configuration: whether it goes with the frame is known only when it is sent.
    m_chunkHeaderOffset = static_cast<uint32_t>(kIdnPacketHeaderSize + kIdnChannelHeaderSize + kIdnConfigSize);
    m_sampleCount = 0;
    m_payloadEnd = m_chunkHeaderOffset + static_cast<uint32_t>(kIdnChunkHeaderSize);
    return true;
}

// Due on the first frame, when m_configTimestamp holds no sent time yet, and once the interval has
// passed. A negative difference means that the timestamp has moved more than half its range on, so
// that counts as due too.
bool IdnStreamBuilder::ConfigDue(uint32_t timestamp) const
{
    const int32_t since = IdnTimeDiff(timestamp, m_configTimestamp);
    return m_frameCount == 0 || since >= static_cast<int32_t>(kIdnConfigInterval) || since < 0;
}

void IdnStreamBuilder::PutSample(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!IsOpen()) return;
    Grow(m_payloadEnd + kIdnSampleSize);
    uint8_t* p = &m_buffer[m_payloadEnd];
    PutU16(p, static_cast<uint16_t>(x));
    PutU16(p + 2, static_cast<uint16_t>(y));
    p[4] = red;
    p[5] = green;
    p[6] = blue;
    m_payloadEnd += kIdnSampleSize;
    ++m_sampleCount;
}

uint32_t IdnStreamBuilder::FrameDurationMicros() const
{
    // n samples span n - 1 intervals: 1001 samples at a scan speed of 30000 last 33333
    // microseconds. The product needs 64 bits, as it passes the 32-bit range from 4296 samples on.
    if (m_sampleCount < 2) return 0;
    const uint64_t duration = uint64_t(m_sampleCount - 1) * 1000000u / m_scanSpeed;
    return static_cast<uint32_t>(std::min<uint64_t>(duration, kIdnMaxDuration));
}

// Sends the open frame as one datagram, or as a first message and sequels when it is too large for
// one. The frame is given up whatever the outcome, so a failed send is not repeated here.
bool IdnStreamBuilder::Push(uint32_t timestamp, const SendFunction& send)
{
    if (!Ready()) {
        // A frame that cannot be sent is dropped, so the next one starts afresh.
        Discard();
        return false;
    }
    // Decided at the send: a frame held back by the pacing (or a busy machine) after it was
    // built still carries the configuration when it is due.
    const bool config = ConfigDue(timestamp);
    size_t base = 0;  // where the datagram starts: the headers move up over an unused configuration
    uint16_t contentId = kIdnContentChannelMessage;
    if (config) {
        contentId |= kIdnContentConfigOrLast;
        const size_t at = kIdnPacketHeaderSize + kIdnChannelHeaderSize;
        std::memcpy(&m_buffer[at], kConfigHead, 4);
        for (size_t i = 0; i < 8; ++i) PutU16(&m_buffer[at + 4 + 2 * i], kDescriptors[i]);
        m_configTimestamp = timestamp;
    } else {
        // Starting later puts the headers directly before the chunk header, so the samples never
        // have to be copied.
        base = kIdnConfigSize;
    }
    PutU32(&m_buffer[m_chunkHeaderOffset], FrameDurationMicros());  // flags 0 in the top byte
    ++m_frameCount;

    const size_t messageStart = base + kIdnPacketHeaderSize;
    // The message size covers the channel header and all that follows it, but not the packet
    // header.
    const size_t messageSize = m_payloadEnd - messageStart;
    bool ok = true;
    if (messageSize <= kIdnMaxMessage) {
        PutPacketHeader(base, kIdnChannelMessage);
        PutChannelHeader(messageStart, static_cast<uint16_t>(messageSize), contentId | kIdnChunkFrameWhole, timestamp);
        ok = send(std::span<const uint8_t>(m_buffer.data() + base, m_payloadEnd - base));
    } else {
        PutPacketHeader(base, kIdnChannelMessage);
        PutChannelHeader(messageStart, static_cast<uint16_t>(kIdnMaxMessage), contentId | kIdnChunkFrameFirst, timestamp);
        ok = send(std::span<const uint8_t>(m_buffer.data() + base, kIdnPacketHeaderSize + kIdnMaxMessage));
        // Each sequel's headers are written over the 12 bytes before its data, which belong to
        // the datagram already sent.
        constexpr size_t kSequelData = kIdnMaxMessage - kIdnChannelHeaderSize;
        size_t next = messageStart + kIdnMaxMessage;
        uint32_t stamp = timestamp;
        // The same bit announces a configuration in the first message and marks the final fragment
        // in a sequel. It is cleared here, and set again below for the last sequel only.
        const uint16_t sequelId = static_cast<uint16_t>((contentId & ~kIdnContentConfigOrLast) | kIdnChunkFrameSequel);
        // Stops at the first failed send, leaving the remaining fragments unsent.
        while (ok && next < m_payloadEnd) {
            const size_t left = m_payloadEnd - next;
            // A remainder that exactly fills a sequel counts as the last one, so no empty sequel
            // follows.
            const bool last = left <= kSequelData;
            const size_t data = last ? left : kSequelData;
            const size_t head = next - kIdnPacketHeaderSize - kIdnChannelHeaderSize;
            // Each sequel is stamped one higher than the message before it, so the fragments of a
            // frame carry rising timestamps.
            ++stamp;
            PutPacketHeader(head, kIdnChannelMessage);
            PutChannelHeader(head + kIdnPacketHeaderSize, static_cast<uint16_t>(kIdnChannelHeaderSize + data),
                             static_cast<uint16_t>(sequelId | (last ? kIdnContentConfigOrLast : 0)), stamp);
            ok = send(std::span<const uint8_t>(m_buffer.data() + head, kIdnPacketHeaderSize + kIdnChannelHeaderSize + data));
            next += data;
        }
    }
    m_payloadEnd = 0;
    return ok;
}

// Ends the channel with two datagrams: a channel message that carries only a configuration, then a
// bare close packet.
bool IdnStreamBuilder::Close(uint32_t timestamp, const SendFunction& send)
{
    if (IsOpen()) return false;
    // The buffer may still be empty here if no frame was ever opened.
    Grow(4096);
    PutPacketHeader(0, kIdnChannelMessage);
    // 12 is the 8-byte channel header plus the 4 configuration bytes; with the packet header the
    // datagram comes to 16.
    PutChannelHeader(kIdnPacketHeaderSize, 12, kIdnContentChannelMessage | kIdnContentConfigOrLast, timestamp);
    const uint8_t closeConfig[4] = {0, 0x02, 0, 0};
    std::memcpy(&m_buffer[12], closeConfig, 4);
    bool ok = send(std::span<const uint8_t>(m_buffer.data(), 16));
    PutPacketHeader(16, kIdnChannelClose);
    // send stands before the && so that the close packet goes out even when the first datagram
    // failed; the result is true only if both were sent.
    ok = send(std::span<const uint8_t>(m_buffer.data() + 16, 4)) && ok;
    return ok;
}
