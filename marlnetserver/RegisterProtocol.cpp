/*
 * Builds the controller's byte packets and runs the device operations on top of them. Most
 * operations edit the slot's register image and then send the changed word through the
 * RegisterLink, so bits set by earlier calls survive later writes. SetShowCadr depends on
 * InitChanal, whose flags decide the point size. Frames and DMX data each alternate between two
 * buffers, with a toggle in the image choosing the next one.
 */
#include "marlnetserver/RegisterProtocol.h"

#include <cstring>

#include "marlnetserver/MarlError.h"

namespace marl {

uint8_t PortOfRegister(int index) { return index == 11 ? 144 : static_cast<uint8_t>(4 * index); }

size_t BuildPortWrite(std::span<uint8_t> out, uint8_t port, uint32_t value)
{
    if (out.size() < kPortWriteSize) throw MarlError("port write buffer");
    out[0] = 0x01;
    out[1] = port;
    // Least significant byte first: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out[2 + i] = ByteOf(value, i);
    return kPortWriteSize;
}

size_t BuildPortRead(std::span<uint8_t> out, uint8_t port)
{
    if (out.size() < 2) throw MarlError("port read buffer");
    out[0] = 0x00;
    out[1] = port;
    return 2;
}

namespace {

void PutLength(std::span<uint8_t> out, size_t length)
{
    // The field holds length minus one, high byte first: 512 bytes become 00 01 FF, and the
    // largest length, 0x1000000, becomes FF FF FF.
    const uint32_t field = static_cast<uint32_t>(length - 1);
    out[3] = static_cast<uint8_t>(field >> 16);
    out[4] = static_cast<uint8_t>(field >> 8);
    out[5] = static_cast<uint8_t>(field);
}

// Must run before any header byte is written, because the writes into out are not bounds-checked.
void CheckHeader(std::span<uint8_t> out, size_t length)
{
    if (out.size() < kMemoryHeaderSize) throw MarlError("memory header buffer");
    // The length field holds 24 bits; zero bytes cannot be expressed.
    if (length == 0 || length > 0x1000000) throw MarlError("memory length out of range");
}

}  // namespace

size_t BuildFrameMemoryHeader(std::span<uint8_t> out, uint64_t address, size_t length)
{
    CheckHeader(out, length);
    // Address 0x10000 gives 0x07 here and 0x3F0000 gives 0xFF; address bits above 21 are dropped.
    out[0] = static_cast<uint8_t>(0x03 + 4 * ((address >> 16) & 0x3F));
    out[1] = static_cast<uint8_t>(address >> 8);
    out[2] = static_cast<uint8_t>(address);
    PutLength(out, length);
    return kMemoryHeaderSize;
}

size_t BuildMemoryWriteHeader(std::span<uint8_t> out, uint32_t address, size_t length)
{
    CheckHeader(out, length);
    out[0] = 0x83;
    // Just the low 16 address bits travel in this header.
    out[1] = static_cast<uint8_t>(address >> 8);
    out[2] = static_cast<uint8_t>(address);
    PutLength(out, length);
    return kMemoryHeaderSize;
}

size_t BuildMemoryRead(std::span<uint8_t> out, uint32_t address, size_t length)
{
    CheckHeader(out, length);
    out[0] = 0x82;
    out[1] = static_cast<uint8_t>(address >> 8);
    out[2] = static_cast<uint8_t>(address);
    PutLength(out, length);
    return kMemoryHeaderSize;
}

size_t BuildFrameMemoryWrite(std::span<uint8_t> out, const uint8_t* data, uint64_t address, size_t length,
                             uint32_t register0, uint32_t register1)
{
    // length is compared first so that the subtraction cannot wrap. The packet needs 18 bytes
    // beyond the data: 6 of header and two port writes of 6.
    if (length > out.size() || out.size() - length < kMemoryHeaderSize + 2 * kPortWriteSize)
        throw MarlError("frame larger than the packet buffer");
    size_t at = BuildFrameMemoryHeader(out, address, length);
    std::memcpy(out.data() + at, data, length);
    at += length;
    // The registers follow the data in the same packet, so the controller gets the frame before
    // the bits that describe it.
    at += BuildPortWrite(out.subspan(at), PortOfRegister(0), register0);
    at += BuildPortWrite(out.subspan(at), PortOfRegister(1), register1);
    return at;
}

namespace reg {

// Not repeatable without effect: the low two bits of flags are doubled and added to byte 1 of word
// 0, so flags 1 adds 2 on each call.
void InitChanal(RegisterLink& link, int slot, int32_t flags)
{
    uint32_t& w0 = link.Image(slot).words[0];
    // Adds rather than sets, as the controller's host software always did; flags 16 leave it.
    // Unsigned, as the register holds it: any int32 the caller passes doubles without overflow.
    SetByte(w0, 1, static_cast<uint8_t>(ByteOf(w0, 1) + ((static_cast<uint32_t>(flags) * 2u) & 6u)));
    SetBit(w0, 6, flags & 0x04);
    // SetShowCadr reads this bit back to choose 16-byte points over 8-byte ones.
    SetBit(w0, 5, flags & 0x08);
    // SetShowCadr rewrites this bit from its own flags, so the value set here lasts until the next
    // frame.
    SetBit(w0, 7, flags & 0x20);
    SetBit(w0, 8, flags & 0x10);
    link.WritePort(slot, w0, 0);
}

uint8_t SetShowCadr(RegisterLink& link, int slot, const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    RegisterImage& image = link.Image(slot);
    if (count <= 0 || !points) throw MarlError("no points");
    const bool wide = image.words[0] & 0x20;
    // Computed in 64 bits, so no count can overflow: 1000 points give 8000 bytes, or 16000 when
    // wide.
    uint64_t length = static_cast<uint64_t>(count) * (wide ? 16u : 8u);
    // A frame beyond the controller's limit is cut short without an error, while one beyond the
    // packet buffer throws. Both tests come before the image is changed.
    if (length > link.FrameLengthLimit(slot)) length = link.FrameLengthLimit(slot);
    if (length == 0 || length > kMaxFrameMemoryData) throw MarlError("frame larger than the packet buffer");

    uint32_t& w0 = image.words[0];
    SetBit(w0, 0, true);
    w0 = (w0 & 0xFFFF) | (static_cast<uint32_t>(period) & 0xFFFF) << 16;
    SetBit(w0, 7, flags & 0x02);
    SetBit(w0, 2, flags & 0x04);
    SetBit(w0, 3, flags & 0x08);
    SetBit(w0, 1, flags & 0x10);

    uint32_t& w1 = image.words[1];
    SetByte(w1, 1, static_cast<uint8_t>(length));
    SetByte(w1, 2, static_cast<uint8_t>(length >> 8));
    // Bit 16 of the length goes here, above the two bytes already stored: 70000 is 0x11170, giving
    // 0x70, 0x11 and a 1 in this byte. The packet limit keeps lengths within 17 bits.
    uint8_t frameBits = static_cast<uint8_t>((length >> 16) & 1) | 0x20 | ((flags & 0x01) ? 0x10 : 0);
    uint64_t address;
    if (image.frameToggle) {
        address = 0;
    } else {
        frameBits |= 0x08;
        address = link.UpperFrameAddress(slot);
    }
    SetByte(w1, 3, frameBits);
    // Both words must be final by now, because the link sends them from the image behind the data.
    link.WriteFrameMemory(slot, points, address, static_cast<size_t>(length));
    // Flipped after the write, so if that throws the next frame uses the same buffer again.
    image.frameToggle = !image.frameToggle;
    return 0;
}

void StopShow(RegisterLink& link, int slot)
{
    uint32_t& w0 = link.Image(slot).words[0];
    // SetShowCadr sets this bit again, so the next frame restarts output.
    SetBit(w0, 0, false);
    link.WritePort(slot, w0, 0);
}

bool SetIntCh(RegisterLink& link, int slot) { return link.ReadPort(slot, 1) & 0x10; }

int16_t GetVersionID(RegisterLink& link, int slot)
{
    uint32_t& w3 = link.Image(slot).words[3];
    w3 = link.ReadRegister(slot, 3);
    // Bytes 2 and 1 of the register form the version: 0x00123400 answers 0x1234.
    return static_cast<int16_t>(ByteOf(w3, 2) << 8 | ByteOf(w3, 1));
}

void SetShuter(RegisterLink& link, int slot, int32_t value)
{
    uint32_t& w1 = link.Image(slot).words[1];
    SetByte(w1, 0, static_cast<uint8_t>(value));
    // Bit 29 is the 0x20 that SetShowCadr puts in byte 3; it is cleared because no frame goes with
    // this write.
    SetBit(w1, 29, false);
    link.WritePort(slot, w1, 1);
}

bool GetIntDMX(RegisterLink& link, int slot) { return link.ReadPort(slot, 25) & 0x40; }

void SetDMXBuf(RegisterLink& link, int slot, const uint8_t* data, size_t length)
{
    RegisterImage& image = link.Image(slot);
    uint32_t& w6 = image.words[6];
    // Each half is 512 bytes, so a longer length would run past it. The data goes first, then bit
    // 10 names the half just filled.
    if (image.dmxToggle) {
        link.WriteMemory(slot, data, 0, length);
        SetBit(w6, 10, false);
    } else {
        link.WriteMemory(slot, data, 0x200, length);
        SetBit(w6, 10, true);
    }
    image.dmxToggle = !image.dmxToggle;
    link.WritePort(slot, w6, 6);
}

void GetDMXBuf(RegisterLink& link, int slot, uint8_t* data, size_t length)
{
    // Bit 7 of the port picks the half to read, at 0x400 or 0x600, apart from the output halves.
    const int half = (link.ReadPort(slot, 25) >> 7) & 1;
    link.ReadMemory(slot, data, 0x400 + half * 0x200, length);
}

void EnableDMX(RegisterLink& link, int slot, int32_t a, int32_t b)
{
    uint32_t& w6 = link.Image(slot).words[6];
    SetBit(w6, 8, a != 0);
    SetBit(w6, 9, b != 0);
    link.WritePort(slot, w6, 6);
}

void InitDMX512(RegisterLink& link, int slot, int selector, int32_t a, int32_t b, int32_t c, int32_t d)
{
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    const uint32_t uc = static_cast<uint32_t>(c), ud = static_cast<uint32_t>(d);
    // Unsigned copies keep the shifts defined for negative input. With a 1, b 2, c 1 and d 3 the
    // word is 0x0D020001.
    const uint32_t w = (ua & 0xFFFF) | ((ub << 16) & 0x1FF0000) | ((uc << 24) & 0x3000000) | (ud << 26);
    const int index = selector != 0 ? 5 : 4;
    link.Image(slot).words[index] = w;
    link.WritePort(slot, w, index);
}

int16_t GetTTL(RegisterLink& link, int slot)
{
    const uint8_t low = link.ReadPort(slot, 30);
    const uint8_t high = link.ReadPort(slot, 31);
    return static_cast<int16_t>(high << 8 | low);
}

// Bypasses the image: the whole value is sent each time, so there are no earlier bits to keep.
void SetTTL(RegisterLink& link, int slot, uint16_t value) { link.WritePort(slot, value, 7); }

uint8_t SetDelay(RegisterLink& link, int slot, uint8_t a, uint8_t b)
{
    uint32_t& w8 = link.Image(slot).words[8];
    // Packs the low four bits of each value: a 3 and b 5 give 0x35. Word 8 then goes to register
    // 9, so the two indexes differ.
    SetByte(w8, 0, static_cast<uint8_t>(a * 16 | (b & 15)));
    link.WritePort(slot, w8, 9);
    return 0;
}

}  // namespace reg

}  // namespace marl
