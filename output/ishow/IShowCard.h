// One iShow card opened over the USB seam (CIShow of the card table): interface 0 claimed,
// frames and rate commands written to "pipe 1", the second endpoint of interface 0's active
// alternate setting. The rate command goes only when the rate changes. Used under its driver's
// mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "output/ishow/IShowProtocol.h"
#include "platform/Usb.h"

class IShowCard {
public:
    explicit IShowCard(uint8_t slot);

    // Opens the card listed as info; false (and nothing open) when it cannot be used.
    bool Open(IUsb& usb, const UsbDeviceInfo& info, IShowModel model);
    void Close();
    bool IsOpen() const { return m_usb != nullptr; }
    uint8_t Slot() const { return m_slot; }

    // Sends points (their first flag set to 1) at rate: the rate command when rate differs from
    // the last one sent, then the frame, model-2 frames cut at 10000 points. False without an
    // open card or when a transfer failed.
    bool Write(std::span<IShowPoint> points, int32_t rate);

private:
    bool Send(std::span<uint8_t> bytes, int32_t rate, size_t points);

    const uint8_t m_slot;
    IShowModel m_model = IShowModel::Usb20;
    std::unique_ptr<IUsbDevice> m_usb;
    uint8_t m_endpoint = 0;
    std::vector<uint8_t> m_bytes;  // the frame as sent: 10000 model-2 points, grown for model 1
    int32_t m_lastRate = 0;
};
