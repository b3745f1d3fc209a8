/*
 * The exported functions work on the single FakeFtdi() instance and hold its mutex for the whole
 * call. Those that go through Enter are logged first, and where its result is checked, a forced
 * status ends the call before the device is looked up or changed. FT_Open gives out a handle that
 * DeviceOf later turns back into an open device. FT_Write passes bytes to that device's emulator
 * and queues the answer in rx, which FT_GetQueueStatus counts and FT_Read empties.
 */
#include "tests/fakes/MarlFakeFtdi.h"

#include <algorithm>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalidHandle = 1;
constexpr uint32_t kDeviceNotFound = 2;

// Handle 1 is device 0, and null is no device. A closed device gives nullptr too, so calls after
// FT_Close answer kInvalidHandle. The caller must hold the mutex.
MarlFakeFtdiDevice* DeviceOf(MarlFakeFtdi& f, void* handle)
{
    const auto index = reinterpret_cast<uintptr_t>(handle);
    if (index == 0 || index > f.devices.size()) return nullptr;
    MarlFakeFtdiDevice* d = f.devices[index - 1].get();
    return d->open ? d : nullptr;
}

// Logs the call; answers the forced status, or 0.
uint32_t Enter(MarlFakeFtdi& f, const std::string& name, const std::string& args = "")
{
    // Logged before the status is looked up, so calls made to fail appear as well, as "FT_Open 0"
    // or, without arguments, "FT_Close".
    f.calls.push_back(args.empty() ? name : name + " " + args);
    const auto it = f.fail.find(name);
    return it == f.fail.end() ? kOk : it->second;
}

}  // namespace

MarlFakeFtdi& FakeFtdi()
{
    static MarlFakeFtdi fake;
    return fake;
}

void MarlFakeFtdi::Reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Old handles are not remembered: after a new Add, handle 1 means the new device, which stays
    // closed until FT_Open.
    devices.clear();
    calls.clear();
    fail.clear();
}

int MarlFakeFtdi::Add(const std::string& description, uint32_t register10)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto device = std::make_unique<MarlFakeFtdiDevice>();
    device->description = description;
    device->emulator.SetRegister(10, register10);
    devices.push_back(std::move(device));
    return static_cast<int>(devices.size()) - 1;
}

// Returns a copy of all bytes sent to the device since it was added, over every open and close. An
// index out of range throws std::out_of_range.
std::vector<uint8_t> MarlFakeFtdi::Written(int device)
{
    std::lock_guard<std::mutex> lock(mutex);
    return devices.at(static_cast<size_t>(device))->written;
}

std::vector<std::string> MarlFakeFtdi::Calls()
{
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

// The flags decide what the arguments are: arg1 is either where the count goes or an array of text
// buffers, with the count then going to arg2. The top bit is tested first and wins if both are
// set.
FAKE_EXPORT uint32_t FT_ListDevices(void* arg1, void* arg2, uint32_t flags)
{
    MarlFakeFtdi& f = FakeFtdi();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const uint32_t s = Enter(f, "FT_ListDevices", std::to_string(flags))) return s;
    const auto count = static_cast<uint32_t>(f.devices.size());
    if (flags & 0x80000000u) {
        *static_cast<uint32_t*>(arg1) = count;
        return kOk;
    }
    if (flags & 0x20000000u) {
        // As the real driver: one description per device, into as many buffers as there are devices.
        char** buffers = static_cast<char**>(arg1);
        for (uint32_t i = 0; i < count; ++i) {
            // Each buffer must hold at least 64 bytes. At most 63 are copied, so the last zero
            // stays and a longer description is cut but still terminated.
            std::memset(buffers[i], 0, 64);
            std::strncpy(buffers[i], f.devices[i]->description.c_str(), 63);
        }
        *static_cast<uint32_t*>(arg2) = count;
        return kOk;
    }
    return 6;
}

FAKE_EXPORT uint32_t FT_Open(int device, void** handle)
{
    MarlFakeFtdi& f = FakeFtdi();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const uint32_t s = Enter(f, "FT_Open", std::to_string(device))) return s;
    if (device < 0 || static_cast<size_t>(device) >= f.devices.size()) return kDeviceNotFound;
    // The handle is the index plus one, which keeps device 0 from getting a null handle. Opening a
    // device twice succeeds and gives the same handle.
    f.devices[static_cast<size_t>(device)]->open = true;
    *handle = reinterpret_cast<void*>(static_cast<uintptr_t>(device) + 1);
    return kOk;
}

