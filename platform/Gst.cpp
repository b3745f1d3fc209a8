/*
 * Creates GStreamer elements and reads messages, elements and file names, handing results back as
 * owned references or copied strings. Element creation and URI conversion first pass through the
 * one-time start-up and give an empty result when it failed. The fake sinks build on each other: a
 * plain element, then the clock-synchronised one, then the stalled one, each step skipped when the
 * one before came back empty.
 */
#include "platform/Gst.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/Log.h"

bool StartGStreamer()
{
    static std::once_flag once;
    static bool started = false;
    // Concurrent first callers wait here until the one attempt ends; a failure is remembered and
    // not tried again.
    std::call_once(once, [] {
        GError* error = nullptr;
        started = gst_init_check(nullptr, nullptr, &error) != FALSE;
        if (!started) {
            LogError(std::string("GStreamer could not start: ") + (error ? error->message : "unknown error"));
            g_clear_error(&error);
        }
    });
    return started;
}

GstRef<GstElement> MakeElement(const char* factory)
{
    if (!StartGStreamer()) return {};
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) return {};
    // A new element carries a floating reference; sinking turns it into the one that GstRef later
    // releases.
    return GstRef<GstElement>(GST_ELEMENT(gst_object_ref_sink(element)));
}

GstRef<GstElement> MakeSyncFakeSink()
{
    GstRef<GstElement> sink = MakeElement("fakesink");
    if (sink) g_object_set(sink.get(), "sync", TRUE, nullptr);
    return sink;
}

namespace {

// Runs on whichever thread posts the message, hence the atomic flag.
GstBusSyncReply NoteError(GstBus*, GstMessage* message, gpointer broken)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) static_cast<std::shared_ptr<std::atomic<bool>>*>(broken)->get()->store(true);
    return GST_BUS_DROP;
}

void ForgetBroken(gpointer broken) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(broken); }

}  // namespace

void DropMessagesNotingErrors(GstBus* bus, std::shared_ptr<std::atomic<bool>> broken)
{
    // The handler's data is a heap copy of the shared pointer, which keeps the flag alive while
    // the handler is set; ForgetBroken deletes that copy when the bus lets the handler go.
    gst_bus_set_sync_handler(bus, &NoteError, new std::shared_ptr<std::atomic<bool>>(std::move(broken)), &ForgetBroken);
}

GstRef<GstElement> MakeStalledFakeSink()
{
    GstRef<GstElement> sink = MakeSyncFakeSink();
    // The property is a 64-bit count of nanoseconds read through varargs, so the value must be
    // passed as gint64: an hour is 3,600,000,000,000.
    if (sink) g_object_set(sink.get(), "ts-offset", static_cast<gint64>(3600) * GST_SECOND, nullptr);
    return sink;
}

bool FakeMediaSinkForced(MediaSinkKind kind)
{
    const char* value = std::getenv("KORVANTEL_FAKE_MEDIA_SINKS");
    if (!value) return false;
    const std::string_view wanted = kind == MediaSinkKind::Audio   ? "audio"
                                    : kind == MediaSinkKind::Video ? "video"
                                                                   : "stalled-audio";
    std::string_view list(value);
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // Without a comma, substr takes the whole rest. "audio, video" gives "audio" and " video",
        // trimmed to "video"; the match is exact, so "stalled-audio" does not count as "audio".
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (item == wanted) return true;
        // The last item must leave here: npos + 1 wraps to 0, which would remove nothing and loop
        // for ever.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

std::string FileUri(const std::filesystem::path& path)
{
    if (!StartGStreamer()) return {};
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    g_clear_error(&error);
    if (!uri) return {};
    std::string text(uri);
    g_free(uri);
    return text;
}

std::string MessageText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: gst_message_parse_error(message, &error, &debug); break;
    case GST_MESSAGE_WARNING: gst_message_parse_warning(message, &error, &debug); break;
    default: return {};
    }
    std::string text = error ? error->message : "";
    if (debug) text += std::string(" (") + debug + ")";
    g_clear_error(&error);
    g_free(debug);
    return text;
}

GstRef<GstElement> FindElementOfFactory(GstElement* element, const char* factory)
{
    const auto madeBy = [factory](GstElement* e) {
        GstElementFactory* made = gst_element_get_factory(e);
        return made && g_strcmp0(GST_OBJECT_NAME(made), factory) == 0;
    };
    if (!element) return {};
    if (madeBy(element)) return GstRef<GstElement>(GST_ELEMENT(gst_object_ref(element)));
    if (!GST_IS_BIN(element)) return {};
    GstRef<GstElement> found;
    GstIterator* children = gst_bin_iterate_recurse(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto* child = GST_ELEMENT(g_value_get_object(&item));
        if (madeBy(child)) found.reset(GST_ELEMENT(gst_object_ref(child)));
        // Drops the reference the iterator put in item; found already holds its own.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return found;
}
