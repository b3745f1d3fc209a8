// Audio output for drivers that play laser signals through a sound card: the output devices by
// name, and blocking streams of interleaved signed 16-bit samples. A write returns once the
// device has room for it, so a writer that keeps two writes queued learns from each return that
// an earlier one has been played. The program uses PortAudio (PortAudioOutput); tests pass a
// fake. Devices and Open from one thread at a time; a stream belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AudioDevice {
    std::wstring name;          // the device's name as the sound system reports it
    int32_t outputChannels = 0; // the most output channels it offers
};

class IAudioStream {
public:
    virtual ~IAudioStream() = default;
    // Queues frames sample frames (frames × channels samples); blocks while the device's buffer
    // is full. False when the stream failed: the writer stops writing.
    virtual bool Write(const int16_t* samples, size_t frames) = 0;
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // The output devices, in the sound system's order.
    virtual std::vector<AudioDevice> Devices() = 0;
    // A started stream on the device whose name equals name exactly (the last such device),
    // channels × 16 bits at rate samples per second, written in blocks of framesPerWrite sample
    // frames with about two blocks queued. Null when no device has the name or it cannot play
    // that format. Destroying the stream plays out what is queued, then stops.
    virtual std::unique_ptr<IAudioStream> Open(const std::wstring& name, int32_t channels, int32_t rate, size_t framesPerWrite) = 0;
};

// The PortAudio sound system (default host APIs).
IAudioOutput& PortAudioOutput();
