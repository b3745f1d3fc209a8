#include "output/soundcard/SoundCardDriverManager.h"

#include "output/soundcard/SoundCardDriver.h"

CSoundCardDriverManager::~CSoundCardDriverManager()
{
    // Drivers join their threads in Stop; the process ends after this.
    for (auto& [key, driver] : drivers) driver->Stop();
    drivers.clear();
}

void CSoundCardDriverManager::Enumerate()
{
    if (enumerated) return;
    devices.clear();
    for (const AudioDevice& device : m_audio.Devices()) {
        // 5.1 and wider: x, y and the colours need six channels.
        if (device.outputChannels < kSoundChannels) continue;
        devices.emplace_back(L"SoundCard", device.name, static_cast<int32_t>(devices.size()));
    }
    enumerated = !devices.empty();
}

std::unique_ptr<CDeviceDriver> CSoundCardDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    return std::make_unique<CSoundCardDriver>(instanceNumber, m_audio);
}

std::unique_ptr<CDeviceDriverManager> CreateSoundCardDriverManager(const std::wstring&)
{
    return std::make_unique<CSoundCardDriverManager>();
}
