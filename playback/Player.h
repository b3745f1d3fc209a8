// The base of the project and show players: real-time output of a document to its projectors,
// TTL devices and DMX devices, one thread per device plus a clock thread that publishes the
// play time in ms. It keeps the drivers (leases) and the threads, the laser-output switch, the
// latest preview frame of each projector, and the teardown that ends output dark: every driven
// projector is blanked twice, 250 ms of the player's clock apart, before its driver is released.
// Threads: Start, Stop, Pause, Resume, Seek, SetLaserOutput and GetPreviewFrame on the owner's
// (UI) thread; the events reach the owner from the clock and projector threads (IPlayerEvents).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/LaserFrame.h"
#include "core/OutputFrame.h"
#include "core/TtlDeviceType.h"
#include "output/DriverLease.h"
#include "platform/Clock.h"

// What a player tells the window that owns it. Called from the player's threads (the end of the
// media also from the UI thread): an implementation only posts to the UI thread, never blocks
// and never calls back into the player.
class IPlayerEvents {
public:
    // The play time moved (about every 100 ms): time in ms and a detail (the show player: its
    // duration; at a repeat time 0 and the time that passed the end).
    virtual void PlayerTime(int32_t timeMs, int32_t detail) = 0;
    // A frame that did not go to a laser waits for GetPreviewFrame. At most one call is
    // outstanding per projector: the next comes after the frame was fetched.
    virtual void PlayerPreview(int32_t projectorIndex, int32_t timeMs) = 0;
    // The document's end was reached; once per play.
    virtual void PlayerEnded() = 0;
    // Play cannot go on (the music output does not play): the owner stops the player and shows
    // text. At most once per play.
    virtual void PlayerFailed(const std::wstring& text) = 0;
    // Something the user should know while play goes on (the music plays silently): the owner
    // shows text. At most once per player.
    virtual void PlayerWarning(const std::wstring& text) = 0;

protected:
    ~IPlayerEvents() = default;
};

class IMediaPlayer;

class CPlayer {
public:
    // Projectors are blanked twice this far apart when output stops.
    static constexpr std::chrono::milliseconds kStopBlankInterval{250};
    // How long the music may stand still while it plays before the play counts as failed.
    static constexpr std::chrono::seconds kMediaStallLimit{5};
    // DMX channels a switch-off zeroes from channel 1.
    static constexpr int32_t kDmxZeroChannels = 512;

    virtual ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Nothing while playing. Otherwise the derived player checks it can start, then starts its
    // threads; a Start that fails part way ends what it started, blanks, releases and rethrows.
    void Start();
    virtual void Stop(bool stopMedia) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Seek(int32_t ms, bool play) = 0;

    // On: frames go to the lasers. Off: every TTL output gets 0 and every DMX device 512 zero
    // channels at once, and each projector thread blanks its projector at its next pass (within
    // one frame period) and sends its frames to the preview.
    void SetLaserOutput(bool on);
    bool IsLaserOutputEnabled() const { return laserOutputEnabled.load(); }

    // The owner's event sink; set while idle (null for none).
    void SetEvents(IPlayerEvents* events) { m_events = events; }

    // The latest preview frame of a projector not yet fetched, with its time in time; an empty
    // list and time -2 when there is none (or the index is outside the document).
    std::vector<LaserPoint> GetPreviewFrame(int32_t projectorIndex, int32_t& time);

    // The published play time in ms (negative: not started).
    int32_t CurrentTime() const { return currentTime.load(); }
    bool IsPlaying() const { return m_playing; }
    // By projector index: the configured projector that serves it, empty for none. Set by Start.
    const std::vector<std::wstring>& ConfiguredProjectorNames() const { return configuredProjectorNames; }

protected:
    explicit CPlayer(IClock& clock);

    // The output state of one projector thread: its device, its buffers (kept warm, so that a
    // pass allocates nothing), and the settings snapshot it corrects with.
    struct ProjectorOutput {
        std::wstring configuredName;  // the configured projector; empty: none
        IFrameDevice* device = nullptr;
        OutputFrame output;           // the corrected frame and the snapshot it was corrected with
        bool corrected = false;       // output matches the current frame
        bool lit = false;             // output went to the laser since the last switch-off blank
        bool errorLogged = false;

        // The laser-output switch: on marks the projector lit; off blanks a lit projector once
        // (a failed blank is retried at the next pass).
        void FollowSwitch(bool laserOn);
        // The thread has a new frame: the next Write corrects it.
        void FrameChanged() { corrected = false; }
        // Corrects frame with the projector's current settings snapshot (again only when the
        // frame or the snapshot changed) and writes it; the write's result is ignored.
        void Write(const LaserFrame& frame);
        // A pass failed: blanks and logs (once per play); the thread goes on.
        void Fail(const char* reason) noexcept;
    };

