// MARL USB controllers: FTDI devices reached through the D2XX library (libftd2xx.so, loaded at
// run time; absent means no USB controllers). Lists the FTDI devices, opens those whose
// description names the brand, initialises the link at 921600 baud and carries the register
// protocol. Every D2XX failure throws MarlError with the operation's text, " - Return Error -"
// and the status text. Calls for one slot must not overlap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "marlnetserver/RegisterProtocol.h"
#include "platform/DynamicLibrary.h"

namespace marl {

using FtStatus = uint32_t;
using FtHandle = void*;
constexpr FtStatus kFtOk = 0;
constexpr FtStatus kFtNotDriverFound = 7;

// The D2XX entries the transport calls; a null entry answers status 7 (no driver).
struct FtdiApi {
    FtStatus (*Open)(int device, FtHandle* handle) = nullptr;
    FtStatus (*Close)(FtHandle) = nullptr;
    FtStatus (*Read)(FtHandle, void* buffer, uint32_t toRead, uint32_t* read) = nullptr;
    FtStatus (*Write)(FtHandle, const void* buffer, uint32_t toWrite, uint32_t* written) = nullptr;
    FtStatus (*SetBaudRate)(FtHandle, uint32_t baud) = nullptr;
    FtStatus (*ResetDevice)(FtHandle) = nullptr;
    FtStatus (*SetTimeouts)(FtHandle, uint32_t readMs, uint32_t writeMs) = nullptr;
    FtStatus (*GetQueueStatus)(FtHandle, uint32_t* rxBytes) = nullptr;
    FtStatus (*ListDevices)(void* arg1, void* arg2, uint32_t flags) = nullptr;
    FtStatus (*SetUSBParameters)(FtHandle, uint32_t inSize, uint32_t outSize) = nullptr;
    FtStatus (*SetLatencyTimer)(FtHandle, uint8_t ms) = nullptr;
    FtStatus (*Purge)(FtHandle, uint32_t mask) = nullptr;
};

// Binds the entries of a loaded D2XX library by name (missing names stay null).
FtdiApi BindFtdiApi(const DynamicLibrary& library);

// The status part of an error text ("FT_DEVICE_NOT_FOUND"), or "" for an unknown status.
std::string FtStatusText(FtStatus status);
// operation + " - Return Error -" + status text, or "Error Not Identifyed" for an unknown one.
std::string FtErrorText(const std::string& operation, FtStatus status);

constexpr size_t kFtDescriptionSize = 64;
constexpr uint32_t kFtdiBaudRate = 921600;

class UsbTransport final : public RegisterLink {
public:
    // api's entries are called as they are; the pauses are the link's settle time after
    // initialisation and the pause between answer polls (tests shorten them).
    explicit UsbTransport(FtdiApi api, std::chrono::milliseconds settle = std::chrono::milliseconds(300),
                          std::chrono::microseconds pollPause = std::chrono::microseconds(1000));

    // Lists, opens and initialises every MARL controller (at most six); answers their number.
    int OpenDevices();
    // Stops and closes every open slot.
    void CloseDevices();
    bool IsOpen(int slot) const;
    uint64_t MemorySize(int slot) const;
    // "MARL USB/SA" below 66001 bytes of frame memory, else "MARL 3 in 1 (USB mode)".
    std::string GetDevDesc(int slot) const;

    RegisterImage& Image(int slot) override;
    void WritePort(int slot, uint32_t value, int index) override;
    uint8_t ReadPort(int slot, uint8_t port) override;
    uint32_t ReadRegister(int slot, int index) override;
    void WriteFrameMemory(int slot, const uint8_t* data, uint64_t address, size_t length) override;
    void WriteMemory(int slot, const uint8_t* data, uint32_t address, size_t length) override;
    void ReadMemory(int slot, uint8_t* data, uint32_t address, size_t length) override;
    uint64_t UpperFrameAddress(int slot) const override { return MemorySize(slot); }
    uint64_t FrameLengthLimit(int slot) const override { return MemorySize(slot); }

private:
    struct Slot {
        FtHandle handle = nullptr;
        RegisterImage image;
        uint64_t memorySize = 65536;
        std::vector<uint8_t> packet;  // one frame memory write, allocated when the slot opens
    };
    Slot& At(int slot);
    const Slot& At(int slot) const;
    std::vector<std::string> ListDevices();
    bool OpenDevice(int listIndex, int slot);
    bool InitializeDevice(int slot);
    void Send(int slot, std::span<const uint8_t> data, const char* operation);
    // Waits until at least count bytes are queued; purges the input and throws when they do not come.
    void AwaitInput(int slot, uint32_t count, const char* operation);
    void ReadExactly(int slot, uint8_t* data, uint32_t count, const char* operation);

    FtdiApi m_api;
    std::chrono::milliseconds m_settle;
    std::chrono::microseconds m_pollPause;
    std::array<Slot, kSlotsPerTransport> m_slots;
};

}  // namespace marl
