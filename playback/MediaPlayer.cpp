#include "playback/MediaPlayer.h"

#include <gst/audio/audio.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/PulseServer.h"
#include "platform/Text.h"
#include "playback/GstMessageText.h"
#include "playback/MediaLength.h"

namespace {

// playbin's flags (GstPlayFlags): video, audio, software volume, deinterlacing and software
// colour balance. Text and visualisation stay off: subtitle and other streams are ignored.
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagSoftVolume = 1u << 4;
constexpr guint kPlayFlagDeinterlace = 1u << 9;
constexpr guint kPlayFlagSoftColorBalance = 1u << 10;
constexpr guint kPlayFlags =
    kPlayFlagVideo | kPlayFlagAudio | kPlayFlagSoftVolume | kPlayFlagDeinterlace | kPlayFlagSoftColorBalance;

constexpr const char* kEndMessage = "korvantel-media-end";
constexpr const char* kStopMessage = "korvantel-media-stop";
// Posted just before a seek is sent: an ASYNC_DONE that the media thread reads after it belongs
// to that seek or a later one, never to a seek before it.
constexpr const char* kSeekMessage = "korvantel-media-seek";
// What the media thread reads; everything else on the bus is discarded as it goes.
constexpr int kThreadMessages = GST_MESSAGE_APPLICATION | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_ASYNC_DONE;

int32_t NanosecondsToMs(gint64 ns)
{
    const gint64 ms = ns / static_cast<gint64>(GST_MSECOND);
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(ms);
}

GstClockTime ToClockTime(std::chrono::steady_clock::duration duration)
{
    if (duration <= std::chrono::steady_clock::duration::zero()) return 0;
    return static_cast<GstClockTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

// The system's sound output: on PipeWire ours, which keeps a stream open for the next restart
// (SpareSoundOutput); else the automatic one (autoaudiosink).
GstRef<GstElement> MakeSystemOutput()
{
    // Asked once per server; one that does not answer soon enough gets the automatic output.
    constexpr std::chrono::milliseconds kAskLimit{250};
    if (DefaultPulseServerIsPipeWire(kAskLimit))
        if (GstRef<GstElement> output = SpareSoundOutput::MakeOutput()) return output;
    return MakeElement("autoaudiosink");
}

// The system's automatic sound output (autoaudiosink) that could open no real one (no sound
// server, no sound card) plays into a fake sink inside it: in time, silently.
bool FellBackToFakeSink(GstElement* output) { return GST_IS_BIN(output) && FindElementOfFactory(output, "fakesink"); }

// How much music the sound output holds when full, in ms: the ring buffer of an audio sink
// (pulsesink sizes it as the PulseAudio server sized its stream, about 110 ms), found through
// the ghost pads of a bin such as autoaudiosink. 0 for any other sink.
int32_t OutputBufferMs(GstPad* pad)
{
    GstPad* target = GST_PAD(gst_object_ref(pad));
    while (target && GST_IS_GHOST_PAD(target)) {
        GstPad* inner = gst_ghost_pad_get_target(GST_GHOST_PAD(target));
        gst_object_unref(target);
        target = inner;
    }
    if (!target) return 0;
    GstElement* sink = gst_pad_get_parent_element(target);
    gst_object_unref(target);
    if (!sink) return 0;
    int64_t ms = 0;
    if (GST_IS_AUDIO_BASE_SINK(sink) && GST_AUDIO_BASE_SINK(sink)->ringbuffer) {
        GstAudioRingBuffer* ring = GST_AUDIO_BASE_SINK(sink)->ringbuffer;
        GST_OBJECT_LOCK(ring);
        const GstAudioRingBufferSpec& spec = ring->spec;
        const int64_t bytesPerSecond = static_cast<int64_t>(GST_AUDIO_INFO_BPF(&spec.info)) * GST_AUDIO_INFO_RATE(&spec.info);
        if (bytesPerSecond > 0 && spec.segsize > 0 && spec.segtotal > 0)
            ms = static_cast<int64_t>(spec.segsize) * spec.segtotal * 1000 / bytesPerSecond;
        GST_OBJECT_UNLOCK(ring);
    }
    gst_object_unref(sink);
    return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

// A pipeline takes the running time it resumes from twice as it pauses: as it begins, before its
// children pause (they are given that one), and again once they all have. On the system clock a
// pausing thread that the machine held up in between let that clock run on after the outputs had
// stopped, and the resume jumped as far ahead of them. It resumes where its children paused. An
// audio clock stops with its output.
void ResumeWhereTheChildrenPaused(GstElement* pipeline)
{
    GstClock* clock = gst_element_get_clock(pipeline);
    GstClock* system = gst_system_clock_obtain();
    const bool systemClock = clock == system;
    if (clock) gst_object_unref(clock);
    gst_object_unref(system);
    if (!systemClock) return;
    GstClockTime paused = GST_CLOCK_TIME_NONE;
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        paused = gst_element_get_start_time(GST_ELEMENT(g_value_get_object(&item)));
        g_value_unset(&item);
    }
    gst_iterator_free(children);
    const GstClockTime taken = gst_element_get_start_time(pipeline);
    if (GST_CLOCK_TIME_IS_VALID(paused) && GST_CLOCK_TIME_IS_VALID(taken) && paused < taken)
        gst_element_set_start_time(pipeline, paused);
}

// How long the opener waits on the preroll before it looks whether the open is to stop, and the
// preroll on its bus before it looks whether it was left behind.
constexpr std::chrono::milliseconds kPrerollSlice{50};

// Pipelines left behind and not yet released (PipelinesLeftBehind).
std::atomic<int> g_leftBehind{0};

}  // namespace

// The player as its pipeline's callbacks (the intake probe, the bus's sync handler) reach it. A
// pipeline left behind may go on streaming after the player closed or went: once cut, no
// callback reaches the player, and one that was inside has left. Each callback holds the gate
// (Data) until GStreamer drops it with the probe or handler.
class CMFPlayer::CallbackGate {
public:
    explicit CallbackGate(CMFPlayer& player) : m_player(&player) {}