FAKE_EXPORT uint32_t FT_Close(void* handle)
{
    MarlFakeFtdi& f = FakeFtdi();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const uint32_t s = Enter(f, "FT_Close")) return s;
    MarlFakeFtdiDevice* d = DeviceOf(f, handle);
    if (!d) return kInvalidHandle;
    // Unread answers, the written bytes and the emulator's state outlast the close and are there
    // again after the next FT_Open.
    d->open = false;
    return kOk;
}

FAKE_EXPORT uint32_t FT_Write(void* handle, const void* data, uint32_t size, uint32_t* written)
{
    MarlFakeFtdi& f = FakeFtdi();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const uint32_t s = Enter(f, "FT_Write", std::to_string(size))) return s;
    MarlFakeFtdiDevice* d = DeviceOf(f, handle);
    if (!d) return kInvalidHandle;
    const auto* bytes = static_cast<const uint8_t*>(data);
    d->written.insert(d->written.end(), bytes, bytes + size);
    const std::vector<uint8_t> answer = d->emulator.Feed(std::span<const uint8_t>(bytes, size));
    // A silent device still feeds its emulator, so packets and port writes are recorded; just the
    // answer is dropped.
    if (!d->silent) d->rx.insert(d->rx.end(), answer.begin(), answer.end());
    *written = size;
    return kOk;
}

FAKE_EXPORT uint32_t FT_Read(void* handle, void* data, uint32_t size, uint32_t* read)
{
    MarlFakeFtdi& f = FakeFtdi();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const uint32_t s = Enter(f, "FT_Read", std::to_string(size))) return s;
    MarlFakeFtdiDevice* d = DeviceOf(f, handle);
    if (!d) return kInvalidHandle;
    // Never waits for more: asked for 10 bytes with 4 queued, it hands over 4 and still answers
    // kOk, and an empty queue gives 0.
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(d->rx.size()));
    std::copy(d->rx.begin(), d->rx.begin() + n, static_cast<uint8_t*>(data));
    d->rx.erase(d->rx.begin(), d->rx.begin() + n);
    *read = n;
    return kOk;
}

// Does not go through Enter, so polling adds nothing to calls and an entry in fail has no effect
// here.
FAKE_EXPORT uint32_t FT_GetQueueStatus(void* handle, uint32_t* queued)
{
    MarlFakeFtdi& f = FakeFtdi();
    std::lock_guard<std::mutex> lock(f.mutex);
    MarlFakeFtdiDevice* d = DeviceOf(f, handle);
    if (!d) return kInvalidHandle;
    *queued = static_cast<uint32_t>(d->rx.size());
    return kOk;
}

FAKE_EXPORT uint32_t FT_Purge(void* handle, uint32_t mask)
{
    MarlFakeFtdi& f = FakeFtdi();
    std::lock_guard<std::mutex> lock(f.mutex);
    Enter(f, "FT_Purge", std::to_string(mask));
    MarlFakeFtdiDevice* d = DeviceOf(f, handle);
    if (!d) return kInvalidHandle;
    // Bit 0 drops the unread answers; other bits show in the log alone. A half-received packet
    // stays in the emulator.
    if (mask & 1) d->rx.clear();
    return kOk;
}

// Defines a call that is logged and checks its handle but stores no setting. The function's name
// doubles as log text and key into fail, args_text may use the parameters, and the handle
// parameter must be called handle.
#define FAKE_SETTER(name, args_decl, args_text)                          \
    FAKE_EXPORT uint32_t name args_decl                                  \
    {                                                                    \
        MarlFakeFtdi& f = FakeFtdi();                                    \
        std::lock_guard<std::mutex> lock(f.mutex);                       \
        if (const uint32_t s = Enter(f, #name, args_text)) return s;     \
        return DeviceOf(f, handle) ? kOk : kInvalidHandle;               \
    }

FAKE_SETTER(FT_ResetDevice, (void* handle), "")
FAKE_SETTER(FT_SetTimeouts, (void* handle, uint32_t readMs, uint32_t writeMs),
            std::to_string(readMs) + " " + std::to_string(writeMs))
FAKE_SETTER(FT_SetLatencyTimer, (void* handle, uint8_t ms), std::to_string(ms))
FAKE_SETTER(FT_SetBaudRate, (void* handle, uint32_t baud), std::to_string(baud))
FAKE_SETTER(FT_SetUSBParameters, (void* handle, uint32_t in, uint32_t out),
            std::to_string(in) + " " + std::to_string(out))
