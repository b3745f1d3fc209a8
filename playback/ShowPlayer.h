// Plays a compiled show: every 10 ms each projector thread writes the show frame file's frame at
// the current time snapped to the show's frame grid, and each TTL and DMX thread walks its
// device's time-sorted events, writing each once it is due and ending after the last. The
// clock (every ms) is the media's position, made smooth by a MusicClock, when the show has
// audio or video, else a stopwatch counting from an offset that Seek moves. At the end a player
// that allows repeats starts the show again after a 1000 ms pause when the configuration's
// repeatShows is on; otherwise the end is reported once. Media that refuses to start, or whose
// position stands still for kMediaStallLimit while it plays, is reported as a failure
// (PlayerFailed) once per play. The video host (the media window inside the full-screen window)
// is injected and owned. The show frame and the playlist frame own a player and call every
// operation on their UI thread; the player answers through IPlayerEvents.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DeviceConfiguration.h"
#include "core/DmxDeviceDef.h"
#include "playback/MediaPlayerHostEvents.h"
#include "playback/MediaPlayerInterface.h"
#include "playback/PlaybackStopwatch.h"
#include "playback/Player.h"

class CShowFile;
class CShowFrameData;

class CShowPlayer : public CPlayer, public IMediaPlayerHostEvents {
public:
    static constexpr std::chrono::milliseconds kProjectorPeriod{10};
    // The walkers see a due event within about this; the clock publishes as often.
    static constexpr std::chrono::milliseconds kEventPoll{1};
    static constexpr std::chrono::milliseconds kClockPeriod{1};
    static constexpr std::chrono::milliseconds kRepeatPause{1000};
    static constexpr int32_t kTimePostInterval = 100;  // ms of show time between PlayerTime calls

    // videoHost (may be null: no media, every show plays on the stopwatch) is owned. The clock
    // paces every thread and the stopwatch; it outlives the player.
    explicit CShowPlayer(bool allowRepeat, std::unique_ptr<IVideoHost> videoHost = nullptr, IClock& clock = SteadyClock());
    // Stops a playing player (Stop with true).
    ~CShowPlayer() override;

    // Connects the owner's events and the video host's media events to this player; once, when
    // the owning frame exists.
    void CreateVideoWindows(IPlayerEvents* events);

    // Prepares a show for Start: its frame file (the DMX definitions looked up in folders), its
    // devices, the frame period, and its media, opened in the video host (a show without a
    // duration takes the media's). Errors of the frame file propagate and leave the player as it
    // was. A show whose media does not open plays on the stopwatch. Stops a playing player first.
    // The show is not owned; it must outlive its play.
    void LoadShow(CShowFile& show, const DmxFolders& folders = DmxFolders::Default());

    // Resolves the show's devices through its show map and the configuration, opens the
    // drivers, starts one thread per projector and per TTL or DMX device with a driver, then
    // the clock; the time reads "not started" until the clock's first tick. Throws
    // std::logic_error without a loaded show, "Instance not set." without a configuration, and
    // what opening a driver throws; a failed Start has ended its threads and released its
    // drivers. Nothing while playing.
    using CPlayer::Start;
    // Ends the threads, blanks the driven projectors (twice, 250 ms apart), releases every
    // driver; with stopMedia also stops the media. The start position returns to 0; the
    // stopwatch offset stays.
    void Stop(bool stopMedia) override;
    void Pause() override;
    void Resume() override;
    // Media: the position to start from (and with play, the media jumps there). Stopwatch: the
    // time counts from ms from now on, running when play is set.
    void Seek(int32_t ms, bool play) override;

    // 3: the media started (releases the threads); 8: the media ended (the clock takes it as
    // the end of the show).
    void OnMediaPlayerEvent(int32_t code) override;

    // Whether the last Start ran on the stopwatch; false after LoadShow.
    bool StopwatchMode() const { return m_stopwatchMode; }
    int32_t StopwatchOffset();
    void SetStopwatchOffset(int32_t ms);
    int32_t StartPosition() const { return startPosition.load(); }
    void SetStartPosition(int32_t ms) { startPosition.store(ms); }
    // The loaded show's duration in ms (0: none, the show never ends by itself).
    int32_t Duration() const { return m_duration; }
    IVideoHost* VideoHost() const { return m_videoHost.get(); }

private:
    void CheckStartable() const override;
    void StartThreads() override;
    void RunClock() noexcept;
    void RunProjector(int32_t index) override;
    void RunTtl(int32_t index) override;
    void RunDmx(int32_t index) override;
    // The TTL and DMX event walkers: each due event goes out in order; switching laser output off
    // writes zeros once; a failure is logged once and the walk goes on.
    template <typename Event, typename Zero, typename Write>
    void WalkEvents(const std::vector<Event>& events, const char* thread, Zero writeZeros, Write writeEvent);
    bool HasMedia() const { return m_videoHost && m_mediaOpen; }
    // Plays the media from ms (negative: where it paused); a media that refuses is reported.
    void StartMedia(int32_t ms);
    // The stopwatch back to zero and running, counting from offset.
    void RestartStopwatch(int32_t offset);

    struct TtlOutput {
        int32_t pins = 0;  // bits of the device's type; 0: unknown type, no output
        int32_t firstBit = 0;
    };
    struct DmxOutput {
        int32_t firstChannel = 1;
    };

    const bool allowRepeat;
    std::unique_ptr<IVideoHost> m_videoHost;
    CShowFile* show = nullptr;
    std::unique_ptr<CShowFrameData> frameData;
    std::filesystem::path audioPath;  // empty: no media
    bool m_mediaOpen = false;          // audioPath opened in the video host
    int32_t m_duration = 0;
    int32_t m_projectorCount = 0;
    std::vector<CTtlDeviceConfiguration> m_ttlDevices;  // the show's, without controllers
    std::vector<CDmxDeviceConfiguration> m_dmxDevices;
    std::vector<TtlOutput> m_ttl;
    std::vector<DmxOutput> m_dmx;
    bool m_stopwatchMode = false;  // decided by Start; owner's thread, read by the clock
    std::mutex stopwatchMutex;     // guards stopwatch and stopwatchOffset
    PlaybackStopwatch stopwatch;
    int32_t stopwatchOffset = 0;
    std::atomic<int32_t> startPosition{0};
    std::atomic<bool> m_mediaEnded{false};
    // Counts the media's moves that Seek and Resume make: the clock's time jumps with them.
    std::atomic<uint32_t> m_mediaSegment{0};
    // Where the media was last started from: set before a move is counted.
    std::atomic<int32_t> m_segmentFrom{0};
};

// The media file of a show: one plain file name in its folder ('\' read as '/'), found in
// another letter case when written on Windows; empty when the name would leave the folder.
std::filesystem::path ShowMediaPath(const CShowFile& show);
