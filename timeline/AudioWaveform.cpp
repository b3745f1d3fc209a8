/*
 * Decodes an audio file on a worker thread, reduces it to levels and heights, and draws them on
 * request. The worker publishes its results under the mutex, clears the rendering flag and then
 * notifies the listener. The view fields other than the heights have no lock, so SetOffset,
 * InvalidateView, Start and View belong on one thread.
 */
#include "timeline/AudioWaveform.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/Log.h"
#include "platform/Text.h"
#include "timeline/WaveformLevels.h"

namespace {

std::atomic<uint64_t> g_nextWaveformId{1};

// Below the UI and output threads: a per-thread nice value on Linux; refused quietly.
void LowerThreadPriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5); }

}  // namespace

AudioWaveform::AudioWaveform(std::shared_ptr<IWaveformListener> listener, AudioDecodeFunction decode)
    : m_listener(std::move(listener)), m_decode(std::move(decode))
{
}

AudioWaveform::~AudioWaveform() { Cancel(); }

// Blocks until the decoder notices the flag. It must not be called from WaveformReady, which runs
// on the worker: a thread cannot join itself.
void AudioWaveform::Cancel()
{
    m_cancel.store(true);
    if (m_worker.joinable()) m_worker.join();
    // A cancelled Run returns without clearing this flag.
    m_rendering.store(false);
}

void AudioWaveform::Start(const std::filesystem::path& file, int32_t columns)
{
    // The old worker must be gone before the results are cleared and m_worker is reassigned;
    // assigning over a running thread would end the program.
    Cancel();
    {
        std::lock_guard lock(m_mutex);
        m_heights.clear();
        m_levels.clear();
    }
    InvalidateView();
    m_cancel.store(false);
    m_rendering.store(true);
    const uint64_t id = g_nextWaveformId.fetch_add(1);
    m_id.store(id);
    m_worker = std::thread(&AudioWaveform::Run, this, id, file, columns);
}

void AudioWaveform::Run(uint64_t id, std::filesystem::path file, int32_t columns)
{
    LowerThreadPriority();
    std::vector<int16_t> levels;
    try {
        std::unique_ptr<WaveformLevels> accumulator;
        const bool done = m_decode(
            file, m_cancel,
            [&](const PcmLayout& layout) { accumulator = std::make_unique<WaveformLevels>(columns, layout.totalBytes); },
            [&](std::span<const uint8_t> bytes) {
                if (accumulator) accumulator->Add(bytes);
            });
        // Only a complete decode gives levels. A failure publishes empty ones and still notifies,
        // so the listener isn't left waiting.
        if (done && accumulator) levels = accumulator->Finish();
    } catch (const std::exception& e) {
        LogWarning("Audio waveform of " + file.string() + ": " + e.what());
        levels.clear();
    } catch (...) {
        LogWarning("Audio waveform of " + file.string() + ": unknown failure");
        levels.clear();
    }
    if (m_cancel.load()) return;
    std::vector<int8_t> heights = WaveformHeights(levels);
    {
        std::lock_guard lock(m_mutex);
        m_levels = std::move(levels);
        m_heights = std::move(heights);
    }
    // Cleared before the notice, or a listener that draws at once would get null from View.
    m_rendering.store(false);
    try {
        if (m_listener) m_listener->WaveformReady(id);
    } catch (...) {
        LogWarning("Audio waveform: the ready notice failed");
    }
}

bool AudioWaveform::HasLevels() const
{
    std::lock_guard lock(m_mutex);
    return !m_levels.empty();
}

std::vector<int16_t> AudioWaveform::Levels() const
{
    std::lock_guard lock(m_mutex);
    return m_levels;
}

void AudioWaveform::SetOffset(int32_t offset)
{
    if (offset != m_offset) m_viewValid = false;
    m_offset = offset;
}

void AudioWaveform::InvalidateView() { m_viewValid = false; }

// Null means still rendering or nothing to show. The raster is reused, so its contents hold only
// until a later call redraws it.
const RgbaRaster* AudioWaveform::View(int width, int32_t zoom)
{
    if (m_rendering.load()) return nullptr;
    std::lock_guard lock(m_mutex);
    if (m_heights.empty()) return nullptr;
    if (!m_viewValid || m_viewWidth != width || m_viewZoom != zoom) {
        DrawWaveformView(m_heights, m_offset, width, zoom, m_view);
        m_viewValid = true;
        m_viewWidth = width;
        m_viewZoom = zoom;
    }
    return &m_view;
}
