// The show player with music on the system's sound output, measured against what that output
// plays: real-sink-check.sh runs it on a private sound server with a null sink that suspends
// after a second idle, PulseAudio or PipeWire (with its PulseAudio server and session manager). It starts the show afresh on an idle sink and on a sink woken from
// suspend, pauses and resumes it (pauses of 0.1-0.8 s, and pauses until the sink suspended; half
// of each with the slider moved meanwhile) and seeks while playing, and after each start or
// restart compares the show's time with the music the sink played, recorded from the sink's
// monitor without keeping it awake. The music (48 kHz, stereo, 16 bit, as the null sink plays it)
// is a WAV or FLAC file whose every sample frame carries its own number, so that the recording
// tells which frame of the music was played when, or an MP3, Ogg Vorbis or Opus file of noise,
// whose recorded frames are found by their signs in the file as GStreamer decodes it (to a few
// frames; the first few ms after a seek, which the decoder makes anew, may be found nowhere and
// count as silence).
// A restart is in step when the show is within a frame period of the music one second after it
// (where the music began later, one second after it was first heard: a sink woken from suspend
// plays nothing for a second or two). A restart is frozen when the show's time stands for a
// second or more while the music plays, when the sink plays no music from a second after it on,
// or when the play fails (reported once per play: the check plays on after it, as a count of
// freezes needs); the check exits 1 when any restart froze. For each start, and each resume on a
// sink that suspended during the pause, it prints how far the show was from the music 0.5, 1, 1.5
// and 2 s after it, and how far it ran before any music was heard; for each kind of restart, how
// many were not in step, how far the show was from the music, and how long after the action the
// music of the restart point was heard. A restart counts as on a woken sink when the server told
// the sink suspended when it began.
// A chained kind (ogg-chained, ogg-chained-rates: two 15 s Ogg Vorbis files of noise joined, at
// one rate or at 44.1 then 48 kHz) restarts at a few positions around where its chains meet, its
// starts too (the slider moved while stopped), and tells per position when the music of the
// restart point was heard, and for each play across a chain's start how much of the music around
// it went unheard and how far the music moved there. Against that: how much music every kind
// left unheard while its plays went on elsewhere (a server that misses a cycle of its graph
// plays that cycle silent, wherever the music is).
// Options: --server pulseaudio|pipewire (pulseaudio), --kind
// wav|flac|mp3|ogg|opus|ogg-chained|ogg-chained-rates (wav: the music file), --starts N (10: starts
// on an idle sink), --suspended-starts N (5: starts on a sink woken from suspend, which needs
// PulseAudio's module-suspend-on-idle, or on PipeWire a short session.suspend-timeout-seconds on
// the sink; there none unless asked, see main), --resumes N (100: resumes after a short pause), --suspended-resumes N
// (half the resumes: resumes after a pause long enough for the sink to suspend, spread among the
// others), --seeks N (50), --monitor SOURCE (null.monitor), --record-latency-ms N (5: the latency
// the recording asks of the monitor, see PlayedMusic; on PipeWire it also sets the period its
// graph runs in while nothing else asks less, 100 keeps out of the player's way there),
// --place-by timing|arrival (timing, but arrival for a passive recording on PipeWire: how the
// recording is placed in time, see PlayedMusic), --seed N (1), --play-ms N (3000: how long
// each restart plays, a start or a resume on a woken sink 2.5 s longer), --fps N (30), --trace
// (the media's reports and the show's time after each restart, every 25 ms, and every buffer that
// reached the sound output).
#include <gst/gst.h>
#include <pulse/pulseaudio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/AppConfiguration.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "platform/Gst.h"
#include "platform/Text.h"
#include "playback/MediaPlayer.h"
#include "playback/OggChains.h"
#include "playback/ShowPlayer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/WavHeader.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;

double SinceMs(Clock::time_point origin, Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - origin).count(); }

// Numbered, frame i of the music carries i + 1 (0 is silence): the left sample its low 16 bits,
// the right its high 16 bits. Otherwise (noise) frame i carries two independent random samples.
bool WriteMusicWav(const std::filesystem::path& path, int seconds, bool numbered, unsigned seed = 7)
{
    const uint32_t frames = static_cast<uint32_t>(kRate) * static_cast<uint32_t>(seconds);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteWavHeader(out, kRate, 2, frames);
    std::vector<char> block;
    block.reserve(4 * 4096);
    std::mt19937 noise(seed);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t code = numbered ? i + 1 : static_cast<uint16_t>(sample(noise)) | (static_cast<uint32_t>(static_cast<uint16_t>(sample(noise))) << 16);
        const char b[4] = {char(code), char(code >> 8), char(code >> 16), char(code >> 24)};
        block.insert(block.end(), b, b + 4);
        if (block.size() >= 4 * 4096) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return static_cast<bool>(out);
}

// The kinds of music file the check plays. WAV and FLAC (lossless) carry numbered frames, the
// others (lossy) noise. A chained kind is two Ogg Vorbis files of kChainSeconds each, joined byte
// for byte, at the rates given (each of noise of its own).
struct MusicKind {
    const char* name;
    const char* extension;
    const char* encoder;  // from the WAV; empty: the WAV itself
    bool numbered;
    int chainRates[2] = {0, 0};  // Hz of the two chains of a chained kind; 0: not chained
    bool Chained() const { return chainRates[0] > 0; }
};
constexpr MusicKind kKinds[] = {
    {"wav", "wav", "", true},
    {"flac", "flac", "flacenc", true},
    {"mp3", "mp3", "lamemp3enc target=bitrate bitrate=192 cbr=true ! xingmux", false},
    {"ogg", "ogg", "vorbisenc ! oggmux", false},
    {"opus", "opus", "opusenc ! oggmux", false},
    {"ogg-chained", "ogg", "vorbisenc ! oggmux", false, {48000, 48000}},
    {"ogg-chained-rates", "ogg", "vorbisenc ! oggmux", false, {44100, 48000}},
};
constexpr int kChainSeconds = 15;
// Where the restarts of a chained kind go (ms): into the second chain, just after its start,
// further in and well in, and shortly before it, so that the play goes on into it.
constexpr int32_t kChainedPositions[] = {15500, 17000, 19900, 14700};

// Runs a pipeline to its end; false on an error or after five minutes.
bool RunPipeline(const std::string& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline || error) {
        std::fprintf(stderr, "%s: %s\n", description.c_str(), error ? error->message : "no pipeline");
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    return PlayPipelineToEnd(pipeline, 300 * GST_SECOND);
}

// The music of a lossy file as the player decodes it: the sign of each left sample, by the
// frame's place in the media's time (48 kHz).
class DecodedMusic {
public:
    // Decodes file into the music from its start on, or from the music's frame at (a chain of a
    // chained file decoded on its own: a decoder of the whole file stops where the chains meet).
    bool Decode(const std::filesystem::path& file, int64_t at = 0)
    {
        m_at = at;
        const std::string description = "filesrc location=\"" + file.string() +
                                        "\" ! decodebin ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! "
                                        "fakesink name=out sync=false signal-handoffs=true";
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        if (!pipeline || error) {
            g_clear_error(&error);
            if (pipeline) gst_object_unref(pipeline);
            return false;
        }
        GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        g_signal_connect(out, "handoff", G_CALLBACK(&DecodedMusic::OnBuffer), this);
        gst_object_unref(out);
        return PlayPipelineToEnd(pipeline, 300 * GST_SECOND) && m_frames > 0;
    }
    int64_t Frames() const { return m_frames; }
    // 64 signs from frame k on (bit j: frame k + j).
    uint64_t Signs(int64_t k) const { return SignsOf(m_signs, k); }

