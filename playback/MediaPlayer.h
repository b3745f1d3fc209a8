// Plays one audio or video file through GStreamer (a playbin pipeline) and gives its position
// in milliseconds to the players' clocks. Open measures the duration and leaves the player
// stopped, a file with sound with its outputs released; the first Start prerolls it again and
// plays from a position in ms, later Starts (after Pause or Stop) play from a position or, with
// -1, from where it paused. A file with sound is never sought on the sound stream it played:
// Stop releases its outputs, and a Start at a position takes the sound output afresh before it
// seeks.
// Open prerolls the file on a thread of its own and waits for it within its limit (or until it is
// cancelled): a sound server that stopped answering holds GStreamer's PulseAudio sink for up to
// 30 s. An open past its limit leaves that pipeline behind, cut off from the player, and the
// thread releases it once GStreamer lets it go.
// Threads: Open from the owner's thread; Start, Pause, Stop, Close and the readers from any
// thread (the show clock pauses and starts from its own). With position tracking the position
// is read from the pipeline whenever it is asked for, and what the sound output has taken of the
// music is noted as buffers reach it (Intake); one media thread waits for the pipeline's
// messages: the end of the media reaches the owner through IMediaEventPoster from that thread.
// The first error of a play is kept for ErrorText.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Gst.h"
#include "playback/MediaLength.h"
#include "playback/MediaPlayerInterface.h"
#include "playback/OggChainPlay.h"
#include "playback/SinkLatencyHold.h"
#include "playback/SpareSoundOutput.h"

enum class MediaState : int32_t {
    Closed = 0,
    Ready = 1,        // during Open
    OpenPending = 2,  // kept for the numbering; a GStreamer pipeline never waits in it
    Started = 3,
    Paused = 4,
    Stopped = 5,      // a pause at a position (a file with sound: released after Open until Start)
    Closing = 6,
};

enum class MediaResult {
    Ok,
    InvalidRequest,  // Start while not paused or stopped (never opened, playing, closing)
    Failed,          // the pipeline refused the seek or the state change
};

enum class MediaEvent {
    Ended,  // the media reached its end; the player is stopped
};

// Hands the player's events from its media thread to the owner's thread (the host window posts
// them to the UI thread). Must not block and must not call back into the player.
class IMediaEventPoster {
public:
    virtual ~IMediaEventPoster() = default;
    virtual void PostMediaEvent(MediaEvent event) = 0;
};

struct MediaPlayerSetup {
    IMediaEventPoster* events = nullptr;  // not owned; may be null
    GstElement* videoSink = nullptr;      // the host window's sink, referenced by the player; null: video is dropped
    bool silent = false;                  // fake sinks only: the player measures and never plays aloud
    GstElement* audioSink = nullptr;      // tests: the sound output to use, referenced; null: the system's
};

// Why an open ended before its file opened: another thread cancelled it.
inline constexpr char kOpenCancelledText[] = "Opening the file was cancelled.";

class CMFPlayer {
public:
    static constexpr std::chrono::milliseconds kDefaultOpenLimit{10000};

    explicit CMFPlayer(const MediaPlayerSetup& setup = {});
    virtual ~CMFPlayer();
    CMFPlayer(const CMFPlayer&) = delete;
    CMFPlayer& operator=(const CMFPlayer&) = delete;

    // Closes what is open, opens the file and waits at most limit for it to preroll. True: the
    // duration is known and the player is stopped at 0 (a file with sound with its outputs
    // released until Start). The length is the one found before for the unchanged file, or
    // found now within the same limit (see MediaLength). False: state closed, nothing held, and
    // OpenErrorText says why.
    // Streams other than audio and video (subtitles, data) are ignored. With trackPosition the
    // position follows playback and the media thread runs until Close; without it the open
    // only measures (no thread, no events, no position beyond what Start sets).
    bool Open(const std::filesystem::path& path, bool trackPosition, std::chrono::milliseconds limit = kDefaultOpenLimit);
    // The same within the search's limit, on its clock, until another thread cancels it
    // (OpenErrorText kOpenCancelledText). The search is used only until Open returns.
    bool Open(const std::filesystem::path& path, bool trackPosition, MediaLengthSearch& search);
    // Pipelines that opens past their limit left behind and GStreamer has not let go yet, in the
    // whole process.
    static int PipelinesLeftBehind();
    // Plays from ms, or for a negative ms from the current position. Only when paused or stopped.
    // A file with sound is prerolled again, waiting at most the open limit, at the first Start
    // after Open or Stop (and at a Start at a position in a chained Ogg file that lies in an
    // earlier chain than the one playing);
    // at a Start at a position after it played, its sound output alone is taken afresh.
    MediaResult Start(int32_t ms);
    // Started: pauses at the current position.
    void Pause();
    // Started or paused: stops and rewinds to the beginning (a file with sound releases its
    // outputs); the published position stays.
    void Stop();
    // Ends the media thread and releases the pipeline. Any thread; waits for the media thread.
    void Close();

