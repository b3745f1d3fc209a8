// String descriptors as devices send them (and as hostile devices might): the parser trusts the
// length byte only up to the bytes read, and the low-byte text vendor tools compare.
#include "platform/Usb.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/FakeUsb.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(UsbStringDescriptor, ParsedWithinTheBytesRead)
{
    struct Case {
        Bytes bytes;
        std::optional<std::u16string> text;
    };
    const Case cases[] = {
        {{8, 3, 'U', 0, 'S', 0, 'B', 0}, u"USB"},
        {{2, 3}, u""},
        {{9, 3, 'U', 0, 'S', 0, 'B', 0, 'x'}, u"USB"},        // odd length: the half unit is dropped
        {{200, 3, 'A', 0, 0xAC, 0x20}, u"A\u20AC"},           // length beyond the bytes read
        {{4, 3, 'A', 0, 'B', 0}, u"A"},                        // bytes beyond the length
        {{8, 2, 'U', 0, 'S', 0, 'B', 0}, std::nullopt},        // not a string descriptor
        {{1, 3}, std::nullopt},
        {{3}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseUsbStringDescriptor(c.bytes), c.text) << c.bytes.size();
}

TEST(UsbStringDescriptor, LowBytesOfEachUnit)
{
    FakeUsb bus;
    auto device = bus.AddDevice(1, 2);
    device->strings[1] = u"Laser\u0153hw";  // U+0153: low byte 0x53 'S'
    ASSERT_EQ(bus.Init(), 0);
    int error = 0;
    auto handle = bus.Open(device->Info(), error);
    ASSERT_TRUE(handle);
    EXPECT_EQ(ReadUsbStringLowBytes(*handle, 1), "LaserShw");
    EXPECT_EQ(ReadUsbStringLowBytes(*handle, 2), std::nullopt);
}

}  // namespace