    static gpointer Data(const std::shared_ptr<CallbackGate>& gate) { return new std::shared_ptr<CallbackGate>(gate); }
    static void DropData(gpointer data) { delete static_cast<std::shared_ptr<CallbackGate>*>(data); }

    // A callback's way through: the player, or null once the gate is cut.
    class Entry {
    public:
        explicit Entry(gpointer data) : m_gate(**static_cast<std::shared_ptr<CallbackGate>*>(data))
        {
            m_gate.m_inside.fetch_add(1);
            m_player = m_gate.m_player.load();
        }
        ~Entry() { m_gate.m_inside.fetch_sub(1); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        CMFPlayer* Player() const { return m_player; }

    private:
        CallbackGate& m_gate;
        CMFPlayer* m_player = nullptr;
    };

    // Callbacks never block and take no lock the cutting thread holds: the wait is short.
    void Cut()
    {
        m_player.store(nullptr);
        while (m_inside.load() != 0) std::this_thread::yield();
    }

private:
    std::atomic<CMFPlayer*> m_player;
    std::atomic<int> m_inside{0};
};

// What the thread that prerolls the opened file, or stops the file open before, shares with the
// opener. The opener waits for it within the open's limit; left behind, the thread releases the
// pipeline itself once GStreamer lets it go.
struct CMFPlayer::Preroll {
    bool prerolling = true;  // false: stops the pipeline
    GstRef<GstElement> pipeline;
    GstRef<GstBus> bus;
    std::shared_ptr<OggChainPlay> ogg;  // the pipeline's Ogg probes use it until it is released
    std::mutex mutex;
    std::condition_variable ended;
    bool running = true;      // guarded by mutex
    bool leftBehind = false;  // guarded by mutex
    // What it found, for the opener to read once it ended.
    GstStateChangeReturn change = GST_STATE_CHANGE_FAILURE;
    bool prerolled = false;
    GstMessageRef error;
    gint64 toldNs = -1;
    gint videoStreams = 0;
    gint audioStreams = 0;
};

int CMFPlayer::PipelinesLeftBehind() { return g_leftBehind.load(); }

void CMFPlayer::RunPreroll(const std::shared_ptr<Preroll>& preroll)
{
    Preroll& p = *preroll;
    const auto leftBehind = [&p] {
        std::lock_guard lock(p.mutex);
        return p.leftBehind;
    };
    if (!p.prerolling) p.change = gst_element_set_state(p.pipeline.get(), GST_STATE_NULL);
    // READY first: the sound output connects to its server there, and a preroll left behind
    // then has started no streaming.
    if (p.prerolling) p.change = gst_element_set_state(p.pipeline.get(), GST_STATE_READY);
    if (p.prerolling && p.change != GST_STATE_CHANGE_FAILURE && !leftBehind()) {
        // The pipeline pauses on its first buffers, which is when the duration is known.
        p.change = gst_element_set_state(p.pipeline.get(), GST_STATE_PAUSED);
        p.prerolled = p.change == GST_STATE_CHANGE_SUCCESS || p.change == GST_STATE_CHANGE_NO_PREROLL;
        while (p.change != GST_STATE_CHANGE_FAILURE && !p.prerolled && !leftBehind()) {
            GstMessageRef message(gst_bus_timed_pop_filtered(p.bus.get(), ToClockTime(kPrerollSlice),
                                                             static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
            if (!message) continue;
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
                p.error = std::move(message);
                break;
            }
            p.prerolled = true;
        }
        if (p.prerolled) {
            if (!gst_element_query_duration(p.pipeline.get(), GST_FORMAT_TIME, &p.toldNs)) p.toldNs = -1;
            g_object_get(p.pipeline.get(), "n-video", &p.videoStreams, "n-audio", &p.audioStreams, nullptr);
        }
    }
    bool behind = false;
    {
        std::lock_guard lock(p.mutex);
        p.running = false;
        behind = p.leftBehind;
    }
    p.ended.notify_all();
    if (!behind) return;
    gst_element_set_state(p.pipeline.get(), GST_STATE_NULL);
    p.pipeline.reset();
    p.bus.reset();
    g_leftBehind.fetch_sub(1);
}

bool CMFPlayer::RunWithin(const std::shared_ptr<Preroll>& preroll, const MediaLengthSearch& search)
{
    try {
        std::thread(&CMFPlayer::RunPreroll, preroll).detach();
    } catch (const std::system_error& e) {
        LogError(std::string("Media: no thread of its own for the pipeline: ") + e.what());
        RunPreroll(preroll);
        return true;
    }
    return AwaitPreroll(*preroll, search);
}

bool CMFPlayer::AwaitPreroll(Preroll& preroll, const MediaLengthSearch& search)
{
    std::unique_lock lock(preroll.mutex);
    while (preroll.running) {
        if (search.Cancelled() || search.OutOfTime()) {
            preroll.leftBehind = true;
            g_leftBehind.fetch_add(1);
            return false;
        }
        preroll.ended.wait_for(lock, kPrerollSlice);
    }
    return true;
}

void CMFPlayer::LeaveBehind()
{
    if (m_gate) m_gate->Cut();
    // Elements it adds from now on are not watched for Ogg.
    if (m_pipeline) g_signal_handlers_disconnect_by_data(m_pipeline.get(), &m_ogg);
    Release(false, false);
}

GstPadProbeReturn CMFPlayer::IntakeProbe(GstPad* pad, GstPadProbeInfo* info, gpointer gate)
{
    const CallbackGate::Entry entry(gate);
    CMFPlayer* player = entry.Player();
    if (!player) return GST_PAD_PROBE_OK;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM) {
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_PULL) player->m_ogg.KeepRate(GST_PAD_PROBE_INFO_QUERY(info));
        return GST_PAD_PROBE_OK;
    }
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        const auto at = std::chrono::steady_clock::now();
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        const GstSegment& segment = player->m_intakeSegment;
        if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer) || segment.format != GST_FORMAT_TIME || segment.rate <= 0.0)
            return GST_PAD_PROBE_OK;
        const guint64 from = std::max<guint64>(GST_BUFFER_PTS(buffer), segment.start);
        guint64 end = GST_BUFFER_PTS(buffer) + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
        if (GST_CLOCK_TIME_IS_VALID(segment.stop)) end = std::min(end, segment.stop);
        if (end < segment.start) return GST_PAD_PROBE_OK;
        const guint64 time = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, end);
        const guint64 start = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, std::min(from, end));
        if (!GST_CLOCK_TIME_IS_VALID(time)) return GST_PAD_PROBE_OK;
        const int32_t piece = GST_BUFFER_DURATION_IS_VALID(buffer) && GST_CLOCK_TIME_IS_VALID(start) && start <= time
                                  ? NanosecondsToMs(static_cast<gint64>(time - start))
                                  : 0;
        // The output's buffer is sized as it takes a format: looked up once after that.
        if (player->m_outputHeldMs <= 0) player->m_outputHeldMs = OutputBufferMs(pad);
        // Only this thread writes an intake: odd while it does (see Intake).
        const uint32_t version = player->m_intakeVersion.load();
        player->m_intakeVersion.store(version + 1);
        player->m_takenMs.store(NanosecondsToMs(static_cast<gint64>(time)));
        player->m_intakePieceMs.store(piece);
        player->m_intakeHeldMs.store(player->m_outputHeldMs);
        player->m_intakeAt.store(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
        player->m_intakeVersion.store(version + 2);
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event) return GST_PAD_PROBE_OK;
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        if (segment) gst_segment_copy_into(segment, &player->m_intakeSegment);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        player->m_outputHeldMs = 0;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START || GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        // What the output took before a seek is thrown away.
        player->m_takenMs.store(-1);
    }
    return GST_PAD_PROBE_OK;
}

