// The HID seam: a session over hidapi (the kernel's hidraw devices) that lists HID devices with
// their ids and strings, opens one by its path and writes output reports to it or reads input
// reports with a time limit. Tests script the devices with tests/fakes/FakeHid.h. A session and
// its devices are used under their owner's mutex; an unplugged device fails its calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One HID interface as listed. An empty path means the system gave none for it.
struct HidDeviceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial;
};

// An opened HID device, closed on destruction.
class IHidDevice {
public:
    virtual ~IHidDevice() = default;
    // Writes one output report (report id first, 0 for devices without ids); the bytes written
    // or -1.
    virtual int Write(std::span<const uint8_t> report) = 0;
    // Reads one input report into data within limit; the bytes read, 0 when none came, or -1.
    virtual int Read(std::span<uint8_t> data, std::chrono::milliseconds limit) = 0;
};

class IHid {
public:
    virtual ~IHid() = default;
    // Every HID interface of the system, in the order the system lists them.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Opens the interface at path for reading and writing; null when it cannot be opened.
    virtual std::unique_ptr<IHidDevice> Open(const std::string& path) = 0;
};

// A new hidapi session.
std::unique_ptr<IHid> CreateHidApi();

// Makes the session a family manager uses; tests install one that makes fakes.
using HidFactory = std::function<std::unique_ptr<IHid>()>;
// CreateHidApi unless SetDefaultHidFactory replaced it.
HidFactory DefaultHidFactory();
// Null restores CreateHidApi.
void SetDefaultHidFactory(HidFactory factory);