    MediaState State() const { return m_state.load(); }
    // The position in ms. While started (with tracking) read from the pipeline now; the last
    // value when the pipeline cannot answer at once, and while paused, stopped or closed.
    int32_t PositionMs() const;
    // How far the sound output has taken the music (ms of the media): where the last buffer
    // that reached it ends; -1 before one has since the last seek, and for a file without sound.
    int32_t TakenMs() const { return m_takenMs.load(); }
    // The last buffer that reached the sound output: where it ends, its length, when it came and
    // what the output holds when full (the ring buffer of an audio sink, as PulseAudio sized its
    // stream). Never waits for the streaming thread.
    MediaIntake Intake() const;
    // The opened file's duration in ms; 0 after a failed Open, kept after Close.
    int32_t DurationMs() const { return m_durationMs.load(); }
    // The opened file has a video stream.
    bool HasVideo() const { return m_hasVideo.load(); }
    // The opened file has sound and the system's sound output fell back to a silent one: none
    // could be opened (no sound server). Never for a sound output given in the setup or faked.
    bool SoundOutputMissing() const { return m_soundOutputMissing.load(); }
    // Why the last Open failed, for the user to read (GStreamer's own words where it gave any);
    // empty after an Open that succeeded.
    std::wstring OpenErrorText() const;
    // The first error GStreamer reported since the last Start, as its message says it; empty
    // when none.
    std::wstring ErrorText() const;
    // Waits at most limit for ErrorText to hold an error; true when it does.
    bool WaitForError(std::chrono::milliseconds limit) const;
    // On PipeWire: the stream for the next restart is open (a spare), so that it sounds at once.
    bool RestartStreamReady() const;

private:
    class CallbackGate;
    struct Preroll;

    // Through the gate (CallbackGate::Data) to the player.
    static GstBusSyncReply SyncHandler(GstBus* bus, GstMessage* message, gpointer gate);
    // Streaming thread: what reaches the sound output (Intake).
    static GstPadProbeReturn IntakeProbe(GstPad* pad, GstPadProbeInfo* info, gpointer gate);
    // The pipeline's preroll (or stop) to run on a thread of its own.
    std::shared_ptr<Preroll> PipelineWork(bool prerolling);
    static void RunPreroll(const std::shared_ptr<Preroll>& preroll);
    // Runs the preroll on its own thread and waits for it until the search is to stop; false
    // when it stopped first, and the preroll is left behind.
    static bool RunWithin(const std::shared_ptr<Preroll>& preroll, const MediaLengthSearch& search);
    static bool AwaitPreroll(Preroll& preroll, const MediaLengthSearch& search);
    // The open's pipeline, still in GStreamer's hands, is let go without waiting: no callback
    // reaches the player any more, and the player is closed.
    void LeaveBehind();
    void MediaThread();
    void HandleMessage(GstMessage* message);
    void OnEnd(uint32_t playSerial, uint32_t seqnum);
    // Media thread: the sound output failed while playing (its server went away): the pipeline
    // pauses where the music was, and the player reads Started until the next action.
    void HoldWhereTheSoundWent();
    // Media thread: a chained Ogg file whose demuxer stopped with a stream error as a play began
    // (GStreamer 1.22 now and then sends a chain's data before its stream start on a busy
    // machine, and the play stands for good) is prerolled afresh where it was, once per Start.
    void PlayAgainAfterDemuxerError(GstMessage* message);
    bool ReadPosition(int32_t& ms) const;
    bool AsyncPending() const { return m_pendingSeek.load() != 0; }
    // Under m_mutex: a seek of the pipeline to ms (flushing; accurate when asked); false when refused.
    bool SeekTo(int32_t ms, bool accurate);
    // Under m_mutex: Start with the sound server's latency held for it.
    MediaResult StartHeld(int32_t ms);
    // Under m_mutex: the paused pipeline's sound output alone is taken afresh (a new stream); a
    // seek prerolls it. False when it cannot be.
    bool RenewSoundOutput();
    // Under m_mutex: the pipeline lets go of its outputs (READY) until PrerollAgain.
    void ReleaseOutputs();
    // Under m_mutex: the released pipeline prerolls again (PAUSED at 0); false when it cannot.
    bool PrerollAgain();
    // Takes the pipeline to READY; an error its streaming threads post on the way is not the play's.
    void ToReady();
    // keepHold: another file opens in its place, on the same sound output (SinkLatencyHold).
    void CloseHeld(bool keepHold = false);
    // Closing: the media thread has ended; false when nothing was open.
    bool EndMediaThread();
    // Closes what is open, keeping the hold, within the search's limit; false when it stopped
    // first: the pipeline is left behind and the player closed.
    bool CloseWithin(const MediaLengthSearch& search);
    // stopPipeline false: the pipeline is left to the thread that still works in it.
    void Release(bool keepHold = false, bool stopPipeline = true);
    void SetOpenError(const std::string& text);

    const MediaPlayerSetup m_setup;
    GstRef<GstElement> m_videoSink;  // the host's sink, kept across files
    GstRef<GstElement> m_audioSink;  // the given sound output, kept across files

