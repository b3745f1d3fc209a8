// The show player with music on the system's sound output, measured against what that output
// plays: real-sink-check.sh runs it on a private PulseAudio server with a null sink. It starts the
// show afresh on an idle sink and on a sink woken from suspend, pauses and resumes it (pauses of
// 0.1-0.8 s, every third one until the sink suspended, half of them with the slider moved
// meanwhile) and seeks while playing, and after each start or restart compares the show's time
// with the music the sink played, recorded from the sink's monitor without keeping it awake.
// The music is a WAV (48 kHz, stereo, 16 bit, as the null sink plays it, so that its samples
// come through untouched) whose every sample frame carries its own number: the
// recording tells which frame of the music was played when.
// A restart is in step when the show is within a frame period of the music one second after it
// (after a start, one second after the music was first heard: a sink woken from suspend plays
// nothing for a second or two). A restart is frozen when the show's time stands for a second or
// more while the music plays, when the sink plays no music from a second after it on, or when
// the play fails (reported once per play: the check plays on after it, as a count of freezes
// needs); the check exits 1 when any restart froze. For each start it prints how far the show
// was from the music 0.5, 1, 1.5 and 2 s after it, and how far it ran before any music was heard;
// for each kind of restart, how long after the action the music of the restart point was heard.
// Options: --starts N (10: starts on an idle sink), --suspended-starts N (5: starts on a sink
// woken from suspend, which needs the server's module-suspend-on-idle), --resumes N (100),
// --seeks N (50), --monitor SOURCE (null.monitor), --record-latency-ms N (5: the latency the
// recording asks of the monitor, see PlayedMusic), --seed N (1), --play-ms N (3000: how long
// each restart plays, a start 2.5 s longer), --fps N (30), --trace (the media's reports and the
// show's time after each start, every 25 ms).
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
#include "playback/ShowPlayer.h"
#include "tests/support/WavHeader.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;

double SinceMs(Clock::time_point origin, Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - origin).count(); }

// Frame i of the music carries i + 1 (0 is silence): the left sample its low 16 bits, the right
// its high 16 bits.
bool WriteNumberedWav(const std::filesystem::path& path, int seconds)
{
    const uint32_t frames = static_cast<uint32_t>(kRate) * static_cast<uint32_t>(seconds);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteWavHeader(out, kRate, 2, frames);
    std::vector<char> block;
    block.reserve(4 * 4096);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t code = i + 1;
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

// What the sink played, from its monitor. A sink plays its frames back to back at its rate, the
// silence between plays too, and its monitor receives each frame when the sink renders it. So
// frame k of the recording is played at start + k / rate. The start moves when the sink renders
// again what it had rendered (a rewind, when a stream starts or is flushed) and when the sink
// was suspended: each buffer takes the median of (arrival - k / rate) over the buffers of the
// quarter second around it. The recording does not keep the sink awake: the sink suspends when
// idle. While it is awake, the monitor's latency (latencyMs) is the most the sink runs at (a
// sink serves the lowest latency asked of it). At 5 ms the music is placed to about 10 ms, but
// the sink then plays every stream at that latency, a new stream too; at 100 ms, above what a
// player's stream asks (90 ms), the sink plays as that stream alone would have it, but the
// monitor hands its frames over in pieces that long and the placing is only as good.
class PlayedMusic {
public:
    ~PlayedMusic() { Stop(); }
    // Records from now on; times are counted from origin.
    bool Start(const std::string& monitor, Clock::time_point origin, int latencyMs)
    {
        m_origin = origin;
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
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        m_stream = pa_stream_new(m_context, "monitor", &spec, nullptr);
        pa_stream_set_read_callback(m_stream, &PlayedMusic::OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        // With ADJUST_LATENCY the server asks half the fragment's length of the monitor.
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(latencyMs) * 2000, &spec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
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
            for (size_t j = from; j < to; ++j) window.push_back(m_buffers[j].arrivedMs - (m_buffers[j].first + m_buffers[j].count) * 1000.0 / kRate);
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            m_buffers[i].playedMs = window[window.size() / 2] + m_buffers[i].first * 1000.0 / kRate;
        }
        // A frame rendered again is played as rendered last.
        std::stable_sort(m_buffers.begin(), m_buffers.end(), [](const Buffer& a, const Buffer& b) { return a.playedMs < b.playedMs; });
    }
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
        int64_t first;    // the recording's frame number of its first frame
        int64_t count;
        double arrivedMs;  // when its last frame reached the monitor
        double playedMs;  // when its first frame was played
        size_t runBegin, runEnd;
    };

    static void OnContext(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<PlayedMusic*>(self)->m_loop, 0); }
    static void OnRead(pa_stream* stream, size_t, void* self)
    {
        auto* me = static_cast<PlayedMusic*>(self);
        const double arrived = SinceMs(me->m_origin, Clock::now());
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // A hole (no data) is counted as frames that are not music.
            me->Add(static_cast<const uint8_t*>(data), static_cast<int64_t>(bytes / 4), arrived);
            pa_stream_drop(stream);
        }
    }
    void Add(const uint8_t* data, int64_t count, double arrived)
    {
        std::lock_guard lock(m_mutex);
        const int64_t first = m_next;
        m_next = first + count;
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
        m_buffers.push_back(Buffer{first, count, arrived, 0, runBegin, m_runs.size()});
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    Clock::time_point m_origin;
    mutable std::mutex m_mutex;
    std::vector<Run> m_runs;        // guarded by m_mutex
    std::vector<Buffer> m_buffers;  // guarded by m_mutex
    int64_t m_next = 0;             // guarded by m_mutex
};

