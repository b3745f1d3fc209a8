// Holds the sound server's sink at a short latency while a file with sound is open, with a
// corked, silent PulseAudio stream of its own. A restart from a position ends the player's
// stream and opens a new one; in the moment between the two, a sink that nobody asks for a
// latency renders ahead by its whole buffer (2 s on a null sink) and does not take it back for
// the stream that comes next, whose first sound then waits behind all of it. A corked stream
// asks for its latency but keeps no sink awake: a sink still suspends when nothing plays.
// PipeWire's PulseAudio server heeds the latency of playing streams only: there the hold asks
// in vain (a playing one made restarts slower still on a busy machine).
// Threads: the player's, under its open lock or (Lost, Hold) its transport lock; the player
// orders the two.
#pragma once

#include <atomic>
#include <memory>

#include "platform/Gst.h"

class SinkLatencyHold {
public:
    SinkLatencyHold() = default;
    SinkLatencyHold(const SinkLatencyHold&) = delete;
    SinkLatencyHold& operator=(const SinkLatencyHold&) = delete;
    ~SinkLatencyHold() { Release(); }

    // Holds the sink that output plays to, if output is a PulseAudio sink or a bin around one
    // (autoaudiosink); any other output needs nothing. A hold taken before is let go only once
    // the new one holds, so that the sink is held throughout. False when the hold could not be
    // taken: the music plays on, its restarts as slow to sound as the sink makes them.
    bool Hold(GstElement* output);
    void Release();
    // A hold was asked for and is not held: it could not be taken, or the sound server went away
    // under it (a server restart). Hold takes it again.
    bool Lost() const { return m_wanted && (!m_pipeline || m_broken->load()); }

    // The latency the hold asks of the sink: PulseAudio gives a stream that adjusts its latency
    // (buffer - 2 x latency time) / 2 at the sink, here 20 ms.
    static constexpr gint64 kBufferTimeUs = 60000;
    static constexpr gint64 kLatencyTimeUs = 10000;
    // What sound mixers list the hold's stream as.
    static constexpr const char* kStreamName = "Korvantel: silence holding the sound output's latency";

private:
    void ReleasePipeline();

    GstRef<GstElement> m_pipeline;
    bool m_wanted = false;  // Hold was asked for a PulseAudio sink since the last Release
    // Set from the hold's streaming threads when its pipeline reports an error; shared with its
    // bus handler, which may outlive a Release by a moment.
    std::shared_ptr<std::atomic<bool>> m_broken = std::make_shared<std::atomic<bool>>(false);
};
