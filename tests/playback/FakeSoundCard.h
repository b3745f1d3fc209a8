// A sound card for the media tests: a GStreamer audio sink (GstAudioSink, so with the ring
// buffer that pulsesink and alsasink have) that plays what it is given in real time on the
// steady clock and plays it nowhere. It notes when it played its first sample. Header-only.
#pragma once

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/Gst.h"

namespace player_test {

struct FakeSoundCard {
    GstAudioSink parent;
    int64_t bytesPerSecond;
    // When it played its first sample since it was prepared (steady clock, ns since its epoch);
    // 0: not yet.
    std::atomic<int64_t> firstPlayed;
};

struct FakeSoundCardClass {
    GstAudioSinkClass parent;
};

G_DEFINE_TYPE(FakeSoundCard, fake_sound_card, GST_TYPE_AUDIO_SINK)

inline FakeSoundCard* AsFakeSoundCard(GstAudioSink* sink) { return reinterpret_cast<FakeSoundCard*>(sink); }

inline gboolean FakeSoundCardOpen(GstAudioSink*) { return TRUE; }
inline gboolean FakeSoundCardClose(GstAudioSink*) { return TRUE; }
inline gboolean FakeSoundCardUnprepare(GstAudioSink*) { return TRUE; }

inline gboolean FakeSoundCardPrepare(GstAudioSink* sink, GstAudioRingBufferSpec* spec)
{
    FakeSoundCard* card = AsFakeSoundCard(sink);
    card->bytesPerSecond = static_cast<int64_t>(GST_AUDIO_INFO_BPF(&spec->info)) * GST_AUDIO_INFO_RATE(&spec->info);
    card->firstPlayed.store(0);
    return card->bytesPerSecond > 0;
}

// Plays the samples: returns once they have sounded.
inline gint FakeSoundCardWrite(GstAudioSink* sink, gpointer, guint length)
{
    FakeSoundCard* card = AsFakeSoundCard(sink);
    const auto now = std::chrono::steady_clock::now();
    int64_t none = 0;
    card->firstPlayed.compare_exchange_strong(none, std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    std::this_thread::sleep_until(now + std::chrono::nanoseconds(static_cast<int64_t>(length) * 1000000000 / card->bytesPerSecond));
    return static_cast<gint>(length);
}

inline guint FakeSoundCardDelay(GstAudioSink*) { return 0; }
inline void FakeSoundCardReset(GstAudioSink*) {}

inline void fake_sound_card_class_init(FakeSoundCardClass* klass)
{
    static GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
        "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
        GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)[1, MAX], channels=(int)[1, 8]"));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_set_static_metadata(element, "Fake sound card", "Sink/Audio", "Plays sound in real time, nowhere", "Korvantel");
    GstAudioSinkClass* sink = GST_AUDIO_SINK_CLASS(klass);
    sink->open = &FakeSoundCardOpen;
    sink->prepare = &FakeSoundCardPrepare;
    sink->unprepare = &FakeSoundCardUnprepare;
    sink->close = &FakeSoundCardClose;
    sink->write = &FakeSoundCardWrite;
    sink->delay = &FakeSoundCardDelay;
    sink->reset = &FakeSoundCardReset;
}

inline void fake_sound_card_init(FakeSoundCard* card)
{
    card->bytesPerSecond = 0;
    card->firstPlayed.store(0);
}

// A card whose ring buffer holds buffer of sound, in segments of segment.
inline GstRef<GstElement> MakeFakeSoundCard(std::chrono::microseconds buffer, std::chrono::microseconds segment)
{
    GstElement* card = GST_ELEMENT(g_object_new(fake_sound_card_get_type(), nullptr));
    g_object_set(card, "buffer-time", static_cast<gint64>(buffer.count()), "latency-time", static_cast<gint64>(segment.count()), nullptr);
    return GstRef<GstElement>(GST_ELEMENT(gst_object_ref_sink(card)));
}

// When card played its first sample since it was prepared; none yet: the epoch.
inline std::chrono::steady_clock::time_point FirstPlayed(GstElement* card)
{
    const int64_t ns = reinterpret_cast<FakeSoundCard*>(card)->firstPlayed.load();
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

// card inside a bin, reached through a ghost pad, as autoaudiosink holds the system's sink.
inline GstRef<GstElement> InBin(GstElement* card)
{
    GstElement* bin = gst_bin_new(nullptr);
    gst_bin_add(GST_BIN(bin), GST_ELEMENT(gst_object_ref(card)));
    GstPad* pad = gst_element_get_static_pad(card, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    return GstRef<GstElement>(GST_ELEMENT(gst_object_ref_sink(bin)));
}

}  // namespace player_test