    static uint64_t SignsOf(const std::vector<uint64_t>& bits, int64_t k)
    {
        const size_t word = static_cast<size_t>(k / 64);
        const int shift = static_cast<int>(k % 64);
        const uint64_t low = word < bits.size() ? bits[word] >> shift : 0;
        const uint64_t high = shift && word + 1 < bits.size() ? bits[word + 1] << (64 - shift) : 0;
        return low | high;
    }

private:
    static void OnBuffer(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer self)
    {
        auto* me = static_cast<DecodedMusic*>(self);
        if (!GST_BUFFER_PTS_IS_VALID(buffer)) return;
        // Placed in the file's time: each chain of a chained file stamps its buffers from its own 0.
        guint64 time = GST_BUFFER_PTS(buffer);
        if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (segment && segment->format == GST_FORMAT_TIME) time = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, time);
            gst_event_unref(event);
        }
        if (!GST_CLOCK_TIME_IS_VALID(time)) return;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        const int64_t first = me->m_at + static_cast<int64_t>(gst_util_uint64_scale_round(time, kRate, GST_SECOND));
        const int64_t count = static_cast<int64_t>(map.size / 4);
        me->m_frames = std::max(me->m_frames, first + count);
        me->m_signs.resize(static_cast<size_t>(me->m_frames / 64 + 2), 0);
        for (int64_t i = 0; i < count; ++i) {
            const auto left = static_cast<int16_t>(map.data[4 * i] | (map.data[4 * i + 1] << 8));
            const int64_t k = first + i;
            if (left > 0) me->m_signs[static_cast<size_t>(k / 64)] |= uint64_t{1} << (k % 64);
        }
        gst_buffer_unmap(buffer, &map);
    }

    std::vector<uint64_t> m_signs;
    int64_t m_frames = 0;
    int64_t m_at = 0;
};
// What the sink played, from its monitor. A sink plays its frames back to back at its rate, the
// silence between plays too, and its monitor receives each frame when the sink renders it, up to
// the sink's latency before it plays it. For the monitor's stream the server tells how long after
// the last frame read was played it was read (negative while the sink runs ahead), and so when
// frame 0 of the recording was played; that start moves when the sink renders again what it had
// rendered (a rewind, when a stream starts or is flushed) and when the sink was suspended: each
// buffer takes the median over the buffers of the quarter second around it. With --place-by
// arrival the start is taken from when each buffer arrived, as if its last frame played then.
// The recording does not keep the sink awake: the sink suspends when idle. While it is awake,
// the monitor's latency (latencyMs) is the most the sink runs at (a sink serves the lowest
// latency asked of it). At 5 ms the music is placed as the server times a player's stream, to
// about a ms (by arrival, 10 ms early), but the sink then plays every stream at that latency, a
// new stream too; at 100 ms, above what a player's stream asks (90 ms), the sink plays as that
// stream alone would have it, but it renders in pieces that long, and the server's timings of
// the monitor and of a player's stream differ by about 20 ms (by arrival, 20 ms the other way).
// At 100 ms two like runs placed the two ways differ by about 65 ms, and after a wake the
// server's timing slides by up to 80 ms within a second while the placing by arrival stays: a
// verdict within a frame needs the few ms. At 2 s (the idle sink's own latency) the pieces are
// too long to place the music.
class PlayedMusic {
public:
    ~PlayedMusic() { Stop(); }
    // Records from now on; times are counted from origin. Numbered music is placed as it comes,
    // noise by Locate.
    // passive: on PipeWire, where it would otherwise keep the sink awake (see main).
    bool Start(const std::string& monitor, Clock::time_point origin, int latencyMs, bool numbered, bool byTiming, bool passive)
    {
        m_origin = origin;
        m_byTiming = byTiming;
        m_numbered = numbered;
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return false;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "korvantel-real-sink-check");
        pa_context_set_state_callback(m_context, &PlayedMusic::OnContext, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 || pa_threaded_mainloop_start(m_loop) < 0) {
            std::fprintf(stderr, "recording: no sound server\n");
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
                pa_threaded_mainloop_unlock(m_loop);
                std::fprintf(stderr, "recording: the sound server refused the connection\n");
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        pa_operation* asked = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* self) {
                auto* me = static_cast<PlayedMusic*>(self);
                me->m_pipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
                me->m_serverTold = true;
                pa_threaded_mainloop_signal(me->m_loop, 0);
            },
            this);
        while (asked && !m_serverTold && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) pa_threaded_mainloop_wait(m_loop);
        if (asked) pa_operation_unref(asked);
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        // PipeWire's PulseAudio server ignores DONT_INHIBIT_AUTO_SUSPEND: a passive node keeps no
        // sink awake.
        pa_proplist* properties = pa_proplist_new();
        if (passive) pa_proplist_sets(properties, "node.passive", "true");
        m_stream = pa_stream_new_with_proplist(m_context, "monitor", &spec, nullptr, properties);
        pa_proplist_free(properties);
        pa_stream_set_read_callback(m_stream, &PlayedMusic::OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        // With ADJUST_LATENCY the server asks half the fragment's length of the monitor.
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(latencyMs) * 2000, &spec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND |
                                                          PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_NOT_MONOTONIC | PA_STREAM_AUTO_TIMING_UPDATE);
        const bool connected = pa_stream_connect_record(m_stream, monitor.c_str(), &attr, flags) == 0;
        pa_threaded_mainloop_unlock(m_loop);
        if (!connected) std::fprintf(stderr, "recording: %s cannot be recorded\n", monitor.c_str());
        return connected;
    }
    // Ends the recording and places it in time.
    void Stop()
    {
        if (!m_loop) return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        m_stream = nullptr;
        m_context = nullptr;
        std::lock_guard lock(m_mutex);
        constexpr size_t kAround = 25;  // buffers of 5 ms on either side
        std::vector<double> window;
        for (size_t i = 0; i < m_buffers.size(); ++i) {
            const size_t from = i < kAround ? 0 : i - kAround;
            const size_t to = std::min(m_buffers.size(), i + kAround + 1);
            window.clear();
            for (size_t j = from; j < to; ++j) {
                const Buffer& b = m_buffers[j];
                window.push_back(m_byTiming && !std::isnan(b.timedMs) ? b.timedMs : b.arrivedMs - (b.first + b.count) * 1000.0 / kRate);
            }
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            m_buffers[i].playedMs = window[window.size() / 2] + m_buffers[i].first * 1000.0 / kRate;
        }
        // A frame rendered again is played as rendered last.
        std::stable_sort(m_buffers.begin(), m_buffers.end(), [](const Buffer& a, const Buffer& b) { return a.playedMs < b.playedMs; });
    }
    // Noise, once stopped: finds the music frames the recording carries in the decoded music.
    // window(arrivedMs, lo, hi) tells the frames the music played around then may lie in; false:
    // none expected. Each 10 ms of a buffer's sound goes on from the 10 ms before where it
    // matches there, to a frame either way; otherwise it is looked for in the window. Sound
    // that matches nowhere is not music.
    template <typename Window>
    void Locate(const DecodedMusic& music, Window window)
    {
        std::lock_guard lock(m_mutex);
        if (m_numbered) return;
        constexpr double kMatch = 0.75;  // of the signs; noise that does not match agrees on about half
        constexpr int64_t kPiece = kRate / 100;
        std::vector<size_t> order(m_buffers.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m_buffers[a].first < m_buffers[b].first; });
        m_runs.clear();
        int64_t next = -1;       // the music frame that goes on from the buffer before, -1: none
        int64_t nextFirst = -1;  // at this recording frame
        for (const size_t index : order) {
            Buffer& b = m_buffers[index];
            const auto sound = [&](int64_t i) {
                const int64_t k = b.bitFirst + i;
                return (m_sound[static_cast<size_t>(k / 64)] >> (k % 64)) & 1;
            };
            b.runBegin = m_runs.size();
            // Piece by piece: a buffer can be long (200 ms at a recording latency of 100 ms), and
            // where one stream ends and the next begins without a gap, the whole buffer would
            // go on matching the music before.
            for (int64_t piece = 0; piece < b.count; piece += kPiece) {
                const int64_t end = std::min(b.count, piece + kPiece);
                int64_t from = piece, to = end;
                while (from < to && !sound(from)) ++from;
                while (to > from && !sound(to - 1)) --to;
                int64_t frame = -1;
                if (to - from >= 64) {
                    // Goes on from the piece before, to a frame either way: music that the player
                    // resampled (a chain at 44.1 kHz) lies a part of a frame off the music decoded
                    // on its own and matches it barely, on either side; where it runs into music
                    // played at its own rate (the next chain), a piece that spans both matches
                    // only on that music's own frames.
                    if (next >= 0 && nextFirst == b.first + piece && from == piece) {
                        double best = 0;
                        int64_t bestFrame = -1;
                        for (const int64_t k : {next, next - 1, next + 1}) {
                            const double agreement = k < 0 ? 0 : Agreement(music, b.bitFirst + piece, k, to - piece);
                            if (agreement > best) {
                                best = agreement;
                                bestFrame = k;
                            }
                        }
                        if (best >= kMatch) frame = bestFrame;
                    }
                    double lo = 0, hi = 0;
                    if (frame < 0 && window(b.arrivedMs, lo, hi)) {
                        const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(lo * kRate / 1000));
                        const int64_t last = std::min<int64_t>(music.Frames() - (to - from), static_cast<int64_t>(hi * kRate / 1000));
                        double best = kMatch;
                        const uint64_t head = DecodedMusic::SignsOf(m_signs, b.bitFirst + from);
                        for (int64_t k = first; k <= last; ++k) {
                            // Most places differ in about half of the first 64 signs already.
                            if (__builtin_popcountll(head ^ music.Signs(k)) > 20) continue;
                            const double agreement = Agreement(music, b.bitFirst + from, k, to - from);
                            if (agreement > best) {
                                best = agreement;
                                frame = k;
                            }
                        }
                    }
                }
                if (frame < 0) {
                    m_runs.push_back(Run{piece, -1, end - piece});
                    next = -1;
                } else {
                    if (from > piece) m_runs.push_back(Run{piece, -1, from - piece});
                    m_runs.push_back(Run{from, frame, to - from});
                    if (to < end) m_runs.push_back(Run{to, -1, end - to});
                    next = to == end ? frame + (to - from) : -1;
                }
                nextFirst = b.first + end;
            }
            b.runEnd = m_runs.size();
        }
    }
    void PlaceByTiming(bool byTiming)
    {
        std::lock_guard lock(m_mutex);
        m_byTiming = byTiming;
    }
    // The sound server is PipeWire's PulseAudio server (told once Start connected).
    bool OnPipeWire() const { return m_pipeWire; }
    // The music frame played at atMs (-1: none), once stopped.
    int64_t FrameAt(double atMs) const
    {
        if (m_loop) return -1;
        std::lock_guard lock(m_mutex);
        auto it = std::upper_bound(m_buffers.begin(), m_buffers.end(), atMs, [](double t, const Buffer& b) { return t < b.playedMs; });
        if (it == m_buffers.begin()) return -1;
        --it;
        const int64_t into = static_cast<int64_t>(std::floor((atMs - it->playedMs) * kRate / 1000.0));
        if (into >= it->count) return -1;
        for (size_t r = it->runBegin; r < it->runEnd; ++r) {
            const Run& run = m_runs[r];
            if (into < run.offset + run.count) return run.frame < 0 ? -1 : run.frame + (into - run.offset);
        }
        return -1;
    }