    std::mutex m_openMutex;           // one Open or Close at a time
    mutable std::mutex m_mutex;       // guards the transport: state changes and seeks of m_pipeline
    GstRef<GstElement> m_pipeline;    // set in Open before the media thread starts, reset in Close after it ended
    std::shared_ptr<CallbackGate> m_gate;  // the pipeline's way to this player, set with it
    GstRef<GstBus> m_bus;             // the pipeline's bus, same lifetime
    std::atomic<MediaState> m_state{MediaState::Closed};  // written under m_mutex, read anywhere
    std::atomic<uint32_t> m_playSerial{0};   // counts Starts: an end posted before the last Start is stale
    // The sequence numbers of the seeks, guarded by m_mutex: an end that carries one of a seek
    // replaced since is stale.
    static constexpr size_t kOldSeeksKept = 32;
    uint32_t m_lastSeek = 0;
    std::vector<uint32_t> m_oldSeeks;
    // The sequence number of the last seek (a Start's or a Stop's rewind) while the pipeline has
    // not settled on it, 0 once it has; until then the position is the one Start set.
    std::atomic<uint32_t> m_pendingSeek{0};
    uint32_t m_markedSeek = 0;  // media thread: the seek whose mark it read last
    std::atomic<bool> m_tracking{false};     // opened with position tracking
    std::atomic<bool> m_stopThread{false};
    mutable std::atomic<int32_t> m_positionMs{0};  // the last position read or started from
    std::atomic<int32_t> m_takenMs{-1};
    // The rest of the last intake, written with m_takenMs by the streaming thread only; odd
    // m_intakeVersion while it writes.
    std::atomic<uint32_t> m_intakeVersion{0};
    std::atomic<int32_t> m_intakePieceMs{0};
    std::atomic<int32_t> m_intakeHeldMs{0};
    std::atomic<int64_t> m_intakeAt{0};  // steady clock, ns since its epoch
    GstSegment m_intakeSegment{};  // the sound output's segment, streaming thread only
    int32_t m_outputHeldMs = 0;     // what the sound output holds when full, streaming thread only; 0: not yet known
    GstRef<GstElement> m_soundOutput;  // the pipeline's sound output, set in Open
    SinkLatencyHold m_latencyHold;     // while a file with sound is open
    SpareSoundOutput m_spare;          // the system's output on PipeWire: the next restart's stream, open
    GstCapsRef m_soundCaps;            // the sound's format as the output takes it (spares open in it)
    GstRef<GstPad> m_intakePad;    // the sound output's sink pad and its probe, set in Open
    gulong m_intakeProbe = 0;
    std::atomic<int32_t> m_durationMs{0};
    std::atomic<bool> m_hasVideo{false};
    std::atomic<bool> m_soundOutputMissing{false};
    // The sound output as the streaming threads see it (set in Open, cleared in Release), and
    // whether it reported an error since the last Start: its sound server went away (a restart).
    std::atomic<GstElement*> m_soundOutputSeen{nullptr};
    std::atomic<bool> m_soundOutputFailed{false};
    bool m_released = false;  // guarded by m_mutex: the pipeline waits in READY for its next Start
    // Set while the transport takes the pipeline to READY: what its streaming threads report as
    // they are stopped belongs to the play being ended.
    std::atomic<bool> m_releasing{false};
    bool m_hasAudio = false;  // guarded by m_mutex: the file has sound (released when stopped)
    bool m_played = false;    // guarded by m_mutex: the sound output played since its last preroll
    uint32_t m_playedAgain = 0;  // guarded by m_mutex: the Start (m_playSerial) last played again after a demuxer error
    // A chained Ogg file's seeks and chains; its chain starts guarded by m_mutex. Shared with a
    // pipeline left behind, whose probes may still use it.
    std::shared_ptr<OggChainPlay> m_oggShared = std::make_shared<OggChainPlay>();
    OggChainPlay& m_ogg = *m_oggShared;
    std::chrono::milliseconds m_openLimit = kDefaultOpenLimit;  // guarded by m_mutex
    mutable std::mutex m_errorMutex;
    mutable std::condition_variable m_errorSet;
    std::string m_errorText;  // guarded by m_errorMutex
    std::string m_openError;  // guarded by m_errorMutex
    std::thread m_mediaThread;
};

// A CMFPlayer as the show, project and playlist players see it.
class MediaPlayerAdapter final : public IMediaPlayer {
public:
    explicit MediaPlayerAdapter(CMFPlayer& player) : m_player(player) {}
    bool Start(int32_t ms) override { return m_player.Start(ms) == MediaResult::Ok; }
    void Pause() override { m_player.Pause(); }
    void Stop() override { m_player.Stop(); }
    bool IsStarted() const override { return m_player.State() == MediaState::Started; }
    int32_t PositionMs() const override { return m_player.PositionMs(); }
    MediaIntake Intake() const override { return m_player.Intake(); }
    int32_t DurationMs() const override { return m_player.DurationMs(); }
    std::wstring ErrorText() const override { return m_player.ErrorText(); }
    bool SoundOutputMissing() const override { return m_player.SoundOutputMissing(); }

private:
    CMFPlayer& m_player;
};
