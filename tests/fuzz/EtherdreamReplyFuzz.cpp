// Ether Dream replies from the network: a DAC response (acknowledgement with status), a bare
// status and a discovery broadcast, each parsed from the same hostile bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/etherdream/EtherdreamProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (const auto r = ParseEtherdreamResponse(bytes)) {
        const auto again = EncodeEtherdreamResponse(*r);
        if (!std::equal(again.begin(), again.end(), bytes.begin())) __builtin_trap();
    }
    if (const auto s = ParseEtherdreamStatus(bytes)) {
        if (s->playbackState > EtherdreamPlayback::Playing) __builtin_trap();
    }
    if (const auto b = ParseEtherdreamBroadcast(bytes)) {
        const auto again = EncodeEtherdreamBroadcast(*b);
        if (!std::equal(again.begin(), again.end(), bytes.begin())) __builtin_trap();
    }
    // A stream of 18-byte points as a 'd' command carries them.
    for (size_t at = 0; at + kEtherdreamDacPointSize <= size; at += kEtherdreamDacPointSize)
        (void)DecodeEtherdreamDacPoint(std::span<const uint8_t, kEtherdreamDacPointSize>(data + at, kEtherdreamDacPointSize));
    return 0;
}
