// What a sink of a test's sound server plays, recorded from its monitor through libpulse, for
// music whose every frame carries its own number (WriteNumberedWav): the frames heard, in the
// order the sink played them. Header-only.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/WavHeader.h"

// 48 kHz stereo 16-bit music of ms (at most 93 minutes) whose every frame tells which of the
// music it is: frame i holds 2 (i mod 16384) + 1 on the left and 2 (i / 16384) + 1 on the right.
// Neither channel is ever silent and both are odd: heard back, a frame with one silent channel
// is music that lost a channel, and one with an even channel is two musics mixed.
inline void WriteNumberedWav(const std::filesystem::path& path, int ms)
{
    constexpr uint32_t kRate = 48000;
    const auto frames = static_cast<uint32_t>(uint64_t{kRate} * static_cast<uint64_t>(ms) / 1000u);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteWavHeader(out, kRate, 2, frames);
    std::vector<char> block;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t left = 2 * (i % 16384) + 1;
        const uint32_t right = 2 * (i / 16384) + 1;
        const char b[4] = {char(left), char(left >> 8), char(right), char(right >> 8)};
        block.insert(block.end(), b, b + 4);
        if (block.size() >= 65536 || i + 1 == frames) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
}

class MonitorRecording {
public:
    static constexpr int kRate = 48000;
    static constexpr int64_t kSilence = -1;  // a frame of zeros
    static constexpr int64_t kNoise = -2;    // a frame that is neither music nor silence (two streams mixed)
    // A frame with one channel silent and the other music's. PipeWire, catching up after it
    // stalled, now and then mixes or records one channel of a piece without the other: which
    // music that was cannot be told.
    static constexpr int64_t kHalf = -3;

    // A run of frames as the sink played them: music frames first, first + 1, ... (count of
    // them), or count frames of silence, noise or music that lost a channel.
    struct Run {
        int64_t first = kSilence;
        int64_t count = 0;
    };

    // Records the monitor of the server's sink from now on.
    MonitorRecording(const std::string& server, const std::string& monitor = "null.monitor")
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "monitor recording");
        pa_context_set_state_callback(m_context, &Signal, m_loop);
        if (pa_context_connect(m_context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(m_loop) < 0) return;
        pa_threaded_mainloop_lock(m_loop);
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) && pa_context_get_state(m_context) != PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(m_loop);
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY) {
            m_stream = pa_stream_new(m_context, "monitor", &spec, nullptr);
            pa_stream_set_read_callback(m_stream, &OnRead, this);
            pa_stream_set_state_callback(m_stream, &SignalStream, m_loop);
            pa_buffer_attr attr{};
            attr.maxlength = static_cast<uint32_t>(-1);
            // 20 ms pieces: the recording keeps the sink's period long.
            attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
            if (pa_stream_connect_record(m_stream, monitor.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) == 0)
                while (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) && pa_stream_get_state(m_stream) != PA_STREAM_READY)
                    pa_threaded_mainloop_wait(m_loop);
            m_recording = pa_stream_get_state(m_stream) == PA_STREAM_READY;
        }
        pa_threaded_mainloop_unlock(m_loop);
    }
    ~MonitorRecording()
    {
        if (!m_loop) return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    bool Recording() const { return m_recording; }
    // Frames recorded so far: a mark to read the runs from.
    int64_t Frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    // The runs recorded since the mark (the first may begin before it).
    std::vector<Run> RunsSince(int64_t mark) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Run> runs;
        int64_t at = 0;
        for (const Run& run : m_runs) {
            if (at + run.count > mark) runs.push_back(run);
            at += run.count;
        }
        return runs;
    }

private:
    static void Signal(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }
    static void SignalStream(pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }
    static void OnRead(pa_stream* stream, size_t, void* self)
    {
        auto* me = static_cast<MonitorRecording*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            me->Add(static_cast<const uint8_t*>(data), static_cast<int64_t>(bytes / 4));
            pa_stream_drop(stream);
        }
    }
    void Add(const uint8_t* data, int64_t count)
    {
        std::lock_guard lock(m_mutex);
        m_frames += count;
        for (int64_t i = 0; i < count; ++i) {
            int64_t code = kSilence;
            if (data) {
                const uint8_t* p = data + 4 * i;
                const uint32_t left = p[0] | (p[1] << 8);
                const uint32_t right = p[2] | (p[3] << 8);
                // Odd and positive on both channels, as WriteNumberedWav writes them.
                const auto ours = [](uint32_t sample) { return sample % 2 == 1 && sample < 0x8000; };
                if (left == 0 || right == 0)
                    code = left == right ? kSilence : kHalf;
                else
                    code = ours(left) && ours(right) ? int64_t{right / 2} * 16384 + left / 2 : kNoise;
            }
            if (!m_runs.empty()) {
                Run& last = m_runs.back();
                const bool follows = code >= 0 ? last.first >= 0 && last.first + last.count == code : last.first == code;
                if (follows) {
                    ++last.count;
                    continue;
                }
            }
            m_runs.push_back(Run{code, 1});
        }
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_recording = false;
    mutable std::mutex m_mutex;
    int64_t m_frames = 0;     // guarded by m_mutex
    std::vector<Run> m_runs;  // guarded by m_mutex
};