private:
    struct Run {
        int64_t offset;  // frames into its buffer
        int64_t frame;   // the music frame it carries (-1: silence or foreign data)
        int64_t count;
    };
    struct Buffer {
        int64_t first;     // the recording's frame number of its first frame
        int64_t count;
        double arrivedMs;  // when its last frame reached the monitor
        double playedMs;   // when its first frame was played
        size_t runBegin, runEnd;
        int64_t bitFirst;  // noise: its first frame in m_signs and m_sound
        double timedMs;    // when frame 0 of the recording was played, by the server's timing; NaN: not told
    };

    // The share of the n frames from bit on whose signs match the music's from frame on.
    double Agreement(const DecodedMusic& music, int64_t bit, int64_t frame, int64_t n) const
    {
        int64_t differ = 0;
        for (int64_t j = 0; j < n; j += 64) {
            const int64_t bits = std::min<int64_t>(64, n - j);
            const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
            differ += __builtin_popcountll((DecodedMusic::SignsOf(m_signs, bit + j) ^ music.Signs(frame + j)) & mask);
        }
        return 1.0 - static_cast<double>(differ) / static_cast<double>(n);
    }


    static void OnContext(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<PlayedMusic*>(self)->m_loop, 0); }
    static void OnRead(pa_stream* stream, size_t, void* self)
    {
        auto* me = static_cast<PlayedMusic*>(self);
        const double arrived = SinceMs(me->m_origin, Clock::now());
        const void* data = nullptr;
        size_t bytes = 0;
        size_t before = 0;
        {
            std::lock_guard lock(me->m_mutex);
            before = me->m_buffers.size();
        }
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // A hole (no data) is counted as frames that are not music.
            me->Add(static_cast<const uint8_t*>(data), static_cast<int64_t>(bytes / 4), arrived);
            pa_stream_drop(stream);
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            const double lagMs = (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1000.0;
            std::lock_guard lock(me->m_mutex);
            const double zeroMs = arrived - lagMs - static_cast<double>(me->m_next) * 1000.0 / kRate;
            for (size_t i = before; i < me->m_buffers.size(); ++i) me->m_buffers[i].timedMs = zeroMs;
        }
        if (pa_operation* update = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(update);
    }
    void Add(const uint8_t* data, int64_t count, double arrived)
    {
        std::lock_guard lock(m_mutex);
        const int64_t first = m_next;
        m_next = first + count;
        if (!m_numbered) {
            // Noise: its signs and where there is sound, kept for Locate.
            const int64_t bitFirst = m_recorded;
            m_recorded += count;
            m_signs.resize(static_cast<size_t>(m_recorded / 64 + 2), 0);
            m_sound.resize(m_signs.size(), 0);
            for (int64_t i = 0; data && i < count; ++i) {
                const uint8_t* p = data + 4 * i;
                const auto left = static_cast<int16_t>(p[0] | (p[1] << 8));
                const auto right = static_cast<int16_t>(p[2] | (p[3] << 8));
                const int64_t k = bitFirst + i;
                if (left > 0) m_signs[static_cast<size_t>(k / 64)] |= uint64_t{1} << (k % 64);
                if (left != 0 || right != 0) m_sound[static_cast<size_t>(k / 64)] |= uint64_t{1} << (k % 64);
            }
            m_buffers.push_back(Buffer{first, count, arrived, 0, 0, 0, bitFirst, std::nan("")});
            return;
        }
        const auto code = [&](int64_t k) {
            if (!data) return int64_t{-1};
            const uint8_t* p = data + 4 * k;
            return static_cast<int64_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)) - 1;
        };
        const size_t runBegin = m_runs.size();
        for (int64_t i = 0; i < count;) {
            // A run of consecutive music frames, or of frames that are not music.
            const int64_t frame = code(i);
            int64_t n = 1;
            while (i + n < count && ((frame >= 0 && code(i + n) == frame + n) || (frame < 0 && code(i + n) < 0))) ++n;
            m_runs.push_back(Run{i, frame, n});
            i += n;
        }
        m_buffers.push_back(Buffer{first, count, arrived, 0, runBegin, m_runs.size(), 0, std::nan("")});
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_pipeWire = false;    // under the loop's lock until Start returns
    bool m_serverTold = false;  // likewise
    Clock::time_point m_origin;
    bool m_numbered = true;
    bool m_byTiming = false;
    mutable std::mutex m_mutex;
    std::vector<Run> m_runs;        // guarded by m_mutex
    std::vector<Buffer> m_buffers;  // guarded by m_mutex
    int64_t m_next = 0;             // guarded by m_mutex
    // Noise: by recorded frame, the left sample's sign and whether either sample is not 0.
    std::vector<uint64_t> m_signs, m_sound;  // guarded by m_mutex
    int64_t m_recorded = 0;                  // guarded by m_mutex
};

