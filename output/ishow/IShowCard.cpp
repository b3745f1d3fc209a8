/*
 * Write sends a rate command when needed, packs the points into a byte buffer reused between
 * frames, and passes both through Send, which sets the time limit. Open has to succeed first,
 * because it fixes the endpoint and the model that decide where and in what form later writes go.
 */
#include "output/ishow/IShowCard.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto kIShowCommandLimit = 100ms;
// Beyond the frame's play time: the card takes a frame while it plays the previous one.
constexpr auto kFrameMargin = 500ms;
constexpr size_t kModel1Reserve = 16000;

}  // namespace

IShowCard::IShowCard(uint8_t slot) : m_slot(slot), m_bytes(kIShowModel2MaxPoints * kIShowModel2PointBytes) {}

bool IShowCard::Open(IUsb& usb, const UsbDeviceInfo& info, IShowModel model)
{
    Close();
    int error = 0;
    std::unique_ptr<IUsbDevice> device = usb.Open(info, error);
    if (!device || device->ClaimInterface(kIShowInterface) != 0) return false;
    // The Windows driver's "pipe 1" is the interface's second endpoint.
    const std::vector<uint8_t> endpoints = device->ActiveEndpoints(kIShowInterface);
    // Bit 7 of a USB endpoint address marks device-to-host, so only an outgoing second endpoint is
    // accepted; m_usb is still empty here, so a refusal leaves the card closed.
    if (endpoints.size() < 2 || (endpoints[1] & 0x80) != 0) return false;
    m_endpoint = endpoints[1];
    m_model = model;
    m_usb = std::move(device);
    // Makes the first nonzero rate after opening count as a change, so its command precedes the
    // frame.
    m_lastRate = 0;
    if (model == IShowModel::Usb20) m_bytes.resize(std::max(m_bytes.size(), kModel1Reserve * kIShowModel1PointBytes));
    return true;
}

void IShowCard::Close()
{
    m_usb.reset();
    m_endpoint = 0;
}

bool IShowCard::Send(std::span<uint8_t> bytes, int32_t rate, size_t points)
{
    // For example, 10000 points at 30000 per second play for 333 ms, which allows the transfer 833
    // ms.
    const auto play = std::chrono::milliseconds(static_cast<int64_t>(points) * 1000 / std::max(rate, 1));
    int moved = 0;
    return m_usb->BulkTransfer(m_endpoint, bytes, moved, play + (points ? kFrameMargin : kIShowCommandLimit)) == 0 &&
           moved == static_cast<int>(bytes.size());
}

bool IShowCard::Write(std::span<IShowPoint> points, int32_t rate)
{
    if (!m_usb || points.empty()) return m_usb != nullptr;
    points[0].flag = 1;
    if (rate != m_lastRate) {
        auto command = IShowRateCommand(m_model, rate);
        if (!Send(command, rate, 0)) return false;
        // Stored only after a successful send, so a failed command is tried again by the next
        // Write.
        m_lastRate = rate;
    }
    size_t n = points.size();
    if (m_model == IShowModel::Usb22) {
        n = std::min<size_t>(n, kIShowModel2MaxPoints);
    } else if (m_bytes.size() < n * kIShowModel1PointBytes) {
        m_bytes.resize(n * kIShowModel1PointBytes);  // a model-1 frame larger than any before
    }
    const size_t bytes = PackIShowPoints(m_model, points.first(n), m_bytes);
    return Send(std::span(m_bytes.data(), bytes), std::max(rate, 1), n);
}
