/*
 * Plays a USB bus in memory, so a driver can run against scripted devices. A session must be
 * started with Init before ListDevices or Open finds a device; Open then hands out a handle that
 * forwards its calls to the shared device object. That object holds the scripts, the event log and
 * the unplugged flag under its own lock, apart from the bus's lock. Transfers take their results
 * from queues filled beforehand or by the responder, and the other logged calls pass through Log,
 * which lets an unplugged device override their result.
 */
#include "tests/fakes/FakeUsb.h"

#include <algorithm>
#include <cstring>

namespace {

// Shares ownership of the device, so a handle still works after RemoveAll has dropped the device
// from the bus. The constructor and destructor keep the open-handle count in balance, which lets a
// test detect a handle that was never released.
class FakeUsbHandle : public IUsbDevice {
public:
    explicit FakeUsbHandle(std::shared_ptr<FakeUsbDevice> device) : m_device(std::move(device)) { m_device->HandleOpened(); }
    ~FakeUsbHandle() override
    {
        FakeUsbEvent e;
        e.kind = FakeUsbEvent::Kind::Close;
        m_device->Log(e);
        m_device->HandleClosed();
    }

    int ClaimInterface(int interfaceNumber) override
    {
        FakeUsbEvent e;
        e.kind = FakeUsbEvent::Kind::Claim;
        e.endpoint = static_cast<uint8_t>(interfaceNumber);
        // Nothing remembers which interfaces are claimed: a claim fails only through claimError or
        // an unplugged device, and transfers don't check for one.
        e.result = m_device->claimError;
        return m_device->Log(e);
    }
    int ReleaseInterface(int interfaceNumber) override
    {
        FakeUsbEvent e;
        e.kind = FakeUsbEvent::Kind::Release;
        e.endpoint = static_cast<uint8_t>(interfaceNumber);
        return m_device->Log(e);
    }
    int SetAlternateSetting(int interfaceNumber, int alternateSetting) override
    {
        FakeUsbEvent e;
        e.kind = FakeUsbEvent::Kind::AltSetting;
        e.endpoint = static_cast<uint8_t>(interfaceNumber);
        e.value = alternateSetting;
        e.result = m_device->altError;
        return m_device->Log(e);
    }
    int InterruptTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds limit) override
    {
        return m_device->Transfer(FakeUsbEvent::Kind::Interrupt, endpoint, data, transferred, limit);
    }
    int BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds limit) override
    {
        return m_device->Transfer(FakeUsbEvent::Kind::Bulk, endpoint, data, transferred, limit);
    }
    // Control transfers have no script and don't reach the responder. The buffer is logged as the
    // caller passed it and is left unchanged; the result is 0, or NoDevice once unplugged.
    int ControlTransfer(const UsbSetup& setup, std::span<uint8_t> data, std::chrono::milliseconds limit) override
    {
        FakeUsbEvent e;
        e.kind = FakeUsbEvent::Kind::Control;
        e.setup = setup;
        e.limit = limit;
        e.data.assign(data.begin(), data.end());
        return m_device->Log(e);
    }
    int GetStringDescriptor(uint8_t index, std::span<uint8_t> out) override
    {
        FakeUsbEvent e;
        e.kind = FakeUsbEvent::Kind::String;
        e.value = index;
        auto it = m_device->strings.find(index);
        if (it == m_device->strings.end()) {
            // An index without a string fails with a pipe error, the way a real device stalls a
            // request it doesn't support.
            e.result = UsbError::Pipe;
            return m_device->Log(e);
        }
        const std::vector<uint8_t> bytes = UsbStringDescriptor(it->second);
        const size_t n = std::min(bytes.size(), out.size());
        std::memcpy(out.data(), bytes.data(), n);
        e.data.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // Success returns the number of bytes copied, not 0. A buffer shorter than the descriptor
        // gets just its first bytes, and the log holds the same cut copy.
        e.result = static_cast<int>(n);
        return m_device->Log(e);
    }
    std::vector<uint8_t> ActiveEndpoints(int interfaceNumber) override
    {
        // This query is not logged. An unplugged device and an interface without an entry both
        // give an empty list.
        if (m_device->Unplugged()) return {};
        auto it = m_device->activeEndpoints.find(interfaceNumber);
        return it == m_device->activeEndpoints.end() ? std::vector<uint8_t>{} : it->second;
    }

