/*
 * Runs the Helios DACs over USB. HeliosDac opens the session and owns one HeliosDacDevice for each
 * DAC it could set up; its calls look a device up under the set's mutex, release that, and then
 * let the device do the transfer under its own mutex, so a slow DAC does not hold up the others. A
 * device sends commands on one endpoint, reads replies on another and sends frames by bulk
 * transfer. OpenDevices has to succeed before the indexed calls reach a device, and the devices
 * have to go before the USB session ends.
 */
#include "output/helios/HeliosDac.h"

#include <algorithm>
#include <array>

namespace {

using namespace std::chrono_literals;

constexpr auto kDrainLimit = 5ms;
constexpr auto kHandshakeLimit = 32ms;
constexpr auto kHeliosCommandLimit = 16ms;
constexpr auto kStopSettle = 100ms;
// A DAC that answers every read would keep the drain going for ever.
constexpr int kMaxDrainReads = 64;

}  // namespace

// The handshake is best effort: if the DAC does not answer, the object still exists, with firmware
// version 0. usb must not be null, as it is used at once.
HeliosDacDevice::HeliosDacDevice(std::unique_ptr<IUsbDevice> usb, IClock& clock)
    : m_usb(std::move(usb)), m_clock(clock), m_frame(kHeliosFrameBufferBytes)
{
    std::lock_guard lock(m_mutex);
    std::array<uint8_t, kHeliosReplyBytes> reply{};
    int got = 0;
    // A reply left over from earlier would otherwise be read as the answer to the next command.
    // The first read that fails, normally by timing out, ends the drain.
    for (int i = 0; i < kMaxDrainReads; ++i)
        if (m_usb->InterruptTransfer(kHeliosReplyIn, reply, got, kDrainLimit) != 0) break;

    bool haveVersion = false;
    for (int attempt = 0; attempt < 2 && !haveVersion; ++attempt) {
        if (Command(kHeliosFirmware, 0, kHandshakeLimit) != HeliosResult::Success) continue;
        // Reads up to three times for each request, so a failed read or a reply of another kind
        // does not use up the attempt.
        for (int read = 0; read < 3; ++read) {
            if (m_usb->InterruptTransfer(kHeliosReplyIn, reply, got, kHandshakeLimit) != 0) continue;
            if (const auto version = ParseHeliosFirmware(std::span(reply.data(), static_cast<size_t>(got)))) {
                m_firmwareVersion = *version;
                haveVersion = true;
                break;
            }
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt)
        if (Command(kHeliosInterfaceVersion, kHeliosHostInterfaceVersion, kHandshakeLimit) == HeliosResult::Success) break;
}

HeliosDacDevice::~HeliosDacDevice() { Close(); }

int HeliosDacDevice::Command(uint8_t command, uint8_t argument, std::chrono::milliseconds limit)
{
    auto bytes = HeliosCommand(command, argument);
    int sent = 0;
    const int r = m_usb->InterruptTransfer(kHeliosControlOut, bytes, sent, limit);
    // A transfer that reports no error but sent only part of the command counts as failed too.
    return r == 0 && sent == static_cast<int>(bytes.size()) ? HeliosResult::Success : HeliosResult::CommandFailed;
}

int HeliosDacDevice::GetStatus()
{
    // The flag is tested without the lock, so calls made after Close has begun return without
    // queueing for the mutex. m_usb is tested again under the lock, because Close may have
    // finished while this call waited.
    if (m_closed) return HeliosResult::Closed;
    std::lock_guard lock(m_mutex);
    if (!m_usb) return HeliosResult::Closed;
    if (Command(kHeliosStatus, 0, kHeliosCommandLimit) != HeliosResult::Success) return HeliosResult::CommandFailed;
    std::array<uint8_t, kHeliosReplyBytes> reply{};
    int got = 0;
    const int r = m_usb->InterruptTransfer(kHeliosReplyIn, reply, got, kHeliosCommandLimit);
    // A USB code of -7 comes back as -5007, which keeps transfer errors apart from the other
    // results.
    if (r != 0) return r + HeliosResult::TransferBase;
    const auto ready = ParseHeliosStatus(std::span(reply.data(), static_cast<size_t>(std::clamp(got, 0, int(reply.size())))));
    if (!ready) return HeliosResult::WrongReply;
    return *ready ? 1 : 0;
}

int HeliosDacDevice::ShutterLocked(bool open)
{
    if (Command(kHeliosShutter, open ? 1 : 0, kHeliosCommandLimit) != HeliosResult::Success) return HeliosResult::CommandFailed;
    // Changed only once the command went out, so after a failed opening the next SendFrame tries
    // again.
    m_shutterOpen = open;
    return HeliosResult::Success;
}

int HeliosDacDevice::SetShutter(bool open)
{
    if (m_closed) return HeliosResult::Closed;
    std::lock_guard lock(m_mutex);
    if (!m_usb) return HeliosResult::Closed;
    return ShutterLocked(open);
}

bool HeliosDacDevice::ShutterOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_shutterOpen;
}

int HeliosDacDevice::Stop()
{
    if (m_closed) return HeliosResult::Closed;
    std::lock_guard lock(m_mutex);
    if (!m_usb) return HeliosResult::Closed;
    if (Command(kHeliosStop, 0, kHeliosCommandLimit) != HeliosResult::Success) return HeliosResult::CommandFailed;
    // The lock is held through the sleep, so no frame or command can reach the DAC while it
    // settles; Close waits as well.
    m_clock.SleepUntil(m_clock.Now() + kStopSettle);
    return HeliosResult::Success;
}

