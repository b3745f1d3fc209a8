/*
 * Takes one snapshot of the output devices between Pa_Initialize and Pa_Terminate.
 */
#include "platform/AudioOutputs.h"

#include <portaudio.h>

#include "platform/Log.h"
#include "platform/Text.h"

std::vector<AudioOutputDevice> ListAudioOutputs()
{
    std::vector<AudioOutputDevice> outputs;
    const PaError started = Pa_Initialize();
    if (started != paNoError) {
        LogWarning(std::string("The audio system could not start: ") + Pa_GetErrorText(started));
        return outputs;
    }
    // An error comes back as a negative count, so the loop is skipped and the list stays empty.
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxOutputChannels <= 0 || !info->name) continue;
        // The entry owns its name, as PortAudio's device info is invalid after Pa_Terminate.
        outputs.push_back({Utf8ToWide(info->name), info->maxOutputChannels});
    }
    Pa_Terminate();
    return outputs;
}
