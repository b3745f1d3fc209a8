// The Marl families' binding of libMarlNetServer.so (our controller library) and the one device
// session that "Marl" and "MarlEthernet" share: MaOpenDevices runs when the first of them opens
// the devices, MaCloseDevices when the last one lets go, so one family never closes the other's
// running devices. Used under the driver registry's lock; function calls from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"

inline constexpr std::string_view kMarlLibraryName = "MarlNetServer";

struct MarlFunctions {
    using OpenDevicesFn = uint8_t (*)();
    using CloseDevicesFn = void (*)();
    using VersionFn = int16_t (*)(uint8_t dev);
    using InitChanalFn = void (*)(uint8_t dev, int32_t flags);
    using ShutterFn = void (*)(uint8_t dev, int32_t value);
    using IntChFn = uint8_t (*)(uint8_t dev);
    using ShowCadrFn = uint8_t (*)(uint8_t dev, const void* points, int32_t count, int32_t period, uint8_t flags);
    using StopShowFn = uint8_t (*)(uint8_t dev);
    using SetTtlFn = void (*)(uint8_t dev, uint16_t value);
    using EnableDmxFn = void (*)(uint8_t dev, uint8_t a, uint8_t b, uint8_t c);
    using DmxBufFn = int32_t (*)(uint8_t dev, uint8_t* data, int32_t count);

    OpenDevicesFn MaOpenDevices = nullptr;
    CloseDevicesFn MaCloseDevices = nullptr;
    VersionFn GetVersionID = nullptr;  // bound, never called
    InitChanalFn Ma_InitChanal = nullptr;
    ShutterFn Ma_SetShuter = nullptr;  // bound, never called
    IntChFn Ma_SetIntCh = nullptr;
    ShowCadrFn MaSetShowCadr = nullptr;
    StopShowFn MaStopShow = nullptr;
    SetTtlFn MaSetTTL = nullptr;
    EnableDmxFn Ma_EnableDMX = nullptr;
    DmxBufFn Ma_SetDMXBuf = nullptr;
};

// One load of the library with its names bound in order; binding stops at the first missing
// name, whose slot and the later ones stay null.
class MarlLibrary {
public:
    explicit MarlLibrary(std::string_view name = kMarlLibraryName);
    MarlLibrary(const MarlLibrary&) = delete;
    MarlLibrary& operator=(const MarlLibrary&) = delete;

    const MarlFunctions& Functions() const { return m_functions; }
    const std::string& Name() const { return m_name; }

    // Opens the library's devices for one family, or joins the session another family opened:
    // the number of devices, 0 when none (or the library's failure answer 255) and then no
    // session is held.
    int OpenSession();
    // Gives one family's hold on the session back; the last one closes the devices.
    void CloseSession();

private:
    std::string m_name;
    DynamicLibrary m_library;
    MarlFunctions m_functions;
};
