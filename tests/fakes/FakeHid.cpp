/*
 * Keeps scripted HID interfaces behind shared pointers, so the test, the list and open handles all
 * look at the same state. A handle raises its interface's open count when made, lowers it when
 * destroyed, and passes writes on to the interface. Each call of the factory gives a new session,
 * and the sessions made from one factory share one list. The list has its own lock and so does
 * each interface; opening takes the list's lock first and then the interface's, and code added
 * here must keep that order.
 */
#include "tests/fakes/FakeHid.h"

namespace {

class FakeHidHandle : public IHidDevice {
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidInterface> device) : m_device(std::move(device)) { m_device->Opened(1); }
    ~FakeHidHandle() override { m_device->Opened(-1); }
    int Write(std::span<const uint8_t> report) override { return m_device->Write(report); }
    // Returns 0 at once, without waiting out the timeout and without touching the buffer.
    int Read(std::span<uint8_t>, std::chrono::milliseconds) override { return 0; }

private:
    std::shared_ptr<FakeHidInterface> m_device;
};

class SharedFakeHid : public IHid {
public:
    explicit SharedFakeHid(std::shared_ptr<FakeHid> hid) : m_hid(std::move(hid)) {}
    std::vector<HidDeviceInfo> Enumerate() override { return m_hid->Enumerate(); }
    std::unique_ptr<IHidDevice> Open(const std::string& path) override { return m_hid->Open(path); }

private:
    std::shared_ptr<FakeHid> m_hid;
};

}  // namespace

void FakeHidInterface::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
}

std::vector<std::vector<uint8_t>> FakeHidInterface::Reports() const
{
    std::lock_guard lock(m_mutex);
    return m_reports;
}

void FakeHidInterface::ClearReports()
{
    std::lock_guard lock(m_mutex);
    m_reports.clear();
}

int FakeHidInterface::OpenHandles() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

int FakeHidInterface::Write(std::span<const uint8_t> report)
{
    std::lock_guard lock(m_mutex);
    // Checked before recording, so the list holds only reports whose write succeeded.
    if (m_unplugged) return -1;
    m_reports.emplace_back(report.begin(), report.end());
    return static_cast<int>(report.size());
}

void FakeHidInterface::Opened(int delta)
{
    std::lock_guard lock(m_mutex);
    m_open += delta;
}

std::shared_ptr<FakeHidInterface> FakeHid::Add(const std::string& path, const std::wstring& product, uint16_t vendorId, uint16_t productId)
{
    HidDeviceInfo info;
    info.path = path;
    info.vendorId = vendorId;
    info.productId = productId;
    info.manufacturer = L"USBmicro";
    info.product = product;
    std::lock_guard lock(m_mutex);
    m_interfaces.push_back(std::make_shared<FakeHidInterface>(info));
    return m_interfaces.back();
}

std::vector<HidDeviceInfo> FakeHid::Enumerate()
{
    std::lock_guard lock(m_mutex);
    std::vector<HidDeviceInfo> list;
    for (const auto& i : m_interfaces) list.push_back(i->info);
    return list;
}

std::unique_ptr<IHidDevice> FakeHid::Open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // The first interface with the path decides, even when it refuses to open. One with an empty
    // path is listed but never opened, and a refused open makes no handle, so the open count stays
    // as it was.
    for (const auto& i : m_interfaces)
        if (!i->info.path.empty() && i->info.path == path) return i->openFails ? nullptr : std::make_unique<FakeHidHandle>(i);
    return nullptr;
}

HidFactory FakeHidFactory(std::shared_ptr<FakeHid> hid)
{
    return [hid] { return std::make_unique<SharedFakeHid>(hid); };
}
