// The "Etherdream" family's driver: converts corrected frames to the DAC's point form and queues
// them on its DAC, whose streaming thread repeats the newest frame until it is replaced. The
// driver is bound to its DAC's address when it is opened, so a DAC heard later never moves a
// running show to another laser. Output threads call DoWriteFrame / DoBlank; the manager calls
// EndDark and Stop; every one of them holds the driver's mutex.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "output/DeviceDriver.h"
#include "output/etherdream/EtherdreamProtocol.h"

class EtherdreamDac;
class EtherdreamDiscovery;

inline constexpr wchar_t kEtherdreamFamilyName[] = L"Etherdream";

class CEtherdreamDriver : public CDeviceDriver, public IFrameDevice {
public:
    // deviceIndex is the 1-based list position; listener owns the DAC at dacAddress and
    // outlives the driver (the manager deletes its drivers first).
    CEtherdreamDriver(int32_t deviceIndex, EtherdreamDiscovery* listener, uint32_t dacAddress);
    ~CEtherdreamDriver() override = default;

    std::wstring GetFamilyName() const override { return kEtherdreamFamilyName; }
    // The DAC stops receiving points and plays out what it holds (dark after EndDark); the next
    // frame streams again.
    void Stop() override;
    // False for more than 16000 points, a DAC without connection, or both buffers still full
    // after one second; an empty frame is a Blank.
    bool DoWriteFrame(const OutputFrame& frame) override;
    // Queues one dark point at the centre at 30000 points per second.
    bool DoBlank() override;
    // Puts the dark point in at once, in place of any frame still waiting, and returns once
    // the DAC has played up to it (at most a few seconds: a full DAC buffer at a slow rate);
    // false for a DAC without connection or when the time passed.
    bool EndDark() override;
    bool RepeatsFrame() const override { return true; }

    uint32_t DacAddress() const { return m_dacAddress; }
    // The DAC this driver streams to; null when the listener does not know it.
    EtherdreamDac* Dac() const;

private:
    // Queues points on the DAC, waiting at most one second for a free buffer; mutex held.
    bool Queue(EtherdreamDac& dac, std::span<const EtherdreamPoint> points, int32_t rate);

    EtherdreamDiscovery* const m_listener;
    const uint32_t m_dacAddress;                 // host order
    std::vector<EtherdreamPoint> m_points;       // conversion buffer of 16000; guarded by mutex
    int32_t m_pointCount = 0;                    // guarded by mutex
    const EtherdreamPoint m_blank{};
};