// The sink's state and latency as the server tells them (pactl), every 50 ms.
class SinkWatch {
public:
    struct Reading {
        double atMs;
        double latencyMs;  // -1: not told
        std::string state;
    };
    SinkWatch(std::string sink, Clock::time_point origin) : m_sink(std::move(sink)), m_origin(origin)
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
            {
                std::lock_guard lock(m_mutex);
                m_readings.push_back(reading);
            }
            m_read.notify_all();
            // The rate of the readings: the server is asked, not waited on.
            std::this_thread::sleep_for(50ms);
        }
    }

    const std::string m_sink;
    const Clock::time_point m_origin;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_read;  // a reading came
    std::vector<Reading> m_readings;  // guarded by m_mutex
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class Host : public IVideoHost {
public:
    Host() : m_media(m_player) {}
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

struct Restart {
    std::string kind;
    bool start = false;  // a start of the show, its sound taken afresh
    double atMs = 0;  // when Start, Resume or Seek was called
    int32_t to = 0;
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
    const int suspendedStarts = Option(argc, argv, "--suspended-starts", 5);
    const int resumes = Option(argc, argv, "--resumes", 100);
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

    constexpr int kMusicSeconds = 300;
    if (!WriteNumberedWav(folder / "music.wav", kMusicSeconds)) return 2;
    const int32_t durationMs = kMusicSeconds * 1000;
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
    show.audioFile = L"music.wav";
    show.folder = PathToWide(folder);
    show.ProjectorNames = {L"A"};

    const Clock::time_point origin = Clock::now();
    SinkWatch sink(sinkName, origin);
    // One recording for the whole run: it does not keep the sink awake.
    PlayedMusic recording;
    if (!recording.Start(monitor, origin, recordLatencyMs)) return 2;
    std::this_thread::sleep_for(500ms);

    Events events;
    auto hostOwned = std::make_unique<Host>();
    Host& host = *hostOwned;
    CShowPlayer player(false, std::move(hostOwned));
    player.CreateVideoWindows(&events);
    player.LoadShow(show);
    const double framePeriod = 1000.0 / fps;

    // A start plays longer: a sink woken from suspend is silent for two seconds or more, and the
    // start is judged from when its music is first heard.
    const auto play = [&](Restart& r) {
        const auto end = Clock::now() + std::chrono::milliseconds(r.start ? playMs + 2500 : playMs);
        while (Clock::now() < end) {
            r.samples.push_back(Sample{SinceMs(origin, Clock::now()), player.CurrentTime(), trace ? host.Player().PositionMs() : 0});
            std::this_thread::sleep_for(1ms);
        }
        r.failuresAfter = events.Failures();
    };
    const auto startShow = [&](Restart& r) {
        r.start = true;
        r.music = &recording;
        r.failuresBefore = events.Failures();
        r.atMs = SinceMs(origin, Clock::now());
        player.Start();
        play(r);
        r.sinkLatencyMs = sink.At(r.atMs + 300).latencyMs;
        player.Stop(true);
    };
    std::uniform_int_distribution<int> position(0, durationMs - 30000);
    std::uniform_int_distribution<int> pause(500, 3000);
    std::vector<Restart> restarts;
    // Starts on an idle sink: the show stopped, its sound released, and started again after a
    // while (the first at once after the show was loaded).
    for (int i = 0; i < starts; ++i) {
        const int idleMs = i == 0 ? 0 : pause(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        Restart r;
        r.kind = "start on an idle sink, after " + std::to_string(idleMs) + " ms";
        startShow(r);
        restarts.push_back(std::move(r));
    }
    // Starts on a sink woken from suspend.
    for (int i = 0; i < suspendedStarts; ++i) {
        if (!sink.WaitFor("SUSPENDED", 30s)) {
            std::fprintf(stderr, "the sink does not suspend: load module-suspend-on-idle with a short timeout\n");
            return 2;
        }
        std::this_thread::sleep_for(300ms);
        Restart r;
        r.kind = "start on a sink woken from suspend";
        startShow(r);
        restarts.push_back(std::move(r));
    }
    // Resumes and seeks, from a play that goes on. Every third pause is long enough for the sink
    // to suspend; half the pauses move the slider.
    if (resumes + seeks > 0) {
        player.Start();
        std::this_thread::sleep_for(2s);
    }
    std::uniform_int_distribution<int> shortPause(100, 800);
    for (int i = 0; i < resumes; ++i) {
        const bool slider = i % 2 == 1;
        const bool suspend = i % 3 == 2;
        player.Pause();
        const Clock::time_point paused = Clock::now();
        int pauseMs = shortPause(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs / 2));
        if (slider) player.Seek(position(random), false);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs - pauseMs / 2));
        if (suspend) {
            if (!sink.WaitFor("SUSPENDED", 30s)) {
                std::fprintf(stderr, "the sink does not suspend: load module-suspend-on-idle with a short timeout\n");
                return 2;
            }
            std::this_thread::sleep_for(300ms);
            pauseMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - paused).count());
        }
        Restart r;
        r.kind = std::string(slider ? "resume after the slider moved" : "resume") + (suspend ? " on a suspended sink" : "") + ", paused " +
                 std::to_string(pauseMs) + " ms";
        r.music = &recording;
        r.to = player.StartPosition();
        r.failuresBefore = events.Failures();
        r.atMs = SinceMs(origin, Clock::now());
        player.Resume();
        play(r);
        restarts.push_back(std::move(r));
    }
    for (int i = 0; i < seeks; ++i) {
        Restart r;
        r.kind = "seek while playing";
        r.music = &recording;
        r.to = position(random);
        r.failuresBefore = events.Failures();
        r.atMs = SinceMs(origin, Clock::now());
        player.Seek(r.to, true);
        play(r);
        restarts.push_back(std::move(r));
    }
    player.Stop(true);
    std::this_thread::sleep_for(300ms);
    recording.Stop();

    int frozen = 0, resumed = 0, sought = 0, started = 0, late = 0, strayed = 0, strayedWithGap = 0;
    std::vector<double> worst, mean, inStep;
    // Per kind of start: show - played at 0.5/1/1.5/2 s (where heard), and before the music.
    struct StartFigures {
        std::vector<double> at[4];
        std::vector<double> aheadWhenHeard, worstAhead, heardAfter;
    };
    StartFigures idleFigures, wokenFigures;
    for (const Restart& r : restarts) {
        const Outcome o = Judge(r, framePeriod);
        if (r.kind.rfind("resume", 0) == 0) ++resumed;
        if (r.kind == "seek while playing") ++sought;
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
        if (r.start) {
            StartFigures& f = r.kind.find("suspend") != std::string::npos ? wokenFigures : idleFigures;
            for (int i = 0; i < 4; ++i)
                if (o.heardAt[i]) f.at[i].push_back(o.errorAt[i]);
            f.aheadWhenHeard.push_back(o.aheadWhenHeardMs);
            f.worstAhead.push_back(o.worstAheadMs);
            f.heardAfter.push_back(o.heardAfterMs);
        }
        if (r.start || trace || o.frozen || !inStepInTime || !stayed)
            std::printf("%-44s to %6d ms: %s, music heard after %.0f ms (the sink's latency %.0f ms), show - played then %+.0f ms, "
                        "at most %+.0f ms; stood %.0f ms, in step %s, worst after 1 s %.1f ms, no music for %.0f ms; "
                        "show - played at 0.5/1/1.5/2 s: %s ms\n",
                        r.kind.c_str(), r.to,
                        o.silent         ? "FROZEN (no music played)"
                        : o.frozen       ? "FROZEN"
                        : !inStepInTime  ? "late"
                        : !stayed        ? "strayed"
                                         : "in step",
                        o.heardAfterMs, r.sinkLatencyMs, o.aheadWhenHeardMs, o.worstAheadMs, o.standMs,
                        o.firstInStepMs < 0 ? "never" : (std::to_string(static_cast<int>(o.firstInStepMs)) + " ms after").c_str(),
                        o.worstAfterSecondMs, o.musicGapMs, ErrorsAt(o).c_str());
        if (trace) {
            std::printf("  ms after the start: the media's report / the show's time / the music heard\n");
            double next = r.atMs;
            for (const Sample& s : r.samples) {
                if (s.atMs < next) continue;
                next += 25;
                const int64_t frame = r.music->FrameAt(s.atMs);
                std::printf("  %5.0f: %6d %6d %8.1f\n", s.atMs - r.atMs, s.reportMs, s.showMs, frame < 0 ? -1.0 : frame * 1000.0 / kRate);
            }
        }
    }
    std::printf("restarts: %zu (%d starts; %d resumes, half after a slider move; %d seeks while playing)\n", restarts.size(), started,
                resumed, sought);
    for (const auto& [name, f] : {std::pair<const char*, const StartFigures&>{"on an idle sink", idleFigures},
                                  std::pair<const char*, const StartFigures&>{"on a sink woken from suspend", wokenFigures}}) {
        if (f.heardAfter.empty()) continue;
        std::printf("starts %s: %zu; music first heard after: median %.0f ms, max %.0f ms; show - played when first heard: median %+.0f ms, "
                    "max %+.0f ms; the most the show was ahead: median %+.0f ms, max %+.0f ms\n",
                    name, f.heardAfter.size(), Percentile(f.heardAfter, 0.5), Percentile(f.heardAfter, 1.0), Percentile(f.aheadWhenHeard, 0.5),
                    Percentile(f.aheadWhenHeard, 1.0), Percentile(f.worstAhead, 0.5), Percentile(f.worstAhead, 1.0));
        for (int i = 0; i < 4; ++i)
            std::printf("  show - played %.1f s after the start (%zu heard by then): median %+.0f ms, min %+.0f ms, max %+.0f ms\n",
                        0.5 * (i + 1), f.at[i].size(), Percentile(f.at[i], 0.5), Percentile(f.at[i], 0.0), Percentile(f.at[i], 1.0));
    }
    // From the action to the music of the restart point heard, per kind of restart.
    struct SoundFigures {
        const char* name;
        std::vector<double> after;
        int never = 0;
    };
    std::vector<SoundFigures> sounded;
    for (const char* name : {"start on an idle sink", "start on a sink woken from suspend", "resume after a short pause",
                             "resume after the slider moved", "resume on a sink that suspended in the pause",
                             "resume after the slider moved, on a sink that suspended", "seek while playing"})
        sounded.push_back(SoundFigures{name, {}, 0});
    for (const Restart& r : restarts) {
        const Outcome o = Judge(r, framePeriod);
        const bool suspended = r.kind.find("suspended sink") != std::string::npos;
        const bool slider = r.kind.find("slider") != std::string::npos;
        SoundFigures& f = r.start ? sounded[r.kind.find("suspend") != std::string::npos ? 1 : 0]
                          : r.kind == "seek while playing" ? sounded[6]
                                                           : sounded[2 + (slider ? 1 : 0) + (suspended ? 2 : 0)];
        if (o.soundedAfterMs < 0)
            ++f.never;
        else
            f.after.push_back(o.soundedAfterMs);
    }
    for (const SoundFigures& f : sounded) {
        if (f.after.empty() && f.never == 0) continue;
        std::printf("%-56s music of the restart point heard after: median %.0f ms, max %.0f ms (%zu), never %d\n", f.name,
                    Percentile(f.after, 0.5), Percentile(f.after, 1.0), f.after.size(), f.never);
    }
    std::printf("frozen: %d; not in step 1 s after (median |show - played| from 0.9 to 1.1 s over a frame period, %.1f ms): %d\n",
                frozen, framePeriod, late);
    std::printf("in step at 1 s but more than a frame off later on: %d, %d of them where the music itself stopped 20 ms or more\n",
                strayed, strayedWithGap);
    std::printf("in step after: median %.0f ms, 95%% %.0f ms, max %.0f ms\n", Percentile(inStep, 0.5), Percentile(inStep, 0.95),
                Percentile(inStep, 1.0));
    std::printf("|show - played| from 1 s on: mean of means %.1f ms; worst per restart: median %.1f ms, 95%% %.1f ms, max %.1f ms\n",
                Percentile(mean, 0.5), Percentile(worst, 0.5), Percentile(worst, 0.95), Percentile(worst, 1.0));
    std::printf("failures reported: %zu\n", events.Failures());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return frozen == 0 && events.Failures() == 0 ? 0 : 1;
}
