/*
 * Drives the device with bulk transfers and reports each outcome as a plain bool. Open hands out
 * an object only after both interfaces are claimed and the sample setting is selected. SetOutput
 * and SetRate build their bytes with the protocol functions and share Command, which sends them
 * and then waits for the reply. SendSamples reads no reply, so the completed transfer is its only
 * confirmation.
 */
#include "output/laserdock/LaserDockDevice.h"

#include <algorithm>
#include <array>

#include "output/laserdock/LaserDockProtocol.h"

namespace {

constexpr auto kLaserDockCommandLimit = std::chrono::milliseconds(100);

}  // namespace

std::unique_ptr<LaserDockDevice> LaserDockDevice::Open(IUsb& usb, const UsbDeviceInfo& info)
{
    if (info.vendorId != kLaserDockVendorId || info.productId != kLaserDockProductId) return nullptr;
    int error = 0;
    std::unique_ptr<IUsbDevice> device = usb.Open(info, error);
    if (!device) return nullptr;
    if (device->ClaimInterface(kLaserDockControlInterface) != 0) return nullptr;
    if (device->ClaimInterface(kLaserDockDataInterface) != 0) return nullptr;
    if (device->SetAlternateSetting(kLaserDockDataInterface, kLaserDockDataAltSetting) != 0) return nullptr;
    return std::unique_ptr<LaserDockDevice>(new LaserDockDevice(std::move(device)));
}

bool LaserDockDevice::Command(std::span<uint8_t> command)
{
    int moved = 0;
    if (m_usb->BulkTransfer(kLaserDockCommandOut, command, moved, kLaserDockCommandLimit) != 0 || moved != static_cast<int>(command.size()))
        return false;
    std::array<uint8_t, kLaserDockReplyBytes> reply{};
    if (m_usb->BulkTransfer(kLaserDockReplyIn, reply, moved, kLaserDockCommandLimit) != 0) return false;
    // moved is clamped so the span cannot reach past the reply buffer. A refusal and a reply that
    // is too short or echoes another command both end as false.
    const auto done = ParseLaserDockReply(std::span(reply.data(), static_cast<size_t>(std::clamp(moved, 0, int(reply.size())))), command[0]);
    return done.value_or(false);
}

bool LaserDockDevice::SetOutput(bool on)
{
    auto command = LaserDockOutputCommand(on);
    return Command(command);
}

bool LaserDockDevice::SetRate(uint32_t rate)
{
    auto command = LaserDockRateCommand(rate);
    return Command(command);
}

bool LaserDockDevice::SendSamples(std::span<uint8_t> bytes, std::chrono::milliseconds limit)
{
    int moved = 0;
    return m_usb->BulkTransfer(kLaserDockSamplesOut, bytes, moved, limit) == 0 && moved == static_cast<int>(bytes.size());
}