    // Resolves the projector of each document projector through the show map (configured name,
    // snapshot, driver) into projectorDrivers, configuredProjectorNames and m_outputs.
    void ResolveProjector(size_t index, const std::wstring& configuredName, const CAppConfiguration& configuration);
    // Opens the driver of a configured device's controller; an empty lease without one.
    static DriverLease OpenController(const CDeviceController* controller);

    enum class DeviceKind { Projector, Ttl, Dmx };
    // Starts a device thread (RunProjector, RunTtl or RunDmx) and waits until it is ready (it
    // then waits for startEvent).
    std::thread StartDeviceThread(DeviceKind kind, int32_t index);
    // Publishes a preview frame (projector threads); a contended slot skips this frame.
    void StorePreview(int32_t projectorIndex, const std::vector<LaserPoint>& points, int32_t time);
    void ResizePreviews(size_t count);

    // Ends every thread (they wait for start or stop), blanks each driven projector twice
    // kStopBlankInterval apart, then releases every driver. Safe after a Start that failed part
    // way. Under playerMutex.
    void Teardown();
    // Re-arms the events before threads start: nothing set.
    void ArmEvents();

    // Thread bodies of the derived players, run through StartDeviceThread.
    // Throws when there is nothing to play.
    virtual void CheckStartable() const = 0;
    // Arms the events, opens the drivers and starts the device threads and the clock.
    virtual void StartThreads() = 0;
    virtual void RunProjector(int32_t index) = 0;
    virtual void RunTtl(int32_t index) = 0;
    virtual void RunDmx(int32_t index) = 0;

    // Logs a thread's failure; never throws.
    static void LogThreadError(const char* thread, const char* reason) noexcept;
    // a + b, held within the range of int32_t.
    static int32_t AddSaturated(int64_t a, int64_t b);
    // The outputs of a TTL device with pins of them (at most 16).
    static uint16_t TtlPinMask(int32_t pins);

    // The clock thread's watch on the music: the position must move while the media plays.
    class MediaStallWatch {
    public:
        // One tick of the clock: true when the position has stood still for kMediaStallLimit
        // while the media played (the time it stood still before is not counted).
        bool Stalled(IClock::TimePoint now, bool playing, int32_t position);

    private:
        bool m_watching = false;
        int32_t m_position = 0;
        IClock::TimePoint m_since{};
    };
    // The music does not play: the owner is told once per play, with what the media reported.
    void ReportMediaFailure(const IMediaPlayer& media);
    // Start re-arms the report.
    void ArmFailureReport() { m_failureReported.store(false); }
    // The media started: when it has no sound output, the owner is told once per player.
    void ReportMissingSoundOutput(const IMediaPlayer& media);

    IClock& m_clock;
    IPlayerEvents* m_events = nullptr;
    std::vector<std::wstring> configuredProjectorNames;
    std::atomic<bool> laserOutputEnabled{false};
    std::mutex playerMutex;  // Stop's teardown; the switch-off's zeros
    std::vector<DriverLease> projectorDrivers;
    std::vector<DriverLease> ttlDrivers;
    std::vector<DriverLease> dmxDrivers;
    std::vector<ProjectorOutput> m_outputs;  // one per projector; each thread owns its entry
    // The configuration Start resolved the devices in; the TTL and DMX records point into it.
    std::shared_ptr<const CAppConfiguration> m_startConfiguration;
    std::unique_ptr<std::vector<TtlDeviceType>> m_ttlTypes;

    std::thread clockThread;
    std::vector<std::thread> projectorThreads;
    std::vector<std::thread> ttlThreads;
    std::vector<std::thread> dmxThreads;
    ClockEvent startEvent;  // releases the device threads and the clock
    ClockEvent stopEvent;   // ends every thread
    ClockEvent m_ready;     // a starting device thread is ready
    std::atomic<int32_t> currentTime{0};
    bool m_playing = false;  // owner's thread
    std::atomic<bool> m_failureReported{false};  // this play's failure went to the owner
    std::atomic<bool> m_silenceReported{false};  // the missing sound output went to the owner

private:
    struct PreviewSlot {
        std::mutex mutex;
        std::vector<LaserPoint> points;  // guarded by mutex
        int32_t time = -2;               // guarded by mutex
        bool fresh = false;              // guarded by mutex: not fetched yet
        std::atomic<bool> pending{false};  // an event is outstanding
    };
    std::vector<std::unique_ptr<PreviewSlot>> m_previews;
};

// The zeros of a DMX switch-off.
extern const uint8_t kDmxZeros[CPlayer::kDmxZeroChannels];