MediaIntake CMFPlayer::Intake() const
{
    // A read that overlaps a write is tried again; one that keeps overlapping tells nothing.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t version = m_intakeVersion.load();
        if (version % 2 != 0) continue;
        MediaIntake intake;
        intake.takenMs = m_takenMs.load();
        intake.pieceMs = m_intakePieceMs.load();
        intake.heldMs = m_intakeHeldMs.load();
        intake.at = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(m_intakeAt.load())));
        if (m_intakeVersion.load() == version) return intake;
    }
    return {};
}

CMFPlayer::CMFPlayer(const MediaPlayerSetup& setup) : m_setup(setup)
{
    if (setup.videoSink) m_videoSink.reset(GST_ELEMENT(gst_object_ref(setup.videoSink)));
    if (setup.audioSink) m_audioSink.reset(GST_ELEMENT(gst_object_ref(setup.audioSink)));
}

CMFPlayer::~CMFPlayer() { Close(); }

bool CMFPlayer::Open(const std::filesystem::path& path, bool trackPosition, std::chrono::milliseconds limit)
{
    MediaLengthSearch search(limit);
    return Open(path, trackPosition, search);
}

bool CMFPlayer::Open(const std::filesystem::path& path, bool trackPosition, MediaLengthSearch& search)
{
    std::lock_guard open(m_openMutex);
    // The next show of a playlist follows at once: the sink is held between the two.
    const bool closed = CloseWithin(search);
    // A failed open must not leave the previous file's length or video for the callers to read.
    m_durationMs.store(0);
    m_hasVideo.store(false);
    m_soundOutputMissing.store(false);
    SetOpenError({});
    if (!closed) {
        SetOpenError(search.Cancelled() ? std::string(kOpenCancelledText) : OutOfTimeText(false, search.Limit().value_or(std::chrono::milliseconds(0))));
        return false;
    }
    if (!StartGStreamer()) {
        SetOpenError("GStreamer cannot start.");
        return false;
    }
    // Only regular files: opening a FIFO or a device could block beyond any time limit.
    try {
        CheckRegularFile(path);
    } catch (const FileError& e) {
        LogError("Media: " + PathToUtf8(path) + ": " + e.what());
        SetOpenError(e.what());
        return false;
    }

    GstRef<GstElement> pipeline = MakeElement("playbin");
    const std::string uri = FileUri(path);
    if (!pipeline || uri.empty()) {
        LogError("Media: no playbin, or no URI for " + PathToUtf8(path));
        SetOpenError(pipeline ? "The file's name cannot be given to GStreamer." : "GStreamer's playbin is not installed.");
        return false;
    }
    const bool stalledAudio = !m_setup.silent && FakeMediaSinkForced(MediaSinkKind::StalledAudio);
    const bool fakeAudio = m_setup.silent || FakeMediaSinkForced(MediaSinkKind::Audio);
    const bool fakeVideo = m_setup.silent || FakeMediaSinkForced(MediaSinkKind::Video) || !m_videoSink;
    GstRef<GstElement> audioSink = m_audioSink  ? GstRef<GstElement>(GST_ELEMENT(gst_object_ref(m_audioSink.get())))
                                   : stalledAudio ? MakeStalledFakeSink()
                                   : fakeAudio    ? MakeSyncFakeSink()
                                                  : MakeSystemOutput();
    const bool systemOutput = !m_audioSink && !stalledAudio && !fakeAudio;
    bool silentOutput = systemOutput && !audioSink;
    if (!audioSink) audioSink = MakeSyncFakeSink();
    m_soundOutput.reset(GST_ELEMENT(gst_object_ref(audioSink.get())));
    m_soundOutputSeen.store(m_soundOutput.get());
    m_soundOutputFailed.store(false);
    m_spare.Use(systemOutput ? m_soundOutput.get() : nullptr);
    GstRef<GstElement> videoSink =
        fakeVideo ? MakeSyncFakeSink() : GstRef<GstElement>(GST_ELEMENT(gst_object_ref(m_videoSink.get())));
    g_object_set(pipeline.get(), "uri", uri.c_str(), "flags", kPlayFlags, "audio-sink", audioSink.get(), "video-sink",
                 videoSink.get(), nullptr);
    m_ogg.Watch(pipeline.get());
    m_takenMs.store(-1);
    gst_segment_init(&m_intakeSegment, GST_FORMAT_UNDEFINED);
    m_outputHeldMs = 0;
    m_gate = std::make_shared<CallbackGate>(*this);
    m_intakePad.reset(gst_element_get_static_pad(audioSink.get(), "sink"));
    if (m_intakePad)
        m_intakeProbe = gst_pad_add_probe(m_intakePad.get(),
                                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                                       GST_PAD_PROBE_TYPE_EVENT_FLUSH | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM),
                                          &CMFPlayer::IntakeProbe, CallbackGate::Data(m_gate), &CallbackGate::DropData);
    GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &CMFPlayer::SyncHandler, CallbackGate::Data(m_gate), &CallbackGate::DropData);
    {
        std::lock_guard lock(m_mutex);
        m_pipeline = std::move(pipeline);
        m_bus = std::move(bus);
        m_state.store(MediaState::Ready);
    }

    const std::shared_ptr<Preroll> preroll = PipelineWork(true);
    if (!RunWithin(preroll, search)) {
        const bool cancelled = search.Cancelled();
        if (cancelled)
            LogInfo("Media: the open of " + PathToUtf8(path) + " was cancelled; GStreamer is left to let go of it");
        else
            LogError("Media: " + PathToUtf8(path) + " did not open in time; GStreamer is left to let go of it");
        LeaveBehind();
        SetOpenError(cancelled ? std::string(kOpenCancelledText) : OutOfTimeText(false, search.Limit().value_or(std::chrono::milliseconds(0))));
        return false;
    }
    const GstStateChangeReturn change = preroll->change;
    bool prerolled = preroll->prerolled;
    if (preroll->error) {
        LogError("Media: " + PathToUtf8(path) + ": " + MessageText(preroll->error.get()));
        SetOpenError(ErrorMessageOnly(preroll->error.get()));
    }
    std::optional<MediaLength> length;
    if (prerolled) {
        MediaLengthResult found = MediaLengthOfPrerolled(path, preroll->toldNs, search);
        length = std::move(found.length);
        if (!length) {
            SetOpenError(found.text);
            prerolled = false;
        }
    }
    if (!prerolled) {
        if (change == GST_STATE_CHANGE_FAILURE) {
            GstMessageRef message(gst_bus_pop_filtered(m_bus.get(), GST_MESSAGE_ERROR));
            LogError("Media: " + PathToUtf8(path) + " cannot be played" +
                     (message ? ": " + MessageText(message.get()) : std::string()));
            SetOpenError(message ? ErrorMessageOnly(message.get()) : "GStreamer cannot play the file.");
        }
        Release();
        return false;
    }

    const gint videoStreams = preroll->videoStreams;
    const gint audioStreams = preroll->audioStreams;
    // The playbin counts the streams of the chain playing: a chained file whose first chains are
    // shorter than a preroll may be between two chains now, with none counted. The sound output
    // prerolled on the file's sound keeps its format.
    const bool hasAudio = audioStreams > 0 || (m_intakePad && gst_pad_has_current_caps(m_intakePad.get()));
    m_durationMs.store(NanosecondsToMs(length->durationNs));
    m_hasVideo.store(videoStreams > 0);
    // The automatic output chose its sink as it prerolled.
    if (systemOutput && FellBackToFakeSink(m_soundOutput.get())) silentOutput = true;
    if (silentOutput && hasAudio) LogWarning("Media: no sound output could be opened; " + PathToUtf8(path) + " plays silently");
    m_soundOutputMissing.store(silentOutput && hasAudio);
    m_positionMs.store(0);
    m_pendingSeek.store(0);
    m_tracking.store(trackPosition);
    // PulseAudio keeps the clock of a stream that was opened paused running until it first
    // plays, and GStreamer then places the first samples that far into the stream: a file left
    // prerolled for a minute played a minute of silence with its position at 0. A file with
    // sound releases its outputs here and Start prerolls it afresh, just before it plays (a
    // video alone keeps its first picture on show).
    const bool release = hasAudio;
    // Taken before the player's stream ends, so that the sink never runs ahead unasked.
    if (hasAudio && !silentOutput)
        m_latencyHold.Hold(m_soundOutput.get());
    else
        m_latencyHold.Release();
    GstCapsRef soundCaps(hasAudio && m_intakePad ? gst_pad_get_current_caps(m_intakePad.get()) : nullptr);
    if (release) ToReady();
    m_takenMs.store(-1);
    {
        std::lock_guard lock(m_mutex);
        m_released = release;
        m_hasAudio = release;
        m_ogg.SetChains(std::move(length->oggChainStarts), std::move(length->oggFirstPageEnds), length->oggChainRates);
        // This preroll's caps have the first chain's rate; from the next one on the output
        // takes the rate the chains play at, and so must the spare (a spare of another format
        // opens a new stream as it takes over).
        m_soundCaps = m_ogg.WithKeptRate(soundCaps.get());
        m_played = false;
        m_openLimit = search.Limit().value_or(kDefaultOpenLimit);
        m_state.store(MediaState::Stopped);
    }
    if (hasAudio && !silentOutput) m_spare.Prepare(m_soundCaps.get());
    if (trackPosition) {
        m_stopThread.store(false);
        m_markedSeek = 0;
        m_mediaThread = std::thread(&CMFPlayer::MediaThread, this);
    } else {
        // Nobody reads the bus of a measuring open: it keeps nothing.
        gst_bus_set_flushing(m_bus.get(), TRUE);
    }
    return true;
}

