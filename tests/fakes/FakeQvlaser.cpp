// A fake EasyLase kit (libqvlaser.so). Card pointers are logged as the card number. Answers:
// "EasyLaseGetCardNum", "EasyLaseGetStatus" (1 ready), "EasyLaseWriteFrame" (non-zero
// accepted). EasyLaseWriteFrame copies its bytes, EasyLaseDMXOut its count bytes. Built a
// second time without EasyLaseGetDebugInfo (FAKE_MISSING_NAME).
#include "tests/fakes/VendorFake.h"

// The function-local static is built on the first call, so all the entry points below log into and
// take answers from one object. The function is exported so that code outside the library can
// reach that same object.
VENDOR_FAKE_EXPORT VendorFake* FakeVendorState()
{
    static VendorFake fake;
    return &fake;
}

namespace {
VendorFake& Fake() { return *FakeVendorState(); }
// Logs the number the pointer refers to, because an address would differ from run to run. A null
// card is logged as -1000, so the call is still recorded instead of crashing here.
int64_t Card(const int32_t* card) { return card ? *card : -1000; }
}  // namespace

VENDOR_FAKE_EXPORT int32_t EasyLaseGetCardNum() { return static_cast<int32_t>(Fake().Call("EasyLaseGetCardNum")); }
VENDOR_FAKE_EXPORT int32_t EasyLaseClose() { return static_cast<int32_t>(Fake().Call("EasyLaseClose")); }
VENDOR_FAKE_EXPORT int32_t EasyLaseGetStatus(const int32_t* card) { return static_cast<int32_t>(Fake().Call("EasyLaseGetStatus", {Card(card)})); }
VENDOR_FAKE_EXPORT int32_t EasyLaseWriteFrame(const int32_t* card, const uint8_t* points, int32_t bytes, uint16_t speed)
{
    // The log keeps bytes as given, but the copy length is held at 0 or above. A count of -1 is
    // logged as -1 and copies nothing; cast straight to size_t it would become a huge length.
    return static_cast<int32_t>(Fake().Call("EasyLaseWriteFrame", {Card(card), bytes, speed}, points, bytes > 0 ? static_cast<size_t>(bytes) : 0));
}
VENDOR_FAKE_EXPORT int32_t EasyLaseWriteFrameNR(const int32_t* card, const uint8_t*, int32_t bytes, uint16_t speed, uint16_t repeat)
{
    // Only the numbers are logged here; the points are not passed on, so a test can't compare them
    // as it can for EasyLaseWriteFrame.
    return static_cast<int32_t>(Fake().Call("EasyLaseWriteFrameNR", {Card(card), bytes, speed, repeat}));
}
VENDOR_FAKE_EXPORT int32_t EasyLaseStop(const int32_t* card) { return static_cast<int32_t>(Fake().Call("EasyLaseStop", {Card(card)})); }
VENDOR_FAKE_EXPORT int32_t EasyLaseWriteDMX(const int32_t* card, const uint8_t*) { return static_cast<int32_t>(Fake().Call("EasyLaseWriteDMX", {Card(card)})); }
// The output buffer is never written, so the caller keeps whatever it held before the call.
VENDOR_FAKE_EXPORT int32_t EasyLaseGetDMX(const int32_t* card, uint8_t*) { return static_cast<int32_t>(Fake().Call("EasyLaseGetDMX", {Card(card)})); }
VENDOR_FAKE_EXPORT int32_t EasyLaseDMXOut(const int32_t* card, const uint8_t* data, uint16_t baseAddress, uint16_t count)
{
    // count is unsigned, so it needs no guard against negative values; data must hold count
    // readable bytes.
    return static_cast<int32_t>(Fake().Call("EasyLaseDMXOut", {Card(card), baseAddress, count}, data, count));
}
VENDOR_FAKE_EXPORT int32_t EasyLaseDMXIn(const int32_t* card, uint8_t*, uint16_t baseAddress, uint16_t count)
{
    return static_cast<int32_t>(Fake().Call("EasyLaseDMXIn", {Card(card), baseAddress, count}));
}
VENDOR_FAKE_EXPORT int32_t EasyLaseWriteTTL(const int32_t* card, uint16_t ttl) { return static_cast<int32_t>(Fake().Call("EasyLaseWriteTTL", {Card(card), ttl})); }
VENDOR_FAKE_EXPORT int32_t EasyLaseGetLastError(const int32_t* card) { return static_cast<int32_t>(Fake().Call("EasyLaseGetLastError", {Card(card)})); }
#ifndef FAKE_MISSING_NAME
VENDOR_FAKE_EXPORT int32_t EasyLaseGetDebugInfo(const int32_t* card, void*, uint16_t size)
{
    return static_cast<int32_t>(Fake().Call("EasyLaseGetDebugInfo", {Card(card), size}));
}
#endif
