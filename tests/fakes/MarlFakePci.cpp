// Built twice: as libDeviceLaser.so (MARL_FAKE_ACCESSOR FakeDeviceLaser) and as lib3IN1Laser.so
// (FakeThreeInOne, MARL_FAKE_THREE_IN_ONE), whose Ma_EnableDMX takes three arguments and which
// also exports Ma_Set_Delay.
#include "tests/fakes/MarlFakePci.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The build supplies the function's name, so each of the two libraries has its own accessor and
// its own static state: calls logged in one don't appear in the other.
MarlFakePci& MARL_FAKE_ACCESSOR()
{
    static MarlFakePci fake;
    return fake;
}

namespace {

// Returns the state so that a query can log itself and pick its answer in one expression.
MarlFakePci& Log(const std::string& call)
{
    MarlFakePci& f = MARL_FAKE_ACCESSOR();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.calls.push_back(call);
    return f;
}

// Arguments arrive as int, so a uint8_t of 4 is logged as the digit 4, not as a character.
std::string S(int v) { return std::to_string(v); }

}  // namespace

// The answer is one byte, so devices should stay within 0 to 255; 256 would come out as 0.
FAKE_EXPORT uint8_t MaOpenDevices() { return static_cast<uint8_t>(Log("MaOpenDevices()").devices); }
FAKE_EXPORT void MaCloseDevices() { Log("MaCloseDevices()"); }
FAKE_EXPORT uint8_t MaStopShow(uint8_t i)
{
    Log("MaStopShow(" + S(i) + ")");
    return 0;
}
// The frame buffer is neither read nor logged; a test sees its count, period and flags.
FAKE_EXPORT uint8_t MaSetShowCadr(uint8_t i, const void*, int32_t count, int32_t period, uint8_t flags)
{
    Log("MaSetShowCadr(" + S(i) + "," + S(count) + "," + S(period) + "," + S(flags) + ")");
    return 0;
}
FAKE_EXPORT void Ma_InitChanal(uint8_t i, int32_t flags) { Log("Ma_InitChanal(" + S(i) + "," + S(flags) + ")"); }
FAKE_EXPORT uint8_t Ma_SetIntCh(uint8_t i) { return Log("Ma_SetIntCh(" + S(i) + ")").ready; }
FAKE_EXPORT int16_t GetVersionID(uint8_t i) { return Log("GetVersionID(" + S(i) + ")").version; }
FAKE_EXPORT void Ma_SetShuter(uint8_t i, int32_t v) { Log("Ma_SetShuter(" + S(i) + "," + S(v) + ")"); }
FAKE_EXPORT uint8_t Ma_GetIntDMX(uint8_t i)
{
    Log("Ma_GetIntDMX(" + S(i) + ")");
    return 7;
}
// The buffer is left untouched, so the caller keeps whatever it held before.
FAKE_EXPORT int32_t Ma_SetDMXBuf(uint8_t code, uint8_t*, int32_t count)
{
    Log("Ma_SetDMXBuf(" + S(code) + "," + S(count) + ")");
    return 0;
}
#ifdef MARL_FAKE_THREE_IN_ONE
// Functions with C linkage can't be overloaded, so one library can hold just one form of
// Ma_EnableDMX, and callers must use the matching argument list.
FAKE_EXPORT void Ma_EnableDMX(uint8_t i, uint8_t a, uint8_t c)
{
    Log("Ma_EnableDMX(" + S(i) + "," + S(a) + "," + S(c) + ")");
}
FAKE_EXPORT uint8_t Ma_Set_Delay(uint8_t i, uint8_t a, uint8_t b)
{
    Log("Ma_Set_Delay(" + S(i) + "," + S(a) + "," + S(b) + ")");
    return 9;
}
#else
FAKE_EXPORT void Ma_EnableDMX(uint8_t i, uint8_t a, uint8_t b, uint8_t c)
{
    Log("Ma_EnableDMX(" + S(i) + "," + S(a) + "," + S(b) + "," + S(c) + ")");
}
#endif
FAKE_EXPORT void Ma_InitDMX512(uint8_t code, int32_t a, int32_t b, int32_t c, int32_t d)
{
    Log("Ma_InitDMX512(" + S(code) + "," + S(a) + "," + S(b) + "," + S(c) + "," + S(d) + ")");
}
FAKE_EXPORT int16_t MaGetTTL(uint8_t i) { return Log("MaGetTTL(" + S(i) + ")").ttl; }
// The value goes to the log alone; MaGetTTL keeps answering the ttl field.
FAKE_EXPORT void MaSetTTL(uint8_t i, uint16_t v) { Log("MaSetTTL(" + S(i) + "," + S(v) + ")"); }
