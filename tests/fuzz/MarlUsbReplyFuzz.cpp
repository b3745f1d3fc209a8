// MARL USB controllers answering with hostile bytes: the device listing, the memory size, the
// version, TTL and ready reads and DMX input, all taken from the fuzz input through a D2XX
// stand-in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "marlnetserver/MarlError.h"
#include "marlnetserver/UsbTransport.h"

using namespace marl;

namespace {

// Runs the USB transport against a table of driver functions that answer from the fuzz input. The
// entry point sets the two globals to the input, fills the table, opens the devices and works
// through each opened slot. Take, List, Queue and Read share this one cursor, so the order of
// driver calls decides which byte answers which question. The globals must be set before the first
// driver call.
const uint8_t* g_data = nullptr;
size_t g_left = 0;

// Gives 0 once the input is used up, so short inputs still run to the end and repeat exactly.
uint8_t Take()
{
    if (g_left == 0) return 0;
    --g_left;
    return *g_data++;
}

// The count is drawn again on each call, so a listing may disagree with a count given earlier. The
// caller must therefore bring room for nine buffers of 64 bytes.
uint32_t List(void* arg1, void* arg2, uint32_t flags)
{
    const uint32_t count = 1 + Take() % 9;
    if (flags & 0x80000000u) {
        *static_cast<uint32_t*>(arg1) = count;
        return 0;
    }
    char** buffers = static_cast<char**>(arg1);
    for (uint32_t i = 0; i < count; ++i) {
        std::memset(buffers[i], 0, 64);
        std::strcpy(buffers[i], (Take() & 1) ? "MARL USB" : "other");
    }
    *static_cast<uint32_t*>(arg2) = count;
    // A byte divisible by 16 makes the next byte the status, which may again be 0.
    return Take() % 16 == 0 ? Take() : 0;
}

// Adding 1 keeps the handle of device 0 from being null.
uint32_t Open(int device, void** handle)
{
    *handle = reinterpret_cast<void*>(static_cast<uintptr_t>(device) + 1);
    return 0;
}
uint32_t Ok(void*) { return 0; }
uint32_t Write(void*, const void*, uint32_t size, uint32_t* written)
{
    *written = size;
    return 0;
}
// std::min sees g_left after Take has used a byte: with 3 bytes left and the first one 200, it
// reports 2.
uint32_t Queue(void*, uint32_t* queued)
{
    *queued = static_cast<uint32_t>(std::min<size_t>(g_left, Take()));
    return 0;
}
// Near the end of the input this is a short read that still returns success, so the caller has to
// check the count.
uint32_t Read(void*, void* out, uint32_t size, uint32_t* read)
{
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, g_left));
    std::memcpy(out, g_data, n);
    g_data += n;
    g_left -= n;
    *read = n;
    return 0;
}
uint32_t Two(void*, uint32_t, uint32_t) { return 0; }
uint32_t One(void*, uint32_t) { return 0; }
uint32_t Latency(void*, uint8_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_data = data;
    g_left = size;
    FtdiApi api;
    api.ListDevices = List;
    api.Open = Open;
    api.Close = Ok;
    api.ResetDevice = Ok;
    api.Write = Write;
    api.Read = Read;
    api.GetQueueStatus = Queue;
    api.SetTimeouts = Two;
    api.SetUSBParameters = Two;
    api.SetBaudRate = One;
    api.Purge = One;
    api.SetLatencyTimer = Latency;
    UsbTransport usb(api, std::chrono::milliseconds(0), std::chrono::microseconds(0));
    const int opened = usb.OpenDevices();
    if (opened < 0 || opened > kSlotsPerTransport) __builtin_trap();
    // Static, so it is filled once per process. The largest frame below takes 1 + 255 * 40 = 10201
    // points of 8 bytes, well inside it.
    static std::vector<uint8_t> points(20000 * 8, 0x5A);
    std::vector<uint8_t> dmx(512);
    for (int slot = 0; slot < opened; ++slot) {
        if (usb.MemorySize(slot) == 0) __builtin_trap();
        (void)usb.GetDevDesc(slot);
        // The first MarlError skips the remaining calls for this slot, and the loop goes on with
        // the next slot.
        try {
            (void)reg::GetVersionID(usb, slot);
            (void)reg::GetTTL(usb, slot);
            (void)reg::SetIntCh(usb, slot);
            reg::GetDMXBuf(usb, slot, dmx.data(), dmx.size());
            reg::InitChanal(usb, slot, Take());
            reg::SetShowCadr(usb, slot, points.data(), 1 + Take() * 40, 1111, 30);
        } catch (const MarlError&) {
        }
    }
    usb.CloseDevices();
    return 0;
}
