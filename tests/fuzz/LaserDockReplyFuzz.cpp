// LaserDock command replies from the device, checked against both commands the driver sends.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/laserdock/LaserDockProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    for (uint8_t command : {kLaserDockSetOutput, kLaserDockSetRate}) {
        if (const auto done = ParseLaserDockReply(bytes, command)) {
            if (size < 2 || data[0] != command || *done != (data[1] == 0)) __builtin_trap();
        }
    }
    return 0;
}
