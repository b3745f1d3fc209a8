// The program's layer over GStreamer: one-time start-up of the library, owning references to
// its objects and messages, file paths as URIs, and the test override that replaces the audio
// and video sinks by synchronising fake sinks. Any thread.
//
// The override: KORVANTEL_FAKE_MEDIA_SINKS lists "audio" and/or "video" (comma separated);
// the sinks named there become "fakesink sync=true", which paces playback on the pipeline
// clock like a device would, so tests and CI run without a sound card or a display.
// "stalled-audio" makes the sound output one that takes the first buffer and then never plays,
// as a sound server does that holds a stream back: the position stands still while playing.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

// Starts GStreamer once per process; false (and logged once) when it cannot start.
bool StartGStreamer();

struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GstMessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct GstCapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;
using GstMessageRef = std::unique_ptr<GstMessage, GstMessageUnref>;
using GstCapsRef = std::unique_ptr<GstCaps, GstCapsUnref>;

// A new element of the factory, its floating reference taken; empty when the factory is
// missing (its plug-in is not installed).
GstRef<GstElement> MakeElement(const char* factory);

// "fakesink sync=true": consumes buffers at the pace of the pipeline clock.
GstRef<GstElement> MakeSyncFakeSink();

enum class MediaSinkKind {
    Audio,         // the sound output
    Video,         // the video window
    StalledAudio,  // the sound output, never playing
};

// A synchronising fake sink that prerolls but schedules every buffer an hour late: playing,
// it renders nothing and the position stays where it started.
GstRef<GstElement> MakeStalledFakeSink();

// True when KORVANTEL_FAKE_MEDIA_SINKS names this kind of sink.
bool FakeMediaSinkForced(MediaSinkKind kind);

// "file:///..." for a local path (made absolute, characters escaped); empty when it cannot be
// expressed as a URI.
std::string FileUri(const std::filesystem::path& path);

// element itself if it is made by factory, else the first element inside it (a bin, at any
// depth) that is; empty when there is none.
GstRef<GstElement> FindElementOfFactory(GstElement* element, const char* factory);

// A bus that nobody reads: its messages are dropped as they are posted, and an error (the sound
// server under an output went away) sets broken.
void DropMessagesNotingErrors(GstBus* bus, std::shared_ptr<std::atomic<bool>> broken);

// The text of an error or warning message ("" for other messages).
std::string MessageText(GstMessage* message);
