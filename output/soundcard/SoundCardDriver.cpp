/*
 * Plays laser frames as a continuous audio stream. DoWriteFrame and DoBlank render into m_next and
 * raise m_frameReady; the thread in Run has FillHalf copy from m_current, swapping the two
 * renderers between frames, and then blocks in the stream's write. The stream must exist before
 * the thread starts, and Stop joins the thread before releasing the stream.
 */
#include "output/soundcard/SoundCardDriver.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "core/AppConfiguration.h"
#include "output/ThreadPriority.h"
#include "platform/Log.h"

namespace {

constexpr LaserPoint kSoundCardBlankPoint{};
// The rate does not affect a single point: Render places it at position 0 and writes one sample
// frame.
constexpr int32_t kSoundCardBlankRate = 1000;

}  // namespace

CSoundCardDriver::CSoundCardDriver(int32_t index, IAudioOutput& audio) : CDeviceDriver(index, L"")
{
    const std::shared_ptr<const CAppConfiguration> configuration = CAppConfiguration::Instance();
    const SoundCardConfig& config = configuration->soundCardConfig;
    const SoundChannelMap map = {config.x, config.y, config.r, config.g, config.b, config.i};
    auto sign = [](bool inverted) { return inverted ? -1 : 1; };
    // Both renderers need the same mapping because they trade places at each swap.
    for (SoundFrameRenderer& renderer : m_renderers)
        renderer.SetMapping(map, sign(config.invertedRed), sign(config.invertedGreen), sign(config.invertedBlue),
                            sign(config.invertedIntensity));

    m_stream = audio.Open(config.CardName, kSoundChannels, kSoundSampleRate, kSoundHalfFrames);
    if (!m_stream) {
        LogWarning("Specified sound card not found.");
        return;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        LogError(std::string("The sound-card thread could not be started: ") + e.what());
        // Without a thread nothing would feed the stream; dropping it also makes HasCard report
        // false.
        m_stream.reset();
        return;
    }
    // Run sets this event on its failure paths too, so the wait ends even if raising the priority
    // throws.
    m_ready.Wait();
}

CSoundCardDriver::~CSoundCardDriver()
{
    // The manager stops a driver before deleting it; a thread still running here is stopped
    // rather than left to end the process.
    if (m_thread.joinable()) Stop();
}

bool CSoundCardDriver::DoWriteFrame(const OutputFrame& frame)
{
    // Keeps the renderer's step between 1 and 48 sample frames per point and rules out a division
    // by zero.
    const int32_t rate = std::clamp(frame.pointRate, 1000, kSoundSampleRate);
    std::lock_guard lock(DeviceMutex());
    // A waiting frame that was not yet taken is overwritten, so the newest one wins. The lock
    // keeps the thread from swapping renderers halfway through.
    m_next->Render(frame.points, rate);
    m_frameReady.store(true);
    return true;
}

bool CSoundCardDriver::DoBlank()
{
    std::lock_guard lock(DeviceMutex());
    m_next->Render(std::span<const LaserPoint>(&kSoundCardBlankPoint, 1), kSoundCardBlankRate);
    m_frameReady.store(true);
    return true;
}

void CSoundCardDriver::Stop()
{
    m_stop.store(true);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        m_thread.join();
    }
    // Plays out the queued silence, then closes the card.
    m_stream.reset();
}

void CSoundCardDriver::FillHalf(bool silent)
{
    if (silent) {
        m_half.fill(0);
        return;
    }
    size_t filled = 0;
    while (filled < m_half.size()) {
        // Also true at the start, when nothing is rendered and both values are 0, so the first
        // frame is taken without delay.
        if (m_playPosition >= m_current->SampleCount()) {
            m_playPosition = 0;
            std::lock_guard lock(DeviceMutex());
            // Clearing the flag with the swap matters: a second swap for the same frame would
            // bring the older one back. The copy below needs no lock, as writers only touch
            // m_next.
            if (m_frameReady.exchange(false)) std::swap(m_current, m_next);
        }
        const int32_t available = m_current->SampleCount() - m_playPosition;
        if (available > 0) {
            const size_t take = std::min(m_half.size() - filled, static_cast<size_t>(available));
            std::memcpy(&m_half[filled], m_current->Samples() + m_playPosition, take * sizeof(int16_t));
            filled += take;
            m_playPosition += static_cast<int32_t>(take);
        } else {
            // An empty frame yields one silent sample frame per pass, and the loop then looks for
            // a new frame again.
            std::fill_n(&m_half[filled], kSoundChannels, int16_t{0});
            filled += kSoundChannels;
        }
    }
}

void CSoundCardDriver::Run()
{
    try {
        RaiseThreadPriority();
        m_ready.Set();
        // Each blocking write returns once an earlier half has been played: the time to prepare
        // the next one. Counting starts with the second silent fill of each half.
        bool lastSilent[2] = {false, false};
        int silentCount = 0;
        while (silentCount < kSoundSilentHalvesToEnd) {
            for (bool& last : lastSilent) {
                // If the stop is first seen in slot 0, the first pair is not counted and 50 more
                // pairs follow: 102 halves, or 5.1 s. Seen in slot 1, it takes 103.
                if (last) ++silentCount;
                const bool silent = m_stop.load();
                FillHalf(silent);
                last = silent;
                if (!m_stream->Write(m_half.data(), kSoundHalfFrames)) return;
            }
        }
    } catch (const std::exception& e) {
        m_ready.Set();
        LogError(std::string("Sound-card output failed: ") + e.what());
    } catch (...) {
        m_ready.Set();
        LogError("Sound-card output failed: unknown error");
    }
}
