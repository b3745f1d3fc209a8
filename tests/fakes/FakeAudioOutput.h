// A sound system for tests: a list of devices, and streams that record every write (a copy of
// its samples) into the output's log. Writes block until the test permits them (Permit), or
// pass freely after FreeRun, so a test decides when each half counts as played. The log
// outlives the streams. Any thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/AudioOut.h"

class FakeAudioOutput : public IAudioOutput {
public:
    struct Opened {
        std::wstring name;
        int32_t channels = 0;
        int32_t rate = 0;
        size_t framesPerWrite = 0;
    };

    explicit FakeAudioOutput(std::vector<AudioDevice> devices = {}) : m_devices(std::move(devices)) {}
    ~FakeAudioOutput() override { FreeRun(); }

    std::vector<AudioDevice> Devices() override;
    std::unique_ptr<IAudioStream> Open(const std::wstring& name, int32_t channels, int32_t rate, size_t framesPerWrite) override;

    // Lets count more writes return.
    void Permit(size_t count);
    // Every write from now on returns at once.
    void FreeRun();
    // Writes from now on fail.
    void FailWrites();
    // Blocks (at most 10 s of real time) until count writes have been recorded.
    bool WaitForWrites(size_t count);
    // Blocks until a writer waits for a permit with count writes recorded before it.
    bool WaitForBlockedWriter(size_t recorded);

    std::vector<std::vector<int16_t>> Writes() const;
    std::vector<Opened> OpenedStreams() const;
    size_t ClosedStreams() const;

private:
    class Stream;
    bool Write(const int16_t* samples, size_t count);

    std::vector<AudioDevice> m_devices;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<int16_t>> m_writes;
    std::vector<Opened> m_opened;
    size_t m_closed = 0;
    size_t m_permits = 0;
    bool m_freeRun = false;
    bool m_fail = false;
    bool m_writerBlocked = false;
};
