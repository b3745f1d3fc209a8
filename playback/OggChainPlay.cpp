#include "playback/OggChainPlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/Log.h"

namespace {

// oggdemux (GStreamer 1.22, reading a file) sends a flushing seek's flush-start to the pads of
// every chain of a chained file but its flush-stop only to the current chain's: a chain that
// starts later gets a pad that is still flushing, whose stream start and caps are lost and whose
// data is refused, and the play stands at the end of the chain before. Such a pad is put right
// as it is added, before it is linked: what the demuxer sent into it is sent again.
void MendFlushingPad(GstElement* demuxer, GstPad* pad)
{
    gst_pad_push_event(pad, gst_event_new_flush_stop(FALSE));
    const char* name = GST_OBJECT_NAME(pad);
    guint serial = 0;
    gchar* id = name && std::sscanf(name, "src_%x", &serial) == 1
                    ? gst_pad_create_stream_id_printf(pad, demuxer, "%08x", serial)
                    : gst_pad_create_stream_id(pad, demuxer, name);
    GstEvent* start = gst_event_new_stream_start(id);
    g_free(id);
    if (GstPad* sink = gst_element_get_static_pad(demuxer, "sink")) {
        if (GstEvent* upstream = gst_pad_get_sticky_event(sink, GST_EVENT_STREAM_START, 0)) {
            guint group = 0;
            if (gst_event_parse_group_id(upstream, &group)) gst_event_set_group_id(start, group);
            gst_event_unref(upstream);
        }
        gst_object_unref(sink);
    }
    gst_pad_push_event(pad, start);
    if (GstCaps* caps = gst_pad_query_caps(pad, nullptr)) {
        if (gst_caps_is_fixed(caps)) gst_pad_push_event(pad, gst_event_new_caps(caps));
        gst_caps_unref(caps);
    }
    LogWarning("Media: a chained Ogg stream came out of a seek still flushing; its pad was restarted");
}

// A copy of caps whose raw sound is at rate (0: as it is).
GstCapsRef AtRate(GstCaps* caps, int rate)
{
    GstCapsRef copy(gst_caps_copy(caps));
    if (rate > 0)
        for (guint i = 0; i < gst_caps_get_size(copy.get()); ++i) {
            GstStructure* structure = gst_caps_get_structure(copy.get(), i);
            if (gst_structure_has_name(structure, "audio/x-raw")) gst_structure_set(structure, "rate", G_TYPE_INT, rate, nullptr);
        }
    return copy;
}

}  // namespace

void OggChainPlay::Watch(GstElement* pipeline)
{
    m_demuxing.store(false);
    m_rate.store(0);
    m_demuxerChain.store(0);
    m_keySeek.store(0);
    {
        std::lock_guard lock(m_chainMutex);
        m_chainStarts.clear();
        m_firstPageEnds.clear();
        m_chainSeqnum = 0;
        m_chainEnd = GST_CLOCK_TIME_NONE;
    }
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&OggChainPlay::OnElementAdded), this);
}

void OggChainPlay::SetChains(std::vector<int64_t> starts, std::vector<int64_t> firstPageEnds, const std::vector<int64_t>& rates)
{
    // Pages that do not tell where a chain's first page ends: the chain's first kChainLead.
    if (firstPageEnds.size() != starts.size()) {
        firstPageEnds.clear();
        for (const int64_t start : starts) firstPageEnds.push_back(start + kChainLead);
    }
    {
        std::lock_guard lock(m_chainMutex);
        m_chainStarts = std::move(starts);
        m_firstPageEnds = std::move(firstPageEnds);
    }
    const bool oneRate = std::adjacent_find(rates.begin(), rates.end(), std::not_equal_to<>()) == rates.end();
    const int64_t highest = rates.empty() ? 0 : *std::max_element(rates.begin(), rates.end());
    m_rate.store(oneRate || highest > std::numeric_limits<int>::max() ? 0 : static_cast<int>(highest));
}

