// The USB seam: a session over libusb-1.0 that lists devices (ids, bus position, string
// indexes), opens them, claims interfaces, picks alternate settings and runs interrupt, bulk and
// control transfers with time limits. Results are libusb's own codes (0 or a negative UsbError),
// so a family that reports them (Helios: code - 5000) passes them on unchanged. Tests script the
// devices with tests/fakes/FakeUsb.h. A session and its devices are used under their owner's
// mutex; an unplugged device fails its calls (UsbError::NoDevice), it never blocks past the limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// libusb's error codes (checked against libusb.h in Usb.cpp).
namespace UsbError {
constexpr int Success = 0;
constexpr int Io = -1;
constexpr int InvalidParam = -2;
constexpr int Access = -3;
constexpr int NoDevice = -4;
constexpr int NotFound = -5;
constexpr int Busy = -6;
constexpr int Timeout = -7;
constexpr int Overflow = -8;
constexpr int Pipe = -9;
constexpr int Interrupted = -10;
constexpr int NoMem = -11;
constexpr int NotSupported = -12;
constexpr int Other = -99;
}  // namespace UsbError

// One device on the bus as listed: enough to find it again and to open it.
struct UsbDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t bus = 0;
    uint8_t address = 0;
    uint8_t manufacturerIndex = 0;  // string descriptor indexes from the device descriptor (0: none)
    uint8_t productIndex = 0;
    uint8_t serialIndex = 0;

    bool operator==(const UsbDeviceInfo&) const = default;
};

// A control request's setup fields; the data stage is the span given with it.
struct UsbSetup {
    uint8_t requestType = 0;  // direction (bit 7 = in), type and recipient
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

// An opened device. Closed on destruction (claimed interfaces are released first).
class IUsbDevice {
public:
    virtual ~IUsbDevice() = default;

    virtual int ClaimInterface(int interfaceNumber) = 0;
    virtual int ReleaseInterface(int interfaceNumber) = 0;
    virtual int SetAlternateSetting(int interfaceNumber, int alternateSetting) = 0;
    // Transfers on endpoint (bit 7 set: in, data is filled; else out, data is sent). transferred
    // gets the bytes moved, also on failure. 0 or a UsbError code.
    virtual int InterruptTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds limit) = 0;
    virtual int BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds limit) = 0;
    // The bytes of the data stage moved (>= 0) or a UsbError code.
    virtual int ControlTransfer(const UsbSetup& setup, std::span<uint8_t> data, std::chrono::milliseconds limit) = 0;
    // The raw string descriptor (length, type 3, UTF-16LE units) in the device's first language;
    // the bytes read (>= 0) or a UsbError code.
    virtual int GetStringDescriptor(uint8_t index, std::span<uint8_t> out) = 0;
    // The endpoint addresses of the interface's active alternate setting in descriptor order;
    // empty when the interface does not exist.
    virtual std::vector<uint8_t> ActiveEndpoints(int interfaceNumber) = 0;
};

// A USB session (a libusb context).
class IUsb {
public:
    virtual ~IUsb() = default;
    // Starts the session; 0 or a UsbError code. Nothing when already started.
    virtual int Init() = 0;
    // Ends the session; every device opened from it must be gone.
    virtual void Exit() = 0;
    // The devices on the bus in the system's order; empty before Init or on failure.
    virtual std::vector<UsbDeviceInfo> ListDevices() = 0;
    // Opens a listed device; null with error set when it cannot be opened (gone, no access).
    virtual std::unique_ptr<IUsbDevice> Open(const UsbDeviceInfo& device, int& error) = 0;
};

// A new libusb session (not started).
std::unique_ptr<IUsb> CreateLibUsb();

// Makes the session a family manager uses; tests install one that makes fakes.
using UsbFactory = std::function<std::unique_ptr<IUsb>()>;
// The factory managers made from now on use: CreateLibUsb unless SetDefaultUsbFactory replaced it.
UsbFactory DefaultUsbFactory();
// Null restores CreateLibUsb.
void SetDefaultUsbFactory(UsbFactory factory);

// The UTF-16 text of a string descriptor (length byte, type 3, little-endian units); nothing when
// the bytes are not one. The length byte is trusted only up to the bytes given.
std::optional<std::u16string> ParseUsbStringDescriptor(std::span<const uint8_t> bytes);
// The text of string descriptor index read from device, each unit's low byte kept (the form
// vendor tools compare); nothing when the device gives no such string.
std::optional<std::string> ReadUsbStringLowBytes(IUsbDevice& device, uint8_t index);
