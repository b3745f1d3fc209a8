// A scripted set of HID interfaces for tests: each FakeHidInterface has a path, ids and strings
// and records the reports written to it while open; Unplug makes writes fail. FakeHid lists them
// in the order added. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Hid.h"

class FakeHidInterface {
public:
    explicit FakeHidInterface(HidDeviceInfo info) : info(std::move(info)) {}

    HidDeviceInfo info;
    bool openFails = false;

    void Unplug();
    std::vector<std::vector<uint8_t>> Reports() const;
    void ClearReports();
    int OpenHandles() const;

    // Used by the fake's handles.
    int Write(std::span<const uint8_t> report);
    void Opened(int delta);

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_reports;
    bool m_unplugged = false;
    int m_open = 0;
};

class FakeHid : public IHid {
public:
    std::shared_ptr<FakeHidInterface> Add(const std::string& path, const std::wstring& product, uint16_t vendorId = 0x0DE7,
                                          uint16_t productId = 0x0191);

    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<IHidDevice> Open(const std::string& path) override;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeHidInterface>> m_interfaces;
};

// A factory for SetDefaultHidFactory that hands out sessions over hid's interfaces.
HidFactory FakeHidFactory(std::shared_ptr<FakeHid> hid);