size_t OggChainPlay::ChainOf(int64_t position, int64_t slack) const
{
    return static_cast<size_t>(std::upper_bound(m_chainStarts.begin(), m_chainStarts.end(), position + slack) - m_chainStarts.begin());
}

int64_t OggChainPlay::SeekPoint(int64_t position) const
{
    // oggdemux finds no page before a position in a later chain's first page of sound and reads
    // the file from its first byte, taking the first chain for that one: such a seek goes into
    // the chain before, and what lies before the position is dropped (SegmentProbe). From the
    // last chain to the first: a point before the end of a chain's first page moves before it.
    int64_t at = position;
    for (size_t i = m_chainStarts.size(); i-- > 0;) {
        const int64_t start = m_chainStarts[i];
        if (at >= start - kChainMargin && at < m_firstPageEnds[i] + kFirstPageMargin) at = start - kChainMargin;
    }
    return std::max<int64_t>(at, 0);
}

bool OggChainPlay::SeeksOnFrom(int64_t position) const
{
    return !Chained() || ChainOf(SeekPoint(position)) >= m_demuxerChain.load();
}

GstCapsRef OggChainPlay::WithKeptRate(GstCaps* caps) const { return caps ? AtRate(caps, m_rate.load()) : GstCapsRef(); }

void OggChainPlay::KeepRate(GstQuery* query) const
{
    const int rate = m_rate.load();
    if (rate <= 0 || !query) return;
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
        GstCaps* caps = nullptr;
        gst_query_parse_caps_result(query, &caps);
        if (!caps) return;
        const GstCapsRef kept = AtRate(caps, rate);
        GstCaps* answer = gst_caps_intersect(caps, kept.get());
        gst_query_set_caps_result(query, answer);
        gst_caps_unref(answer);
    } else if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
        GstCaps* caps = nullptr;
        gboolean accepted = FALSE;
        gst_query_parse_accept_caps(query, &caps);
        gst_query_parse_accept_caps_result(query, &accepted);
        if (!accepted || !caps) return;
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            const GstStructure* structure = gst_caps_get_structure(caps, i);
            int given = 0;
            if (gst_structure_has_name(structure, "audio/x-raw") && gst_structure_get_int(structure, "rate", &given) && given != rate)
                gst_query_set_accept_caps_result(query, FALSE);
        }
    }
}

void OggChainPlay::NoteSeek(uint32_t seqnum, int64_t position)
{
    m_keySeekTarget.store(position);
    m_keySeek.store(seqnum);
}

void OggChainPlay::OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory) return;
    auto* play = static_cast<OggChainPlay*>(self);
    if (g_strcmp0(GST_OBJECT_NAME(factory), "oggdemux") == 0) {
        play->m_demuxing.store(true);
        g_signal_connect(element, "pad-added", G_CALLBACK(&OggChainPlay::OnPadAdded), self);
        return;
    }
    // The decoders of an Ogg file's streams, made after its demuxer.
    const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!play->m_demuxing.load() || !klass || !std::strstr(klass, "Decoder")) return;
    if (GstPad* src = gst_element_get_static_pad(element, "src")) {
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, &OggChainPlay::DecodedProbe, nullptr, nullptr);
        gst_object_unref(src);
    }
}

void OggChainPlay::OnPadAdded(GstElement* demuxer, GstPad* pad, gpointer self)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    if (GST_PAD_IS_FLUSHING(pad)) MendFlushingPad(demuxer, pad);
    gst_pad_add_probe(pad,
                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &OggChainPlay::SegmentProbe, self, nullptr);
}

