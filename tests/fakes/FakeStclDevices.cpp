// A fake Showtacle kit (libStclDevices.so). Answers: "OpenDll" (0 opened), "SendFrame",
// "SendBlank" (0 taken); outputs "CreateDeviceList.count", "GetDeviceInfo.max" and
// "GetDeviceInfo.min" (the rates of every device); texts "id<n>" (device n's identifier, else
// "STCL-<n>"). SendFrame copies count × 10 bytes. Built a second time without SendBlank
// (FAKE_MISSING_NAME).
#include <algorithm>
#include <cstring>

#include "tests/fakes/VendorFake.h"

VENDOR_FAKE_EXPORT VendorFake* FakeVendorState()
{
    static VendorFake fake;
    return &fake;
}

namespace {
VendorFake& Fake() { return *FakeVendorState(); }
}  // namespace

VENDOR_FAKE_EXPORT int32_t OpenDll() { return static_cast<int32_t>(Fake().Call("OpenDll")); }
VENDOR_FAKE_EXPORT int32_t CreateDeviceList(int32_t* count)
{
    // The count is written before the call is logged and whatever its result, so a scripted
    // failure still delivers a count. A null pointer skips only the output.
    if (count) *count = static_cast<int32_t>(Fake().Answer("CreateDeviceList.count"));
    return static_cast<int32_t>(Fake().Call("CreateDeviceList"));
}
VENDOR_FAKE_EXPORT int32_t GetDeviceInfo(int32_t device, uint8_t* info)
{
    const int32_t max = static_cast<int32_t>(Fake().Answer("GetDeviceInfo.max"));
    const int32_t min = static_cast<int32_t>(Fake().Answer("GetDeviceInfo.min"));
    // Writes both rates low byte first, max into bytes 0 to 3 and min into bytes 4 to 7, so info
    // must hold 8 bytes. A max of 30000 (0x7530) gives 30 75 00 00. The unsigned cast keeps the
    // sign out of the shift.
    for (int i = 0; i < 4; ++i) {
        info[i] = static_cast<uint8_t>(static_cast<uint32_t>(max) >> (8 * i));
        info[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(min) >> (8 * i));
    }
    return static_cast<int32_t>(Fake().Call("GetDeviceInfo", {device}));
}
VENDOR_FAKE_EXPORT int32_t GetDeviceIdentifier(int32_t device, char* text, int32_t size)
{
    std::string id = Fake().Text("id" + std::to_string(device));
    if (id.empty()) id = "STCL-" + std::to_string(device);
    // Leaves room for the terminator: with size 5, "STCL-0" is cut to "STCL" and the zero lands in
    // text[4]. A size of 0 or less copies nothing and writes no terminator.
    const size_t n = std::min(id.size(), static_cast<size_t>(size > 0 ? size - 1 : 0));
    std::memcpy(text, id.data(), n);
    if (size > 0) text[n] = 0;
    return static_cast<int32_t>(Fake().Call("GetDeviceIdentifier", {device, size}));
}
VENDOR_FAKE_EXPORT int32_t SendFrame(int32_t device, const uint8_t* points, int32_t count, int32_t rate)
{
    // A count of 3 copies 30 bytes; zero or a negative count copies none but is logged as given.
    return static_cast<int32_t>(Fake().Call("SendFrame", {device, count, rate}, points, count > 0 ? static_cast<size_t>(count) * 10 : 0));
}
#ifndef FAKE_MISSING_NAME
VENDOR_FAKE_EXPORT int32_t SendBlank(int32_t device, int32_t x, int32_t y) { return static_cast<int32_t>(Fake().Call("SendBlank", {device, x, y})); }
#endif
VENDOR_FAKE_EXPORT int32_t CloseDll() { return static_cast<int32_t>(Fake().Call("CloseDll")); }
