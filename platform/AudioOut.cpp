/*
 * Lists sound output devices and opens blocking streams on them through PortAudio. Listing and
 * opening each begin a PaSession of their own, so neither relies on the library being initialised
 * already. A stream that opens takes its session over from Open, which keeps PortAudio initialised
 * until that stream is closed. PortAudio's errors come back as an empty list, a null stream or a
 * false write.
 */
#include "platform/AudioOut.h"

#include <portaudio.h>

#include "platform/Log.h"
#include "platform/Text.h"

namespace {

// One use of PortAudio: the library counts its initialisations itself.
class PaSession {
public:
    // Remembers the outcome because only a successful Pa_Initialize may be matched by a
    // Pa_Terminate.
    PaSession() : m_ok(Pa_Initialize() == paNoError) {}
    ~PaSession()
    {
        if (m_ok) Pa_Terminate();
    }
    PaSession(const PaSession&) = delete;
    PaSession& operator=(const PaSession&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

class PortAudioStream : public IAudioStream {
public:
    PortAudioStream(std::unique_ptr<PaSession> session, PaStream* stream) : m_session(std::move(session)), m_stream(stream) {}
    ~PortAudioStream() override
    {
        // Runs before m_session is destroyed, so the stream is closed while PortAudio is still
        // initialised.
        Pa_StopStream(m_stream);  // plays out what is queued
        Pa_CloseStream(m_stream);
    }

    bool Write(const int16_t* samples, size_t frames) override
    {
        // The count is in frames: 512 frames of 2 channels read 1024 values from samples.
        const PaError result = Pa_WriteStream(m_stream, samples, static_cast<unsigned long>(frames));
        // An underflow means the device ran dry for a moment; the data was still queued.
        return result == paNoError || result == paOutputUnderflowed;
    }

private:
    std::unique_ptr<PaSession> m_session;  // outlives the stream
    PaStream* m_stream;
};

class PortAudioOutputImpl : public IAudioOutput {
public:
    std::vector<AudioDevice> Devices() override
    {
        std::vector<AudioDevice> list;
        PaSession session;
        if (!session.Ok()) return list;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info || !info->name || info->maxOutputChannels <= 0) continue;
            list.push_back({Utf8ToWide(info->name), info->maxOutputChannels});
        }
        return list;
    }

    std::unique_ptr<IAudioStream> Open(const std::wstring& name, int32_t channels, int32_t rate, size_t framesPerWrite) override
    {
        auto session = std::make_unique<PaSession>();
        if (!session->Ok()) return nullptr;
        PaDeviceIndex device = paNoDevice;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            // No break after a match, so a later device of the same name replaces an earlier one.
            if (info && info->name && info->maxOutputChannels > 0 && Utf8ToWide(info->name) == name) device = i;
        }
        if (device == paNoDevice) return nullptr;
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = channels;
        parameters.sampleFormat = paInt16;
        // Two writes' worth in seconds: 480 frames at 48000 per second give 0.02.
        parameters.suggestedLatency = 2.0 * static_cast<double>(framesPerWrite) / rate;
        PaStream* stream = nullptr;
        // The null callback selects PortAudio's blocking mode, which Pa_WriteStream needs; the
        // null input parameters make the stream output only.
        PaError result = Pa_OpenStream(&stream, nullptr, &parameters, rate, static_cast<unsigned long>(framesPerWrite), paNoFlag,
                                       nullptr, nullptr);
        if (result != paNoError) {
            LogWarning(std::string("The sound card could not be opened: ") + Pa_GetErrorText(result));
            return nullptr;
        }
        result = Pa_StartStream(stream);
        if (result != paNoError) {
            LogWarning(std::string("The sound card could not be started: ") + Pa_GetErrorText(result));
            // No PortAudioStream owns the stream yet, so it is closed by hand, before session ends
            // on return.
            Pa_CloseStream(stream);
            return nullptr;
        }
        return std::make_unique<PortAudioStream>(std::move(session), stream);
    }
};

}  // namespace

IAudioOutput& PortAudioOutput()
{
    static PortAudioOutputImpl output;
    return output;
}
