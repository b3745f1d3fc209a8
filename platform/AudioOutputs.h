// The audio outputs of the machine (PortAudio), for choosing the sound card that serves as a
// laser DAC. Initialises and ends PortAudio around the listing; UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioOutputDevice {
    std::wstring name;             // the device's name as the audio system gives it
    int32_t maxOutputChannels = 0;
};

// Every device that plays at least one channel; empty when the audio system cannot start.
std::vector<AudioOutputDevice> ListAudioOutputs();