MediaResult CMFPlayer::Start(int32_t ms)
{
    std::lock_guard lock(m_mutex);
    const MediaState state = m_state.load();
    if ((state != MediaState::Paused && state != MediaState::Stopped) || !m_pipeline) return MediaResult::InvalidRequest;
    // An end that the pipeline reported before this Start belongs to the previous play.
    m_playSerial.fetch_add(1);
    // A sound server that went away under the sound output (its user restarted it) took the
    // output's connection, its spare's and the hold with it: all are made afresh, the hold
    // first. A sink that waited corked may not have said so: the hold's watch tells.
    const bool reconnect = m_hasAudio && (m_soundOutputFailed.exchange(false) || m_latencyHold.ServerLost());
    if (reconnect || m_latencyHold.Lost()) {
        LogWarning("Media: the sound output failed or the hold on its latency was lost; connecting afresh");
        // A spare's stream went with the server.
        m_spare.Drop();
        m_latencyHold.HoldAgain();
    }
    if (reconnect) {
        ReleaseOutputs();
        // Its pulsesink closes its connection to the server only as it goes to NULL.
        gst_element_set_state(m_soundOutput.get(), GST_STATE_NULL);
    }
    // Before the player's new stream opens: on PipeWire the sink's period is short from then on.
    if (m_hasAudio) m_latencyHold.Play();
    // Our output drops what it was writing as it pauses (at most 10 ms): a resume plays on from
    // where the pause left the music, on the spare's stream. A resume on a new connection
    // prerolls afresh and goes there too.
    if (ms < 0 && state == MediaState::Paused && m_hasAudio && (m_spare.Serves() || reconnect)) ms = m_positionMs.load();
    const MediaResult started = StartHeld(ms);
    if (started != MediaResult::Ok) m_latencyHold.Quiet();
    // The next restart's stream opens while this one plays.
    if (started == MediaResult::Ok && m_hasAudio) m_spare.Prepare(m_soundCaps.get());
    return started;
}

