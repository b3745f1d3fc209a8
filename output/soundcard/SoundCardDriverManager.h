// The manager of the "SoundCard" family: lists the sound devices with at least six output
// channels (by name); every listed entry opens a driver on the card that the configuration's
// CardName names. Used under the registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "platform/AudioOut.h"

class CSoundCardDriverManager : public CDeviceDriverManager {
public:
    explicit CSoundCardDriverManager(IAudioOutput& audio = PortAudioOutput()) : m_audio(audio) {}
    ~CSoundCardDriverManager() override;

    void Enumerate() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;

private:
    IAudioOutput& m_audio;
};

// Factory of the built-in family table.
std::unique_ptr<CDeviceDriverManager> CreateSoundCardDriverManager(const std::wstring& familyName);
