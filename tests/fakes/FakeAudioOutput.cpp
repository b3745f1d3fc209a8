/*
 * Stands in for a sound system by logging what is written and holding each writer until the test
 * lets it go on. Streams forward their samples to the output, where one mutex guards the log, the
 * permits and the flags, and one condition variable wakes both writers and waiting tests. A stream
 * refers to its output and must not outlive it.
 */
#include "tests/fakes/FakeAudioOutput.h"

#include <chrono>

#include "tests/support/Waits.h"

class FakeAudioOutput::Stream : public IAudioStream {
public:
    Stream(FakeAudioOutput& output, int32_t channels) : m_output(output), m_channels(channels) {}
    ~Stream() override
    {
        std::lock_guard lock(m_output.m_mutex);
        ++m_output.m_closed;
        m_output.m_changed.notify_all();
    }
    bool Write(const int16_t* samples, size_t frames) override
    {
        // The log counts single samples, not frames: 480 stereo frames become 960 values.
        return m_output.Write(samples, frames * static_cast<size_t>(m_channels));
    }

private:
    FakeAudioOutput& m_output;
    int32_t m_channels;
};

std::vector<AudioDevice> FakeAudioOutput::Devices() { return m_devices; }

std::unique_ptr<IAudioStream> FakeAudioOutput::Open(const std::wstring& name, int32_t channels, int32_t rate, size_t framesPerWrite)
{
    bool found = false;
    for (const AudioDevice& device : m_devices) found = found || (device.name == name && device.outputChannels >= channels);
    // Null means that no device has this name with at least the requested channels. Such an
    // attempt is not logged as opened.
    if (!found) return nullptr;
    std::lock_guard lock(m_mutex);
    m_opened.push_back({name, channels, rate, framesPerWrite});
    return std::make_unique<Stream>(*this, channels);
}

bool FakeAudioOutput::Write(const int16_t* samples, size_t count)
{
    std::unique_lock lock(m_mutex);
    if (m_fail) return false;
    // Logged before the wait, so a test can inspect a write that is still blocked. The caller's
    // buffer is copied because it may be reused after the return.
    m_writes.emplace_back(samples, samples + count);
    m_writerBlocked = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_freeRun || m_permits > 0 || m_fail; });
    m_writerBlocked = false;
    // Free running uses up no permits. Otherwise each write that passes takes one.
    if (!m_freeRun && m_permits > 0) --m_permits;
    return !m_fail;
}

void FakeAudioOutput::Permit(size_t count)
{
    std::lock_guard lock(m_mutex);
    m_permits += count;
    m_changed.notify_all();
}

void FakeAudioOutput::FreeRun()
{
    std::lock_guard lock(m_mutex);
    m_freeRun = true;
    m_changed.notify_all();
}

void FakeAudioOutput::FailWrites()
{
    std::lock_guard lock(m_mutex);
    // Also wakes a writer that is already waiting, whose write then returns false although its
    // samples are in the log. Later writes fail without being logged.
    m_fail = true;
    m_changed.notify_all();
}

bool FakeAudioOutput::WaitForWrites(size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kEventLimit, [&] { return m_writes.size() >= count; });
}

bool FakeAudioOutput::WaitForBlockedWriter(size_t recorded)
{
    std::unique_lock lock(m_mutex);
    // The blocked write counts itself, since it is logged before it waits: the first write of a
    // test satisfies recorded = 1.
    return m_changed.wait_for(lock, kEventLimit, [&] { return m_writerBlocked && m_writes.size() >= recorded; });
}

std::vector<std::vector<int16_t>> FakeAudioOutput::Writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

std::vector<FakeAudioOutput::Opened> FakeAudioOutput::OpenedStreams() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

size_t FakeAudioOutput::ClosedStreams() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}