MediaResult CMFPlayer::StartHeld(int32_t ms)
{
    {
        std::lock_guard errors(m_errorMutex);
        m_errorText.clear();
    }
    const gint64 position = static_cast<gint64>(std::max(ms, 0)) * static_cast<gint64>(GST_MSECOND);
    // A chained Ogg file that the demuxer cannot seek into there plays from its start, its
    // chains before the position passed over unheard.
    const bool passOver = ms > 0 && m_ogg.Demuxing() && m_ogg.SeekPoint(position) == 0;
    if (passOver) ReleaseOutputs();
    // PulseAudio (16) cannot restart a stream that played and was then flushed: its time
    // smoother puts the stream's clock seconds to years ahead of the sound, and the position
    // stands at the restart point while the music plays. A play from a position takes the
    // sound output afresh, the rest of the pipeline staying as it is, before it seeks; a
    // chained Ogg file, whose demuxer takes a seek back into an earlier chain badly, is then
    // prerolled afresh whole.
    // The new stream sounds at once because the latency hold kept the sink from running ahead.
    if (ms >= 0 && m_hasAudio && m_played && !m_released && (!m_ogg.SeeksOnFrom(position) || !RenewSoundOutput())) ReleaseOutputs();
    bool fresh = false;
    if (m_released) {
        m_ogg.NoteSeek(passOver ? OggChainPlay::kAnySegment : 0, position);
        // The preroll plays on the spare's stream, open already.
        m_spare.TakeSpare();
        if (!PrerollAgain()) return MediaResult::Failed;
        m_released = false;
        m_played = false;
        fresh = true;
    }
    if (ms >= 0) {
        // Readers see the new position from now on, not the old one until the seek has settled.
        m_positionMs.store(ms);
        // A fresh preroll stands at 0 or at the position it passed over to: no seek, which
        // chained files and some demuxers take badly.
        if ((!fresh || (ms != 0 && !passOver)) && !SeekTo(ms, true)) return MediaResult::Failed;
    }
    m_played = true;
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return MediaResult::Failed;
    m_state.store(MediaState::Started);
    return MediaResult::Ok;
}

