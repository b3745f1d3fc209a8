// A laser wired to a six-channel sound card ("SoundCard" family). Frames are rendered into the
// `next` of two renderers; a streaming thread plays `current` in halves of 50 ms (2400 sample
// frames) and takes `next` over only at the end of the frame it plays, so a frame is never cut
// off; with nothing new it loops the current frame. Once stopped the thread writes silence
// (dark, centred) until about 5 s of it have been played, then ends. Frames come from any
// thread under the driver's mutex; `current` and the half buffer belong to the thread.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "output/DeviceDriver.h"
#include "output/soundcard/SoundFrameRenderer.h"
#include "platform/AudioOut.h"
#include "platform/Clock.h"

constexpr size_t kSoundHalfFrames = 2400;  // sample frames of one half (50 ms)
constexpr size_t kSoundHalfSamples = kSoundHalfFrames * kSoundChannels;
// Silent halves the thread writes after Stop before it ends (about 5 s).
constexpr int kSoundSilentHalvesToEnd = 100;

class CSoundCardDriver : public CDeviceDriver, public IFrameDevice {
public:
    // Reads the sound-card mapping of the published configuration (throws InstanceNotSetError
    // "Instance not set." without one) and plays on the card named by its CardName; without
    // such a card the driver accepts frames and shows nothing.
    CSoundCardDriver(int32_t index, IAudioOutput& audio);
    ~CSoundCardDriver() override;

    std::wstring GetFamilyName() const override { return L"SoundCard"; }
    // Switches the output to silence and waits until the thread has played its silent tail.
    void Stop() override;

    bool DoWriteFrame(const OutputFrame& frame) override;
    // One silent sample frame at the centre, looped until the next frame.
    bool DoBlank() override;
    bool RepeatsFrame() const override { return true; }

    // True while a card plays.
    bool HasCard() const { return m_stream != nullptr; }

private:
    void Run();
    void FillHalf(bool silent);

    SoundFrameRenderer m_renderers[2];
    SoundFrameRenderer* m_current = &m_renderers[0];  // streaming thread only (swapped under the mutex)
    SoundFrameRenderer* m_next = &m_renderers[1];     // under the driver's mutex
    std::atomic<bool> m_frameReady{false};            // m_next holds a frame not yet taken
    std::atomic<bool> m_stop{false};
    int32_t m_playPosition = 0;                         // streaming thread only
    std::array<int16_t, kSoundHalfSamples> m_half{};    // streaming thread only
    std::unique_ptr<IAudioStream> m_stream;             // written by the thread; reset by Stop after the join
    ClockEvent m_ready;
    std::thread m_thread;
};
