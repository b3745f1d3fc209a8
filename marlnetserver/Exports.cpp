// The exported C functions: each finds the addressed device and passes the call on; no
// exception leaves any of them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "marlnetserver/MarlNetServer.h"
#include "marlnetserver/MarlServer.h"
#include "marlnetserver/ServerGroup.h"
#include "platform/Log.h"

using marl::MarlServer;
using marl::TOutputObject;

namespace {

// Made by LoadServer and deleted by UnloadServer. While it is null, DeviceOf finds no device and
// the calls take their empty-slot path.
MarlServer* g_server = nullptr;

// The libraries are loaded when this library is; a failure leaves no server and every call
// answers its empty-slot value.
__attribute__((constructor)) void LoadServer()
{
    // This runs while the library is being loaded, where no caller could catch an exception; it
    // would end the process.
    try {
        g_server = new MarlServer();
    } catch (...) {
        g_server = nullptr;
    }
}

__attribute__((destructor)) void UnloadServer()
{
    try {
        delete g_server;
    } catch (...) {
    }
    g_server = nullptr;
}

TOutputObject* DeviceOf(uint8_t dev) { return g_server ? g_server->Device(dev) : nullptr; }

// Runs f on the addressed device. No device gives empty and an exception gives failure, so each
// export picks both answers to suit its own contract. R is named by the caller so that plain
// literals such as 255 convert to the export's type. The lookup sits inside the try as well.
template <typename R, typename F>
R Call(uint8_t dev, R empty, R failure, F&& f)
{
    try {
        TOutputObject* device = DeviceOf(dev);
        if (!device) return empty;
        return f(*device);
    } catch (...) {
        return failure;
    }
}

// As Call, for exports without a result: an empty slot and an exception both pass unnoticed by the
// caller.
template <typename F>
void CallVoid(uint8_t dev, F&& f)
{
    try {
        if (TOutputObject* device = DeviceOf(dev)) f(*device);
    } catch (...) {
    }
}

// Never read; kept as the callers gave them.
std::atomic<void*> g_callback{nullptr};
std::atomic<int32_t> g_messageA{0};
std::atomic<int32_t> g_messageB{0};

}  // namespace

extern "C" {

uint8_t MaOpenDevices(void)
{
    try {
        // 255 stands for a missing server as well as for an exception, so callers must not take it
        // as a count.
        return g_server ? g_server->OpenDevices() : 255;
    } catch (...) {
        return 255;
    }
}

void MaCloseDevices(void)
{
    try {
        if (g_server) g_server->CloseDevices();
        FreeRecource();
    } catch (...) {
    }
}

uint8_t MaStopShow(uint8_t dev)
{
    // An empty slot counts as stopped and answers 0; only an exception gives 255.
    return Call<uint8_t>(dev, 0, 255, [&](TOutputObject& d) { return d.StopShow(dev); });
}

uint8_t MaSetShowCadr(uint8_t dev, const void* points, int32_t count, int32_t period, uint8_t flags)
{
    // Checked before the lookup, so no device is handed a frame without points.
    if (count <= 0) return 255;
    return Call<uint8_t>(dev, 255, 255, [&](TOutputObject& d) {
        return d.SetShowCadr(dev, static_cast<const uint8_t*>(points), count, period, flags);
    });
}

void Ma_InitChanal(uint8_t dev, int32_t flags)
{
    CallVoid(dev, [&](TOutputObject& d) { d.InitChanal(dev, flags); });
}

uint8_t Ma_SetIntCh(uint8_t dev)
{
    // An empty slot and a failure both read as "not ready", so a caller that polls needs its own
    // time limit.
    return Call<uint8_t>(dev, 0, 0, [&](TOutputObject& d) { return d.SetIntCh(dev); });
}

int16_t GetVersionID(uint8_t dev)
{
    try {
        // This first lookup exists only to log the empty slot. It has its own try because the
        // logging is outside Call, which looks the device up again and guards the query itself.
        if (!DeviceOf(dev)) {
            // The message box of the Windows library; nobody is there to click it here.
            LogWarning("Out of Range ");
            return -1;
        }
    } catch (...) {
        return -1;
    }
    return Call<int16_t>(dev, -1, -1, [&](TOutputObject& d) { return d.GetVersionID(dev); });
}

void Ma_SetShuter(uint8_t dev, int32_t value)
{
    CallVoid(dev, [&](TOutputObject& d) { d.SetShuter(dev, value); });
}

uint8_t Ma_GetIntDMX(uint8_t dev)
{
    return Call<uint8_t>(dev, 0, 0, [&](TOutputObject& d) { return d.GetIntDMX(dev); });
}

int32_t Ma_SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count)
{
    // The whole device byte is passed on, since bit 7 tells the device the direction of the
    // transfer.
    return Call<int32_t>(dev, 255, 255, [&](TOutputObject& d) { return d.SetDMXBuf(dev, data, count); });
}

void Ma_EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c)
{
    CallVoid(dev, [&](TOutputObject& d) { d.EnableDMX(dev, a, b, c); });
}

void Ma_InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d)
{
    // The device parameter is not called d here because d is already the fourth setting.
    CallVoid(dev, [&](TOutputObject& device) { device.InitDMX512(dev, a, b, c, d); });
}

int16_t MaGetTTL(uint8_t dev)
{
    return Call<int16_t>(dev, 0, 0, [&](TOutputObject& d) { return d.GetTTL(dev); });
}

void MaSetTTL(uint8_t dev, uint16_t value)
{
    CallVoid(dev, [&](TOutputObject& d) { d.SetTTL(dev, value); });
}

uint8_t Ma_Set_Delay(uint8_t dev, uint8_t a, uint8_t b)
{
    // The two answers differ here: 1 for an empty slot, 0 for an exception.
    return Call<uint8_t>(dev, 1, 0, [&](TOutputObject& d) { return d.Set_Delay(dev, a, b); });
}

void MA_GetDevDesc(char* text, int32_t size, uint8_t dev)
{
    try {
        if (!text || size <= 0) return;
        // Emptied before the lookup, so every later way out leaves a terminated string.
        text[0] = '\0';
        const TOutputObject* device = DeviceOf(dev);
        if (!device) return;
        const std::string& kind = device->KindText();
        // One byte is kept for the NUL: with size 5, "MARL PCI Pro" gives n = 4 and the caller
        // gets "MARL".
        const size_t n = std::min(kind.size(), static_cast<size_t>(size) - 1);
        std::memcpy(text, kind.data(), n);
        text[n] = '\0';
    } catch (...) {
    }
}

// The list is left untouched, so callers must not read entries from it; GetListSupportedDevice
// behaves the same.
uint8_t GetErrorMessages(void*) { return 0; }

void SetCallBackFunc(void* callback) { g_callback = callback; }

void SetMessageParams(int32_t a, int32_t b)
{
    g_messageA = a;
    g_messageB = b;
}

uint8_t GetListSupportedDevice(void*) { return 0; }

void StartServer(const char* prefix)
{
    try {
        // No UDP sender exists, so the announcement is formed and goes nowhere.
        (void)marl::ServerAnnouncement(prefix ? prefix : "");
    } catch (...) {
    }
}

void UpdateServer(void) {}

// The path is ignored and no file is read; SaveDeviceConfig likewise writes none.
uint8_t LoadDeviceConfig(const char*) { return 0; }

uint8_t SaveDeviceConfig(const char*) { return 0; }

void FreeRecource(void) {}

void GroupeEdForm(void) {}

}  // extern "C"
