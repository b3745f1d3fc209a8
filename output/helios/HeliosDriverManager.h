// The "Helios" family's manager: an index-keyed family over the Helios DACs on the bus. Enumerate
// opens every DAC (HeliosDac) and lists them in bus order; a driver opens its DAC's shutter;
// CloseAll closes the DACs and the USB session. Used under the registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "output/helios/HeliosDac.h"
#include "platform/Clock.h"
#include "platform/Usb.h"

class CHeliosDriverManager : public CDeviceDriverManager {
public:
    explicit CHeliosDriverManager(std::unique_ptr<IUsb> usb, IClock& clock = SteadyClock());
    ~CHeliosDriverManager() override;

    void Enumerate() override;
    HeliosDac& Dacs() { return m_dac; }

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;
    void CloseDevices() override;

private:
    IClock& m_clock;
    HeliosDac m_dac;
};

// Factory of the built-in family table (the USB session of DefaultUsbFactory).
std::unique_ptr<CDeviceDriverManager> CreateHeliosDriverManager(const std::wstring& familyName);
