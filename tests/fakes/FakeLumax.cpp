// A fake Minilumax library (liblumax.so). Answers: "Lumax_GetPhysicalDevices",
// "Lumax_OpenDevice" (the handle), "Lumax_SendFrame" (0 taken), "Lumax_WaitForBuffer.free" (the
// bufferFree output). Lumax_SendFrame copies count × 18 bytes, Lumax_SendDmx its length. Built a
// second time without Lumax_StopFrame (FAKE_MISSING_NAME).
#include "tests/fakes/VendorFake.h"

// The one state behind all the calls of this library, made on first use and handed out by address,
// so scripted answers and the log are common to the test and the calls.
VENDOR_FAKE_EXPORT VendorFake* FakeVendorState()
{
    static VendorFake fake;
    return &fake;
}

namespace {
VendorFake& Fake() { return *FakeVendorState(); }
}  // namespace

VENDOR_FAKE_EXPORT int32_t Lumax_GetApiVersion() { return static_cast<int32_t>(Fake().Call("Lumax_GetApiVersion")); }
VENDOR_FAKE_EXPORT int32_t Lumax_GetPhysicalDevices() { return static_cast<int32_t>(Fake().Call("Lumax_GetPhysicalDevices")); }
// The scripted answer serves as the handle. The other calls log the handle they get without
// checking it, so a test finds wrong or closed handles in the log, not in a return value.
VENDOR_FAKE_EXPORT int32_t Lumax_OpenDevice(int32_t physical, int32_t channel)
{
    return static_cast<int32_t>(Fake().Call("Lumax_OpenDevice", {physical, channel}));
}
VENDOR_FAKE_EXPORT int32_t Lumax_CloseDevice(int32_t handle) { return static_cast<int32_t>(Fake().Call("Lumax_CloseDevice", {handle})); }
// The buffer is left as the caller had it; only its length is logged.
VENDOR_FAKE_EXPORT int32_t Lumax_GetDeviceInfo(int32_t handle, int32_t info, uint8_t*, int32_t length)
{
    return static_cast<int32_t>(Fake().Call("Lumax_GetDeviceInfo", {handle, info, length}));
}
// Two points give 2 × 18 = 36 bytes. The count is widened before multiplying, so a large one does
// not overflow 32 bits, and a count of zero or less copies nothing.
VENDOR_FAKE_EXPORT int32_t Lumax_SendFrame(int32_t handle, const uint8_t* points, int32_t count, int32_t rate, int32_t mode, int32_t* wait)
{
    if (wait) *wait = 0;
    return static_cast<int32_t>(
        Fake().Call("Lumax_SendFrame", {handle, count, rate, mode}, points, count > 0 ? static_cast<size_t>(count) * 18 : 0));
}
VENDOR_FAKE_EXPORT int32_t Lumax_WaitForBuffer(int32_t handle, int32_t timeout, int32_t* wait, int32_t* bufferFree)
{
    if (wait) *wait = 0;
    // Scripted apart from the return value, so a test can let the call succeed and still report no
    // free buffer.
    if (bufferFree) *bufferFree = static_cast<int32_t>(Fake().Answer("Lumax_WaitForBuffer.free"));
    return static_cast<int32_t>(Fake().Call("Lumax_WaitForBuffer", {handle, timeout}));
}
#ifndef FAKE_MISSING_NAME
VENDOR_FAKE_EXPORT int32_t Lumax_StopFrame(int32_t handle) { return static_cast<int32_t>(Fake().Call("Lumax_StopFrame", {handle})); }
#endif
VENDOR_FAKE_EXPORT int32_t Lumax_SetTTL(int32_t handle, int32_t ttl) { return static_cast<int32_t>(Fake().Call("Lumax_SetTTL", {handle, ttl})); }
VENDOR_FAKE_EXPORT int32_t Lumax_SetDmxMode(int32_t handle, int32_t tx, int32_t rx)
{
    return static_cast<int32_t>(Fake().Call("Lumax_SetDmxMode", {handle, tx, rx}));
}
VENDOR_FAKE_EXPORT int32_t Lumax_SendDmx(int32_t handle, const uint8_t* buffer, int32_t length)
{
    // A negative length becomes 0 here; cast directly to size_t it would be a huge size.
    return static_cast<int32_t>(Fake().Call("Lumax_SendDmx", {handle, length}, buffer, length > 0 ? static_cast<size_t>(length) : 0));
}
// Writes nothing to the buffer, whatever the scripted return value says.
VENDOR_FAKE_EXPORT int32_t Lumax_ReceiveDmx(int32_t handle, uint8_t*, int32_t length)
{
    return static_cast<int32_t>(Fake().Call("Lumax_ReceiveDmx", {handle, length}));
}
