#include "playback/SinkLatencyHold.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/Log.h"
#include "platform/PulseServer.h"
#include "playback/PulseOutput.h"

namespace {

// pulsesinks of one client name share one connection to the server, kept while any of them
// lives: a hold under the players' name would keep a connection to a server that went away,
// and every player opened after it would find no server. Each hold connects on its own.
std::string HoldClientName()
{
    static std::atomic<unsigned> holds{0};
    const char* program = g_get_prgname();
    return std::string(program ? program : "korvantel") + " sink hold " + std::to_string(holds.fetch_add(1) + 1);
}

// The longest a hold waits for its stream: a sound server that stopped answering holds pulsesink
// in its connection for up to 30 s.
constexpr std::chrono::seconds kHoldWait{2};

// Pauses pipeline on a thread of its own and waits at most limit for it: the change it ended in,
// or none when the wait ran out and the thread was left to release the pipeline once GStreamer
// lets it go.
std::optional<GstStateChangeReturn> PausedWithin(GstElement* pipeline, std::chrono::milliseconds limit)
{
    struct Pausing {
        GstRef<GstElement> pipeline;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;        // guarded by mutex
        bool leftBehind = false;  // guarded by mutex
        GstStateChangeReturn change = GST_STATE_CHANGE_FAILURE;
    };
    auto pausing = std::make_shared<Pausing>();
    pausing->pipeline.reset(GST_ELEMENT(gst_object_ref(pipeline)));
    const auto work = [pausing, limit] {
        GstStateChangeReturn change = gst_element_set_state(pausing->pipeline.get(), GST_STATE_PAUSED);
        if (change == GST_STATE_CHANGE_ASYNC)
            change = gst_element_get_state(pausing->pipeline.get(), nullptr, nullptr, static_cast<GstClockTime>(limit.count()) * GST_MSECOND);
        bool behind = false;
        {
            std::lock_guard lock(pausing->mutex);
            pausing->done = true;
            pausing->change = change;
            behind = pausing->leftBehind;
        }
        pausing->ended.notify_all();
        if (behind) gst_element_set_state(pausing->pipeline.get(), GST_STATE_NULL);
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error& e) {
        LogWarning(std::string("Media: no thread for the sound server's latency hold: ") + e.what());
        return GST_STATE_CHANGE_FAILURE;
    }
    std::unique_lock lock(pausing->mutex);
    if (pausing->ended.wait_for(lock, limit, [&] { return pausing->done; })) return pausing->change;
    pausing->leftBehind = true;
    return std::nullopt;
}


// Every tag event that reaches the hold's sink becomes one that names the stream.
GstPadProbeReturn NameTheStream(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(gst_tag_list_new(GST_TAG_TITLE, SinkLatencyHold::kStreamName, nullptr));
    return GST_PAD_PROBE_OK;
}

}  // namespace

bool SinkLatencyHold::Hold(GstElement* output)
{
    GstRef<GstElement> player = FindElementOfFactory(output, "pulsesink");
    const bool own = !player;
    if (own) player = FindElementOfFactory(output, kPulseOutputFactory);
    if (!player) {
        Release();
        return true;
    }
    // The same server and sink as the player's stream.
    gchar* serverText = nullptr;
    gchar* deviceText = nullptr;
    if (!own) g_object_get(player.get(), "server", &serverText, "device", &deviceText, nullptr);
    const std::unique_ptr<gchar, decltype(&g_free)> server(serverText, &g_free);
    const std::unique_ptr<gchar, decltype(&g_free)> device(deviceText, &g_free);
    m_target = Target{server ? std::optional<std::string>(server.get()) : std::nullopt, device ? std::optional<std::string>(device.get()) : std::nullopt};
    return TakeOn(*m_target);
}

bool SinkLatencyHold::HoldAgain()
{
    if (!m_target) return false;
    const Target target = *m_target;
    return TakeOn(target);
}