// The sink's state and latency as the server tells them (pactl), every 50 ms. PipeWire's
// PulseAudio server tells no latency (0): there it is the period its graph runs in, the shortest
// latency a playing stream asks (node.latency), which the sink renders ahead.
class SinkWatch {
public:
    struct Reading {
        double atMs;
        double latencyMs;  // -1: not told
        std::string state;
    };
    SinkWatch(std::string sink, Clock::time_point origin, bool pipeWire)
        : m_sink(std::move(sink)), m_origin(origin), m_pipeWire(pipeWire)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~SinkWatch()
    {
        m_stop.store(true);
        m_thread.join();
    }
    // The last reading at or before atMs.
    Reading At(double atMs) const
    {
        std::lock_guard lock(m_mutex);
        Reading found{atMs, -1, ""};
        for (const Reading& r : m_readings)
            if (r.atMs <= atMs) found = r;
        return found;
    }
    // Waits at most limit for the sink to be in state.
    bool WaitFor(const std::string& state, std::chrono::milliseconds limit) const
    {
        std::unique_lock lock(m_mutex);
        return m_read.wait_for(lock, limit, [&] { return !m_readings.empty() && m_readings.back().state == state; });
    }

private:
    void Run()
    {
        while (!m_stop.load()) {
            const double at = SinceMs(m_origin, Clock::now());
            Reading reading{at, -1, ""};
            if (FILE* out = ::popen("pactl list sinks 2>/dev/null", "r")) {
                // One block per sink, its state before its name.
                char line[512];
                Reading block{at, -1, ""};
                bool ours = false;
                while (std::fgets(line, sizeof line, out)) {
                    char text[256];
                    double usec = 0;
                    if (std::strncmp(line, "Sink #", 6) == 0) {
                        if (ours) reading = block;
                        block = Reading{at, -1, ""};
                        ours = false;
                    }
                    if (std::sscanf(line, " Name: %255s", text) == 1) ours = m_sink == text;
                    if (std::sscanf(line, " State: %255s", text) == 1) block.state = text;
                    if (std::sscanf(line, " Latency: %lf usec", &usec) == 1) block.latencyMs = usec / 1000.0;
                }
                if (ours) reading = block;
                ::pclose(out);
            }
            if (m_pipeWire) reading.latencyMs = GraphPeriodMs();
            {
                std::lock_guard lock(m_mutex);
                m_readings.push_back(reading);
            }
            m_read.notify_all();
            // The rate of the readings: the server is asked, not waited on.
            std::this_thread::sleep_for(50ms);
        }
    }

    // The shortest node.latency of the streams playing on any sink, in ms; -1: none plays.
    static double GraphPeriodMs()
    {
        double period = -1;
        FILE* out = ::popen("pactl list sink-inputs 2>/dev/null", "r");
        if (!out) return period;
        char line[512];
        bool corked = false;
        while (std::fgets(line, sizeof line, out)) {
            char text[64];
            unsigned frames = 0, rate = 0;
            if (std::sscanf(line, " Corked: %63s", text) == 1) corked = std::strcmp(text, "yes") == 0;
            if (!corked && std::sscanf(line, " node.latency = \"%u/%u\"", &frames, &rate) == 2 && rate > 0) {
                const double ms = 1000.0 * frames / rate;
                period = period < 0 ? ms : std::min(period, ms);
            }
        }
        ::pclose(out);
        return period;
    }

    const std::string m_sink;
    const Clock::time_point m_origin;
    const bool m_pipeWire;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_read;  // a reading came
    std::vector<Reading> m_readings;  // guarded by m_mutex
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// What reaches the sound output (--trace): each buffer's end in the media's time and its length,
// and when it came; flushes as an end of -1.
class IntakeLog {
public:
    struct Piece {
        double atMs;
        double endMs;
        double lengthMs;
    };
    IntakeLog(GstElement* sink, Clock::time_point origin) : m_origin(origin)
    {
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_segment_init(&m_segment, GST_FORMAT_UNDEFINED);
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                       GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &IntakeLog::OnData, this, nullptr);
        gst_object_unref(pad);
    }
    std::vector<Piece> Between(double fromMs, double toMs) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Piece> found;
        for (const Piece& p : m_pieces)
            if (p.atMs >= fromMs && p.atMs < toMs) found.push_back(p);
        return found;
    }

private:
    static GstPadProbeReturn OnData(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* me = static_cast<IntakeLog*>(self);
        const double at = SinceMs(me->m_origin, Clock::now());
        std::lock_guard lock(me->m_mutex);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer) || me->m_segment.format != GST_FORMAT_TIME) return GST_PAD_PROBE_OK;
            const guint64 length = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
            const guint64 end = gst_segment_to_stream_time(&me->m_segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer) + length);
            if (GST_CLOCK_TIME_IS_VALID(end)) me->m_pieces.push_back(Piece{at, end / 1e6, length / 1e6});
            return GST_PAD_PROBE_OK;
        }
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (segment) gst_segment_copy_into(segment, &me->m_segment);
        } else if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START) {
            me->m_pieces.push_back(Piece{at, -1, 0});
        }
        return GST_PAD_PROBE_OK;
    }

    const Clock::time_point m_origin;
    mutable std::mutex m_mutex;
    GstSegment m_segment;         // guarded by m_mutex
    std::vector<Piece> m_pieces;  // guarded by m_mutex
};

class Host : public IVideoHost {
public:
    // audioSink: the sound output to play on (referenced); null: the system's.
    explicit Host(GstElement* audioSink = nullptr) : m_player(MediaPlayerSetup{nullptr, nullptr, false, audioSink}), m_media(m_player) {}
    bool OpenMedia(const std::filesystem::path& file) override { return m_player.Open(file, true); }
    void CloseMedia() override { m_player.Close(); }
    IMediaPlayer& Player() override { return m_media; }
    void SetEventSink(IMediaPlayerHostEvents*) override {}

private:
    CMFPlayer m_player;
    MediaPlayerAdapter m_media;
};

