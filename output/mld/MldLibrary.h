// One "*.mld" plug-in: an ELF shared object from the program folder that exports the ten ML
// functions, loaded by its absolute path. Its family name is the name it reports. Owned by its
// manager; the drivers borrow it. Calls from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/DynamicLibrary.h"

struct MldFunctions {
    using IntFn = int32_t (*)();
    using NameFn = int32_t (*)(char* name);  // fills at most 64 bytes
    using IdFn = int32_t (*)(uint16_t id);
    using ShowFn = int32_t (*)(uint16_t id, int32_t device);
    using DrawFn = int32_t (*)(uint16_t id, int32_t device, const uint8_t* points, int32_t count);
    using ParamsFn = int32_t (*)(uint16_t id, int32_t device, const uint8_t* parameters);
    using RegisterFn = uint16_t (*)(const uint8_t* info);

    IntFn MLDevicePresent = nullptr;
    IntFn MLHalt = nullptr;
    NameFn MLGetName = nullptr;
    IdFn MLNumDevices = nullptr;
    IdFn MLInitDevice = nullptr;
    ShowFn MLInitShow = nullptr;
    ShowFn MLHaltShow = nullptr;
    DrawFn MLDraw = nullptr;
    ParamsFn MLParams = nullptr;
    RegisterFn MLRegisterDriver = nullptr;
};

class MldLibrary {
public:
    // Loads the plug-in and registers with it; throws std::runtime_error "Unable to load MLD."
    // when the file cannot be loaded or lacks one of the ten names.
    explicit MldLibrary(const std::filesystem::path& file);
    MldLibrary(const MldLibrary&) = delete;
    MldLibrary& operator=(const MldLibrary&) = delete;

    const MldFunctions& Functions() const { return m_functions; }
    uint16_t Id() const { return m_id; }
    // The plug-in's own name: its text up to the first zero byte, each byte one character.
    std::wstring Name() const;
    // MLHalt twice (the plug-in's errors ignored), then the library is freed.
    void Close();

private:
    DynamicLibrary m_library;
    MldFunctions m_functions;
    uint16_t m_id = 0;
};