int HeliosDacDevice::SendFrame(int32_t rate, std::span<const HeliosPoint> points)
{
    if (m_closed) return HeliosResult::Closed;
    std::lock_guard lock(m_mutex);
    if (!m_usb) return HeliosResult::Closed;
    const int32_t given = static_cast<int32_t>(std::min<size_t>(points.size(), kHeliosMaxPoints));
    // The drop rule may change both count and rate, so the packing below uses its values and not
    // the caller's.
    const HeliosFrameShape shape = HeliosDropRule(given, rate);
    m_frameLength = PackHeliosFrame(points.first(static_cast<size_t>(shape.count)), static_cast<uint16_t>(shape.rate), 0,
                                    std::span<uint8_t, kHeliosFrameBufferBytes>(m_frame.data(), kHeliosFrameBufferBytes));
    // The result is not used: the frame goes out even if the shutter command failed.
    if (!m_shutterOpen) ShutterLocked(true);
    int sent = 0;
    const int r = m_usb->BulkTransfer(kHeliosFrameOut, std::span(m_frame.data(), m_frameLength), sent, HeliosFrameTimeLimit(m_frameLength));
    if (r != 0) return r + HeliosResult::TransferBase;
    return HeliosResult::Success;
}

void HeliosDacDevice::Close()
{
    // Set before taking the lock, so new calls turn away while this one waits for the transfer in
    // progress. A second Close, such as the destructor's, finds nothing left to release.
    m_closed = true;
    std::lock_guard lock(m_mutex);
    m_usb.reset();
    m_frame.clear();
    m_frame.shrink_to_fit();
}

HeliosDac::HeliosDac(std::unique_ptr<IUsb> usb, IClock& clock) : m_usb(std::move(usb)), m_clock(clock) {}

HeliosDac::~HeliosDac() { CloseDevices(); }

int HeliosDac::OpenDevices()
{
    std::lock_guard lock(m_mutex);
    if (m_initialised) return static_cast<int>(m_devices.size());
    if (!m_usb) return UsbError::NotSupported;
    if (const int r = m_usb->Init(); r != 0) return r;
    for (const UsbDeviceInfo& info : m_usb->ListDevices()) {
        if (info.vendorId != kHeliosVendorId || info.productId != kHeliosProductId) continue;
        int error = 0;
        std::unique_ptr<IUsbDevice> usb = m_usb->Open(info, error);
        // A DAC that cannot be opened or set up is skipped and its handle released by the
        // unique_ptr. Indices count only the DACs kept: if the second of three fails, index 1 is
        // the third.
        if (!usb) continue;
        if (usb->ClaimInterface(kHeliosInterface) != 0) continue;
        if (usb->SetAlternateSetting(kHeliosInterface, kHeliosAltSetting) != 0) continue;
        m_devices.push_back(std::make_unique<HeliosDacDevice>(std::move(usb), m_clock));
    }
    m_initialised = !m_devices.empty();
    // With no DAC kept, the session is closed again and the set stays uninitialised, so a later
    // call starts over with Init.
    if (!m_initialised) m_usb->Exit();
    return static_cast<int>(m_devices.size());
}

void HeliosDac::CloseDevices()
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised) return;
    m_initialised = false;
    // The devices hold handles of the session, so they are destroyed before Exit.
    m_devices.clear();
    m_usb->Exit();
}

bool HeliosDac::IsInitialised() const
{
    std::lock_guard lock(m_mutex);
    return m_initialised;
}

int HeliosDac::DacCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_devices.size());
}

// Writes result only when it returns null; callers use it only then.
HeliosDacDevice* HeliosDac::Pick(int index, int& result)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised) {
        result = HeliosResult::NotInitialised;
        return nullptr;
    }
    if (index < 0 || static_cast<size_t>(index) >= m_devices.size()) {
        result = HeliosResult::NoDac;
        return nullptr;
    }
    return m_devices[static_cast<size_t>(index)].get();
}

int HeliosDac::WriteFrame(int index, int32_t rate, uint8_t, std::span<const HeliosPoint> points)
{
    // The checks run in a fixed order, with the index last: an empty frame for a missing DAC gives
    // NoPoints, not NoDac. The unnamed flags argument has no effect.
    if (!IsInitialised()) return HeliosResult::NotInitialised;
    if (points.empty()) return HeliosResult::NoPoints;
    if (rate > kHeliosMaxRate) return HeliosResult::RateTooHigh;
    if (rate < kHeliosMinRate) return HeliosResult::RateTooLow;
    int result = 0;
    HeliosDacDevice* device = Pick(index, result);
    return device ? device->SendFrame(rate, points) : result;
}

int HeliosDac::GetStatus(int index)
{
    int result = 0;
    HeliosDacDevice* device = Pick(index, result);
    return device ? device->GetStatus() : result;
}

int HeliosDac::SetShutter(int index, bool open)
{
    int result = 0;
    HeliosDacDevice* device = Pick(index, result);
    return device ? device->SetShutter(open) : result;
}

int HeliosDac::Stop(int index)
{
    int result = 0;
    HeliosDacDevice* device = Pick(index, result);
    return device ? device->Stop() : result;
}
