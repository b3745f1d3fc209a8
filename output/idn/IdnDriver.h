// The "IDN" family's driver: one IDN-Stream channel to one server, frames paced to at most one
// per 33.3 ms (a faster caller is held in DoWriteFrame). IDN servers keep scanning their last
// frame, so RepeatsFrame is false and DoBlank sends a dark frame. Output threads call
// DoWriteFrame / DoBlank; the manager calls EndDark and Stop; each holds the driver's mutex.
#pragma once

#include <string>

#include "output/DeviceDriver.h"
#include "output/idn/IdnSender.h"

inline constexpr wchar_t kIdnFamilyName[] = L"IDN";

class CIDNDriver : public CDeviceDriver, public IFrameDevice {
public:
    // id: the server's id text; target: its address and port; clock paces the frames and
    // outlives the driver. Throws "Unable to start winsock." when no UDP socket can be opened.
    CIDNDriver(std::wstring id, SocketAddress target, IClock& clock = SteadyClock());
    ~CIDNDriver() override = default;

    std::wstring GetFamilyName() const override { return kIdnFamilyName; }
    // Closes the channel (after EndDark: the server scans the dark frame by then).
    void Stop() override;
    // An empty frame is a Blank; one point is no frame (false); send errors give false.
    bool DoWriteFrame(const OutputFrame& frame) override;
    // One frame of two blanked samples at the centre, paced like any frame.
    bool DoBlank() override;
    // A dark frame unless the last one was dark, then the time the server needs to reach it.
    bool EndDark() override;
    bool RepeatsFrame() const override { return false; }

    SocketAddress Target() const { return m_sender.Target(); }

private:
    IdnSender m_sender;  // guarded by DeviceMutex()
};
