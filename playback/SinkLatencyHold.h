// Holds the sound server's sink at a short latency while a file with sound is open, with a
// corked, silent PulseAudio stream of its own. A restart from a position ends the player's
// stream and opens a new one; in the moment between the two, a sink that nobody asks for a
// latency renders ahead by its whole buffer (2 s on a null sink) and does not take it back for
// the stream that comes next, whose first sound then waits behind all of it. A corked stream
// asks for its latency but keeps no sink awake: a sink still suspends when nothing plays.
// PipeWire's PulseAudio server heeds the latency of playing streams only, and runs its sink at
// the shortest one asked: the player's own stream alone sets it to 43 ms there, which the
// server leaves out of the stream's reported time (the show then runs that far ahead of the
// music), and a new stream on a sink at that period takes twice as long to open. There the hold
// plays its silence while the player plays, and from just before a restart, and corks a second
// after the player paused or stopped (a seek pauses and starts again at once), so that the sink
// still suspends when nothing plays.
// Threads: the player's, under its open lock or (Lost, Hold) its transport lock; the player
// orders the two. A hold that plays along corks on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Gst.h"
#include "platform/PulseServer.h"

class SinkLatencyHold {
public:
    SinkLatencyHold() = default;
    SinkLatencyHold(const SinkLatencyHold&) = delete;
    SinkLatencyHold& operator=(const SinkLatencyHold&) = delete;
    ~SinkLatencyHold();

    // Holds the sink that output plays to, if output is a PulseAudio sink or a bin around one
    // (autoaudiosink, or ours on PipeWire, which plays to the default sink); any other output
    // needs nothing. A hold taken before is let go only once
    // the new one holds, so that the sink is held throughout. False when the hold could not be
    // taken: the music plays on, its restarts as slow to sound as the sink makes them.
    bool Hold(GstElement* output);
    // Takes the hold again where Hold last took it (its server went away; the player's output,
    // which may have let go of its sink meanwhile, is not asked again). False when there is
    // none to take again, or it could not be taken.
    bool HoldAgain();
    void Release();
    // A hold was asked for and is not held: it could not be taken, or the sound server went away
    // under it (a server restart). Hold takes it again.
    bool Lost() const { return m_wanted && (!m_pipeline || m_broken->load() || ServerLost()); }
    // The server the hold was taken on went away (a restart): every connection to it went
    // with it, the player's and its spare's too, whether or not they said so.
    bool ServerLost() const { return m_wanted && m_watch && m_watch->Lost(); }
    // The player plays, or is about to: on a server that heeds playing streams only, the hold
    // plays. Quiet when the player paused or stopped: the hold corks kQuietAfter later unless
    // the player plays again first.
    void Play();
    void Quiet();
    // The hold plays while the player does (the server is PipeWire's).
    bool PlaysAlong() const { return m_playsAlong; }
    static constexpr std::chrono::milliseconds kQuietAfter{1000};

    // The latency the hold asks of the sink: PulseAudio gives a stream that adjusts its latency
    // (buffer - 2 x latency time) / 2 at the sink, here 20 ms.
    static constexpr gint64 kBufferTimeUs = 60000;
    static constexpr gint64 kLatencyTimeUs = 10000;
    // What sound mixers list the hold's stream as.
    static constexpr const char* kStreamName = "Korvantel: silence holding the sound output's latency";

private:
    // The server (null: the default) and sink (null: the server's default) of the player.
    struct Target {
        std::optional<std::string> server;
        std::optional<std::string> device;
    };
    bool TakeOn(const Target& target);
    void ReleasePipeline();
    void Cork();

    GstRef<GstElement> m_pipeline;  // guarded by m_corkMutex where the corking thread runs
    // The server the hold was taken on: a corked sink whose server went away says nothing.
    std::unique_ptr<PulseServerWatch> m_watch;
    bool m_wanted = false;  // Hold was asked for a PulseAudio sink since the last Release
    std::optional<Target> m_target;  // where Hold last found the player's sink
    bool m_playsAlong = false;
    std::mutex m_corkMutex;
    std::condition_variable m_corkChanged;
    bool m_playing = false;  // guarded by m_corkMutex: the pipeline was set to play and not corked since
    std::optional<std::chrono::steady_clock::time_point> m_corkAt;  // guarded by m_corkMutex
    bool m_endCorking = false;  // guarded by m_corkMutex
    std::thread m_corking;  // started at the first Quiet of a hold that plays along
    // Set from the hold's streaming threads when its pipeline reports an error; shared with its
    // bus handler, which may outlive a Release by a moment.
    std::shared_ptr<std::atomic<bool>> m_broken = std::make_shared<std::atomic<bool>>(false);
};
