/*
 * Finds a board among the HID interfaces and drives its two 8-bit ports from one 16-bit state.
 * Reports pass through Write, which drops them while no board is held, so the other methods need
 * no check of their own. m_ports remembers the last state so that WriteTtlState can skip unchanged
 * ports.
 */
#include "output/usbmicro/UsbMicroDriver.h"

#include <exception>

#include "output/usbmicro/UsbMicroProtocol.h"
#include "platform/Log.h"

std::unique_ptr<IHidDevice> FindUsbMicroBoard(IHid& hid)
{
    const std::vector<HidDeviceInfo> all = hid.Enumerate();
    for (const wchar_t* name : kUsbMicroProducts) {
        for (const HidDeviceInfo& info : all) {
            // Tested before the product name, so an unrelated interface without a path ends the
            // search too.
            if (info.path.empty()) throw HidDeviceNameError();
            if (info.product != name) continue;
            // A board that does not open is passed over and the search goes on.
            if (std::unique_ptr<IHidDevice> board = hid.Open(info.path)) return board;
        }
    }
    return nullptr;
}

CUsbMicroDriver::CUsbMicroDriver(int32_t deviceIndex, IHid& hid)
    : CDeviceDriver(deviceIndex, L"")
{
    try {
        m_board = FindUsbMicroBoard(hid);
    } catch (const std::exception& e) {
        LogWarning(std::string("USBMicro board not opened: ") + e.what());
    }
    std::lock_guard lock(DeviceMutex());
    // The port values are set before the lines become outputs, and they match the initial m_ports
    // of 0.
    Write(UsbMicroWritePort(false, 0));
    Write(UsbMicroWritePort(true, 0));
    Write(UsbMicroAllOutputs(false));
    Write(UsbMicroAllOutputs(true));
}

bool CUsbMicroDriver::HasBoard() const
{
    std::lock_guard lock(DeviceMutex());
    return m_board != nullptr;
}

void CUsbMicroDriver::Write(const UsbMicroReport& report)
{
    if (m_board) m_board->Write(report);
}

void CUsbMicroDriver::WriteTtlState(uint16_t state)
{
    const uint8_t a = static_cast<uint8_t>(state & 0xFF);
    const uint8_t b = static_cast<uint8_t>(state >> 8);
    // Going from 0x0102 to 0x0103 sends port A only. No lock is taken here, so the caller must
    // hold the mutex.
    if (a != (m_ports & 0xFF)) Write(UsbMicroWritePort(false, a));
    if (b != (m_ports >> 8)) Write(UsbMicroWritePort(true, b));
    m_ports = state;
}

void CUsbMicroDriver::Stop()
{
    std::lock_guard lock(DeviceMutex());
    Write(UsbMicroWritePort(false, 0));
    Write(UsbMicroWritePort(true, 0));
    m_ports = 0;
    m_board.reset();
}