GstPadProbeReturn OggChainPlay::SegmentProbe(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    const GstSegment* from = nullptr;
    gst_event_parse_segment(event, &from);
    if (!from || from->format != GST_FORMAT_TIME || from->rate <= 0.0) return GST_PAD_PROBE_OK;
    auto* play = static_cast<OggChainPlay*>(self);
    const uint32_t seqnum = gst_event_get_seqnum(event);
    // Where the demuxer is: a chain's segment begins in that chain's time.
    if (GST_CLOCK_TIME_IS_VALID(from->time)) {
        std::lock_guard lock(play->m_chainMutex);
        play->m_demuxerChain.store(play->ChainOf(static_cast<int64_t>(from->time), kChainSlack));
    }
    GstSegment segment;
    gst_segment_copy_into(from, &segment);
    play->MoveToPosition(segment, seqnum);
    play->JoinChains(segment, seqnum);
    if (gst_segment_is_equal(&segment, from)) return GST_PAD_PROBE_OK;
    GstEvent* moved = gst_event_new_segment(&segment);
    gst_event_set_seqnum(moved, seqnum);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = moved;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OggChainPlay::DecodedProbe(GstPad* pad, GstPadProbeInfo*, gpointer)
{
    // A chain wholly before the position is decoded into a segment of no length (a decoder that
    // got none of its sound would fail the play), and its decoder still lets a sample at the
    // segment's edge through: nothing in such a segment is heard.
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event) return GST_PAD_PROBE_OK;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const bool empty =
        segment && segment->format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(segment->stop) && segment->stop <= segment->start;
    gst_event_unref(event);
    return empty ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void OggChainPlay::MoveToPosition(GstSegment& segment, uint32_t seqnum)
{
    // oggdemux (GStreamer 1.22) sets an accurate seek into any chain but the first of a chained
    // file on the whole file's time, not the chain's: the segment ends before it starts and the
    // play ends at once. Its seek to the page (or the key frame) before the position is right;
    // the segments of that seek up to the position are moved to it, on every stream's pad (a
    // file with picture and sound has one segment per stream), and the chains after it begin
    // where they begin.
    const uint32_t seek = m_keySeek.load();
    if (seek == 0 || (seek != kAnySegment && seek != seqnum)) return;
    const auto target = static_cast<guint64>(m_keySeekTarget.load());
    if (segment.time == GST_CLOCK_TIME_NONE || target <= segment.time) return;
    const guint64 ahead = target - segment.time;
    if (GST_CLOCK_TIME_IS_VALID(segment.stop) && segment.start + ahead >= segment.stop) {
        // The whole segment lies before the position (a chain before the one sought into):
        // nothing of it sounds, and the next chain's segment is moved.
        segment.time += segment.stop - segment.start;
        segment.start = segment.stop;
        segment.position = segment.stop;
        return;
    }
    if (ahead > kKeySeekReach) return;
    // The demuxer went to the page before the position; the decoders drop what lies before it.
    segment.start += ahead;
    segment.position = segment.start;
    segment.time = target;
}

void OggChainPlay::JoinChains(GstSegment& segment, uint32_t seqnum)
{
    // oggdemux (GStreamer 1.22) gives a later chain's segment the running time at which that
    // chain begins in the whole file, right only for a play from the file's start: after a
    // seek, whose running time starts again at 0, the sound output waited as long as the file
    // had played before the seek's position before it played the next chain, silent. A chain
    // of the same play (its segments carry the same sequence number) runs on from where the
    // chain before it ended; the pads of one chain share the demuxer's base.
    std::lock_guard lock(m_chainMutex);
    if (seqnum != m_chainSeqnum || m_chainEnd == GST_CLOCK_TIME_NONE) {
        if (seqnum != m_chainSeqnum) m_chainEnd = GST_CLOCK_TIME_NONE;
        m_chainSeqnum = seqnum;
        m_demuxerBase = segment.base;
        m_chainBase = segment.base;
    } else if (segment.base != m_demuxerBase) {
        m_demuxerBase = segment.base;
        m_chainBase = m_chainEnd;
        m_chainEnd = GST_CLOCK_TIME_NONE;
    }
    segment.base = m_chainBase;
    if (!GST_CLOCK_TIME_IS_VALID(segment.stop)) return;
    const guint64 end = gst_segment_to_running_time(&segment, GST_FORMAT_TIME, segment.stop);
    if (GST_CLOCK_TIME_IS_VALID(end)) m_chainEnd = m_chainEnd == GST_CLOCK_TIME_NONE ? end : std::max(m_chainEnd, end);
}
