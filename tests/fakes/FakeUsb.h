// A scripted USB bus for tests: FakeUsb plays the session, FakeUsbDevice one device with its
// ids, strings, endpoints and a script of replies per IN endpoint. Every call on a device
// (open, claim, alternate setting, transfers, close) is logged in order, so tests compare the
// bytes a driver sent. A responder may answer OUT transfers (a DAC emulator); Unplug makes every
// later call fail with UsbError::NoDevice. Thread-safe; the responder runs without the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Usb.h"

struct FakeUsbEvent {
    enum class Kind { Open, Claim, Release, AltSetting, Interrupt, Bulk, Control, String, Close };
    Kind kind = Kind::Open;
    uint8_t endpoint = 0;          // transfers; for Claim/Release/AltSetting the interface
    int value = 0;                 // AltSetting: the setting; String: the index
    std::vector<uint8_t> data;     // OUT: bytes sent; IN: bytes returned
    std::chrono::milliseconds limit{0};
    int result = 0;
    UsbSetup setup{};              // Control only
};

struct FakeUsbReply {
    int result = 0;
    std::vector<uint8_t> data;
};

class FakeUsbDevice {
public:
    explicit FakeUsbDevice(UsbDeviceInfo info) : m_info(info) {}

    const UsbDeviceInfo& Info() const { return m_info; }

    // Set up before the driver opens the device.
    int openError = 0;
    int claimError = 0;
    int altError = 0;
    std::map<uint8_t, std::u16string> strings;              // by index
    std::map<int, std::vector<uint8_t>> activeEndpoints;    // by interface
    // Called after each OUT transfer (success or not), without the device's lock.
    std::function<void(FakeUsbDevice&, const FakeUsbEvent&)> responder;

    // Replies taken in order by IN transfers on endpoint; an empty script times out.
    void QueueReply(uint8_t endpoint, FakeUsbReply reply);
    // Results of the next OUT transfers on endpoint (default: all bytes taken).
    void QueueOutResult(uint8_t endpoint, int result);
    void Unplug();
    bool Unplugged() const;

    std::vector<FakeUsbEvent> Events() const;
    void ClearEvents();
    // The bytes of the successful OUT transfers on endpoint, in order.
    std::vector<std::vector<uint8_t>> Sent(uint8_t endpoint) const;
    int OpenHandles() const;

    // Used by the fake's handles.
    int Transfer(FakeUsbEvent::Kind kind, uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds limit);
    int Log(FakeUsbEvent event);
    void HandleClosed();
    void HandleOpened();

private:
    const UsbDeviceInfo m_info;
    mutable std::mutex m_mutex;
    std::map<uint8_t, std::deque<FakeUsbReply>> m_replies;
    std::map<uint8_t, std::deque<int>> m_outResults;
    std::vector<FakeUsbEvent> m_events;
    bool m_unplugged = false;
    int m_openHandles = 0;
};

class FakeUsb : public IUsb {
public:
    FakeUsb() = default;
    ~FakeUsb() override = default;

    int initError = 0;

    // Adds a device at the next bus address (bus 1).
    std::shared_ptr<FakeUsbDevice> AddDevice(uint16_t vendorId, uint16_t productId);
    // Takes devices off the list (they stay valid for handles still open).
    void RemoveAll();

    int Init() override;
    void Exit() override;
    std::vector<UsbDeviceInfo> ListDevices() override;
    std::unique_ptr<IUsbDevice> Open(const UsbDeviceInfo& device, int& error) override;

    int InitCount() const { return m_inits; }
    int ExitCount() const { return m_exits; }
    bool Started() const { return m_started; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeUsbDevice>> m_devices;
    uint8_t m_nextAddress = 1;
    bool m_started = false;
    int m_inits = 0;
    int m_exits = 0;
};

// A factory for SetDefaultUsbFactory that hands out sessions sharing bus's devices.
UsbFactory FakeUsbFactory(std::shared_ptr<FakeUsb> bus);

// String descriptor bytes for text (what a device returns for it).
std::vector<uint8_t> UsbStringDescriptor(const std::u16string& text);