class Events : public IPlayerEvents {
public:
    void PlayerTime(int32_t, int32_t) override {}
    void PlayerPreview(int32_t, int32_t) override {}
    void PlayerEnded() override {}
    void PlayerWarning(const std::wstring&) override {}
    void PlayerFailed(const std::wstring& text) override
    {
        std::lock_guard lock(m_mutex);
        m_failures.push_back(WideToUtf8(text));
    }
    size_t Failures() const
    {
        std::lock_guard lock(m_mutex);
        return m_failures.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_failures;
};

// The show's time, sampled every ms while a restart plays, with the media's report (--trace).
struct Sample {
    double atMs;
    int32_t showMs;
    int32_t reportMs;
};

// The kinds of restart the figures tell apart.
enum class RestartKind { IdleStart, WokenStart, Resume, SliderResume, WokenResume, WokenSliderResume, Seek };
constexpr const char* kRestartNames[] = {
    "start on an idle sink",
    "start on a sink woken from suspend",
    "resume after a short pause",
    "resume after the slider moved",
    "resume on a sink that suspended in the pause",
    "resume after the slider moved, on a sink that suspended",
    "seek while playing",
};
constexpr size_t kRestartKinds = std::size(kRestartNames);

struct Restart {
    RestartKind kind = RestartKind::Seek;
    std::string detail;  // told after the kind's name
    bool start = false;  // a start of the show, its sound taken afresh
    bool woken = false;  // on a sink that suspended before it
    double atMs = 0;  // when Start, Resume or Seek was called
    int32_t to = 0;   // where it plays from
    const PlayedMusic* music = nullptr;
    std::vector<Sample> samples;
    size_t failuresBefore = 0, failuresAfter = 0;
    double sinkLatencyMs = -1;  // the sink's latency just after a start, as the server told it
};

struct Outcome {
    bool frozen = false;
    bool silent = false;        // the sink played no music from 1 s after the restart on
    double heardAfterMs = -1;   // when the music was first heard after the restart
    double soundedAfterMs = -1;  // when the music of the restart point was first heard after the action
    double aheadWhenHeardMs = 0;  // show - played then: how far the show ran before any music
    double worstAheadMs = 0;    // the most the show was ahead of the music while it played
    double firstInStepMs = -1;  // after the restart, from when on the show stayed within a frame of the music
    double errorAtSecondMs = -1;  // the median |show - played| between 0.9 and 1.1 s after the restart
    double worstAfterSecondMs = 0;
    double meanAfterSecondMs = 0;
    double standMs = 0;  // the longest the show's time stood still
    double musicGapMs = 0;  // how long the sink played no music once it had started (an underrun)
    double errorAt[4] = {0, 0, 0, 0};  // show - played, 0.5, 1, 1.5 and 2 s after the restart
    bool heardAt[4] = {false, false, false, false};  // music was heard by then
    int32_t showAt[4] = {0, 0, 0, 0};  // the show's time then
};

Outcome Judge(const Restart& r, double framePeriodMs)
{
    const PlayedMusic& music = *r.music;
    Outcome o;
    double inStepSince = -1;
    double sum = 0;
    int count = 0;
    double standStart = r.samples.empty() ? 0 : r.samples.front().atMs;
    int32_t lastShow = -1;
    bool heard = false;
    std::vector<double> atSecond;
    double lastAt = r.samples.empty() ? 0 : r.samples.front().atMs;
    for (const Sample& s : r.samples) {
        const double step = s.atMs - lastAt;
        lastAt = s.atMs;
        const double since = s.atMs - r.atMs;
        for (int i = 0; i < 4; ++i)
            if (since < 500.0 * (i + 1)) o.showAt[i] = s.showMs;
        if (s.showMs != lastShow) standStart = s.atMs;
        lastShow = s.showMs;
        const int64_t frame = music.FrameAt(s.atMs);
        // Silence, or a gap of a few frames where the recording's placing moves: left out.
        if (frame < 0) {
            if (heard) o.musicGapMs += step;
            continue;
        }
        const double error = s.showMs - frame * 1000.0 / kRate;
        // The music from where the restart went (a resume goes on where the media paused, which
        // may lie a little off the show's time then).
        const double frameMs = frame * 1000.0 / kRate;
        if (o.soundedAfterMs < 0 && frameMs >= r.to - 300 && frameMs <= r.to + since + 300) o.soundedAfterMs = since;
        if (!heard) {
            o.heardAfterMs = since;
            o.aheadWhenHeardMs = error;
            // The show may stand while nothing plays (a sink that wakes): counted from the music on.
            standStart = std::max(standStart, s.atMs);
        }
        heard = true;
        o.standMs = std::max(o.standMs, s.atMs - standStart);
        o.worstAheadMs = std::max(o.worstAheadMs, error);
        for (int i = 0; i < 4; ++i)
            if (since < 500.0 * (i + 1)) {
                o.errorAt[i] = error;
                o.heardAt[i] = true;
            }
        // Judged a second after the restart, or after the music began where it began later.
        const double judged = since - std::max(0.0, o.heardAfterMs);
        if (judged >= 900 && judged <= 1100) atSecond.push_back(std::abs(error));
        if (std::abs(error) <= framePeriodMs) {
            if (inStepSince < 0) inStepSince = since;
        } else {
            inStepSince = -1;
        }
        if (judged >= 1000) {
            o.worstAfterSecondMs = std::max(o.worstAfterSecondMs, std::abs(error));
            sum += std::abs(error);
            ++count;
        }
    }
    o.firstInStepMs = inStepSince;
    if (!atSecond.empty()) {
        std::nth_element(atSecond.begin(), atSecond.begin() + atSecond.size() / 2, atSecond.end());
        o.errorAtSecondMs = atSecond[atSecond.size() / 2];
    }
    o.meanAfterSecondMs = count ? sum / count : 0;
    o.silent = count == 0;
    o.frozen = o.standMs >= 1000 || o.silent || r.failuresAfter > r.failuresBefore;
    return o;
}

// Every ms of the music from fromMs on (count of them) that the recording holds while r played.
std::vector<bool> HeardMusic(const Restart& r, double fromMs, size_t count)
{
    std::vector<bool> heard(count, false);
    if (r.samples.empty()) return heard;
    for (double t = r.atMs; t <= r.samples.back().atMs; t += 0.25) {
        const int64_t frame = r.music->FrameAt(t);
        if (frame < 0) continue;
        const double into = frame * 1000.0 / kRate - fromMs;
        if (into >= 0 && into < static_cast<double>(count)) heard[static_cast<size_t>(into)] = true;
    }
    return heard;
}

// Where a restart's play went on from one chain into the next, which starts at chainMs of the
// file: how many ms of the music within kNear of the chain's start were never heard (lostMs),
// and how far the music heard moved against the time it was heard, shortly after the chain's
// start less shortly before it (shiftMs, medians; positive: ahead, music skipped; negative:
// behind, silence between). False where the play did not go on across the chain's start.
bool AcrossChainStart(const Restart& r, double chainMs, double& lostMs, double& shiftMs)
{
    constexpr double kNear = 200, kOff = 10;  // ms of music on either side, less kOff at the start for the shift
    std::vector<double> before, after;
    for (const Sample& s : r.samples) {
        const int64_t frame = r.music->FrameAt(s.atMs);
        if (frame < 0) continue;
        const double musicMs = frame * 1000.0 / kRate;
        if (musicMs >= chainMs - kNear && musicMs <= chainMs - kOff) before.push_back(musicMs - s.atMs);
        if (musicMs >= chainMs + kOff && musicMs <= chainMs + kNear) after.push_back(musicMs - s.atMs);
    }
    // Both sides heard through most of their span (samples every ms or so).
    if (before.size() < 100 || after.size() < 100 || r.samples.empty()) return false;
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    shiftMs = median(after) - median(before);
    const std::vector<bool> heard = HeardMusic(r, chainMs - kNear, static_cast<size_t>(2 * kNear));
    lostMs = static_cast<double>(std::count(heard.begin(), heard.end(), false));
    return true;
}

// The music a restart on an awake sink passed over unheard while it played on, away from where
// it began and ended and from chain starts (AcrossChainStart tells those): every stretch of more
// than kDropoutMs goes into dropoutsMs; returns how much music the span held (ms). The figure to
// weigh the music unheard at chain starts against: a sound server that misses a cycle of its
// graph plays that cycle silent, and the music goes on where it had got to.
constexpr double kDropoutMs = 5;
double Dropouts(const Restart& r, const std::vector<double>& chainStarts, std::vector<double>& dropoutsMs)
{
    if (r.woken || r.samples.empty()) return 0;
    // From a little before the restart point (a resume goes on where the media paused).
    const double from = r.to - 300.0;
    const std::vector<bool> heard = HeardMusic(r, from, static_cast<size_t>(r.samples.back().atMs - r.atMs + 1000));
    const auto first = std::find(heard.begin(), heard.end(), true);
    if (first == heard.end()) return 0;
    const auto begin = static_cast<size_t>(first - heard.begin()) + 250;
    const auto last = static_cast<size_t>(std::find(heard.rbegin(), heard.rend(), true).base() - heard.begin());
    if (last < begin + 750) return 0;
    double spanMs = 0, runMs = 0;
    const auto endRun = [&] {
        if (runMs > kDropoutMs) dropoutsMs.push_back(runMs);
        runMs = 0;
    };
    for (size_t i = begin; i < last - 400; ++i) {
        const double ms = from + static_cast<double>(i);
        if (std::any_of(chainStarts.begin(), chainStarts.end(), [&](double c) { return std::abs(ms - c) <= 200; })) {
            endRun();
            continue;
        }
        ++spanMs;
        if (heard[i]) endRun();
        else ++runMs;
    }
    endRun();
    return spanMs;
}

// "show - played" at 0.5/1/1.5/2 s, or the show's time where nothing was heard yet.
std::string ErrorsAt(const Outcome& o)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        char item[64];
        if (o.heardAt[i])
            std::snprintf(item, sizeof item, "%s%+.0f", i ? "/" : "", o.errorAt[i]);
        else
            std::snprintf(item, sizeof item, "%s(silent, show at %d)", i ? "/" : "", o.showAt[i]);
        text += item;
    }
    return text;
}

int Option(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

std::string TextOption(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(std::min<double>(values.size() - 1, p * (values.size() - 1) + 0.5))];
}