bool CMFPlayer::SeekTo(int32_t ms, bool accurate)
{
    // oggdemux (GStreamer 1.22) takes an accurate seek into a later chain of a chained file
    // wrongly: an Ogg file is sought to the page before the position and its segments are moved
    // to the position (OggChainPlay).
    const bool keyUnit = accurate && m_ogg.Demuxing();
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | (keyUnit  ? GST_SEEK_FLAG_KEY_UNIT
                                                                          : accurate ? GST_SEEK_FLAG_ACCURATE
                                                                                     : 0));
    const gint64 position = static_cast<gint64>(ms) * static_cast<gint64>(GST_MSECOND);
    GstEvent* seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, keyUnit ? m_ogg.SeekPoint(position) : position,
                                        GST_SEEK_TYPE_NONE, -1);
    m_ogg.NoteSeek(keyUnit ? gst_event_get_seqnum(seek) : 0, position);
    // Kept before the seek runs: from now on, the segment of the seek before is over.
    if (m_lastSeek != 0) {
        if (m_oldSeeks.size() >= kOldSeeksKept) m_oldSeeks.erase(m_oldSeeks.begin());
        m_oldSeeks.push_back(m_lastSeek);
    }
    m_lastSeek = gst_event_get_seqnum(seek);
    if (m_tracking.load()) {
        m_pendingSeek.store(m_lastSeek);
        gst_bus_post(m_bus.get(), gst_message_new_application(nullptr, gst_structure_new(kSeekMessage, "seqnum", G_TYPE_UINT, m_lastSeek, nullptr)));
    }
    if (gst_element_send_event(m_pipeline.get(), seek)) return true;
    m_pendingSeek.store(0);
    return false;
}

bool CMFPlayer::RenewSoundOutput()
{
    // The sound output alone goes back to READY, which ends its stream (its connection to the
    // sound server stays), and follows the pipeline again: the seek that comes next prerolls it
    // on a new stream.
    if (!m_soundOutput) return false;
    // On PipeWire, a spare whose stream is open already takes its place.
    if (m_spare.TakeSpare()) {
        m_takenMs.store(-1);
        m_played = false;
        return true;
    }
    if (gst_element_set_state(m_soundOutput.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE ||
        !gst_element_sync_state_with_parent(m_soundOutput.get())) {
        LogWarning("Media: the sound output cannot be taken afresh on its own");
        return false;
    }
    m_takenMs.store(-1);
    m_played = false;
    return true;
}

void CMFPlayer::ToReady()
{
    m_releasing.store(true);
    // A pipeline stops from its outputs up: the parser went on reading and decoding the file
    // into nothing until its turn came, through the whole file when this thread waited for the
    // processor meanwhile. The source stops first.
    GstElement* source = nullptr;
    g_object_get(m_pipeline.get(), "source", &source, nullptr);
    if (source) {
        gst_element_set_state(source, GST_STATE_READY);
        gst_object_unref(source);
    }
    gst_element_set_state(m_pipeline.get(), GST_STATE_READY);
    m_releasing.store(false);
}

void CMFPlayer::ReleaseOutputs()
{
    if (m_released) return;
    ToReady();
    m_takenMs.store(-1);
    // A seek in flight ends with the stream it ran on; the next Start sets the position.
    m_pendingSeek.store(0);
    m_released = true;
}

bool CMFPlayer::PrerollAgain()
{
    const GstStateChangeReturn change = gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
    GstStateChangeReturn done = change;
    if (change == GST_STATE_CHANGE_ASYNC)
        done = gst_element_get_state(m_pipeline.get(), nullptr, nullptr, static_cast<GstClockTime>(m_openLimit.count()) * GST_MSECOND);
    if (done == GST_STATE_CHANGE_SUCCESS || done == GST_STATE_CHANGE_NO_PREROLL) return true;
    LogError(done == GST_STATE_CHANGE_ASYNC ? "Media: the file did not preroll again in time" : "Media: the file cannot be prerolled again");
    ToReady();
    return false;
}

void CMFPlayer::Pause()
{
    std::lock_guard lock(m_mutex);
    if (m_state.load() != MediaState::Started || !m_pipeline) return;
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return;
    ResumeWhereTheChildrenPaused(m_pipeline.get());
    m_latencyHold.Quiet();
    int32_t ms = 0;
    if (!AsyncPending() && !m_soundOutputFailed.load() && ReadPosition(ms)) m_positionMs.store(ms);
    m_state.store(MediaState::Paused);
}

void CMFPlayer::Stop()
{
    std::lock_guard lock(m_mutex);
    const MediaState state = m_state.load();
    if ((state != MediaState::Started && state != MediaState::Paused) || !m_pipeline) return;
    int32_t ms = 0;
    if (m_hasAudio) {
        // Rewound by a fresh preroll at the next Start, as after Open (see Start).
        if (state == MediaState::Started && !AsyncPending() && !m_soundOutputFailed.load() && ReadPosition(ms)) m_positionMs.store(ms);
        ReleaseOutputs();
        m_latencyHold.Quiet();
        m_state.store(MediaState::Stopped);
        return;
    }
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return;
    if (state == MediaState::Started && !AsyncPending() && ReadPosition(ms)) m_positionMs.store(ms);
    SeekTo(0, false);
    m_state.store(MediaState::Stopped);
}

void CMFPlayer::Close()
{
    std::lock_guard open(m_openMutex);
    CloseHeld();
}

void CMFPlayer::CloseHeld(bool keepHold)
{
    if (EndMediaThread()) Release(keepHold);
}

bool CMFPlayer::EndMediaThread()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_pipeline) return false;
        m_state.store(MediaState::Closing);
    }
    if (m_mediaThread.joinable()) {
        m_stopThread.store(true);
        gst_bus_post(m_bus.get(), gst_message_new_application(nullptr, gst_structure_new_empty(kStopMessage)));
        m_mediaThread.join();
    }
    return true;
}

