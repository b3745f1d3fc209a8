// The Showtacle kit (libStclDevices.so): its seven names bound in order; a missing library or
// name leaves the family without devices. One load per manager; calls from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"

inline constexpr std::string_view kStclLibraryName = "StclDevices";
constexpr size_t kStclDeviceInfoBytes = 44;

struct StclFunctions {
    using VoidFn = int32_t (*)();
    using ListFn = int32_t (*)(int32_t* count);
    using InfoFn = int32_t (*)(int32_t device, uint8_t* info);  // fills 44 bytes
    using IdFn = int32_t (*)(int32_t device, char* text, int32_t size);  // UTF-8, zero-terminated within size
    using SendFrameFn = int32_t (*)(int32_t device, const uint8_t* points, int32_t count, int32_t rate);
    using SendBlankFn = int32_t (*)(int32_t device, int32_t x, int32_t y);

    VoidFn OpenDll = nullptr;  // 0 when the kit is ready
    ListFn CreateDeviceList = nullptr;
    InfoFn GetDeviceInfo = nullptr;
    IdFn GetDeviceIdentifier = nullptr;
    SendFrameFn SendFrame = nullptr;  // 0 when the frame was taken
    SendBlankFn SendBlank = nullptr;  // 0 when taken
    VoidFn CloseDll = nullptr;
};

class StclLibrary {
public:
    explicit StclLibrary(std::string_view name = kStclLibraryName);
    StclLibrary(const StclLibrary&) = delete;
    StclLibrary& operator=(const StclLibrary&) = delete;

    // Null when the library or one of its names is missing.
    const StclFunctions* Functions() const { return m_bound ? &m_functions : nullptr; }

private:
    DynamicLibrary m_library;
    StclFunctions m_functions;
    bool m_bound = false;
};
