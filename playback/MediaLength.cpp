#include "playback/MediaLength.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/FileIo.h"
#include "platform/Gst.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/GstMessageText.h"
#include "playback/OggChains.h"

namespace {

// How long a wait on a pipeline's messages lasts before the search looks whether it is to stop.
constexpr GstClockTime kWaitSlice = 50 * GST_MSECOND;
// playbin's flags (GstPlayFlags): video and audio only, as the media player plays them.
constexpr guint kPlayVideoAndAudio = (1u << 0) | (1u << 1);
// Lengths found, the latest last: enough for the files one session opens in turn.
constexpr size_t kKnownKept = 16;

struct KnownLength {
    FileStamp stamp;
    MediaLength length;
};

std::mutex& KnownLengthsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<KnownLength>& KnownLengths()
{
    static std::vector<KnownLength> known;
    return known;
}

std::optional<MediaLength> KnownLengthOf(const FileStamp& stamp)
{
    std::lock_guard lock(KnownLengthsMutex());
    for (const KnownLength& known : KnownLengths())
        if (known.stamp == stamp) return known.length;
    return std::nullopt;
}

void RememberLength(const FileStamp& stamp, const MediaLength& length)
{
    std::lock_guard lock(KnownLengthsMutex());
    auto& known = KnownLengths();
    std::erase_if(known, [&](const KnownLength& k) { return k.stamp == stamp; });
    if (known.size() == kKnownKept) known.erase(known.begin());
    known.push_back({stamp, length});
}

// A length that is all a file tells: not a chained Ogg file.
MediaLength LengthOnly(int64_t durationNs)
{
    MediaLength length;
    length.durationNs = durationNs;
    return length;
}

MediaLengthResult LengthFound(MediaLength length) { return MediaLengthResult{std::move(length), MediaLengthFailure::None, {}}; }

MediaLengthResult LengthRefused(MediaLengthFailure failure, std::string text) { return MediaLengthResult{std::nullopt, failure, std::move(text)}; }

// Why a search stopped: cancelled, or its limit ran out while the file opened or afterwards.
MediaLengthResult SearchStopped(const MediaLengthSearch& search, bool opened)
{
    if (search.Cancelled()) return LengthRefused(MediaLengthFailure::Cancelled, kLengthCancelledText);
    return LengthRefused(MediaLengthFailure::OutOfTime, OutOfTimeText(opened, search.Limit().value_or(std::chrono::milliseconds(0))));
}

bool ToStop(const MediaLengthSearch& search) { return search.Cancelled() || search.OutOfTime(); }

// The next message of types on bus; none when the search is to stop first. tick runs between
// waits.
GstMessageRef WaitFor(GstBus* bus, GstMessageType types, const MediaLengthSearch& search, const std::function<void()>& tick = {})
{
    for (;;) {
        if (ToStop(search)) return {};
        GstMessageRef message(gst_bus_timed_pop_filtered(bus, kWaitSlice, types));
        if (message) return message;
        if (tick) tick();
    }
}

bool StartsAsOgg(const std::filesystem::path& path)
{
    try {
        InputFile file(path);
        std::array<uint8_t, 4> magic{};
        return file.Read(magic.data(), magic.size()) == magic.size() && std::memcmp(magic.data(), "OggS", magic.size()) == 0;
    } catch (const FileError&) {
        return false;
    }
}

// The file prerolled in a silent playbin (GStreamer plays it) and the duration its pipeline
// then tells in toldNs (negative for none). A refusal when it does not preroll.
std::optional<MediaLengthResult> PrerollSilently(const std::string& uri, MediaLengthSearch& search, int64_t& toldNs)
{
    GstRef<GstElement> pipeline = MakeElement("playbin");
    GstRef<GstElement> audio = MakeElement("fakesink");
    GstRef<GstElement> video = MakeElement("fakesink");
    if (!pipeline || !audio || !video) return LengthRefused(MediaLengthFailure::CannotPlay, "GStreamer's playbin is not installed.");
    g_object_set(pipeline.get(), "uri", uri.c_str(), "flags", kPlayVideoAndAudio, "audio-sink", audio.get(), "video-sink", video.get(), nullptr);
    GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
    std::optional<MediaLengthResult> refusal;
    const GstStateChangeReturn change = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) {
        GstMessageRef message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        refusal = LengthRefused(MediaLengthFailure::CannotPlay, message ? ErrorMessageOnly(message.get()) : "GStreamer cannot play the file.");
    } else if (change == GST_STATE_CHANGE_ASYNC) {
        GstMessageRef message(WaitFor(bus.get(), static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR), search));
        if (!message)
            refusal = SearchStopped(search, false);
        else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
            refusal = LengthRefused(MediaLengthFailure::CannotPlay, ErrorMessageOnly(message.get()));
    }
    gint64 duration = -1;
    if (!refusal && (!gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration) || duration < 0)) duration = -1;
    toldNs = duration;
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return refusal;
}

