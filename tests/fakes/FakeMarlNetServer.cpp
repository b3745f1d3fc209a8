// A fake of libMarlNetServer.so (built as libMarlFake.so) for the Marl driver family's call
// sequences. Answers: "MaOpenDevices" (devices), "Ma_SetIntCh" (set non-zero for ready),
// "MaSetShowCadr", "MaStopShow", "Ma_SetDMXBuf". MaSetShowCadr copies count × 8 point bytes, Ma_SetDMXBuf count bytes. Built
// a second time without Ma_SetIntCh (FAKE_MISSING_NAME).
#include "tests/fakes/VendorFake.h"

VENDOR_FAKE_EXPORT VendorFake* FakeVendorState()
{
    static VendorFake fake;
    return &fake;
}

namespace {
VendorFake& Fake() { return *FakeVendorState(); }
}  // namespace

VENDOR_FAKE_EXPORT uint8_t MaOpenDevices() { return static_cast<uint8_t>(Fake().Call("MaOpenDevices")); }
VENDOR_FAKE_EXPORT void MaCloseDevices() { Fake().Call("MaCloseDevices"); }
VENDOR_FAKE_EXPORT int16_t GetVersionID(uint8_t dev) { return static_cast<int16_t>(Fake().Call("GetVersionID", {dev})); }
VENDOR_FAKE_EXPORT void Ma_InitChanal(uint8_t dev, int32_t flags) { Fake().Call("Ma_InitChanal", {dev, flags}); }
VENDOR_FAKE_EXPORT void Ma_SetShuter(uint8_t dev, int32_t value) { Fake().Call("Ma_SetShuter", {dev, value}); }
#ifndef FAKE_MISSING_NAME
VENDOR_FAKE_EXPORT uint8_t Ma_SetIntCh(uint8_t dev) { return static_cast<uint8_t>(Fake().Call("Ma_SetIntCh", {dev})); }
#endif
VENDOR_FAKE_EXPORT uint8_t MaSetShowCadr(uint8_t dev, const void* points, int32_t count, int32_t period, uint8_t flags)
{
    const size_t bytes = count > 0 ? static_cast<size_t>(count) * 8 : 0;
    return static_cast<uint8_t>(Fake().Call("MaSetShowCadr", {dev, count, period, flags}, points, bytes));
}
VENDOR_FAKE_EXPORT uint8_t MaStopShow(uint8_t dev) { return static_cast<uint8_t>(Fake().Call("MaStopShow", {dev})); }
VENDOR_FAKE_EXPORT void MaSetTTL(uint8_t dev, uint16_t value) { Fake().Call("MaSetTTL", {dev, value}); }
VENDOR_FAKE_EXPORT void Ma_EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c) { Fake().Call("Ma_EnableDMX", {dev, a, b, c}); }
VENDOR_FAKE_EXPORT int32_t Ma_SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count)
{
    return static_cast<int32_t>(Fake().Call("Ma_SetDMXBuf", {dev, count}, data, count > 0 ? static_cast<size_t>(count) : 0));
}
