/*
 * Carries register and memory traffic to FTDI devices through a table of D2XX function pointers.
 * OpenDevices lists the devices, fills slots from 0 up and gives each its handle, memory size and
 * packet buffer; the read and write methods then work on a slot until CloseDevices resets it.
 * Writes all pass through Send, and reads follow it with AwaitInput and ReadExactly. Failures
 * there surface as MarlError, while listing and opening turn them into an empty list or a skipped
 * device.
 */
#include "marlnetserver/UsbTransport.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "marlnetserver/MarlError.h"

namespace marl {

namespace {

constexpr uint32_t kFtListNumberOnly = 0x80000000;
constexpr uint32_t kFtListAll = 0x20000000;
constexpr uint32_t kFtOpenByDescription = 2;
constexpr uint32_t kFtPurgeRx = 1;
// With the default pause of 1000 microseconds this allows an answer about 200 ms.
constexpr int kAnswerPolls = 201;
// More devices than this are not listed at all: a listing that large is no FTDI bus.
constexpr uint32_t kMaxListed = 128;

// A missing entry looks like a driver failure to the callers, so none of them has to test the
// pointer.
template <typename F, typename... Args>
FtStatus Call(F* entry, Args... args)
{
    return entry ? entry(args...) : kFtNotDriverFound;
}

// Calls made without this, such as Close and Purge during clean-up, ignore their status on
// purpose: an error there must not replace the one being handled.
void Check(FtStatus status, const std::string& operation)
{
    if (status != kFtOk) throw MarlError(FtErrorText(operation, status));
}

}  // namespace

// Taking each type from the struct member keeps the cast and the declaration in step. The pointers
// are usable only while the library stays loaded.
FtdiApi BindFtdiApi(const DynamicLibrary& library)
{
    FtdiApi api;
    api.Open = library.Function<decltype(api.Open)>("FT_Open");
    api.Close = library.Function<decltype(api.Close)>("FT_Close");
    api.Read = library.Function<decltype(api.Read)>("FT_Read");
    api.Write = library.Function<decltype(api.Write)>("FT_Write");
    api.SetBaudRate = library.Function<decltype(api.SetBaudRate)>("FT_SetBaudRate");
    api.ResetDevice = library.Function<decltype(api.ResetDevice)>("FT_ResetDevice");
    api.SetTimeouts = library.Function<decltype(api.SetTimeouts)>("FT_SetTimeouts");
    api.GetQueueStatus = library.Function<decltype(api.GetQueueStatus)>("FT_GetQueueStatus");
    api.ListDevices = library.Function<decltype(api.ListDevices)>("FT_ListDevices");
    api.SetUSBParameters = library.Function<decltype(api.SetUSBParameters)>("FT_SetUSBParameters");
    api.SetLatencyTimer = library.Function<decltype(api.SetLatencyTimer)>("FT_SetLatencyTimer");
    api.Purge = library.Function<decltype(api.Purge)>("FT_Purge");
    return api;
}

std::string FtStatusText(FtStatus status)
{
    switch (status) {
    case 1: return "FT_INVALID_HANDLE";
    case 2: return "FT_DEVICE_NOT_FOUND";
    case 3: return "FT_DEVICE_NOT_OPENED";
    case 4: return "FT_IO_ERROR";
    case 5: return "FT_INSUFFICIENT_RESOURCES";
    case 6: return "FT_INVALID_PARAMETER";
    case 7: return "FT_NOTDRV_FOUND";
    default: return "";
    }
}

std::string FtErrorText(const std::string& operation, FtStatus status)
{
    const std::string text = FtStatusText(status);
    // Status 0 and codes above 7 have no text, and then the operation is left out of the message
    // too.
    if (text.empty()) return "Error Not Identifyed";
    return operation + " - Return Error -" + text;
}

UsbTransport::UsbTransport(FtdiApi api, std::chrono::milliseconds settle, std::chrono::microseconds pollPause)
    : m_api(api), m_settle(settle), m_pollPause(pollPause)
{
}

// Checks only the range; a closed slot is returned as well, with a null handle and an empty
// packet.
UsbTransport::Slot& UsbTransport::At(int slot)
{
    if (slot < 0 || slot >= kSlotsPerTransport) throw MarlError("slot out of range");
    return m_slots[static_cast<size_t>(slot)];
}

const UsbTransport::Slot& UsbTransport::At(int slot) const
{
    if (slot < 0 || slot >= kSlotsPerTransport) throw MarlError("slot out of range");
    return m_slots[static_cast<size_t>(slot)];
}

// Answers false for a slot out of range, where At would throw.
bool UsbTransport::IsOpen(int slot) const
{
    return slot >= 0 && slot < kSlotsPerTransport && m_slots[static_cast<size_t>(slot)].handle;
}

uint64_t UsbTransport::MemorySize(int slot) const { return At(slot).memorySize; }

std::string UsbTransport::GetDevDesc(int slot) const
{
    // The default size of 65536 falls below the limit, so a slot that is not open also gets the
    // first text.
    return MemorySize(slot) < 66001 ? "MARL USB/SA" : "MARL 3 in 1 (USB mode)";
}

RegisterImage& UsbTransport::Image(int slot) { return At(slot).image; }

// The position in the result is the device index that OpenDevice needs, so entries must not be
// filtered or sorted here. Any failure gives an empty list.
std::vector<std::string> UsbTransport::ListDevices()
{
    std::vector<std::string> descriptions;
    try {
        // Ask the number first: the listing writes one description per device into our buffers.
        uint32_t number = 0;
        Check(Call(m_api.ListDevices, static_cast<void*>(&number), static_cast<void*>(nullptr), kFtListNumberOnly),
              "FT_ListDevices");
        if (number == 0 || number > kMaxListed) return descriptions;
        // A few spare buffers for a device plugged in between the two calls.
        const size_t buffers = number + 8;
        std::vector<char> text(buffers * kFtDescriptionSize, '\0');
        // The extra last pointer stays null and marks the end of the array.
        std::vector<char*> pointers(buffers + 1, nullptr);
        for (size_t i = 0; i < buffers; ++i) pointers[i] = text.data() + i * kFtDescriptionSize;
        uint32_t listed = 0;
        Check(Call(m_api.ListDevices, static_cast<void*>(pointers.data()), static_cast<void*>(&listed),
                   kFtListAll | kFtOpenByDescription),
              "FT_ListDevices");
        // The driver's count may exceed the buffers given, and the loop below must stay within
        // them.
        listed = std::min<uint32_t>(listed, static_cast<uint32_t>(buffers));
        for (uint32_t i = 0; i < listed; ++i) {
            const char* entry = pointers[i];
            // strnlen stops at the buffer's end if a description fills all 64 bytes without a
            // terminator.
            descriptions.emplace_back(entry, strnlen(entry, kFtDescriptionSize));
        }
    } catch (const MarlError&) {
        descriptions.clear();
    }
    return descriptions;
}

bool UsbTransport::OpenDevice(int listIndex, int slot)
{
    FtHandle handle = nullptr;
    const FtStatus status = Call(m_api.Open, listIndex, &handle);
    // The handle is stored only after this test, so a failed open leaves the slot as it was.
    if (status != kFtOk || !handle) return false;
    At(slot).handle = handle;
    return true;
}

// Stops at the first step that fails and then skips the settle pause. Nothing is closed here; that
// is left to the caller.
bool UsbTransport::InitializeDevice(int slot)
{
    Slot& s = At(slot);
    s.image.frameToggle = false;
    try {
        Check(Call(m_api.ResetDevice, s.handle), "Ma_Initialize_USB_Device / FT_ResetDevice");
        Check(Call(m_api.SetTimeouts, s.handle, 100u, 0u), "Ma_Initialize_USB_Device / FT_SetTimeouts");
        // A latency of 1 ms makes the chip pass on short answers soon instead of holding them for
        // a fuller USB packet.
        Check(Call(m_api.SetLatencyTimer, s.handle, uint8_t{1}), "Ma_Initialize_USB_Device / FT_SetLatencyTimer");
        Check(Call(m_api.SetBaudRate, s.handle, kFtdiBaudRate), "Ma_Initialize_USB_Device / TFT_SetBaudRate");
        Check(Call(m_api.SetUSBParameters, s.handle, 2u, 1u), "Ma_Initialize_USB_Device / FT_SetUSBParameters");
        std::this_thread::sleep_for(m_settle);
    } catch (const MarlError&) {
        return false;
    }
    return true;
}

// Slots are filled without gaps: if entries 0 and 2 of the list match and open, they become slots
// 0 and 1. Filling starts at slot 0 whatever is open, so call CloseDevices before a second run.
int UsbTransport::OpenDevices()
{
    const std::vector<std::string> descriptions = ListDevices();
    int slot = 0;
    for (size_t j = 0; j < descriptions.size() && slot < kSlotsPerTransport; ++j) {
        std::string upper = descriptions[j];
        // Only ASCII letters are changed, so the match does not depend on the locale.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        if (upper.find("MARL") == std::string::npos) continue;
        if (!OpenDevice(static_cast<int>(j), slot)) continue;
        Slot& s = At(slot);
        // The result is not used; the register exchange below decides whether the device is kept.
        InitializeDevice(slot);
        try {
            s.image.words[0] = 0;
            WritePort(slot, 0, 0);
            SetByte(s.image.words[0], 1, 0x86);  // goes out with the next register-0 write
            const uint64_t blocks = ReadRegister(slot, 10);
            // Register 10 counts blocks of 128 bytes, so 1024 means 131072 bytes; 0 falls back to
            // 65536. The 64-bit type keeps large counts from wrapping.
            s.memorySize = blocks ? blocks * 128 : 65536;
        } catch (const MarlError&) {
            // A controller that does not take the first exchange is left closed.
            Call(m_api.Close, s.handle);
            // Clears the closed handle, so the next matching device can take this same slot.
            s = Slot();
            continue;
        }
        // Allocated last: a non-empty packet is what the memory writes take as the sign of an open
        // slot.
        s.packet.assign(kPacketBufferSize, 0);
        ++slot;
    }
    return slot;
}

// Writes 0 to register 0 before closing each handle. The reset then frees the packet buffer and
// clears the handle, so a second call does nothing.
void UsbTransport::CloseDevices()
{
    for (int slot = 0; slot < kSlotsPerTransport; ++slot) {
        Slot& s = m_slots[static_cast<size_t>(slot)];
        if (!s.handle) continue;
        try {
            s.image.words[0] = 0;
            WritePort(slot, 0, 0);
        } catch (const MarlError&) {
            // Closed all the same: the next slots must not stay open because of this one.
        }
        Call(m_api.Close, s.handle);
        s = Slot();
    }
}

void UsbTransport::Send(int slot, std::span<const uint8_t> data, const char* operation)
{
    Slot& s = At(slot);
    // Status 1 gives the invalid-handle text. This is the test that stops port access on a closed
    // slot.
    if (!s.handle) throw MarlError(FtErrorText(operation, 1));
    uint32_t written = 0;
    const FtStatus status = Call(m_api.Write, s.handle, static_cast<const void*>(data.data()),
                                 static_cast<uint32_t>(data.size()), &written);
    Check(status, operation);
    // D2XX can report success with fewer bytes written, so the count is checked as well.
    if (written < data.size()) throw MarlError(std::string(operation) + " - short write");
}

// Waits for all count bytes, not just the first, so the read that follows finds the whole answer
// queued. A failing status call throws at once, without the purge.
void UsbTransport::AwaitInput(int slot, uint32_t count, const char* operation)
{
    Slot& s = At(slot);
    for (int poll = 0; poll < kAnswerPolls; ++poll) {
        uint32_t queued = 0;
        Check(Call(m_api.GetQueueStatus, s.handle, &queued), operation);
        if (queued >= count) return;
        std::this_thread::sleep_for(m_pollPause);
    }
    // The answer may still come; dropping what is queued keeps it from answering the next request.
    Call(m_api.Purge, s.handle, kFtPurgeRx);
    throw MarlError(std::string(operation) + " - no answer");
}

void UsbTransport::ReadExactly(int slot, uint8_t* data, uint32_t count, const char* operation)
{
    Slot& s = At(slot);
    uint32_t read = 0;
    Check(Call(m_api.Read, s.handle, static_cast<void*>(data), count, &read), operation);
    if (read < count) {
        // The rest of a broken answer is dropped, or the next request would read it as its own.
        Call(m_api.Purge, s.handle, kFtPurgeRx);
        throw MarlError(std::string(operation) + " - short read");
    }
}

// Sends the value without waiting for an answer and leaves the register image alone; the caller
// keeps the two in step.
void UsbTransport::WritePort(int slot, uint32_t value, int index)
{
    uint8_t packet[kPortWriteSize];
    BuildPortWrite(packet, PortOfRegister(index), value);
    Send(slot, packet, "Ma_Write_Port_USB_Device / FT_Write");
}

uint8_t UsbTransport::ReadPort(int slot, uint8_t port)
{
    uint8_t request[2];
    BuildPortRead(request, port);
    Send(slot, request, "Ma_Read_Port_USB_Device / FT_Write");
    AwaitInput(slot, 1, "Ma_Read_Port_USB_Device / FT_GetStatus");
    uint8_t answer = 0;
    ReadExactly(slot, &answer, 1, "Ma_Read_Port_USB_Device / FT_Read");
    return answer;
}

uint32_t UsbTransport::ReadRegister(int slot, int index)
{
    uint32_t value = 0;
    const uint8_t p = static_cast<uint8_t>(4 * index);
    // The lowest port holds the highest byte. Register 10 is read from ports 40 to 43, and the
    // bytes 0, 0, 4, 0 give 1024. That is four separate exchanges, so a value that changes
    // meanwhile can come out mixed.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(ReadPort(slot, static_cast<uint8_t>(p + i))) << (8 * (3 - i));
    return value;
}

void UsbTransport::WriteFrameMemory(int slot, const uint8_t* data, uint64_t address, size_t length)
{
    Slot& s = At(slot);
    if (s.packet.empty()) throw MarlError(FtErrorText("Ma_Write_Mem_USB_Device / FT_Write", 1));
    // Words 0 and 1 of the image are handed to the builder with the data, so they must be up to
    // date before this call. Only the size it returns is sent, not the whole buffer.
    const size_t size = BuildFrameMemoryWrite(s.packet, data, address, length, s.image.words[0], s.image.words[1]);
    Send(slot, std::span<const uint8_t>(s.packet.data(), size), "Ma_Write_Mem_USB_Device / FT_Write");
}

void UsbTransport::WriteMemory(int slot, const uint8_t* data, uint32_t address, size_t length)
{
    Slot& s = At(slot);
    if (s.packet.empty()) throw MarlError(FtErrorText("Ma_Write_Mem_USB_Device / FT_Write", 1));
    // Must come before the copy: header and data share one packet buffer, and a longer write is
    // refused, not split.
    if (length > kPacketBufferSize - kMemoryHeaderSize) throw MarlError("memory write larger than the packet buffer");
    BuildMemoryWriteHeader(s.packet, address, length);
    std::memcpy(s.packet.data() + kMemoryHeaderSize, data, length);
    Send(slot, std::span<const uint8_t>(s.packet.data(), kMemoryHeaderSize + length),
         "Ma_Write_Mem_USB_Device / FT_Write");
}

// Uses a request of its own, not the slot's packet, so a closed slot is caught in Send. data needs
// room for length bytes.
void UsbTransport::ReadMemory(int slot, uint8_t* data, uint32_t address, size_t length)
{
    uint8_t request[kMemoryHeaderSize];
    BuildMemoryRead(request, address, length);
    Send(slot, request, "Ma_Read_Port_USB_Device / FT_Write");
    AwaitInput(slot, static_cast<uint32_t>(length), "Ma_Read_MEM_USB_Device / FT_Read");
    ReadExactly(slot, data, static_cast<uint32_t>(length), "Ma_Read_MEM_USB_Device / FT_Read");
}

}  // namespace marl
