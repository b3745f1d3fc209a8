// The byte protocol of first-generation MARL controllers (FTDI USB and network): 8-bit ports
// grouped into 32-bit control registers, and the controller's frame memory. RegisterImage is
// the host's copy of what it last wrote; the operations below update the image, then send the
// packets through a RegisterLink (one per transport). Every failure throws MarlError. Calls
// for one slot must not overlap; the device classes serialise them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace marl {

constexpr int kSlotsPerTransport = 6;
// One frame memory write: 6 header bytes, the data, then the writes of registers 0 and 1.
constexpr size_t kPacketBufferSize = 131072;
constexpr size_t kMaxFrameMemoryData = kPacketBufferSize - 18;
constexpr size_t kPortWriteSize = 6;
constexpr size_t kMemoryHeaderSize = 6;

struct RegisterImage {
    // Word 0..8 as the controller's registers 0..6 and 9 (word 7 unused); see PortOfRegister.
    std::array<uint32_t, 10> words{};
    bool frameToggle = false;  // set: the next frame goes to address 0
    bool dmxToggle = false;    // set: the next DMX data goes to address 0
};

// Register index 0..10 is port 4 x index; index 11 is port 144.
uint8_t PortOfRegister(int index);

inline uint8_t ByteOf(uint32_t word, int byte) { return static_cast<uint8_t>(word >> (8 * byte)); }
inline void SetByte(uint32_t& word, int byte, uint8_t value)
{
    word = (word & ~(0xFFu << (8 * byte))) | static_cast<uint32_t>(value) << (8 * byte);
}
inline void SetBit(uint32_t& word, int bit, bool on) { word = on ? word | (1u << bit) : word & ~(1u << bit); }

// Packet builders; each answers the number of bytes written into out.
size_t BuildPortWrite(std::span<uint8_t> out, uint8_t port, uint32_t value);
size_t BuildPortRead(std::span<uint8_t> out, uint8_t port);
// Header of a frame memory write (the high address bits 16-21 ride in the first byte).
size_t BuildFrameMemoryHeader(std::span<uint8_t> out, uint64_t address, size_t length);
size_t BuildMemoryWriteHeader(std::span<uint8_t> out, uint32_t address, size_t length);
size_t BuildMemoryRead(std::span<uint8_t> out, uint32_t address, size_t length);
// Header, data, then the port writes of registers 0 and 1; throws when it does not fit out.
size_t BuildFrameMemoryWrite(std::span<uint8_t> out, const uint8_t* data, uint64_t address, size_t length,
                             uint32_t register0, uint32_t register1);

// How the packets of one transport travel. Slot is 0..5.
class RegisterLink {
public:
    virtual ~RegisterLink() = default;
    virtual RegisterImage& Image(int slot) = 0;
    virtual void WritePort(int slot, uint32_t value, int index) = 0;
    virtual uint8_t ReadPort(int slot, uint8_t port) = 0;
    // Port 4 x index is the most significant byte of the answer.
    virtual uint32_t ReadRegister(int slot, int index) = 0;
    // Sends the data with the image's registers 0 and 1 behind it.
    virtual void WriteFrameMemory(int slot, const uint8_t* data, uint64_t address, size_t length) = 0;
    virtual void WriteMemory(int slot, const uint8_t* data, uint32_t address, size_t length) = 0;
    virtual void ReadMemory(int slot, uint8_t* data, uint32_t address, size_t length) = 0;
    // Where the second frame buffer starts, and the longest frame the controller holds.
    virtual uint64_t UpperFrameAddress(int slot) const = 0;
    virtual uint64_t FrameLengthLimit(int slot) const = 0;
};

// The device operations shared by both first-generation transports.
namespace reg {
void InitChanal(RegisterLink& link, int slot, int32_t flags);
// Answers 0; a frame larger than the packet buffer throws.
uint8_t SetShowCadr(RegisterLink& link, int slot, const uint8_t* points, int32_t count, int32_t period, uint8_t flags);
void StopShow(RegisterLink& link, int slot);
bool SetIntCh(RegisterLink& link, int slot);
int16_t GetVersionID(RegisterLink& link, int slot);
void SetShuter(RegisterLink& link, int slot, int32_t value);
bool GetIntDMX(RegisterLink& link, int slot);
void SetDMXBuf(RegisterLink& link, int slot, const uint8_t* data, size_t length);
void GetDMXBuf(RegisterLink& link, int slot, uint8_t* data, size_t length);
void EnableDMX(RegisterLink& link, int slot, int32_t a, int32_t b);
void InitDMX512(RegisterLink& link, int slot, int selector, int32_t a, int32_t b, int32_t c, int32_t d);
int16_t GetTTL(RegisterLink& link, int slot);
void SetTTL(RegisterLink& link, int slot, uint16_t value);
uint8_t SetDelay(RegisterLink& link, int slot, uint8_t a, uint8_t b);
}  // namespace reg

}  // namespace marl
