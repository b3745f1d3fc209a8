// Helios replies from the DAC: status and firmware replies parsed from the same hostile bytes,
// as the device hands them over (up to 32 bytes, any length actually read).
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/helios/HeliosProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (const auto ready = ParseHeliosStatus(bytes)) {
        if (size < 2 || data[0] != 0x83 || *ready != (data[1] != 0)) __builtin_trap();
    }
    if (const auto version = ParseHeliosFirmware(bytes)) {
        if (size < 5 || data[0] != 0x84 || (*version & 0xFF) != data[1]) __builtin_trap();
    }
    return 0;
}