private:
    std::shared_ptr<FakeUsbDevice> m_device;
};

}  // namespace

void FakeUsbDevice::QueueReply(uint8_t endpoint, FakeUsbReply reply)
{
    std::lock_guard lock(m_mutex);
    // The key is the full endpoint address with its direction bit, so a reply queued for 0x81 is
    // never taken by a transfer on 0x01.
    m_replies[endpoint].push_back(std::move(reply));
}

void FakeUsbDevice::QueueOutResult(uint8_t endpoint, int result)
{
    std::lock_guard lock(m_mutex);
    m_outResults[endpoint].push_back(result);
}

void FakeUsbDevice::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
}

bool FakeUsbDevice::Unplugged() const
{
    std::lock_guard lock(m_mutex);
    return m_unplugged;
}

std::vector<FakeUsbEvent> FakeUsbDevice::Events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

void FakeUsbDevice::ClearEvents()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

std::vector<std::vector<uint8_t>> FakeUsbDevice::Sent(uint8_t endpoint) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<uint8_t>> sent;
    // Bit 0x80 marks an IN endpoint, so asking for one returns an empty list. Failed transfers are
    // in the log with their bytes but are left out here.
    for (const FakeUsbEvent& e : m_events)
        if ((e.kind == FakeUsbEvent::Kind::Bulk || e.kind == FakeUsbEvent::Kind::Interrupt) && e.endpoint == endpoint &&
            (endpoint & 0x80) == 0 && e.result == 0)
            sent.push_back(e.data);
    return sent;
}

int FakeUsbDevice::OpenHandles() const
{
    std::lock_guard lock(m_mutex);
    return m_openHandles;
}

void FakeUsbDevice::HandleOpened()
{
    std::lock_guard lock(m_mutex);
    ++m_openHandles;
}

void FakeUsbDevice::HandleClosed()
{
    std::lock_guard lock(m_mutex);
    --m_openHandles;
}

int FakeUsbDevice::Log(FakeUsbEvent event)
{
    std::lock_guard lock(m_mutex);
    // The override happens before the event is stored, so the log and the caller see the same
    // result. Close is exempt because a handle can still be closed after the device has gone.
    if (m_unplugged && event.kind != FakeUsbEvent::Kind::Close) event.result = UsbError::NoDevice;
    m_events.push_back(event);
    return event.result;
}

int FakeUsbDevice::Transfer(FakeUsbEvent::Kind kind, uint8_t endpoint, std::span<uint8_t> data, int& transferred,
                            std::chrono::milliseconds limit)
{
    FakeUsbEvent e;
    e.kind = kind;
    e.endpoint = endpoint;
    e.limit = limit;
    transferred = 0;
    const bool in = (endpoint & 0x80) != 0;
    {
        // Taking the script entry and logging the event happen under one lock, so the log order
        // matches the order in which replies were used. Log can't be called in this block: it
        // locks the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        if (m_unplugged) {
            e.result = UsbError::NoDevice;
        } else if (in) {
            auto& script = m_replies[endpoint];
            if (script.empty()) {
                // Returns at once without waiting; limit is only recorded in the event.
                e.result = UsbError::Timeout;
            } else {
                FakeUsbReply reply = std::move(script.front());
                script.pop_front();
                e.result = reply.result;
                if (reply.result == 0) {
                    // The reply has already left the queue, so what doesn't fit is lost: a 64-byte
                    // reply read into a 16-byte buffer gives 16 bytes, and the next read takes the
                    // next reply. A reply with a non-zero result delivers no data at all.
                    const size_t n = std::min(reply.data.size(), data.size());
                    std::memcpy(data.data(), reply.data.data(), n);
                    transferred = static_cast<int>(n);
                    e.data.assign(reply.data.begin(), reply.data.begin() + static_cast<std::ptrdiff_t>(n));
                }
            }
        } else {
            auto& results = m_outResults[endpoint];
            if (!results.empty()) {
                e.result = results.front();
                results.pop_front();
            }
            // The bytes are logged even when a scripted result makes the transfer fail, so Events
            // shows what was attempted.
            e.data.assign(data.begin(), data.end());
            if (e.result == 0) transferred = static_cast<int>(data.size());
        }
        m_events.push_back(e);
    }
    // Runs after the lock is released, because a responder that calls QueueReply would otherwise
    // deadlock. It finishes before the OUT transfer returns, so the driver's next IN transfer
    // finds the queued answer. It also runs after a failed transfer, so it should look at the
    // event's result.
    if (!in && responder) responder(*this, e);
    return e.result;
}

