// A fake QM2000 library (libld2000.so). Arguments passed by address are logged as their values
// on entry. Outputs: "InitialQMCheck.result", "BeginSessionEx.frame", "BeginSessionEx.result",
// "GetLDDLLModuleUsage.usage", "DisplayBufferStatus.status". WriteFrameEx copies the 88-byte
// frame record followed by the point records its count names. Built a second time without
// DisplayFreq3 (FAKE_MISSING_NAME).
#include <cstring>

#include "tests/fakes/VendorFake.h"

// The one state behind all the calls of this library, made on first use. It is exported next to
// them, so a test can script answers and read the log in the very object the calls use.
VENDOR_FAKE_EXPORT VendorFake* FakeVendorState()
{
    static VendorFake fake;
    return &fake;
}

namespace {
VendorFake& Fake() { return *FakeVendorState(); }
// A null pointer is logged as -99999, so the log tells it from a passed 0.
int64_t V(const int32_t* p) { return p ? *p : -99999; }
// The scripted answer is asked for only when there is somewhere to write it; a null output is
// skipped.
void Out(int32_t* p, const char* key)
{
    if (p) *p = static_cast<int32_t>(Fake().Answer(key));
}
}  // namespace

// The pattern of the plain calls: log the name with the arguments' values and return what the
// script answers for that name, cut to 32 bits. The untyped second pointer is neither read nor
// logged.
VENDOR_FAKE_EXPORT int32_t ReadProjectionZone(int32_t* zone, void*) { return static_cast<int32_t>(Fake().Call("ReadProjectionZone", {V(zone)})); }
VENDOR_FAKE_EXPORT int32_t InitialQMCheck(int32_t* result)
{
    Out(result, "InitialQMCheck.result");
    return static_cast<int32_t>(Fake().Call("InitialQMCheck"));
}
VENDOR_FAKE_EXPORT int32_t DisplayUpdate() { return static_cast<int32_t>(Fake().Call("DisplayUpdate")); }
VENDOR_FAKE_EXPORT int32_t DisplayBufferStatus(int32_t* status, int32_t* other)
{
    Out(status, "DisplayBufferStatus.status");
    // Only the status can be scripted; the second output is 0 on every call.
    if (other) *other = 0;
    return static_cast<int32_t>(Fake().Call("DisplayBufferStatus"));
}
VENDOR_FAKE_EXPORT int32_t DisplayFrame(int32_t* frame) { return static_cast<int32_t>(Fake().Call("DisplayFrame", {V(frame)})); }
// The record must have 88 readable bytes, as it is copied before anything is checked. The points
// are read only for a usable count, so they may be null otherwise. A count of 2 logs 88 + 2 × 36 =
// 160 bytes.
VENDOR_FAKE_EXPORT int32_t WriteFrameEx(const uint8_t* frame, const uint8_t* points)
{
    int32_t count = 0;
    // Copied out bytewise, since a byte pointer need not be aligned for an int32_t.
    std::memcpy(&count, frame + 60, 4);
    std::vector<uint8_t> data(frame, frame + 88);
    // A count outside 1 to 6000 copies no points, which bounds the read, but is still logged as it
    // came.
    if (count > 0 && count <= 6000) data.insert(data.end(), points, points + static_cast<size_t>(count) * 36);
    return static_cast<int32_t>(Fake().Call("WriteFrameEx", {count}, data.data(), data.size()));
}
VENDOR_FAKE_EXPORT int32_t WritePoint(int32_t* n, void*) { return static_cast<int32_t>(Fake().Call("WritePoint", {V(n)})); }
VENDOR_FAKE_EXPORT int32_t SetWorkingScanners(int32_t* s) { return static_cast<int32_t>(Fake().Call("SetWorkingScanners", {V(s)})); }
VENDOR_FAKE_EXPORT int32_t LoadPalette(int32_t* p, void*) { return static_cast<int32_t>(Fake().Call("LoadPalette", {V(p)})); }
VENDOR_FAKE_EXPORT int32_t SetWorkingTracks(int32_t* t) { return static_cast<int32_t>(Fake().Call("SetWorkingTracks", {V(t)})); }
VENDOR_FAKE_EXPORT int32_t SetWorkingFrame(int32_t* f) { return static_cast<int32_t>(Fake().Call("SetWorkingFrame", {V(f)})); }
VENDOR_FAKE_EXPORT int32_t EndSession() { return static_cast<int32_t>(Fake().Call("EndSession")); }
VENDOR_FAKE_EXPORT int32_t BeginSessionEx(int32_t* version, int32_t* frame, int32_t* points, int32_t* buffer, int32_t* undo, int32_t* result)
{
    // These outputs are cleared so that the caller never reads leftovers of its own; the other two
    // come from the script.
    for (int32_t* p : {version, points, buffer, undo})
        if (p) *p = 0;
    Out(frame, "BeginSessionEx.frame");
    Out(result, "BeginSessionEx.result");
    return static_cast<int32_t>(Fake().Call("BeginSessionEx"));
}
VENDOR_FAKE_EXPORT int32_t DisplayFlags(int32_t* flags) { return static_cast<int32_t>(Fake().Call("DisplayFlags", {V(flags)})); }
VENDOR_FAKE_EXPORT int32_t ResetLD() { return static_cast<int32_t>(Fake().Call("ResetLD")); }
VENDOR_FAKE_EXPORT int32_t OpenLDCommWindow() { return static_cast<int32_t>(Fake().Call("OpenLDCommWindow")); }
VENDOR_FAKE_EXPORT int32_t GetLDDLLModuleUsage(int32_t* usage)
{
    Out(usage, "GetLDDLLModuleUsage.usage");
    return static_cast<int32_t>(Fake().Call("GetLDDLLModuleUsage"));
}
VENDOR_FAKE_EXPORT int32_t DisplayProjectionZones(int32_t* zones) { return static_cast<int32_t>(Fake().Call("DisplayProjectionZones", {V(zones)})); }
#ifndef FAKE_MISSING_NAME
// The first three arguments are logged as inputs, and the last three are outputs set to 0, each of
// which may be null.
VENDOR_FAKE_EXPORT int32_t DisplayFreq3(int32_t* p, int32_t* v, int32_t* a, int32_t* ap, int32_t* av, int32_t* aa)
{
    for (int32_t* out : {ap, av, aa})
        if (out) *out = 0;
    return static_cast<int32_t>(Fake().Call("DisplayFreq3", {V(p), V(v), V(a)}));
}
#endif