// The streams of a parse to the end: where the last buffer of any of them ends, and where in
// the file the source read last (the type finder reads the file's end first, the parse then
// goes from its start on).
struct ParsedEnd {
    GstElement* pipeline = nullptr;
    std::mutex mutex;
    gint64 endNs = -1;  // guarded by mutex
    std::atomic<uint64_t> readTo{0};
};

GstPadProbeReturn NoteBufferEnd(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime end = GST_BUFFER_PTS(buffer) + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
        auto* parsed = static_cast<ParsedEnd*>(data);
        std::lock_guard lock(parsed->mutex);
        parsed->endNs = std::max(parsed->endNs, static_cast<gint64>(end));
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn NoteBytesRead(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    const uint64_t offset = GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer) : info->offset;
    static_cast<ParsedEnd*>(data)->readTo.store(offset + gst_buffer_get_size(buffer));
    return GST_PAD_PROBE_OK;
}

// parsebin's streams, each into a sink that takes it as fast as it comes.
void LinkParsedStream(GstElement*, GstPad* pad, gpointer data)
{
    auto* parsed = static_cast<ParsedEnd*>(data);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(parsed->pipeline), sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &NoteBufferEnd, parsed, nullptr);
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(sink);
}

// The length of a file whose streams tell none before they are read (an MP3 of frames only,
// with no Xing or Info header: GStreamer estimates its length only after some seconds of play,
// and wrongly at a changing bitrate): its streams parsed to the end without decoding, where the
// last frame ends.
MediaLengthResult ParseToEnd(const std::string& uri, uint64_t fileBytes, MediaLengthSearch& search)
{
    GstRef<GstElement> pipeline = MakeElement("pipeline");
    GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
    GstElement* parse = gst_element_factory_make("parsebin", nullptr);
    if (!pipeline || !source || !parse) {
        if (source) gst_object_unref(gst_object_ref_sink(source));
        if (parse) gst_object_unref(gst_object_ref_sink(parse));
        return LengthRefused(MediaLengthFailure::NoLength, kNoLengthText);
    }
    ParsedEnd parsed;
    parsed.pipeline = pipeline.get();
    gst_bin_add_many(GST_BIN(pipeline.get()), source, parse, nullptr);
    g_signal_connect(parse, "pad-added", G_CALLBACK(&LinkParsedStream), &parsed);
    if (GstPad* read = gst_element_get_static_pad(source, "src")) {
        gst_pad_add_probe(read, GST_PAD_PROBE_TYPE_BUFFER, &NoteBytesRead, &parsed, nullptr);
        gst_object_unref(read);
    }
    MediaLengthResult result = LengthRefused(MediaLengthFailure::NoLength, kNoLengthText);
    if (gst_element_link(source, parse) && gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
        const auto tick = [&] {
            if (fileBytes > 0) search.SetProgress(std::min(1.0, static_cast<double>(parsed.readTo.load()) / static_cast<double>(fileBytes)));
        };
        search.SetProgress(0.0);
        GstMessageRef message(WaitFor(bus.get(), static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR), search, tick));
        if (!message) {
            result = SearchStopped(search, true);
        } else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS) {
            search.SetProgress(1.0);
            std::lock_guard lock(parsed.mutex);
            if (parsed.endNs >= 0) result = LengthFound(LengthOnly(parsed.endNs));
        }
    }
    // Stopped before parsed goes: no streaming thread reaches it any more.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return result;
}

