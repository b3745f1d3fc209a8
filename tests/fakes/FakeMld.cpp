// A fake "*.mld" plug-in. Answers: "MLRegisterDriver" (the id), "MLDevicePresent",
// "MLNumDevices", "MLInitDevice", "MLInitShow", "MLDraw", "MLParams"; text "MLGetName" (else
// "Fake Laser"). MLRegisterDriver copies its 10 bytes, MLDraw count × 15 bytes, MLParams 7 bytes.
// Built a second time without MLParams (FAKE_MISSING_NAME).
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

VENDOR_FAKE_EXPORT int32_t MLDevicePresent() { return static_cast<int32_t>(Fake().Call("MLDevicePresent")); }
VENDOR_FAKE_EXPORT int32_t MLHalt() { return static_cast<int32_t>(Fake().Call("MLHalt")); }
VENDOR_FAKE_EXPORT int32_t MLGetName(char* name)
{
    std::string text = Fake().Text("MLGetName");
    if (text.empty()) text = "Fake Laser";
    // Fills the whole 64-byte buffer the caller gives, as a plug-in may.
    std::memset(name, 0, 64);
    std::memcpy(name, text.data(), std::min<size_t>(text.size(), 64));
    return static_cast<int32_t>(Fake().Call("MLGetName"));
}
VENDOR_FAKE_EXPORT int32_t MLNumDevices(uint16_t id) { return static_cast<int32_t>(Fake().Call("MLNumDevices", {id})); }
VENDOR_FAKE_EXPORT int32_t MLInitDevice(uint16_t id) { return static_cast<int32_t>(Fake().Call("MLInitDevice", {id})); }
VENDOR_FAKE_EXPORT int32_t MLInitShow(uint16_t id, int32_t device) { return static_cast<int32_t>(Fake().Call("MLInitShow", {id, device})); }
VENDOR_FAKE_EXPORT int32_t MLHaltShow(uint16_t id, int32_t device) { return static_cast<int32_t>(Fake().Call("MLHaltShow", {id, device})); }
VENDOR_FAKE_EXPORT int32_t MLDraw(uint16_t id, int32_t device, const uint8_t* points, int32_t count)
{
    return static_cast<int32_t>(Fake().Call("MLDraw", {id, device, count}, points, count > 0 ? static_cast<size_t>(count) * 15 : 0));
}
#ifndef FAKE_MISSING_NAME
VENDOR_FAKE_EXPORT int32_t MLParams(uint16_t id, int32_t device, const uint8_t* parameters)
{
    return static_cast<int32_t>(Fake().Call("MLParams", {id, device}, parameters, 7));
}
#endif
VENDOR_FAKE_EXPORT uint16_t MLRegisterDriver(const uint8_t* info) { return static_cast<uint16_t>(Fake().Call("MLRegisterDriver", {}, info, 10)); }
