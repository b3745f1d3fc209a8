// USB string descriptors as any device on the bus may send them (the iShow search reads every
// device's maker and product strings).
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/ishow/IShowProtocol.h"
#include "platform/Usb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = ParseUsbStringDescriptor(std::span<const uint8_t>(data, size));
    if (!text) return 0;
    if (text->size() * 2 + 2 > size) __builtin_trap();
    std::string low;
    for (char16_t unit : *text) low.push_back(static_cast<char>(unit & 0xFF));
    (void)IShowModelOf(low, low);
    return 0;
}
