// The controller maker's PCI libraries, loaded when the library loads: libDeviceLaser.so (PCI
// cards) and lib3IN1Laser.so (3-in-1 controllers in PCI mode). Each entry is bound by name and
// is null when the library or the name is missing; callers test their own entry.
#pragma once

#include <cstdint>

#include "platform/DynamicLibrary.h"

namespace marl {

struct PciEntries {
    uint8_t (*MaOpenDevices)() = nullptr;
    uint8_t (*MaStopShow)(uint8_t index) = nullptr;
    void (*MaCloseDevices)() = nullptr;
    uint8_t (*MaSetShowCadr)(uint8_t index, const void* points, int32_t count, int32_t period, uint8_t flags) = nullptr;
    void (*Ma_InitChanal)(uint8_t index, int32_t flags) = nullptr;
    uint8_t (*Ma_SetIntCh)(uint8_t index) = nullptr;
    int16_t (*GetVersionID)(uint8_t index) = nullptr;
    void (*Ma_SetShuter)(uint8_t index, int32_t value) = nullptr;
    uint8_t (*Ma_GetIntDMX)(uint8_t index) = nullptr;
    int32_t (*Ma_SetDMXBuf)(uint8_t code, uint8_t* data, int32_t count) = nullptr;
    // "DeviceLaser" takes (index, a, b, c); "3IN1Laser" takes (index, a, c) through EnableDmx3.
    void (*Ma_EnableDMX)(uint8_t index, uint8_t a, uint8_t b, uint8_t c) = nullptr;
    void (*EnableDmx3)(uint8_t index, uint8_t a, uint8_t c) = nullptr;
    void (*Ma_InitDMX512)(uint8_t code, int32_t a, int32_t b, int32_t c, int32_t d) = nullptr;
    int16_t (*MaGetTTL)(uint8_t index) = nullptr;
    void (*MaSetTTL)(uint8_t index, uint16_t value) = nullptr;
    uint8_t (*Ma_Set_Delay)(uint8_t index, uint8_t a, uint8_t b) = nullptr;  // 3-in-1 only
};

struct PciLibrary {
    DynamicLibrary library;
    PciEntries entries;
};

// "DeviceLaser" or "3IN1Laser"; whether every name was found is not needed by anyone.
PciLibrary LoadDeviceLaser();
PciLibrary LoadThreeInOneLaser();

}  // namespace marl
