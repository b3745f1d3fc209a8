/*
 * Provides drivers that touch no hardware and log what they are asked to do. A manager hands its
 * settings to each driver it creates, and the drivers add entries to the manager's log, which
 * tests read, count or wait on. Driver calls are serialised by the device mutex, while the log has
 * a lock of its own, so a test can read it during output.
 */
#include "tests/fakes/FakeDrivers.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "output/DriverManagerRegistry.h"

namespace {

// Counts across families and is atomic because drivers of different families share no lock.
std::atomic<int> g_liveDrivers{0};

class CFakeDriver : public CDeviceDriver, public IFrameDevice, public ITtlDevice, public IDmxDevice {
public:
    // The settings are copied here, so changing the manager later affects only drivers created
    // afterwards. The log is shared by reference.
    CFakeDriver(CFakeDriverManager& manager, int32_t index, std::wstring id)
        : CDeviceDriver(index, std::move(id)), m_family(manager.familyName), m_log(manager.log),
          m_repeats(manager.repeatsFrame), m_writeResult(manager.writeResult), m_endDarkResult(manager.endDarkResult),
          m_throwsLeft(manager.throwingWrites), m_duringEndDark(manager.duringEndDark)
    {
        ++g_liveDrivers;
    }
    ~CFakeDriver() override { --g_liveDrivers; }

    std::wstring GetFamilyName() const override { return m_family; }
    void Stop() override
    {
        std::lock_guard lock(DeviceMutex());
        Record(FakeDriverCall::Kind::Stop);
    }
    bool DoWriteFrame(const OutputFrame& frame) override
    {
        std::lock_guard lock(DeviceMutex());
        // The throw comes before logging, so a failed write of this kind leaves no Frame entry.
        // With throwingWrites = 2, the third write is the first one logged.
        if (m_throwsLeft > 0) {
            --m_throwsLeft;
            throw std::runtime_error("fake write failed");
        }
        FakeDriverCall call = Call(FakeDriverCall::Kind::Frame);
        call.points = frame.points;
        call.pointRate = frame.pointRate;
        m_log.Add(std::move(call));
        // A false result is returned after logging: a test sees the frame in the log even when the
        // driver reports failure.
        return m_writeResult;
    }
    bool DoBlank() override
    {
        std::lock_guard lock(DeviceMutex());
        Record(FakeDriverCall::Kind::Blank);
        return true;
    }
    bool EndDark() override
    {
        std::lock_guard lock(DeviceMutex());
        Record(FakeDriverCall::Kind::EndDark);
        // The entry is already in the log, so a test can wait for it and then act while this
        // callback still holds the device mutex.
        if (m_duringEndDark) m_duringEndDark(deviceIndex);
        return m_endDarkResult;
    }
    bool RepeatsFrame() const override { return m_repeats; }
    void WriteDmx(int32_t firstChannel, const uint8_t* data, int32_t count) override
    {
        std::lock_guard lock(DeviceMutex());
        const DmxRange range = ClampDmxRange(firstChannel, count);
        FakeDriverCall call = Call(FakeDriverCall::Kind::Dmx);
        call.firstChannel = range.firstChannel;
        // The offset skips the source bytes in front of the clamped range. With nothing left in
        // range, data is not read, but the call is still logged with empty dmx.
        if (range.count > 0) call.dmx.assign(data + range.dataOffset, data + range.dataOffset + range.count);
        m_log.Add(std::move(call));
    }

protected:
    void WriteTtlState(uint16_t state) override
    {
        FakeDriverCall call = Call(FakeDriverCall::Kind::Ttl);
        call.ttlState = state;
        m_log.Add(std::move(call));
    }

private:
    FakeDriverCall Call(FakeDriverCall::Kind kind) const
    {
        FakeDriverCall call;
        call.kind = kind;
        call.time = std::chrono::steady_clock::now();
        call.deviceIndex = deviceIndex;
        return call;
    }
    void Record(FakeDriverCall::Kind kind) { m_log.Add(Call(kind)); }

    const std::wstring m_family;
    FakeDriverLog& m_log;  // the manager's; managers outlive their drivers
    const bool m_repeats;
    const bool m_writeResult;
    const bool m_endDarkResult;
    int m_throwsLeft;  // under the device mutex
    const std::function<void(int32_t)> m_duringEndDark;
};

}  // namespace

