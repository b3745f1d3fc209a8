/*
 * Builds a GStreamer pipeline, pauses it until the first audio arrives, and reads the sample rate
 * and duration from it. It then plays the pipeline and pulls samples on the calling thread,
 * passing them to the callbacks. The begin callback comes before any chunk; with an unknown
 * duration both wait until the whole stream is in memory. Failures leave by exception, and the
 * local owner objects shut the pipeline down on every way out.
 */
#include "timeline/AudioDecoder.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileIo.h"

namespace {

// The longest single wait, which bounds how late a cancel is noticed while no data comes.
constexpr GstClockTime kPollNs = 100 * GST_MSECOND;
constexpr GstClockTime kPrerollLimitNs = 20 * GST_SECOND;
const char kNoAudio[] = "An audio stream was not found.";

void InitGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Owns the pipeline. An element must be in the NULL state before its last reference goes, and that
// change also stops the streaming threads. Elements added to the pipeline are released with it.
struct ElementRef {
    GstElement* p = nullptr;
    ~ElementRef()
    {
        if (!p) return;
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
};

struct MessageRef {
    GstMessage* p = nullptr;
    ~MessageRef()
    {
        if (p) gst_message_unref(p);
    }
};

// Copies the text out before the GError is freed. The message stays the caller's to release.
std::runtime_error ErrorOf(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error && error->message ? error->message : "Decoding failed.";
    if (error) g_error_free(error);
    g_free(debug);
    return std::runtime_error(text);
}

// Waits for the pipeline to reach paused with data at the sink; throws on an error.
void Preroll(GstElement* pipeline, const std::atomic<bool>& cancel)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    const std::unique_ptr<GstBus, decltype(&gst_object_unref)> busRef(bus, gst_object_unref);
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) throw std::runtime_error(kNoAudio);
    // A round repeats only after a full poll without a message, so the limit is 200 polls of 100
    // ms. Running out of time or being cancelled returns normally; the caller has to test cancel
    // and then whether a sample is there.
    for (GstClockTime waited = 0; waited < kPrerollLimitNs && !cancel.load(); waited += kPollNs) {
        MessageRef message{gst_bus_timed_pop_filtered(
            bus, kPollNs, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS))};
        if (!message.p) continue;
        if (GST_MESSAGE_TYPE(message.p) == GST_MESSAGE_ERROR) {
            // decodebin reports a file without a stream the sink can take as a failed link.
            throw std::runtime_error(kNoAudio);
        }
        return;
    }
}

}  // namespace

