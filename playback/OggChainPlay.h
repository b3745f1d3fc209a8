// A chained Ogg file (files or streams joined one after another) played by a playbin: mends what
// GStreamer 1.22's Ogg demuxer gets wrong about seeks in such a file. It watches the pipeline for
// the demuxer and probes the demuxer's pads: a seek goes where the demuxer can take it (SeekPoint),
// the segments of a key-unit seek are moved to the position asked for (a chain wholly before it
// to no length, and what its decoder still lets through is dropped), a later
// chain's pad left flushing by a seek is restarted, and every chain after a seek plays on from
// where the chain before ended in this play. Times in ns of the file's time.
// Threads: Watch, SetChains, SeekPoint, SeeksOnFrom and NoteSeek from the player's thread under
// its transport lock; the probes and KeepRate run on GStreamer's streaming threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Gst.h"

class OggChainPlay {
public:
    OggChainPlay() = default;
    OggChainPlay(const OggChainPlay&) = delete;
    OggChainPlay& operator=(const OggChainPlay&) = delete;

    // A new pipeline: forgets the one before and watches this one (not referenced: it must
    // stop streaming before this object goes) for an Ogg demuxer and its decoders.
    void Watch(GstElement* pipeline);
    // The file is a chained Ogg file (it has chain starts).
    bool Chained() const { return !m_chainStarts.empty(); }
    // The file is demuxed by the Ogg demuxer.
    bool Demuxing() const { return m_demuxing.load(); }
    // The file's chains (OggChainTimes): the starts of those after the first, where their first
    // pages of sound end, and every chain's rate. Chains of different rates play at the highest:
    // a sound output that changed its rate where two chains meet dropped what it held.
    void SetChains(std::vector<int64_t> starts, std::vector<int64_t> firstPageEnds, const std::vector<int64_t>& rates);
    // Where a key-unit seek to position goes: the position, or before a chain whose first page
    // of sound the demuxer cannot seek into.
    int64_t SeekPoint(int64_t position) const;
    // A seek to position can go from where the play is, with the demuxer and decoders as they
    // are: the file is not chained, or the seek goes into the chain the demuxer is playing or a
    // later one (the demuxer loses the stream start and format of an earlier chain's streams).
    bool SeeksOnFrom(int64_t position) const;
    // Streaming thread: a query to the sound output's sink pad, answered (GST_PAD_PROBE_TYPE_PULL):
    // the output takes only the rate the file plays at, where it has one.
    void KeepRate(GstQuery* query) const;
    // caps (raw sound) at the rate the output takes where the file has one: the format the
    // output plays in once SetChains has run, though caps were taken before it.
    GstCapsRef WithKeptRate(GstCaps* caps) const;
    // Stands for the segments of a play from the file's start (NoteSeek).
    static constexpr uint32_t kAnySegment = 0xffffffffu;
    // A key-unit seek with this sequence number is sent for position (0: a seek of another
    // kind, or a play from the start), or with kAnySegment the file is played from its start to
    // position: the segments up to the position are moved to it, until the next NoteSeek.
    void NoteSeek(uint32_t seqnum, int64_t position);

private:
    // How far before the position a seek to a page may land and still be moved to it.
    static constexpr uint64_t kKeySeekReach = 10ull * 1000000000ull;
    // A seek into the first kChainLead of a later chain (longer than any first page) goes
    // kChainMargin before the chain (more than a chain start read from the pages may be off).
    static constexpr int64_t kChainLead = 5ll * 1000000000ll;
    static constexpr int64_t kChainMargin = 500ll * 1000000ll;

    static void OnElementAdded(GstBin* bin, GstBin* parent, GstElement* element, gpointer self);
    static void OnPadAdded(GstElement* demuxer, GstPad* pad, gpointer self);
    static GstPadProbeReturn SegmentProbe(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn DecodedProbe(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    // Streaming thread: moves a key-unit seek's segment to its position, to no length where the
    // chain lies wholly before it.
    void MoveToPosition(GstSegment& segment, uint32_t seqnum);
    // Streaming thread: gives a later chain's segment the running time where the chain before ended.
    void JoinChains(GstSegment& segment, uint32_t seqnum);

    // Where a position in a chain is taken for one in the next: more than the demuxer's and the
    // pages' chain starts differ by.
    static constexpr int64_t kChainSlack = 250ll * 1000000ll;
    // A seek this far past a chain's first page of sound finds a page of the chain before it.
    static constexpr int64_t kFirstPageMargin = 100ll * 1000000ll;

    // The chain of a position in the file's time: 0 for the first, k for the one starting at
    // m_chainStarts[k - 1]; with slack, one taken for the next chain where it is that near.
    size_t ChainOf(int64_t position, int64_t slack = 0) const;

    std::atomic<bool> m_demuxing{false};
    // Written under the owner's transport lock and m_chainMutex; read under either.
    std::vector<int64_t> m_chainStarts;
    std::vector<int64_t> m_firstPageEnds;
    std::atomic<int> m_rate{0};             // Hz the sound output takes; 0: any
    // The chain the demuxer played last, as its segments tell (streaming threads write it).
    std::atomic<size_t> m_demuxerChain{0};
    // The key-unit seek by its sequence number (0: none) and its position.
    std::atomic<uint32_t> m_keySeek{0};
    std::atomic<int64_t> m_keySeekTarget{0};

    // The chains of the current play, as their segments went out (streaming threads).
    std::mutex m_chainMutex;
    uint32_t m_chainSeqnum = 0;                    // the play's segments carry it (a seek's, or the first play's)
    uint64_t m_demuxerBase = 0;                    // the demuxer's base for the chain playing
    uint64_t m_chainBase = 0;                      // the base it goes out with
    uint64_t m_chainEnd = GST_CLOCK_TIME_NONE;     // the running time where its segments end
};