bool EndsDark(const std::vector<FakeDriverCall>& calls, int32_t deviceIndex)
{
    // Starts dark so that a device without entries passes. Only frames and blanks change the
    // answer: Frame, Blank, Stop is dark, while Frame, EndDark is not, because a dark end does not
    // replace the blank.
    bool dark = true;
    for (const FakeDriverCall& call : calls) {
        if (call.deviceIndex != deviceIndex) continue;
        if (call.kind == FakeDriverCall::Kind::Frame) dark = false;
        if (call.kind == FakeDriverCall::Kind::Blank) dark = true;
    }
    return dark;
}

void FakeDriverLog::Add(FakeDriverCall call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
    // Kept apart from the size of the list, which Clear sets back to zero. This count only grows,
    // so a waiter can tell that something was added.
    ++m_callsAdded;
    m_callAdded.notify_all();
}

bool FakeDriverLog::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(m_mutex);
            // The count is taken before done() runs. If done() looks at 3 calls and a fourth
            // arrives before the wait begins, 4 differs from 3 and the wait ends at once, so no
            // call is missed.
            seen = m_callsAdded;
        }
        if (done()) return true;
        std::unique_lock lock(m_mutex);
        // At the time limit the condition is checked a last time, since it may depend on something
        // other than the log.
        if (!m_callAdded.wait_until(lock, end, [&] { return m_callsAdded != seen; })) return done();
    }
}

std::vector<FakeDriverCall> FakeDriverLog::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<FakeDriverCall> FakeDriverLog::Calls(FakeDriverCall::Kind kind) const
{
    std::lock_guard lock(m_mutex);
    std::vector<FakeDriverCall> calls;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(calls), [&](const FakeDriverCall& c) { return c.kind == kind; });
    return calls;
}

size_t FakeDriverLog::Count(FakeDriverCall::Kind kind) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_calls.begin(), m_calls.end(), [&](const FakeDriverCall& c) { return c.kind == kind; }));
}

void FakeDriverLog::Clear()
{
    std::lock_guard lock(m_mutex);
    // Leaves m_callsAdded alone and wakes no one: a running WaitUntil looks again only at the next
    // call added or at its limit.
    m_calls.clear();
}

CFakeDriverManager::CFakeDriverManager(std::wstring name, int32_t count, Keying keying)
    : CDeviceDriverManager(keying), deviceCount(count), familyName(std::move(name))
{
}

void CFakeDriverManager::Enumerate()
{
    // A repeated call returns before the counter, so enumerateCount counts real searches.
    if (enumerated) return;
    ++enumerateCount;
    devices.clear();
    for (int32_t i = 0; i < deviceCount; ++i)
        devices.emplace_back(familyName, L"fake-" + std::to_wstring(i), i);
    // Finding no devices leaves the family not enumerated, so the next call searches again and
    // picks up a changed deviceCount.
    enumerated = !devices.empty();
}

std::unique_ptr<CDeviceDriver> CFakeDriverManager::CreateDriver(const CDeviceController& entry, int32_t instanceNumber)
{
    // Thrown before the counter, so driversCreated leaves out failed attempts.
    if (failCreate) throw std::runtime_error("fake device failed");
    ++driversCreated;
    return std::make_unique<CFakeDriver>(*this, instanceNumber, entry.data);
}

void CFakeDriverManager::CloseDevices() { ++closeDevicesCount; }

int CFakeDriverManager::LiveDrivers() { return g_liveDrivers.load(); }

CFakeDriverManager& RegisterFakeDriverFamily(const std::wstring& name, int32_t deviceCount, CDeviceDriverManager::Keying keying)
{
    // Held until the function returns, so the lookup and the registration happen as one step for
    // other users of the registry lock.
    auto lock = DriverManagerRegistry::Lock();
    CDeviceDriverManager* manager = DriverManagerRegistry::Add(name, std::make_unique<CFakeDriverManager>(name, deviceCount, keying));
    // The reference cast throws std::bad_cast if the manager under this name is of another type,
    // instead of handing back a wrong one.
    return dynamic_cast<CFakeDriverManager&>(*manager);
}
