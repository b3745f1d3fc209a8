#include "playback/SinkLatencyHold.h"

#include <atomic>
#include <string>

#include "platform/Log.h"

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

}  // namespace

bool SinkLatencyHold::Hold(GstElement* output)
{
    GstRef<GstElement> player = FindElementOfFactory(output, "pulsesink");
    if (!player) {
        Release();
        return true;
    }
    // The same server and sink as the player's stream.
    gchar* server = nullptr;
    gchar* device = nullptr;
    g_object_get(player.get(), "server", &server, "device", &device, nullptr);
    GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("sink-latency-hold"))));
    GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    bool made = source && format && sink;
    if (made) {
        g_object_set(source, "wave", 4 /* silence */, nullptr);
        GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=2");
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // What the sound server's mixer shows for it.
        GstStructure* properties = gst_structure_new("properties", "media.name", G_TYPE_STRING, "Silent hold on the latency", nullptr);
        g_object_set(sink, "server", server, "device", device, "client-name", HoldClientName().c_str(), "stream-properties",
                     properties, "buffer-time", kBufferTimeUs, "latency-time", kLatencyTimeUs, nullptr);
        gst_structure_free(properties);
        gst_bin_add_many(GST_BIN(pipeline.get()), source, format, sink, nullptr);
        made = gst_element_link_many(source, format, sink, nullptr);
    } else {
        for (GstElement* element : {source, format, sink})
            if (element) gst_object_unref(gst_object_ref_sink(element));
    }
    g_free(server);
    g_free(device);
    if (!made) {
        LogWarning("Media: the sound server's latency cannot be held: no test source or PulseAudio sink");
        Release();
        return false;
    }
    // Prerolled and never played: the stream is open and corked.
    GstStateChangeReturn change = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_ASYNC) change = gst_element_get_state(pipeline.get(), nullptr, nullptr, 2 * GST_SECOND);
    if (change != GST_STATE_CHANGE_SUCCESS && change != GST_STATE_CHANGE_NO_PREROLL) {
        LogWarning("Media: the sound server's latency cannot be held; restarts may be slow to sound");
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        Release();
        return false;
    }
    // Nobody reads the hold's bus.
    GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
    gst_bus_set_flushing(bus.get(), TRUE);
    Release();
    m_pipeline = std::move(pipeline);
    return true;
}

void SinkLatencyHold::Release()
{
    if (!m_pipeline) return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_pipeline.reset();
}