bool DecodeAudioFile(const std::filesystem::path& file, const std::atomic<bool>& cancel, const PcmBegin& begin,
                     const PcmChunk& chunk)
{
    // filesrc opens the name itself: a named pipe would block that open for ever (and the
    // window that joins this worker with it) and a device would be read without end.
    try {
        CheckRegularFile(file);
    } catch (const FileError&) {
        // A file that fails the check is reported like one without sound, so callers need handle
        // only one message.
        throw std::runtime_error(kNoAudio);
    }
    InitGStreamer();
    ElementRef pipeline{gst_pipeline_new(nullptr)};
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline.p || !source || !decode || !convert || !resample || !sink) {
        for (GstElement* e : {source, decode, convert, resample, sink})
            if (e) gst_object_unref(e);
        throw std::runtime_error("The GStreamer elements for decoding audio are missing.");
    }
    g_object_set(source, "location", file.c_str(), nullptr);
    // The rate is left out of the caps, so the file's own rate passes through and is read from the
    // first sample. Two channels of 16 bits make the 4 bytes per frame used below.
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "channels", G_TYPE_INT, 2,
                                        "layout", G_TYPE_STRING, "interleaved", nullptr);
    // With sync off, samples come as fast as they decode rather than at playing speed. The limit
    // of 16 buffers makes the decoder wait for a slow consumer instead of filling memory.
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 16u, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline.p), source, decode, convert, resample, sink, nullptr);
    // Only the fixed links can be made here: decodebin has no output pads until it has recognised
    // the stream, so its link to the converter waits for pad-added.
    if (!gst_element_link(source, decode) || !gst_element_link_many(convert, resample, sink, nullptr))
        throw std::runtime_error("The GStreamer elements for decoding audio could not be linked.");
    // The first audio pad of the decoder feeds the converter; other streams stay unlinked.
    g_signal_connect(decode, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                         // A new pad may not have settled its caps yet; the query then gives what
                         // it could produce.
                         GstCaps* padCaps = gst_pad_get_current_caps(pad);
                         if (!padCaps) padCaps = gst_pad_query_caps(pad, nullptr);
                         const GstStructure* s = padCaps ? gst_caps_get_structure(padCaps, 0) : nullptr;
                         const bool audio = s && g_str_has_prefix(gst_structure_get_name(s), "audio/");
                         // The structure belongs to the caps, so the name has to be tested before
                         // this release.
                         if (padCaps) gst_caps_unref(padCaps);
                         if (!audio) return;
                         GstPad* target = gst_element_get_static_pad(static_cast<GstElement*>(data), "sink");
                         if (!gst_pad_is_linked(target)) gst_pad_link(pad, target);
                         gst_object_unref(target);
                     }),
                     convert);

    Preroll(pipeline.p, cancel);
    if (cancel.load()) return false;

    GstAppSink* appsink = GST_APP_SINK(sink);
    // Preroll has already done the waiting, so the timeout is zero; null means that it ended
    // without data. The same sample comes again as the first one pulled in the loop, so no audio
    // is lost.
    GstSample* first = gst_app_sink_try_pull_preroll(appsink, 0);
    if (!first) throw std::runtime_error(kNoAudio);
    int rate = 0;
    if (GstCaps* sampleCaps = gst_sample_get_caps(first))
        gst_structure_get_int(gst_caps_get_structure(sampleCaps, 0), "rate", &rate);
    gst_sample_unref(first);
    if (rate <= 0) throw std::runtime_error(kNoAudio);

    gint64 durationNs = -1;
    PcmLayout layout;
    layout.rate = rate;
    // The scaling avoids overflow in the product and rounds down to whole frames: 2.5 s at 44100
    // gives 110250 frames, or 441000 bytes.
    if (gst_element_query_duration(pipeline.p, GST_FORMAT_TIME, &durationNs) && durationNs > 0)
        layout.totalBytes = static_cast<int64_t>(gst_util_uint64_scale(static_cast<guint64>(durationNs),
                                                                        static_cast<guint64>(rate), GST_SECOND)) * 4;
    else
        layout.totalBytes = -1;

    if (gst_element_set_state(pipeline.p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("Audio decoding could not start.");

    // Without a known length everything is decoded first, then handed over.
    std::vector<uint8_t> unknownLength;
    if (layout.totalBytes >= 0) begin(layout);
    int64_t delivered = 0;
    GstBus* bus = gst_element_get_bus(pipeline.p);
    const std::unique_ptr<GstBus, decltype(&gst_object_unref)> busRef(bus, gst_object_unref);
    while (!cancel.load()) {
        GstSample* sample = gst_app_sink_try_pull_sample(appsink, kPollNs);
        // Null means either a timeout or the end of the stream. Errors are looked for first, so a
        // failed decode isn't taken for a normal end; a plain timeout goes round again to test
        // cancel.
        if (!sample) {
            if (MessageRef error{gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)}; error.p) throw ErrorOf(error.p);
            if (gst_app_sink_is_eos(appsink)) break;
            continue;
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            std::span<const uint8_t> bytes(map.data, map.size);
            if (layout.totalBytes < 0) {
                unknownLength.insert(unknownLength.end(), bytes.begin(), bytes.end());
            } else {
                // Never more than the announced total goes out: with 441000 announced and 440000
                // delivered, a 4096-byte sample is cut to 1000. Later samples are still pulled but
                // dropped until the stream ends.
                const int64_t room = std::max<int64_t>(layout.totalBytes - delivered, 0);
                bytes = bytes.first(static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(bytes.size()))));
                if (!bytes.empty()) chunk(bytes);
                delivered += static_cast<int64_t>(bytes.size());
            }
            // The span points into the mapped buffer, so chunk must finish with the bytes, or copy
            // them, before it returns.
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // On a cancel begin may already have run, so the caller must discard what it gathered.
    if (cancel.load()) return false;
    if (layout.totalBytes < 0) {
        // Drops a partial last frame: 4099 bytes become 4096.
        layout.totalBytes = static_cast<int64_t>(unknownLength.size() / 4 * 4);
        begin(layout);
        chunk(std::span<const uint8_t>(unknownLength.data(), static_cast<size_t>(layout.totalBytes)));
        return true;
    }
    // The stream ended early: the rest is silence.
    static const std::vector<uint8_t> silence(64 * 1024, 0);
    while (delivered < layout.totalBytes && !cancel.load()) {
        // A gap of 100000 bytes is filled by one piece of 65536 and one of 34464.
        const auto n = static_cast<size_t>(std::min<int64_t>(layout.totalBytes - delivered, static_cast<int64_t>(silence.size())));
        chunk(std::span<const uint8_t>(silence.data(), n));
        delivered += static_cast<int64_t>(n);
    }
    return !cancel.load();
}
