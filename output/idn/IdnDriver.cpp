/*
 * Forwards frames, blanks and shutdown to one IdnSender, taking the device mutex around each call
 * so that threads cannot interleave on the channel.
 */
#include "output/idn/IdnDriver.h"

#include <stdexcept>

CIDNDriver::CIDNDriver(std::wstring id, SocketAddress target, IClock& clock)
    : CDeviceDriver(0, std::move(id)), m_sender(target, clock)
{
    if (!m_sender.IsOpen()) throw std::runtime_error("Unable to start winsock.");
}

bool CIDNDriver::DoWriteFrame(const OutputFrame& frame)
{
    // Handled before the lock is taken, because DoBlank locks the same mutex itself.
    if (frame.points.empty()) return Blank();
    std::lock_guard lock(DeviceMutex());
    return m_sender.SendFrame(frame.points, frame.pointRate);
}

bool CIDNDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    return m_sender.SendBlank();
}

bool CIDNDriver::EndDark()
{
    std::lock_guard lock(DeviceMutex());
    return m_sender.EndDark();
}

void CIDNDriver::Stop()
{
    std::lock_guard lock(DeviceMutex());
    m_sender.Close();
}
