// The Helios DACs on the bus: HeliosDac opens every DAC found (vendor 0x1209, product 0xE500,
// interface 0, alternate setting 1) and picks one by index; HeliosDacDevice talks to one DAC:
// status, shutter, stop, frames. Results are the codes below (1 success), a failed transfer
// its USB code - 5000. Each device serialises its commands and transfers with its own mutex;
// the set's mutex guards only its device list. Any thread; sleeps run on the given clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "output/helios/HeliosProtocol.h"
#include "platform/Clock.h"
#include "platform/Usb.h"

namespace HeliosResult {
constexpr int Success = 1;
constexpr int NotInitialised = -1;  // the set is not open
constexpr int NoDac = -2;           // no DAC at that index
constexpr int NoPoints = -3;        // a frame without points
constexpr int RateTooHigh = -5;     // above 65535 points per second
constexpr int RateTooLow = -6;      // below 7 points per second
constexpr int Closed = -1000;       // the DAC was closed
constexpr int CommandFailed = -1002;
constexpr int WrongReply = -1003;   // a reply of another kind than asked for
constexpr int TransferBase = -5000; // plus the USB code of a failed transfer
}  // namespace HeliosResult

class HeliosDacDevice {
public:
    // Reads away what the DAC has pending, asks its firmware version and announces the host's
    // interface version.
    HeliosDacDevice(std::unique_ptr<IUsbDevice> usb, IClock& clock);
    ~HeliosDacDevice();
    HeliosDacDevice(const HeliosDacDevice&) = delete;
    HeliosDacDevice& operator=(const HeliosDacDevice&) = delete;

    // 1 ready for a frame, 0 busy, or an error code.
    int GetStatus();
    int SetShutter(bool open);
    // The stop command, then 100 ms for the DAC to settle (the device stays locked meanwhile).
    int Stop();
    // Sends points (at most 4096) at rate under the drop rule, opening the shutter first when it
    // is closed.
    int SendFrame(int32_t rate, std::span<const HeliosPoint> points);
    void Close();

    uint32_t FirmwareVersion() const { return m_firmwareVersion; }
    bool ShutterOpen() const;

private:
    int Command(uint8_t command, uint8_t argument, std::chrono::milliseconds limit);  // mutex held
    int ShutterLocked(bool open);

    std::atomic<bool> m_closed{false};
    std::unique_ptr<IUsbDevice> m_usb;  // guarded by m_mutex
    IClock& m_clock;
    mutable std::mutex m_mutex;
    bool m_shutterOpen = false;      // guarded by m_mutex
    uint32_t m_firmwareVersion = 0;  // written by the constructor only
    std::vector<uint8_t> m_frame;    // kHeliosFrameBufferBytes; guarded by m_mutex
    size_t m_frameLength = 0;        // guarded by m_mutex
};

class HeliosDac {
public:
    explicit HeliosDac(std::unique_ptr<IUsb> usb, IClock& clock = SteadyClock());
    ~HeliosDac();
    HeliosDac(const HeliosDac&) = delete;
    HeliosDac& operator=(const HeliosDac&) = delete;

    // The number of DACs held, opening them first when not yet initialised; a failure to start
    // the USB session gives its (negative) code.
    int OpenDevices();
    void CloseDevices();
    bool IsInitialised() const;
    int DacCount() const;

    int WriteFrame(int index, int32_t rate, uint8_t flags, std::span<const HeliosPoint> points);
    int GetStatus(int index);
    int SetShutter(int index, bool open);
    int Stop(int index);

private:
    // The device at index, or an error code in result.
    HeliosDacDevice* Pick(int index, int& result);

    std::unique_ptr<IUsb> m_usb;
    IClock& m_clock;
    mutable std::mutex m_mutex;
    bool m_initialised = false;                             // guarded by m_mutex
    std::vector<std::unique_ptr<HeliosDacDevice>> m_devices;  // bus order; guarded by m_mutex
};
