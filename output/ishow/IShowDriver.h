// The "iShow" family's driver: converts corrected frames to the card's points and sends them at
// the projector's MaxPPS (the frame's point rate is not used). The card does not repeat frames
// and has no dark output: Blank and DoBlank send nothing. Output threads call DoWriteFrame, the
// manager calls Stop; each holds the driver's mutex.
#pragma once

#include <cstdint>
#include <vector>

#include "output/DeviceDriver.h"
#include "output/ishow/IShowCard.h"

inline constexpr wchar_t kIShowFamilyName[] = L"iShow";

class CIShowDriver : public CDeviceDriver, public IFrameDevice {
public:
    // deviceIndex is the 1-based list position; card is opened (or not) by the manager.
    CIShowDriver(int32_t deviceIndex, IShowCard card);
    ~CIShowDriver() override = default;

    std::wstring GetFamilyName() const override { return kIShowFamilyName; }
    // Closes the card.
    void Stop() override;
    // True when the card took the frame (an empty frame: nothing sent, true); false without a
    // card or when a transfer failed.
    bool DoWriteFrame(const OutputFrame& frame) override;
    bool Blank() override { return true; }
    bool DoBlank() override { return true; }
    bool RepeatsFrame() const override { return false; }

    bool HasCard() const;

private:
    IShowCard m_card;                 // guarded by mutex
    std::vector<IShowPoint> m_points; // guarded by mutex; keeps its capacity
};