bool SinkLatencyHold::TakeOn(const Target& target)
{
    m_wanted = true;
    const char* server = target.server ? target.server->c_str() : nullptr;
    const char* device = target.device ? target.device->c_str() : nullptr;
    // Watched from before its stream opens, so that a restart meanwhile is not missed.
    m_watch = std::make_unique<PulseServerWatch>(server);
    GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("sink-latency-hold"))));
    auto broken = std::make_shared<std::atomic<bool>>(false);
    {
        GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
        DropMessagesNotingErrors(bus.get(), broken);
    }
    GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    bool made = source && format && sink;
    if (made) {
        g_object_set(source, "wave", 4 /* silence */, nullptr);
        GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=2");
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(sink, "server", server, "device", device, "client-name", HoldClientName().c_str(), "buffer-time", kBufferTimeUs,
                     "latency-time", kLatencyTimeUs, nullptr);
        // pulsesink names its stream after the title its tags carry: audiotestsrc's description
        // ("audiotest wave") would be what sound mixers show.
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &NameTheStream, nullptr, nullptr);
            gst_object_unref(pad);
        }
        gst_bin_add_many(GST_BIN(pipeline.get()), source, format, sink, nullptr);
        made = gst_element_link_many(source, format, sink, nullptr);
    } else {
        for (GstElement* element : {source, format, sink})
            if (element) gst_object_unref(gst_object_ref_sink(element));
    }
    if (!made) {
        LogWarning("Media: the sound server's latency cannot be held: no test source or PulseAudio sink");
        ReleasePipeline();
        return false;
    }
    // Prerolled and never played: the stream is open and corked.
    const std::optional<GstStateChangeReturn> change = PausedWithin(pipeline.get(), kHoldWait);
    if (change != GST_STATE_CHANGE_SUCCESS && change != GST_STATE_CHANGE_NO_PREROLL) {
        LogWarning("Media: the sound server's latency cannot be held; restarts may be slow to sound");
        // One left behind is released by its own thread.
        if (change) gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        ReleasePipeline();
        return false;
    }
    // The hold's stream is open: the server answers.
    const std::string serverName = PulseServerName(server, kHoldWait);
    // A hold taken again keeps playing (and quietening) as the one it replaces did.
    bool wasPlaying = false;
    bool wasQuietening = false;
    {
        std::lock_guard lock(m_corkMutex);
        wasPlaying = m_playing;
        wasQuietening = m_corkAt.has_value();
    }
    ReleasePipeline();
    {
        std::lock_guard lock(m_corkMutex);
        m_pipeline = std::move(pipeline);
    }
    m_broken = std::move(broken);
    m_playsAlong = IsPipeWireServerName(serverName);
    if (wasPlaying) Play();
    if (wasPlaying && wasQuietening) Quiet();
    return true;
}

SinkLatencyHold::~SinkLatencyHold()
{
    Release();
    {
        std::lock_guard lock(m_corkMutex);
        m_endCorking = true;
    }
    m_corkChanged.notify_all();
    if (m_corking.joinable()) m_corking.join();
}

void SinkLatencyHold::Play()
{
    std::lock_guard lock(m_corkMutex);
    m_corkAt.reset();
    if (!m_pipeline || !m_playsAlong || m_playing) return;
    m_playing = true;
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        LogWarning("Media: the sound server's latency hold cannot play");
}

void SinkLatencyHold::Quiet()
{
    {
        std::lock_guard lock(m_corkMutex);
        if (!m_pipeline || !m_playing) return;
        m_corkAt = std::chrono::steady_clock::now() + kQuietAfter;
        if (!m_corking.joinable()) {
            try {
                m_corking = std::thread(&SinkLatencyHold::Cork, this);
            } catch (const std::system_error& e) {
                LogWarning(std::string("Media: no thread to quieten the sound server's latency hold: ") + e.what());
                m_corkAt.reset();
                m_playing = false;
                gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
                return;
            }
        }
    }
    m_corkChanged.notify_all();
}

void SinkLatencyHold::Cork()
{
    std::unique_lock lock(m_corkMutex);
    while (!m_endCorking) {
        if (!m_corkAt) {
            m_corkChanged.wait(lock);
            continue;
        }
        if (m_corkChanged.wait_until(lock, *m_corkAt) == std::cv_status::no_timeout) continue;
        if (!m_corkAt || std::chrono::steady_clock::now() < *m_corkAt) continue;
        m_corkAt.reset();
        // Corked under the lock: a Play meanwhile waits and then plays it again.
        if (m_pipeline && m_playing) gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
        m_playing = false;
    }
}

void SinkLatencyHold::Release()
{
    m_wanted = false;
    m_target.reset();
    ReleasePipeline();
    m_watch.reset();
}

void SinkLatencyHold::ReleasePipeline()
{
    std::lock_guard lock(m_corkMutex);
    m_corkAt.reset();
    m_playing = false;
    if (!m_pipeline) return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_pipeline.reset();
}

