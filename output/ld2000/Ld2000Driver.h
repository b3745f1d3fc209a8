// The QM2000 controller ("QM2000" family, one device) through its own library connection:
// frames of 1 to 6000 points at 1000..65535 points per second; the controller repeats its last
// frame. Every device call holds the driver's mutex; made and released under the registry lock.
#pragma once

#include <array>

#include "output/DeviceDriver.h"
#include "output/ld2000/Ld2000Connection.h"

// A point in the controller's coordinates: x and y shifted right by 2 (keeping the sign).
Ld2000Point ToLd2000Point(const LaserPoint& point);

class CLD2000Driver : public CDeviceDriver, public IFrameDevice {
public:
    CLD2000Driver(int32_t index, std::string_view libraryName = kLd2000LibraryName,
                  IDeviceWarningNotifier& warnings = DeviceWarningNotifier());

    std::wstring GetFamilyName() const override { return L"QM2000"; }
    // The dark point is shown; closing the connection then resets the output.
    void Stop() override;

    bool DoWriteFrame(const OutputFrame& frame) override;
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }

private:
    Ld2000Connection m_connection;
    std::array<Ld2000Point, kLd2000MaxPoints> m_points{};  // guarded by the driver's mutex
};
