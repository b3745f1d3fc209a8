// The USBMicro U4x1 I/O boards' output reports, without any HID: 9 bytes, report id 0, command,
// two arguments, five zero bytes. Port A carries TTL outputs 0-7, port B outputs 8-15. Pure
// functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kUsbMicroReportBytes = 9;
constexpr uint8_t kUsbMicroWritePortA = 0x01;
constexpr uint8_t kUsbMicroWritePortB = 0x02;
constexpr uint8_t kUsbMicroDirectionA = 0x09;
constexpr uint8_t kUsbMicroDirectionB = 0x0A;

// The product names tried, in this order; the first that finds a board wins.
inline constexpr const wchar_t* kUsbMicroProducts[] = {L"U401", L"U421", L"U451"};

using UsbMicroReport = std::array<uint8_t, kUsbMicroReportBytes>;

inline UsbMicroReport UsbMicroCommand(uint8_t command, uint8_t first, uint8_t second)
{
    return {0x00, command, first, second, 0, 0, 0, 0, 0};
}
inline UsbMicroReport UsbMicroWritePort(bool portB, uint8_t value)
{
    return UsbMicroCommand(portB ? kUsbMicroWritePortB : kUsbMicroWritePortA, value, 0);
}
// Every line of the port an output.
inline UsbMicroReport UsbMicroAllOutputs(bool portB)
{
    return UsbMicroCommand(portB ? kUsbMicroDirectionB : kUsbMicroDirectionA, 0xFF, 0xFF);
}