MediaLengthResult Measure(const std::filesystem::path& path, int64_t toldNs, MediaLengthSearch& search)
{
    if (StartsAsOgg(path)) {
        // GStreamer's Ogg demuxer may answer a chained file's duration only some time after it
        // prerolled, and a parse to the end sees its first chain only: the chains are counted
        // from the pages.
        const OggChainTimes chains = ScanOggChainsOfFile(path, [&](double done) {
            search.SetProgress(done);
            return !ToStop(search);
        });
        if (chains.stopped) return SearchStopped(search, true);
        if (!chains.starts.empty() && chains.lengthNs)
            return LengthFound(MediaLength{*chains.lengthNs, chains.starts, chains.firstPageEnds, chains.rates});
        if (toldNs >= 0) return LengthFound(LengthOnly(toldNs));
        if (chains.lengthNs) return LengthFound(LengthOnly(*chains.lengthNs));
    } else if (toldNs >= 0) {
        return LengthFound(LengthOnly(toldNs));
    }
    const std::optional<FileStamp> stamp = StampOfFile(path);
    return ParseToEnd(FileUri(path), stamp ? stamp->size : 0, search);
}

void LogRefusal(const std::filesystem::path& path, const MediaLengthResult& result)
{
    if (result.length) return;
    const std::string text = "Media: no length for " + PathToUtf8(path) + ": " + result.text;
    if (result.failure == MediaLengthFailure::Cancelled)
        LogInfo(text);
    else
        LogWarning(text);
}

}  // namespace

MediaLengthSearch::MediaLengthSearch(std::optional<std::chrono::milliseconds> limit, IClock& clock)
    : m_clock(clock), m_limit(limit), m_deadline(limit ? clock.Now() + *limit : IClock::TimePoint::max())
{
}

std::string OutOfTimeText(bool opened, std::chrono::milliseconds limit)
{
    const std::string seconds = std::to_string(limit.count() / 1000);
    return opened ? "How long the file plays was not found within " + seconds + " seconds."
                  : "The file did not open within " + seconds + " seconds.";
}

MediaLengthResult MediaLengthOfPrerolled(const std::filesystem::path& path, int64_t toldNs, MediaLengthSearch& search)
{
    const std::optional<FileStamp> stamp = StampOfFile(path);
    if (stamp)
        if (std::optional<MediaLength> known = KnownLengthOf(*stamp)) return LengthFound(std::move(*known));
    MediaLengthResult result = Measure(path, toldNs, search);
    // A file that changed while it was read keeps nothing.
    if (result.length && stamp && StampOfFile(path) == stamp) RememberLength(*stamp, *result.length);
    LogRefusal(path, result);
    return result;
}

MediaLengthResult FindMediaLength(const std::filesystem::path& path, MediaLengthSearch& search)
{
    if (const std::optional<FileStamp> stamp = StampOfFile(path))
        if (std::optional<MediaLength> known = KnownLengthOf(*stamp)) return LengthFound(std::move(*known));
    if (!StartGStreamer()) return LengthRefused(MediaLengthFailure::CannotPlay, "GStreamer cannot start.");
    // Only regular files: opening a FIFO or a device could block beyond any time limit.
    try {
        CheckRegularFile(path);
    } catch (const FileError& e) {
        MediaLengthResult refused = LengthRefused(MediaLengthFailure::CannotPlay, e.what());
        LogRefusal(path, refused);
        return refused;
    }
    const std::string uri = FileUri(path);
    if (uri.empty()) return LengthRefused(MediaLengthFailure::CannotPlay, "The file's name cannot be given to GStreamer.");
    int64_t toldNs = -1;
    if (std::optional<MediaLengthResult> refused = PrerollSilently(uri, search, toldNs)) {
        LogRefusal(path, *refused);
        return std::move(*refused);
    }
    return MediaLengthOfPrerolled(path, toldNs, search);
}

void RememberCopiedMediaLength(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::optional<FileStamp> original = StampOfFile(from);
    const std::optional<FileStamp> copy = StampOfFile(to);
    if (!original || !copy || original->size != copy->size) return;
    if (std::optional<MediaLength> known = KnownLengthOf(*original)) RememberLength(*copy, *known);
}
