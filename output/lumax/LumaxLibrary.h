// The Minilumax library (liblumax.so): its 12 names bound in order, binding stopping at the
// first missing one (the later slots stay null and every caller checks its slot). One load per
// manager and per driver; calls from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"

inline constexpr std::string_view kLumaxLibraryName = "lumax";

struct LumaxFunctions {
    using IntFn = int32_t (*)();
    using OpenFn = int32_t (*)(int32_t physicalDevice, int32_t channel);
    using HandleFn = int32_t (*)(int32_t handle);
    using InfoFn = int32_t (*)(int32_t handle, int32_t infoId, uint8_t* buffer, int32_t length);
    using SendFrameFn = int32_t (*)(int32_t handle, const uint8_t* points, int32_t count, int32_t rate, int32_t updateMode,
                                    int32_t* timeToWait);
    using WaitFn = int32_t (*)(int32_t handle, int32_t timeout, int32_t* timeToWait, int32_t* bufferFree);
    using TtlFn = int32_t (*)(int32_t handle, int32_t ttl);
    using DmxModeFn = int32_t (*)(int32_t handle, int32_t txChannels, int32_t rxChannels);
    using SendDmxFn = int32_t (*)(int32_t handle, const uint8_t* buffer, int32_t length);
    using ReceiveDmxFn = int32_t (*)(int32_t handle, uint8_t* buffer, int32_t length);

    IntFn Lumax_GetApiVersion = nullptr;  // bound, never called
    IntFn Lumax_GetPhysicalDevices = nullptr;
    OpenFn Lumax_OpenDevice = nullptr;
    HandleFn Lumax_CloseDevice = nullptr;
    InfoFn Lumax_GetDeviceInfo = nullptr;  // bound, never called
    SendFrameFn Lumax_SendFrame = nullptr;  // 0 when the frame was taken
    WaitFn Lumax_WaitForBuffer = nullptr;
    HandleFn Lumax_StopFrame = nullptr;
    TtlFn Lumax_SetTTL = nullptr;
    DmxModeFn Lumax_SetDmxMode = nullptr;
    SendDmxFn Lumax_SendDmx = nullptr;
    ReceiveDmxFn Lumax_ReceiveDmx = nullptr;  // bound, never called
};

class LumaxLibrary {
public:
    explicit LumaxLibrary(std::string_view name = kLumaxLibraryName);
    LumaxLibrary(const LumaxLibrary&) = delete;
    LumaxLibrary& operator=(const LumaxLibrary&) = delete;

    const LumaxFunctions& Functions() const { return m_functions; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    DynamicLibrary m_library;
    LumaxFunctions m_functions;
};
