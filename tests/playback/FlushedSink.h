// A sound output that a flush throws off, as a PulseAudio sink does: once a stream has played,
// a flushing seek and a new play on that same stream leave its position standing where the play
// restarted while the sound goes on. Header-only.
#pragma once

#include <gst/gst.h>

#include "platform/Gst.h"

namespace player_test {

namespace flushed_sink {

constexpr const char* kPlayedKey = "korvantel-test-played";

inline GstPadProbeReturn Watch(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstElement* sink = GST_ELEMENT(GST_PAD_PARENT(pad));
    if (!sink) return GST_PAD_PROBE_OK;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GST_OBJECT_LOCK(sink);
        const bool playing = GST_STATE(sink) == GST_STATE_PLAYING;
        GST_OBJECT_UNLOCK(sink);
        if (playing) g_object_set_data(G_OBJECT(sink), kPlayedKey, GINT_TO_POINTER(1));
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event) return GST_PAD_PROBE_OK;
    if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        // A new stream (the output was taken afresh): it plays as it should.
        g_object_set_data(G_OBJECT(sink), kPlayedKey, nullptr);
        g_object_set(sink, "ts-offset", static_cast<gint64>(0), nullptr);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP && g_object_get_data(G_OBJECT(sink), kPlayedKey)) {
        // The sound server's clock now runs far ahead of the stream: nothing it renders is due.
        g_object_set(sink, "ts-offset", static_cast<gint64>(3600) * GST_SECOND, nullptr);
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace flushed_sink

// A synchronising fake sink that, once a stream rendered while playing, schedules every buffer an
// hour late after a flush of that stream, until a new stream starts on it (after READY).
inline GstRef<GstElement> MakeSinkThatAFlushThrowsOff()
{
    GstRef<GstElement> sink = MakeSyncFakeSink();
    if (!sink) return sink;
    GstPad* pad = gst_element_get_static_pad(sink.get(), "sink");
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                   GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      &flushed_sink::Watch, nullptr, nullptr);
    gst_object_unref(pad);
    return sink;
}

}  // namespace player_test