std::shared_ptr<FakeUsbDevice> FakeUsb::AddDevice(uint16_t vendorId, uint16_t productId)
{
    std::lock_guard lock(m_mutex);
    UsbDeviceInfo info;
    info.vendorId = vendorId;
    info.productId = productId;
    info.bus = 1;
    info.address = m_nextAddress++;
    // These are the keys under which the maker and product names are looked up in the device's
    // strings map; a test that needs names fills entries 1 and 2.
    info.manufacturerIndex = 1;
    info.productIndex = 2;
    m_devices.push_back(std::make_shared<FakeUsbDevice>(info));
    return m_devices.back();
}

void FakeUsb::RemoveAll()
{
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

int FakeUsb::Init()
{
    std::lock_guard lock(m_mutex);
    // A repeated Init succeeds without being counted, so InitCount tells how often the bus really
    // started. A failure through initError is not counted either and leaves the bus stopped, so a
    // later Init can succeed.
    if (m_started) return 0;
    if (initError != 0) return initError;
    m_started = true;
    ++m_inits;
    return 0;
}

void FakeUsb::Exit()
{
    std::lock_guard lock(m_mutex);
    // Only an Exit that ends a started bus is counted. The devices stay listed for the next Init.
    if (m_started) ++m_exits;
    m_started = false;
}

std::vector<UsbDeviceInfo> FakeUsb::ListDevices()
{
    std::lock_guard lock(m_mutex);
    std::vector<UsbDeviceInfo> list;
    if (!m_started) return list;
    for (const auto& d : m_devices) list.push_back(d->Info());
    return list;
}

std::unique_ptr<IUsbDevice> FakeUsb::Open(const UsbDeviceInfo& device, int& error)
{
    std::shared_ptr<FakeUsbDevice> found;
    {
        std::lock_guard lock(m_mutex);
        // Preset for both early returns: the bus not started, and no listed device matching the
        // given info.
        error = UsbError::NoDevice;
        if (!m_started) return nullptr;
        for (const auto& d : m_devices)
            if (d->Info() == device) found = d;
    }
    if (!found) return nullptr;
    FakeUsbEvent e;
    e.kind = FakeUsbEvent::Kind::Open;
    e.result = found->openError;
    // Logged after the bus lock is released, so the two locks are never held together here. A
    // failed open is logged too, and an unplugged device, though still listed, gives NoDevice
    // whatever openError says.
    error = found->Log(e);
    if (error != 0) return nullptr;
    return std::make_unique<FakeUsbHandle>(found);
}

namespace {

// A session of its own over a shared bus: Init/Exit are the session's, devices the bus's.
class SharedFakeUsb : public IUsb {
public:
    explicit SharedFakeUsb(std::shared_ptr<FakeUsb> bus) : m_bus(std::move(bus)) {}
    int Init() override { return m_bus->Init(); }
    void Exit() override { m_bus->Exit(); }
    std::vector<UsbDeviceInfo> ListDevices() override { return m_bus->ListDevices(); }
    std::unique_ptr<IUsbDevice> Open(const UsbDeviceInfo& device, int& error) override { return m_bus->Open(device, error); }

private:
    std::shared_ptr<FakeUsb> m_bus;
};

}  // namespace

UsbFactory FakeUsbFactory(std::shared_ptr<FakeUsb> bus)
{
    // The lambda holds its own reference to the bus, so the bus lives as long as the factory or a
    // session made by it. Each call returns a new wrapper, which the caller can destroy without
    // touching the test's FakeUsb.
    return [bus] { return std::make_unique<SharedFakeUsb>(bus); };
}

std::vector<uint8_t> UsbStringDescriptor(const std::u16string& text)
{
    // A descriptor starts with its total length in bytes and the type 3 for a string; UTF-16 units
    // follow, low byte first. "AB" gives 06 03 41 00 42 00.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(std::min<size_t>(2 + text.size() * 2, 255)), 3};
    for (char16_t c : text) {
        // The length field is a single byte, so only whole units that fit within 255 bytes are
        // added: at most 126 of them.
        if (bytes.size() + 2 > 255) break;
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}
