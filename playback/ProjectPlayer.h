// Plays an editable project in real time: every ms each projector thread corrects and writes
// the project's frame at the current time (evaluated again only when the time moved, since a
// playing project does not change), and every 10 ms each TTL and DMX thread writes the
// project's value at that time. The clock is the media's position when the project has audio
// (made smooth by a MusicClock), else a stopwatch counting from the play range's start. Media
// whose position stands still for kMediaStallLimit while it plays, or that refuses to resume,
// is reported as a failure (PlayerFailed) once per play. The project frame owns the player,
// sets the project, the play range and (with audio) the media player, and calls every
// operation on its UI thread; the player answers through IPlayerEvents.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DeviceConfiguration.h"
#include "playback/MediaPlayerHostEvents.h"
#include "playback/MediaPlayerInterface.h"
#include "playback/PlaybackStopwatch.h"
#include "playback/Player.h"

class CProject;

class CProjectPlayer : public CPlayer, public IMediaPlayerHostEvents {
public:
    // The clock paces every thread and the stopwatch; it outlives the player.
    explicit CProjectPlayer(IClock& clock = SteadyClock());
    // Stops a playing player (Stop with true).
    ~CProjectPlayer() override;

    // Set while idle. The project is not owned and must not change while it plays; the media
    // player (not owned, null without audio) plays the project's audio and gives the time.
    void SetProject(CProject* project) { m_project = project; }
    void SetMediaPlayer(IMediaPlayer* media) { m_media = media; }
    // The play range in ms, taken by the next Start; the end is reported once the time passes it.
    void SetPlayRange(int32_t start, int32_t end);

    // Resolves each projector, TTL and DMX device through the project's show map and the
    // configuration, opens the drivers, starts one thread per device and then the clock, all
    // beginning at the range start. Throws "Instance not set." without a configuration and what
    // opening a driver throws; a failed Start has ended its threads and released its drivers.
    // Nothing while playing.
    using CPlayer::Start;
    // Ends the threads, blanks the driven projectors (twice, 250 ms apart) and releases every
    // driver; with stopMedia also stops the media. Nothing while idle.
    void Stop(bool stopMedia) override;
    // Freezes the time (the devices go on showing it) and continues it.
    void Pause() override;
    void Resume() override;
    // Nothing for a project.
    void Seek(int32_t ms, bool play) override;

    // 3: the media started (releases the threads); 8: the media ended (reported as the end).
    void OnMediaPlayerEvent(int32_t code) override;

    static constexpr std::chrono::milliseconds kProjectorPeriod{1};
    static constexpr std::chrono::milliseconds kDevicePeriod{10};
    static constexpr std::chrono::milliseconds kClockPeriod{10};
    static constexpr std::chrono::milliseconds kPreviewPause{30};
    static constexpr int32_t kTimePostInterval = 100;  // ms of play time between PlayerTime calls

private:
    void CheckStartable() const override;
    void StartThreads() override;
    void RunClock() noexcept;
    void RunProjector(int32_t index) override;
    void RunTtl(int32_t index) override;
    void RunDmx(int32_t index) override;
    bool HasAudio() const;

    struct TtlOutput {
        std::wstring name;  // the document device's instance name
        int32_t pins = 0;   // bits of its type; 0: an unknown type, no output
        int32_t firstBit = 0;
    };
    struct DmxOutput {
        std::wstring name;
        int32_t channelCount = 0;  // of the configured device's definition
        int32_t firstChannel = 1;
    };

    CProject* m_project = nullptr;
    IMediaPlayer* m_media = nullptr;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    std::vector<std::wstring> m_projectorNames;  // the project's, by projector index
    std::vector<TtlOutput> m_ttl;
    std::vector<DmxOutput> m_dmx;
    std::mutex stopwatchMutex;   // guards stopwatch between the clock and Pause/Resume
    PlaybackStopwatch stopwatch;  // the time without audio
    bool m_audio = false;  // this play runs on the media; set by Start before the clock starts
    std::atomic<bool> m_mediaEnded{false};
};
