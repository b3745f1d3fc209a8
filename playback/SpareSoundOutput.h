// The player's sound output on PipeWire, with a second one whose stream is already open for the
// next restart. A restart from a position must play on a new stream (see CMFPlayer::StartHeld),
// and PipeWire's PulseAudio server answers a new stream only once its session manager has
// linked it, 25-50 ms later: that wait came on top of every restart there. A spare output waits
// outside the player's, paused, its stream open and corked, and a restart puts it in the place
// of the output's sink; the next spare then opens on a thread of its own.
// The outputs are our own PulseAudio sink (PulseOutput): GStreamer's pulsesink times its stream
// by libpulse's interpolated clock, which runs for a stream opened ahead from the moment it
// opened, and now and then reads centuries ahead once such a stream plays.
// Threads: the player's, under its transport or open lock; a spare opens on a detached thread
// of its own, so that a sound server that stopped answering holds nobody.
#pragma once

#include <chrono>
#include <memory>

#include "platform/Gst.h"

class SpareSoundOutput {
public:
    SpareSoundOutput() = default;
    SpareSoundOutput(const SpareSoundOutput&) = delete;
    SpareSoundOutput& operator=(const SpareSoundOutput&) = delete;
    ~SpareSoundOutput() { Use(nullptr); }

    // A sound output whose sink a spare can take the place of: a bin around our PulseAudio
    // sink; empty when it cannot be made.
    static GstRef<GstElement> MakeOutput();

    // The output that spares serve (referenced) if MakeOutput made it; any other, or null: no
    // spares. A spare of the output before is let go.
    void Use(GstElement* output);
    // Opens a spare in the format of caps (the player's sound as its output took it), unless
    // one is open or opening.
    void Prepare(GstCaps* caps);
    // Puts the open spare in the place of the output's sink, which goes; the output no further
    // than paused (a preroll or a flushing seek comes next). False when there is no open spare
    // (none asked for, its stream still opening after kWait, or its server gone): the output
    // is as it was.
    bool TakeSpare();
    // Lets the spare go (its server went away, or the file closes).
    void Drop();
    // An output of ours is in use.
    bool Serves() const { return m_output != nullptr; }
    // A spare is open: the next restart plays on it at once.
    bool Ready() const;

    // The longest a restart waits for a spare whose stream is being opened: less than opening
    // a stream of its own would take.
    static constexpr std::chrono::milliseconds kWait{60};

    struct Opening;

private:
    GstRef<GstElement> m_output;
    GstRef<GstElement> m_sink;  // the output's sink now
    std::shared_ptr<Opening> m_spare;
};