bool CMFPlayer::CloseWithin(const MediaLengthSearch& search)
{
    if (!EndMediaThread()) return true;
    // A pipeline that played on a sound server that stopped answering takes a minute to stop.
    if (!RunWithin(PipelineWork(false), search)) {
        LogError("Media: the file open before did not close in time; GStreamer is left to let go of it");
        LeaveBehind();
        return false;
    }
    Release(true);
    return true;
}

std::shared_ptr<CMFPlayer::Preroll> CMFPlayer::PipelineWork(bool prerolling)
{
    auto work = std::make_shared<Preroll>();
    work->prerolling = prerolling;
    work->pipeline.reset(GST_ELEMENT(gst_object_ref(m_pipeline.get())));
    work->bus.reset(GST_BUS(gst_object_ref(m_bus.get())));
    work->ogg = m_oggShared;
    return work;
}

void CMFPlayer::Release(bool keepHold, bool stopPipeline)
{
    if (m_pipeline && stopPipeline) gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    if (keepHold)
        m_latencyHold.Quiet();
    else
        m_latencyHold.Release();
    // The given sound output is kept across files: the probe goes with this one.
    if (m_intakePad && m_intakeProbe != 0) gst_pad_remove_probe(m_intakePad.get(), m_intakeProbe);
    m_intakePad.reset();
    m_intakeProbe = 0;
    m_soundOutputSeen.store(nullptr);
    m_spare.Use(nullptr);
    m_soundCaps.reset();
    m_soundOutput.reset();
    m_takenMs.store(-1);
    if (m_bus) gst_bus_set_sync_handler(m_bus.get(), nullptr, nullptr, nullptr);
    std::lock_guard lock(m_mutex);
    m_pipeline.reset();
    m_bus.reset();
    m_gate.reset();
    m_pendingSeek.store(0);
    m_released = false;
    m_hasAudio = false;
    m_played = false;
    m_lastSeek = 0;
    m_oldSeeks.clear();
    m_tracking.store(false);
    m_state.store(MediaState::Closed);
}

int32_t CMFPlayer::PositionMs() const
{
    // Music whose sound output failed is heard nowhere: the position stays where it went.
    if (m_tracking.load() && m_state.load() == MediaState::Started && !AsyncPending() && !m_soundOutputFailed.load()) {
        // Never waits for a Start, Pause or Close in progress: the last value answers instead.
        std::unique_lock lock(m_mutex, std::try_to_lock);
        int32_t ms = 0;
        if (lock.owns_lock() && m_state.load() == MediaState::Started && !AsyncPending() && ReadPosition(ms)) {
            m_positionMs.store(ms);
            return ms;
        }
    }
    return m_positionMs.load();
}

std::wstring CMFPlayer::OpenErrorText() const
{
    std::lock_guard lock(m_errorMutex);
    return Utf8ToWide(m_openError);
}

void CMFPlayer::SetOpenError(const std::string& text)
{
    std::lock_guard lock(m_errorMutex);
    m_openError = text;
}

std::wstring CMFPlayer::ErrorText() const
{
    std::lock_guard lock(m_errorMutex);
    return Utf8ToWide(m_errorText);
}

bool CMFPlayer::WaitForError(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_errorMutex);
    return m_errorSet.wait_for(lock, limit, [this] { return !m_errorText.empty(); });
}

bool CMFPlayer::RestartStreamReady() const
{
    std::lock_guard lock(m_mutex);
    return m_spare.Ready();
}

bool CMFPlayer::ReadPosition(int32_t& ms) const
{
    gint64 position = -1;
    if (!gst_element_query_position(m_pipeline.get(), GST_FORMAT_TIME, &position) || position < 0) return false;
    ms = NanosecondsToMs(position);
    return true;
}

