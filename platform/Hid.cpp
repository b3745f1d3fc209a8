/*
 * Wraps hidapi in sessions that list and open devices, and keeps the process-wide choice of what
 * makes a session. A session whose start-up failed can still be called, but lists nothing and
 * opens nothing. The paths it lists are what opening expects, and each opened device holds its own
 * handle until destroyed.
 */
#include "platform/Hid.h"

#include <hidapi.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

std::wstring Text(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

class HidApiDevice : public IHidDevice {
public:
    explicit HidApiDevice(hid_device* device) : m_device(device) {}
    ~HidApiDevice() override { hid_close(m_device); }

    int Write(std::span<const uint8_t> report) override { return hid_write(m_device, report.data(), report.size()); }
    int Read(std::span<uint8_t> data, std::chrono::milliseconds limit) override
    {
        // hidapi takes a negative timeout as a wait without end, so -5 ms becomes 0, an immediate
        // poll; the upper clamp keeps a long limit from overflowing int.
        const int millis = static_cast<int>(std::clamp<int64_t>(limit.count(), 0, INT_MAX));
        return hid_read_timeout(m_device, data.data(), data.size(), millis);
    }

private:
    hid_device* m_device;
};

class HidApi : public IHid {
public:
    HidApi() { m_ready = hid_init() == 0; }
    // hid_exit is process-wide in hidapi: other sessions may still be open, so it is left to
    // the process end.

    std::vector<HidDeviceInfo> Enumerate() override
    {
        std::vector<HidDeviceInfo> list;
        if (!m_ready) return list;
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d; d = d->next) {
            HidDeviceInfo info;
            info.path = d->path ? d->path : "";
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.manufacturer = Text(d->manufacturer_string);
            info.product = Text(d->product_string);
            info.serial = Text(d->serial_number);
            list.push_back(std::move(info));
        }
        // The list owns the strings its entries point to, so it is freed only after they are
        // copied.
        hid_free_enumeration(all);
        return list;
    }
    std::unique_ptr<IHidDevice> Open(const std::string& path) override
    {
        if (!m_ready || path.empty()) return nullptr;
        hid_device* device = hid_open_path(path.c_str());
        if (!device) return nullptr;
        return std::make_unique<HidApiDevice>(device);
    }

private:
    bool m_ready = false;
};

std::mutex g_factoryMutex;
HidFactory g_factory;

}  // namespace

std::unique_ptr<IHid> CreateHidApi() { return std::make_unique<HidApi>(); }

HidFactory DefaultHidFactory()
{
    std::lock_guard lock(g_factoryMutex);
    // Returned by copy, so the caller runs it outside the lock; an empty one means the hidapi
    // default.
    if (g_factory) return g_factory;
    return &CreateHidApi;
}

void SetDefaultHidFactory(HidFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}
