// The audio layer: the project's audio file decoded once on a worker of its own (lowered
// priority) into one level per 10-ms column, and the visible part drawn at the timeline's zoom
// from the column under the scroll. The worker is joinable: Start and the destructor cancel it
// and wait for it, so it never outlives the timeline. It reports through the listener with the
// id of its run; the UI side checks the id against the waveform it shows, so a late report of
// an earlier run changes nothing. A file that cannot be decoded leaves the band empty.
// Threads: Start, Cancel, the view and the destructor on the UI thread; the listener is called
// on the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Raster.h"
#include "timeline/AudioDecoder.h"

class IWaveformListener {
public:
    virtual ~IWaveformListener() = default;
    // The run of that id has finished (levels in place, or empty after a failure). Any thread.
    virtual void WaveformReady(uint64_t waveformId) = 0;
};

// The decoder the worker uses: the GStreamer one in the program, synthetic PCM in tests.
using AudioDecodeFunction = std::function<bool(const std::filesystem::path&, const std::atomic<bool>&,
                                               const PcmBegin&, const PcmChunk&)>;

class AudioWaveform {
public:
    explicit AudioWaveform(std::shared_ptr<IWaveformListener> listener, AudioDecodeFunction decode = DecodeAudioFile);
    ~AudioWaveform();
    AudioWaveform(const AudioWaveform&) = delete;
    AudioWaveform& operator=(const AudioWaveform&) = delete;

    // Renders the file's waveform in columns of 10 ms on a new worker; a running one is
    // cancelled and joined first. Rendering() is true until the worker is done.
    void Start(const std::filesystem::path& file, int32_t columns);
    // Cancels and joins the worker; the levels are dropped.
    void Cancel();

    uint64_t Id() const { return m_id.load(); }
    bool Rendering() const { return m_rendering.load(); }
    bool HasLevels() const;
    std::vector<int16_t> Levels() const;

    // The first visible column (trunc(scroll x 0.1)).
    void SetOffset(int32_t offset);
    int32_t Offset() const { return m_offset; }
    // Drops the view; the next View() builds it again.
    void InvalidateView();
    // The visible band, width x 33, built when dropped or of another width or zoom; null
    // while rendering or without levels.
    const RgbaRaster* View(int width, int32_t zoom);

private:
    void Run(uint64_t id, std::filesystem::path file, int32_t columns);

    std::shared_ptr<IWaveformListener> m_listener;
    AudioDecodeFunction m_decode;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_rendering{false};
    std::atomic<uint64_t> m_id{0};

    mutable std::mutex m_mutex;       // guards the two below
    std::vector<int8_t> m_heights;    // one bar height per column
    std::vector<int16_t> m_levels;    // one level per column

    int32_t m_offset = 0;
    RgbaRaster m_view;
    bool m_viewValid = false;
    int m_viewWidth = -1;
    int32_t m_viewZoom = 0;
};