GstBusSyncReply CMFPlayer::SyncHandler(GstBus* bus, GstMessage* message, gpointer gate)
{
    const CallbackGate::Entry entry(gate);
    CMFPlayer* player = entry.Player();
    if (!player) return GST_BUS_PASS;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && player->m_releasing.load()) {
        // A demuxer stopped in the middle of changing chains says its data went nowhere
        // (not-linked): that play is over, and the next one prerolls afresh.
        LogDebug("Media: while the play ended: " + MessageText(message));
        return GST_BUS_DROP;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GstElement* output = player->m_soundOutputSeen.load();
        if (output && GST_MESSAGE_SRC(message) &&
            (GST_MESSAGE_SRC(message) == GST_OBJECT(output) || gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(output))))
            player->m_soundOutputFailed.store(true);
        // Kept as it is posted: a Start that the pipeline refuses returns with its reason known.
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        if (error && error->message) {
            {
                std::lock_guard lock(player->m_errorMutex);
                if (player->m_errorText.empty()) player->m_errorText = error->message;
            }
            player->m_errorSet.notify_all();
        }
        g_clear_error(&error);
        return GST_BUS_PASS;
    }
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS) return GST_BUS_PASS;
    // Stamped on the streaming thread as it happens, so that the media thread can tell an end of
    // the current play from one that a later Start has overtaken.
    const guint serial = player->m_playSerial.load();
    const guint seqnum = gst_message_get_seqnum(message);
    gst_bus_post(bus, gst_message_new_application(nullptr, gst_structure_new(kEndMessage, "serial", G_TYPE_UINT, serial, "seqnum",
                                                                             G_TYPE_UINT, seqnum, nullptr)));
    return GST_BUS_DROP;
}

void CMFPlayer::MediaThread()
{
    try {
        // Sleeps on the bus until the pipeline or Close has something to say.
        while (!m_stopThread.load()) {
            GstMessageRef message(
                gst_bus_timed_pop_filtered(m_bus.get(), GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(kThreadMessages)));
            if (message) HandleMessage(message.get());
        }
    } catch (const std::exception& e) {
        LogError(std::string("Media thread ended: ") + e.what());
    }
}

void CMFPlayer::HandleMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_APPLICATION: {
        const GstStructure* structure = gst_message_get_structure(message);
        guint serial = 0;
        guint seqnum = 0;
        if (structure && gst_structure_has_name(structure, kSeekMessage) && gst_structure_get_uint(structure, "seqnum", &seqnum))
            m_markedSeek = seqnum;
        if (structure && gst_structure_has_name(structure, kEndMessage) &&
            gst_structure_get_uint(structure, "serial", &serial) && gst_structure_get_uint(structure, "seqnum", &seqnum))
            OnEnd(serial, seqnum);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE: {
        // Ends the pending seek only when that seek's mark came first: the ASYNC_DONE of a seek
        // that a later one overtook leaves the later one pending.
        uint32_t marked = m_markedSeek;
        if (marked != 0) m_pendingSeek.compare_exchange_strong(marked, 0);
        break;
    }
    case GST_MESSAGE_ERROR:
        LogError("Media playback: " + MessageText(message));
        HoldWhereTheSoundWent();
        PlayAgainAfterDemuxerError(message);
        break;
    case GST_MESSAGE_WARNING: LogWarning("Media playback: " + MessageText(message)); break;
    default: break;
    }
}

void CMFPlayer::HoldWhereTheSoundWent()
{
    std::lock_guard lock(m_mutex);
    if (!m_soundOutputFailed.load() || m_state.load() != MediaState::Started || !m_pipeline) return;
    // Without its output nothing holds the music back: it would run to its end unheard, or
    // start again from 0 on a server that came back. It waits where it was for the next action.
    LogWarning("Media: the sound output failed; the music waits at " + std::to_string(m_positionMs.load()) + " ms");
    gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
}

void CMFPlayer::PlayAgainAfterDemuxerError(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const bool streamError = error && error->domain == GST_STREAM_ERROR;
    g_clear_error(&error);
    if (!streamError) return;
    std::lock_guard lock(m_mutex);
    if (m_state.load() != MediaState::Started || !m_pipeline || !m_ogg.Demuxing() || m_soundOutputFailed.load() ||
        m_playedAgain == m_playSerial.load())
        return;
    const int32_t ms = m_positionMs.load();
    LogWarning("Media: the chained file's demuxer stopped at " + std::to_string(ms) + " ms; it is prerolled afresh there");
    // As a Start at the position after a Stop. The demuxer ended the play that stopped: that end
    // belongs to it. The play is counted anew only once the pipeline stands still: an end that
    // the demuxer sent after its error and that the sink reports meanwhile is the old play's.
    ReleaseOutputs();
    m_playedAgain = m_playSerial.fetch_add(1) + 1;
    if (StartHeld(ms) != MediaResult::Ok) {
        LogError("Media: the chained file cannot be played again at " + std::to_string(ms) + " ms");
        return;
    }
    if (m_hasAudio) m_spare.Prepare(m_soundCaps.get());
}

void CMFPlayer::OnEnd(uint32_t playSerial, uint32_t seqnum)
{
    {
        std::lock_guard lock(m_mutex);
        if (playSerial != m_playSerial.load() || m_state.load() != MediaState::Started) return;
        // Music that ran to its end with no sound output to hold it back was never heard.
        if (m_soundOutputFailed.load()) return;
        // The end of a segment that a later seek replaced can still come out of the sink after
        // that seek (it carries the old seek's number): the media plays on from the new one.
        if (std::find(m_oldSeeks.begin(), m_oldSeeks.end(), seqnum) != m_oldSeeks.end()) return;
        int32_t ms = 0;
        if (ReadPosition(ms)) m_positionMs.store(ms);
        gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
        m_latencyHold.Quiet();
        m_state.store(MediaState::Stopped);
    }
    if (m_setup.events) m_setup.events->PostMediaEvent(MediaEvent::Ended);
}