bool Flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const int starts = Option(argc, argv, "--starts", 10);
    int suspendedStarts = Option(argc, argv, "--suspended-starts", 5);
    const int resumes = Option(argc, argv, "--resumes", 100);
    int suspendedResumes = Option(argc, argv, "--suspended-resumes", resumes / 2);
    const int seeks = Option(argc, argv, "--seeks", 50);
    const int playMs = Option(argc, argv, "--play-ms", 3000);
    const int fps = Option(argc, argv, "--fps", 30);
    const bool trace = Flag(argc, argv, "--trace");
    const std::string monitor = TextOption(argc, argv, "--monitor", "null.monitor");
    const int recordLatencyMs = Option(argc, argv, "--record-latency-ms", 5);
    const std::string sinkName = monitor.substr(0, monitor.rfind(".monitor"));
    std::mt19937 random(static_cast<unsigned>(Option(argc, argv, "--seed", 1)));

    ::setenv("KORVANTEL_FAKE_MEDIA_SINKS", "video", 1);
    char folderTemplate[] = "/tmp/korvantel-real-sink-XXXXXX";
    if (!::mkdtemp(folderTemplate)) return 2;
    const std::filesystem::path folder = folderTemplate;
    ::setenv("KORVANTEL_DATA_DIR", folder.c_str(), 1);
    if (!StartGStreamer()) return 2;
    CAppConfiguration::SetInstance(std::make_shared<CAppConfiguration>());

    const std::string kindName = TextOption(argc, argv, "--kind", "wav");
    const MusicKind* kind = nullptr;
    for (const MusicKind& k : kKinds)
        if (kindName == k.name) kind = &k;
    if (!kind) {
        std::fprintf(stderr, "--kind: wav, flac, mp3, ogg, opus, ogg-chained or ogg-chained-rates\n");
        return 2;
    }
    const int musicSeconds = kind->Chained() ? 2 * kChainSeconds : 300;
    DecodedMusic decoded;
    const std::string musicFile = std::string("music.") + kind->extension;
    if (kind->Chained()) {
        std::ofstream joined(folder / musicFile, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 2; ++i) {
            const std::filesystem::path source = folder / "source.wav", chain = folder / "chain.ogg";
            if (!WriteMusicWav(source, kChainSeconds, false, 7 + i) ||
                !RunPipeline("filesrc location=\"" + source.string() + "\" ! wavparse ! audioconvert ! audioresample ! audio/x-raw,rate=" +
                             std::to_string(kind->chainRates[i]) + " ! " + kind->encoder + " ! filesink location=\"" + chain.string() + "\"")) {
                return 2;
            }
            joined << std::ifstream(chain, std::ios::binary).rdbuf();
            if (!decoded.Decode(chain, int64_t{i} * kChainSeconds * kRate)) {
                std::fprintf(stderr, "chain %d of the %s file does not decode\n", i + 1, kind->name);
                return 2;
            }
        }
        if (!joined.flush()) return 2;
    } else if (!WriteMusicWav(folder / "source.wav", musicSeconds, kind->numbered)) {
        return 2;
    } else if (*kind->encoder == 0) {
        std::filesystem::rename(folder / "source.wav", folder / musicFile);
    } else if (!RunPipeline("filesrc location=\"" + (folder / "source.wav").string() + "\" ! wavparse ! audioconvert ! " + kind->encoder +
                            " ! filesink location=\"" + (folder / musicFile).string() + "\"")) {
        return 2;
    }
    if (!kind->numbered && !kind->Chained() && !decoded.Decode(folder / musicFile)) {
        std::fprintf(stderr, "the %s file does not decode\n", kind->name);
        return 2;
    }
    // Where the chains after the first start (ms), as the file's pages tell.
    std::vector<double> chainStarts;
    for (const int64_t ns : ScanOggChainsOfFile(folder / musicFile).starts) chainStarts.push_back(static_cast<double>(ns) / 1e6);
    if (kind->Chained() && chainStarts.size() != 1) {
        std::fprintf(stderr, "the chained file has %zu chain starts after its first\n", chainStarts.size());
        return 2;
    }
    const int32_t durationMs = musicSeconds * 1000;
    {
        CShowFrameFileWriter writer(fps, 1, 0, {});
        LaserFrame frame;
        frame.isEmpty = false;
        frame.points.resize(1);
        for (int64_t i = 0; ShowIndexTime(ShowFrameGrid(fps), i) <= durationMs; ++i) writer.AddFrame(0, i, frame);
        writer.Save(PathToWide(folder / "show.frames"));
    }
    CShowFile show;
    show.id = L"5F0C6B1E-2D3A-4B5C-8D9E-0F1A2B3C4D5E";
    show.frameFile = L"show.frames";
    show.frameRate = fps;
    show.duration = durationMs;
    show.audioFile = Utf8ToWide(musicFile);
    show.folder = PathToWide(folder);
    show.ProjectorNames = {L"A"};

    const Clock::time_point origin = Clock::now();
    // One recording for the whole run: it does not keep the sink awake.
    PlayedMusic recording;
    const std::string placeBy = TextOption(argc, argv, "--place-by", "");
    const bool wokenAsked = Flag(argc, argv, "--suspended-starts") || Flag(argc, argv, "--suspended-resumes");
    if (!recording.Start(monitor, origin, recordLatencyMs, kind->numbered, placeBy != "arrival", wokenAsked)) return 2;
    const bool pipeWire = recording.OnPipeWire();
    // PipeWire's PulseAudio server times a passive recording wrongly (by hundreds of ms around a
    // suspend): placed by arrival there unless asked otherwise.
    if (pipeWire && wokenAsked && placeBy.empty()) recording.PlaceByTiming(false);
    SinkWatch sink(sinkName, origin, pipeWire);
    std::printf("sound server: %s\n", pipeWire ? "PipeWire" : "PulseAudio");
    // PipeWire (0.3.65) never links a passive recording again once the sink suspended: it hears
    // the first play after a suspend and nothing after the next. Restarts on a woken sink are
    // left out there unless asked for, the recording then keeping the sink awake; asked for,
    // their figures and all after them tell nothing.
    if (pipeWire) {
        if (!wokenAsked) suspendedStarts = suspendedResumes = 0;
        if (suspendedStarts + suspendedResumes > 0)
            std::fprintf(stderr, "on PipeWire the recording hears nothing after the sink's first suspend: the figures of the restarts "
                                 "after the first on a woken sink are void\n");
        else
            std::printf("on PipeWire no restart on a woken sink: the recording keeps the sink awake (a passive one would hear nothing "
                        "after the sink's first suspend)\n");
    }
    std::this_thread::sleep_for(500ms);

    Events events;
    // Traced, the sound output is a PulseAudio sink of the check's own, whose intake it logs.
    GstElement* tracedSink = trace ? gst_element_factory_make("pulsesink", nullptr) : nullptr;
    if (tracedSink) gst_object_ref_sink(tracedSink);
    std::unique_ptr<IntakeLog> intake = tracedSink ? std::make_unique<IntakeLog>(tracedSink, origin) : nullptr;
    auto hostOwned = std::make_unique<Host>(tracedSink);
    Host& host = *hostOwned;
    CShowPlayer player(false, std::move(hostOwned));
    player.CreateVideoWindows(&events);
    player.LoadShow(show);
    const double framePeriod = 1000.0 / fps;

    const auto waitForSuspend = [&] {
        if (!sink.WaitFor("SUSPENDED", 30s)) {
            std::fprintf(stderr, pipeWire ? "the sink does not suspend: give it a short session.suspend-timeout-seconds (a WirePlumber "
                                            "rule for the sink, or the sink node's own property)\n"
                                          : "the sink does not suspend: load module-suspend-on-idle with a short timeout\n");
            return false;
        }
        std::this_thread::sleep_for(300ms);
        return true;
    };
    // A restart is on a woken sink where the server told the sink suspended as it began (a start
    // after a short idle may still come on a sink that never woke since the server started).
    const auto begin = [&](Restart& r, bool suspended) {
        r.music = &recording;
        r.failuresBefore = events.Failures();
        r.atMs = SinceMs(origin, Clock::now());
        r.woken = suspended || sink.At(r.atMs).state == "SUSPENDED";
    };
    // A start, and a resume on a woken sink, play longer: a sink woken from suspend is silent for
    // two seconds or more, and the restart is judged from when its music is first heard.
    const auto play = [&](Restart& r) {
        const auto end = Clock::now() + std::chrono::milliseconds(r.start || r.woken ? playMs + 2500 : playMs);
        while (Clock::now() < end) {
            r.samples.push_back(Sample{SinceMs(origin, Clock::now()), player.CurrentTime(), trace ? host.Player().PositionMs() : 0});
            std::this_thread::sleep_for(1ms);
        }
        r.failuresAfter = events.Failures();
    };
    // Where a restart goes: anywhere but the last 30 s, or for a chained kind each of its
    // positions in turn.
    std::uniform_int_distribution<int> anywhere(0, std::max(0, durationMs - 30000));
    size_t chainedTurn = 0;
    const auto position = [&] {
        return kind->Chained() ? kChainedPositions[chainedTurn++ % std::size(kChainedPositions)] : anywhere(random);
    };
    // A chained kind starts where its restarts go (the slider moved while stopped), others at 0.
    const auto startShow = [&](Restart& r, bool suspended) {
        r.start = true;
        if (kind->Chained()) player.SetStartPosition(position());
        r.to = player.StartPosition();
        begin(r, suspended);
        r.kind = r.woken ? RestartKind::WokenStart : RestartKind::IdleStart;
        player.Start();
        play(r);
        r.sinkLatencyMs = sink.At(r.atMs + 300).latencyMs;
        player.Stop(true);
    };
    // Shorter than the second after which the sink suspends.
    std::uniform_int_distribution<int> shortPause(100, 800);
    std::vector<Restart> restarts;
    // Starts on an idle sink: the show stopped, its sound released, and started again after a
    // while (the first at once after the show was loaded).
    for (int i = 0; i < starts; ++i) {
        const int idleMs = i == 0 ? 0 : shortPause(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        Restart r;
        r.detail = ", after " + std::to_string(idleMs) + " ms idle";
        startShow(r, false);
        restarts.push_back(std::move(r));
    }
    // Starts on a sink woken from suspend.
    for (int i = 0; i < suspendedStarts; ++i) {
        if (!waitForSuspend()) return 2;
        Restart r;
        startShow(r, true);
        restarts.push_back(std::move(r));
    }
    // Resumes and seeks, from a play that goes on. The pauses until the sink suspended are spread
    // among the short ones; half of each kind move the slider.
    const int pauses = resumes + suspendedResumes;
    if (pauses + seeks > 0) {
        player.Start();
        std::this_thread::sleep_for(2s);
    }
    int shortPauses = 0, longPauses = 0;
    for (int i = 0; i < pauses; ++i) {
        const bool suspend = (i + 1) * suspendedResumes / pauses > i * suspendedResumes / pauses;
        const bool slider = (suspend ? longPauses++ : shortPauses++) % 2 == 1;
        // A chained kind's plays stay near its chains' meeting: one that went on too far is
        // moved back there first (not counted), so that it resumes there too.
        if (kind->Chained() && !slider && player.CurrentTime() > durationMs - 2 * playMs - 2000) {
            player.Seek(position(), true);
            std::this_thread::sleep_for(1s);
        }
        player.Pause();
        const Clock::time_point paused = Clock::now();
        const int pauseMs = shortPause(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs / 2));
        if (slider) player.Seek(position(), false);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs - pauseMs / 2));
        if (suspend && !waitForSuspend()) return 2;
        Restart r;
        r.to = player.StartPosition();
        begin(r, suspend);
        r.kind = r.woken ? (slider ? RestartKind::WokenSliderResume : RestartKind::WokenResume)
                         : (slider ? RestartKind::SliderResume : RestartKind::Resume);
        r.detail = ", paused " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - paused).count()) + " ms";
        player.Resume();
        play(r);
        restarts.push_back(std::move(r));
    }
    for (int i = 0; i < seeks; ++i) {
        Restart r;
        r.kind = RestartKind::Seek;
        r.to = position();
        begin(r, false);
        player.Seek(r.to, true);
        play(r);
        restarts.push_back(std::move(r));
    }
    player.Stop(true);
    std::this_thread::sleep_for(300ms);
    recording.Stop();
    // Noise is found where the restart playing when it was recorded can have got to.
    recording.Locate(decoded, [&](double arrivedMs, double& lo, double& hi) {
        const Restart* playing = nullptr;
        for (const Restart& r : restarts)
            if (r.atMs <= arrivedMs) playing = &r;
        if (!playing) return false;
        lo = playing->to - 1000.0;
        hi = playing->to + (arrivedMs - playing->atMs) + 1500.0;
        return true;
    });

    int frozen = 0, resumed = 0, sought = 0, started = 0, late = 0, strayed = 0, strayedWithGap = 0;
    std::vector<double> worst, mean, inStep;
    // Per start, and per resume on a woken sink: show - played at 0.5/1/1.5/2 s (where heard),
    // and before the music.
    struct StartFigures {
        std::vector<double> at[4];
        std::vector<double> aheadWhenHeard, worstAhead, heardAfter;
    };
    StartFigures idleFigures, wokenFigures, wokenResumeFigures;
    // Per kind of restart.
    struct KindFigures {
        int count = 0, late = 0, frozen = 0, never = 0;
        std::vector<double> atSecond, afterSecond, sounded;
    };
    KindFigures kinds[kRestartKinds];
    // Where chains meet: the music lost and how far it moved, per play that went on across a chain's start.
    std::vector<double> lostAtChains, shiftAtChains;
    // A chained kind's restarts by where they went: when the music of that point was heard.
    std::vector<std::pair<int32_t, double>> soundedAt;
    // Music passed over unheard while the plays went on (Dropouts), and how much music that was.
    std::vector<double> dropoutsMs;
    double playedOnMs = 0;
    for (const Restart& r : restarts) {
        const Outcome o = Judge(r, framePeriod);
        playedOnMs += Dropouts(r, chainStarts, dropoutsMs);
        for (const double chainMs : chainStarts) {
            double lostMs = 0, shiftMs = 0;
            if (chainMs > r.to && AcrossChainStart(r, chainMs, lostMs, shiftMs)) {
                lostAtChains.push_back(lostMs);
                shiftAtChains.push_back(shiftMs);
                std::printf("%-44s to %6d ms: across the chain starting at %.0f ms: %.0f ms of music unheard, the music %+.1f ms on\n",
                            kRestartNames[static_cast<size_t>(r.kind)], r.to, chainMs, lostMs, shiftMs);
            }
        }
        if (kind->Chained()) soundedAt.emplace_back(r.to, o.soundedAfterMs);
        const std::string name = kRestartNames[static_cast<size_t>(r.kind)] + r.detail;
        resumed += !r.start && r.kind != RestartKind::Seek;
        sought += r.kind == RestartKind::Seek;
        started += r.start;
        frozen += o.frozen;
        const bool inStepInTime = o.errorAtSecondMs >= 0 && o.errorAtSecondMs <= framePeriod;
        const bool stayed = o.firstInStepMs >= 0 && o.firstInStepMs - std::max(0.0, o.heardAfterMs) <= 1000;
        late += !inStepInTime;
        strayed += inStepInTime && !stayed;
        strayedWithGap += inStepInTime && !stayed && o.musicGapMs >= 20;
        worst.push_back(o.worstAfterSecondMs);
        mean.push_back(o.meanAfterSecondMs);
        inStep.push_back(o.firstInStepMs < 0 ? playMs : o.firstInStepMs);
        KindFigures& k = kinds[static_cast<size_t>(r.kind)];
        ++k.count;
        k.late += !inStepInTime;
        k.frozen += o.frozen;
        if (o.errorAtSecondMs >= 0) k.atSecond.push_back(o.errorAtSecondMs);
        if (!o.silent) k.afterSecond.push_back(o.meanAfterSecondMs);
        if (o.soundedAfterMs < 0)
            ++k.never;
        else
            k.sounded.push_back(o.soundedAfterMs);
        if (r.start || r.woken) {
            StartFigures& f = !r.start ? wokenResumeFigures : r.woken ? wokenFigures : idleFigures;
            for (int i = 0; i < 4; ++i)
                if (o.heardAt[i]) f.at[i].push_back(o.errorAt[i]);
            f.aheadWhenHeard.push_back(o.aheadWhenHeardMs);
            f.worstAhead.push_back(o.worstAheadMs);
            f.heardAfter.push_back(o.heardAfterMs);
        }
        if (r.start || r.woken || trace || o.frozen || !inStepInTime || !stayed)
            std::printf("%-44s to %6d ms: %s, music heard after %.0f ms (the sink's %s %.0f ms), show - played then %+.0f ms, "
                        "at most %+.0f ms; stood %.0f ms, in step %s, worst after 1 s %.1f ms, no music for %.0f ms; "
                        "show - played at 0.5/1/1.5/2 s: %s ms; music of the restart point heard after %.0f ms\n",
                        name.c_str(), r.to,
                        o.silent         ? "FROZEN (no music played)"
                        : o.frozen       ? "FROZEN"
                        : !inStepInTime  ? "late"
                        : !stayed        ? "strayed"
                                         : "in step",
                        o.heardAfterMs, pipeWire ? "period" : "latency", r.sinkLatencyMs, o.aheadWhenHeardMs, o.worstAheadMs, o.standMs,
                        o.firstInStepMs < 0 ? "never" : (std::to_string(static_cast<int>(o.firstInStepMs)) + " ms after").c_str(),
                        o.worstAfterSecondMs, o.musicGapMs, ErrorsAt(o).c_str(), o.soundedAfterMs);
        if (trace) {
            std::printf("  ms after the restart: the media's report / the show's time / the music heard\n");
            double next = r.atMs;
            for (const Sample& s : r.samples) {
                if (s.atMs < next) continue;
                next += 25;
                const int64_t frame = r.music->FrameAt(s.atMs);
                std::printf("  %5.0f: %6d %6d %8.1f\n", s.atMs - r.atMs, s.reportMs, s.showMs, frame < 0 ? -1.0 : frame * 1000.0 / kRate);
            }
            if (intake) {
                std::printf("  ms after the restart: what reached the sound output (the end of the piece, its length; -1: a flush)\n");
                for (const IntakeLog::Piece& p : intake->Between(r.atMs - 50, r.samples.empty() ? r.atMs : r.samples.back().atMs))
                    std::printf("  %8.1f: %9.1f %5.1f\n", p.atMs - r.atMs, p.endMs, p.lengthMs);
            }
        }
    }
    std::printf("music: %s; restarts: %zu (%d starts; %d resumes, half of each kind after a slider move; %d seeks while playing)\n",
                kind->name, restarts.size(), started, resumed, sought);
    for (const auto& [name, f] : {std::pair<const char*, const StartFigures&>{"starts on an idle sink", idleFigures},
                                  std::pair<const char*, const StartFigures&>{"starts on a sink woken from suspend", wokenFigures},
                                  std::pair<const char*, const StartFigures&>{"resumes on a sink woken from suspend", wokenResumeFigures}}) {
        if (f.heardAfter.empty()) continue;
        std::printf("%s: %zu; music first heard after: median %.0f ms, max %.0f ms; show - played when first heard: median %+.0f ms, "
                    "max %+.0f ms; the most the show was ahead: median %+.0f ms, max %+.0f ms\n",
                    name, f.heardAfter.size(), Percentile(f.heardAfter, 0.5), Percentile(f.heardAfter, 1.0), Percentile(f.aheadWhenHeard, 0.5),
                    Percentile(f.aheadWhenHeard, 1.0), Percentile(f.worstAhead, 0.5), Percentile(f.worstAhead, 1.0));
        for (int i = 0; i < 4; ++i)
            std::printf("  show - played %.1f s after it (%zu heard by then): median %+.0f ms, min %+.0f ms, max %+.0f ms\n",
                        0.5 * (i + 1), f.at[i].size(), Percentile(f.at[i], 0.5), Percentile(f.at[i], 0.0), Percentile(f.at[i], 1.0));
    }
    std::printf("per kind of restart: how many; not in step 1 s after; |show - played| then (mean) and from then on (mean of means); "
                "frozen; from the action to the music of the restart point heard: median (max), never\n");
    for (size_t i = 0; i < kRestartKinds; ++i) {
        const KindFigures& k = kinds[i];
        if (k.count == 0) continue;
        double atSecond = 0, afterSecond = 0;
        for (const double v : k.atSecond) atSecond += v / static_cast<double>(k.atSecond.size());
        for (const double v : k.afterSecond) afterSecond += v / static_cast<double>(k.afterSecond.size());
        std::printf("  %-56s %3d; late %2d; %5.1f ms, %5.1f ms; frozen %d; heard after %4.0f ms (%4.0f), never %d\n", kRestartNames[i], k.count,
                    k.late, atSecond, afterSecond, k.frozen, Percentile(k.sounded, 0.5), Percentile(k.sounded, 1.0), k.never);
    }
    std::printf("frozen: %d; not in step 1 s after (median |show - played| from 0.9 to 1.1 s over a frame period, %.1f ms): %d\n",
                frozen, framePeriod, late);
    std::printf("in step at 1 s but more than a frame off later on: %d, %d of them where the music itself stopped 20 ms or more\n",
                strayed, strayedWithGap);
    std::printf("in step after: median %.0f ms, 95%% %.0f ms, max %.0f ms\n", Percentile(inStep, 0.5), Percentile(inStep, 0.95),
                Percentile(inStep, 1.0));
    double meanOfMeans = 0;
    for (const double v : mean) meanOfMeans += v / static_cast<double>(mean.size());
    std::printf("|show - played| from 1 s on: mean of means %.1f ms, median of means %.1f ms; worst per restart: median %.1f ms, 95%% %.1f ms, "
                "max %.1f ms\n",
                meanOfMeans, Percentile(mean, 0.5), Percentile(worst, 0.5), Percentile(worst, 0.95), Percentile(worst, 1.0));
    if (!lostAtChains.empty()) {
        const auto lost = std::count_if(lostAtChains.begin(), lostAtChains.end(), [](double v) { return v > 5; });
        const auto moved = std::count_if(shiftAtChains.begin(), shiftAtChains.end(), [](double v) { return std::abs(v) > 5; });
        std::printf("plays across a chain's start: %zu; music unheard within 200 ms of it: median %.0f ms, max %.0f ms, more than 5 ms in "
                    "%td; the music moved there: median %+.1f ms, min %+.1f ms, max %+.1f ms, more than 5 ms either way in %td\n",
                    lostAtChains.size(), Percentile(lostAtChains, 0.5), Percentile(lostAtChains, 1.0), lost, Percentile(shiftAtChains, 0.5),
                    Percentile(shiftAtChains, 0.0), Percentile(shiftAtChains, 1.0), moved);
    }
    std::string dropouts;
    for (size_t i = 0; i < dropoutsMs.size() && i < 10; ++i) dropouts += (i ? ", " : " (") + std::to_string(std::lround(dropoutsMs[i])) + " ms";
    if (!dropouts.empty()) dropouts += dropoutsMs.size() > 10 ? ", ...)" : ")";
    std::printf("music unheard while playing on (awake sink; not near a restart point, a play's end or a chain's start): %zu stretches of "
                "more than %.0f ms in %.0f s of music%s\n",
                dropoutsMs.size(), kDropoutMs, playedOnMs / 1000, dropouts.c_str());
    for (const int32_t to : kChainedPositions) {
        if (!kind->Chained()) break;
        std::vector<double> sounded;
        int never = 0;
        for (const auto& [at, ms] : soundedAt) {
            if (at != to) continue;
            if (ms < 0)
                ++never;
            else
                sounded.push_back(ms);
        }
        std::printf("restarts to %5d ms: %zu; the music of that point heard after: median %.0f ms, max %.0f ms; never %d\n", to,
                    sounded.size() + never, Percentile(sounded, 0.5), Percentile(sounded, 1.0), never);
    }
    std::printf("failures reported: %zu\n", events.Failures());
    if (tracedSink) gst_object_unref(tracedSink);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return frozen == 0 && events.Failures() == 0 ? 0 : 1;
}
