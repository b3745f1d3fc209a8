/*
 * Plays a loaded show: one clock thread determines the time, and a thread per projector and per
 * connected TTL or DMX device acts on it. The time comes from the show's media, smoothed by
 * MusicClock, or from a stopwatch plus an offset when no media is open. The clock publishes it in
 * currentTime, where -1 means not started; the device threads wait on startEvent, then poll that
 * value until stopEvent is set. A show must be loaded before the threads start, and the player
 * keeps a pointer to it. Pause, Resume and Seek act on the time source, not on the device threads.
 */
#include "playback/ShowPlayer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <stdexcept>

#include "model/CurrentProject.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "output/DeviceDriver.h"
#include "output/ThreadPriority.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/MusicClock.h"
#include "playback/ShowMap.h"

namespace fs = std::filesystem;

// An exact name wins. Otherwise the folder is searched without regard to ASCII letter case, so a
// show naming "Song.MP3" finds "song.mp3" on a case-sensitive file system. An empty result means
// the name was refused. When nothing matches, the exact path is returned although no such file was
// found, so the failure appears on opening.
fs::path ShowMediaPath(const CShowFile& show)
{
    std::wstring name = show.audioFile;
    // A backslash can be an ordinary file name character on some platforms; as a slash it is a
    // separator for the check below on all of them.
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    if (!IsPlainFileName(name)) return {};
    const fs::path folder = PathFromWide(show.folder);
    const fs::path exact = folder / PathFromWide(name);
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    const std::wstring wanted = AsciiLower(name);
    // With the error_code forms, an unreadable folder ends the search instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (AsciiLower(PathToWide(it->path().filename())) == wanted) return it->path();
    return exact;
}

CShowPlayer::CShowPlayer(bool repeat, std::unique_ptr<IVideoHost> videoHost, IClock& clock)
    : CPlayer(clock), allowRepeat(repeat), m_videoHost(std::move(videoHost)), stopwatch(clock)
{
}

CShowPlayer::~CShowPlayer()
{
    // An exception leaving a destructor would end the process.
    try {
        Stop(true);
    } catch (...) {
        LogThreadError("Stopping the show player", "unknown error");
    }
    // The host was given this object as its event sink, so it is detached while the object still
    // exists.
    if (m_videoHost) m_videoHost->SetEventSink(nullptr);
}

void CShowPlayer::CreateVideoWindows(IPlayerEvents* events)
{
    SetEvents(events);
    if (m_videoHost) m_videoHost->SetEventSink(this);
}

void CShowPlayer::LoadShow(CShowFile& loaded, const DmxFolders& folders)
{
    // Running threads read frameData and the device lists, which are replaced below.
    if (m_playing) Stop(true);
    // Read first: a show whose frame file fails leaves the player as it was.
    std::unique_ptr<CShowFrameData> data = LoadShowFrameData(loaded, folders);

    // Only the address is kept, so the show must live as long as the player uses it.
    show = &loaded;
    frameData = std::move(data);
    startPosition.store(0);
    m_stopwatchMode = false;
    m_projectorCount = static_cast<int32_t>(loaded.ProjectorNames.size());
    ResizePreviews(loaded.ProjectorNames.size());
    configuredProjectorNames.assign(loaded.ProjectorNames.size(), std::wstring());
    m_ttlDevices.clear();
    for (const auto& device : loaded.TtlDeviceConfigurations) {
        // The lookup key alone is copied: id and instance name are all a show map compares.
        CTtlDeviceConfiguration copy;
        copy.id = device->id;
        copy.instanceName = device->instanceName;
        m_ttlDevices.push_back(std::move(copy));
    }
    m_dmxDevices.clear();
    for (const CDmxDeviceConfiguration& device : loaded.DmxDeviceConfigurations) {
        CDmxDeviceConfiguration copy;
        copy.id = device.id;
        copy.instanceName = device.instanceName;
        m_dmxDevices.push_back(std::move(copy));
    }
    SetFramePeriodFromRate(loaded.frameRate);

    audioPath.clear();
    m_mediaOpen = false;
    if (!loaded.audioFile.empty()) {
        audioPath = ShowMediaPath(loaded);
        if (audioPath.empty()) LogWarning("The media file of the show is not a file of its folder: " + WideToUtf8(loaded.audioFile));
    }
    if (m_videoHost) {
        if (!audioPath.empty()) {
            m_mediaOpen = m_videoHost->OpenMedia(audioPath);
            if (!m_mediaOpen) LogWarning("Unable to open the media of the show, it plays without: " + PathToUtf8(audioPath));
        } else {
            m_videoHost->CloseMedia();
        }
    }
    // A show without a length takes that of its media, and the caller's show is changed too. If
    // the duration stays 0, no time counts as past the end, and only the media's own report ends
    // the play.
    if (m_mediaOpen && loaded.duration == 0) loaded.duration = m_videoHost->Player().DurationMs();
    m_duration = loaded.duration;
}

void CShowPlayer::CheckStartable() const
{
    if (!show || !frameData) throw std::logic_error("No show loaded.");
}

void CShowPlayer::StartThreads()
{
    // Re-armed before any thread runs: the devices see "not started" until the clock's first
    // tick, never the time at which the last play stopped.
    ArmEvents();
    ArmFailureReport();
    currentTime.store(-1);
    m_mediaEnded.store(false);
    m_stopwatchMode = !HasMedia();

    // Held in a member, because the device pointers from the map and the controllers handed to
    // OpenController lie inside this configuration and must outlast this call.
    m_startConfiguration = CAppConfiguration::Instance();
    const CAppConfiguration& configuration = *m_startConfiguration;
    if (!m_ttlTypes) m_ttlTypes = CreateTtlDeviceTypes();
    CShowMap map;
    // Read from the file at each start, so assignments changed since the last play take effect.
    map.Load(show->id);

    const size_t projectorCount = static_cast<size_t>(m_projectorCount);
    configuredProjectorNames.assign(projectorCount, std::wstring());
    projectorDrivers.clear();
    projectorDrivers.resize(projectorCount);
    m_outputs.resize(projectorCount);
    for (size_t i = 0; i < projectorCount; ++i)
        ResolveProjector(i, map.FindProjector(show->ProjectorNames[i], configuration), configuration);

    m_ttl.assign(m_ttlDevices.size(), TtlOutput{});
    ttlDrivers.clear();
    ttlDrivers.resize(m_ttlDevices.size());
    for (size_t i = 0; i < m_ttlDevices.size(); ++i) {
        const CTtlDeviceConfiguration* configured = map.FindTtlDevice(m_ttlDevices[i], configuration);
        // A skipped device keeps its empty driver slot. The indices therefore still match the
        // show's device order, and no thread is started for it.
        if (!configured || !configured->controller) continue;
        // The type's pin count is the bit count, as the project player writes it.
        const TtlDeviceType* type = FindTtlDeviceType(*m_ttlTypes, m_ttlDevices[i].id);
        // The clamp matches the 16 bits of the value that RunTtl writes. An unknown type gives 0
        // pins, and RunTtl then returns at once.
        m_ttl[i].pins = type ? std::clamp(type->pinCount, 0, 16) : 0;
        m_ttl[i].firstBit = TtlFirstBit(*configured->controller);
        ttlDrivers[i] = OpenController(configured->controller.get());
    }
    m_dmx.assign(m_dmxDevices.size(), DmxOutput{});
    dmxDrivers.clear();
    dmxDrivers.resize(m_dmxDevices.size());
    for (size_t i = 0; i < m_dmxDevices.size(); ++i) {
        const CDmxDeviceConfiguration* configured = map.FindDmxDevice(m_dmxDevices[i], configuration);
        if (!configured || !configured->controller) continue;
        m_dmx[i].firstChannel = configured->controller->StartChannel;
        dmxDrivers[i] = OpenController(configured->controller.get());
    }

    // From here on the output and driver vectors must not be resized, as the threads use indices
    // and references into them. A projector thread runs even without hardware because it also
    // feeds the preview; TTL and DMX threads need a driver.
    projectorThreads.resize(projectorCount);
    for (size_t i = 0; i < projectorCount; ++i)
        projectorThreads[i] = StartDeviceThread(DeviceKind::Projector, static_cast<int32_t>(i));
    ttlThreads.resize(m_ttlDevices.size());
    for (size_t i = 0; i < m_ttlDevices.size(); ++i)
        if (ttlDrivers[i]) ttlThreads[i] = StartDeviceThread(DeviceKind::Ttl, static_cast<int32_t>(i));
    dmxThreads.resize(m_dmxDevices.size());
    for (size_t i = 0; i < m_dmxDevices.size(); ++i)
        if (dmxDrivers[i]) dmxThreads[i] = StartDeviceThread(DeviceKind::Dmx, static_cast<int32_t>(i));
    clockThread = std::thread(&CShowPlayer::RunClock, this);
}

void CShowPlayer::Stop(bool stopMedia)
{
    Teardown();
    // With stopMedia false the media is left as it is. The start position goes back to 0 in both
    // cases.
    if (stopMedia && HasMedia()) m_videoHost->Player().Stop();
    startPosition.store(0);
}

void CShowPlayer::Pause()
{
    if (!m_playing) return;
    if (!m_stopwatchMode) {
        if (HasMedia()) m_videoHost->Player().Pause();
        // Media is restarted at an explicit position, so the time reached is kept for Resume. A
        // stopped stopwatch keeps its elapsed time by itself.
        startPosition.store(currentTime.load());
    } else {
        std::lock_guard lock(stopwatchMutex);
        stopwatch.Stop();
    }
}

void CShowPlayer::Resume()
{
    if (!m_playing) return;
    if (!m_stopwatchMode) {
        if (HasMedia()) {
            StartMedia(startPosition.load());
            // Raised after the start: a clock tick that sees the new count can rely on
            // m_segmentFrom being set and the media having been moved.
            m_mediaSegment.fetch_add(1);
        }
    } else {
        std::lock_guard lock(stopwatchMutex);
        stopwatch.Start();
    }
}

// With media and play false, just the position is stored, and the next Resume starts from it. With
// the stopwatch, the target becomes the offset and the elapsed time starts again at 0: 250 ms
// after Seek(5000, true) the time is 5000 + 250 = 5250.
void CShowPlayer::Seek(int32_t ms, bool play)
{
    if (!m_stopwatchMode) {
        startPosition.store(ms);
        if (play && HasMedia()) {
            IMediaPlayer& media = m_videoHost->Player();
            if (media.IsStarted()) media.Pause();
            StartMedia(ms);
            m_mediaSegment.fetch_add(1);
        }
        return;
    }
    // Offset and stopwatch change under one lock, so the clock cannot add the old elapsed time to
    // the new offset.
    std::lock_guard lock(stopwatchMutex);
    stopwatchOffset = ms;
    stopwatch.Reset();
    if (play) stopwatch.Start();
}

int32_t CShowPlayer::StopwatchOffset()
{
    std::lock_guard lock(stopwatchMutex);
    return stopwatchOffset;
}

void CShowPlayer::SetStopwatchOffset(int32_t ms)
{
    std::lock_guard lock(stopwatchMutex);
    stopwatchOffset = ms;
}

void CShowPlayer::OnMediaPlayerEvent(int32_t code)
{
    if (code == kMediaStartedCode)
        startEvent.Set();
    else if (code == kMediaEndedCode)
        m_mediaEnded.store(true);  // the clock reports the end, or repeats
}

void CShowPlayer::StartMedia(int32_t ms)
{
    // Stored before the media moves and before Seek and Resume raise m_mediaSegment, since the
    // clock reads it as soon as it sees the new count. A start that returns false is reported, and
    // the caller carries on.
    m_segmentFrom.store(ms);
    IMediaPlayer& media = m_videoHost->Player();
    if (!media.Start(ms))
        ReportMediaFailure(media);
    else
        ReportMissingSoundOutput(media);
}

void CShowPlayer::RestartStopwatch(int32_t offset)
{
    std::lock_guard lock(stopwatchMutex);
    stopwatchOffset = offset;
    stopwatch.Reset();
    stopwatch.Start();
}

// Each tick reads the time source, publishes the time, looks for the end and, at intervals,
// reports to the events object. The function is noexcept, so an exception that got past the catch
// blocks would end the process.
void CShowPlayer::RunClock() noexcept
{
    try {
        if (m_stopwatchMode) {
            {
                std::lock_guard lock(stopwatchMutex);
                stopwatch.Reset();
                stopwatch.Start();
            }
            startEvent.Set();
        } else {
            IMediaPlayer& media = m_videoHost->Player();
            if (media.IsStarted()) media.Pause();
            StartMedia(startPosition.load());
            // Raised here rather than awaited, so the device threads are released even when the
            // media did not start.
            OnMediaPlayerEvent(kMediaStartedCode);
        }
        startEvent.Wait();
        MediaStallWatch stall;
        // The media's time, made smooth; it jumps where the player moved the media itself.
        MusicClock music;
        uint32_t segment = m_mediaSegment.load();
        if (!m_stopwatchMode) music.Jump(m_segmentFrom.load(), m_clock.Now());
        bool ended = false;
        // After a media restart the position may still read past the end until the media
        // publishes its new one: the end is not looked for again until the time came back.
        bool restarting = false;
        // One interval behind the start position, so a first tick at that position is already due
        // for a report.
        int32_t lastPost = AddSaturated(startPosition.load(), -kTimePostInterval);
        // This wait is both the pause between ticks and the stop test: it returns true once a stop
        // is requested.
        while (!stopEvent.WaitUntil(m_clock.Now() + kClockPeriod)) {
            int32_t time = 0;
            if (m_stopwatchMode) {
                std::lock_guard lock(stopwatchMutex);
                time = AddSaturated(stopwatchOffset, stopwatch.ElapsedMs());
            } else {
                IMediaPlayer& media = m_videoHost->Player();
                const IClock::TimePoint now = m_clock.Now();
                // Read before the position: a seek counted here has already moved the media.
                const uint32_t seen = m_mediaSegment.load();
                const int32_t position = media.PositionMs();
                const bool playing = media.IsStarted();
                const MediaIntake intake = media.Intake();
                // The stall watch sees the report itself: the music stands still, not the time.
                if (stall.Stalled(now, playing, position)) ReportMediaFailure(media);
                if (seen != segment) {
                    // Where the media was started from: this tick may come after it played on.
                    segment = seen;
                    music.Jump(m_segmentFrom.load(), now);
                    time = music.TimeMs();
                } else {
                    time = music.Tick(now, position, playing, intake);
                }
            }
            // Published before the end is handled, so during the pause before a repeat the devices
            // still see the time past the end.
            currentTime.exchange(time);
            if (restarting) {
                if (time > m_duration) continue;
                restarting = false;
                m_mediaEnded.store(false);  // a late report of the previous pass's end
            }
            // Strictly past: with a duration of 60000 ms, 60000 still belongs to the show and
            // 60001 is the end.
            const bool pastEnd = m_duration > 0 && m_duration < time;
            if (!ended && (pastEnd || m_mediaEnded.load())) {
                m_mediaEnded.store(false);
                // Fetched anew at each end, so a change of repeatShows during the play is
                // respected.
                const auto configuration = CAppConfiguration::InstanceOrNull();
                if (allowRepeat && configuration && configuration->repeatShows) {
                    if (m_events) m_events->PlayerTime(0, time);
                    // The pause ends early when the player stops, so Stop never waits for it.
                    if (stopEvent.WaitUntil(m_clock.Now() + kRepeatPause)) break;
                    // Time 0 is then exactly one interval away, so the new pass is reported from
                    // its start.
                    lastPost = -kTimePostInterval;
                    if (m_stopwatchMode) {
                        RestartStopwatch(0);
                    } else {
                        startPosition.store(0);
                        IMediaPlayer& media = m_videoHost->Player();
                        if (media.IsStarted()) media.Pause();
                        StartMedia(0);
                        // This restart does not raise m_mediaSegment, so the smoothed time is
                        // moved here directly.
                        music.Jump(0, m_clock.Now());
                        restarting = true;
                    }
                } else {
                    // Limits PlayerEnded to one report per run of the clock. The loop itself goes
                    // on publishing the time until the player is stopped.
                    ended = true;
                    if (m_events) m_events->PlayerEnded();
                }
            } else if (std::abs(int64_t{time} - lastPost) >= kTimePostInterval) {
                // The distance is absolute and taken in 64 bits, so a jump backwards of an
                // interval or more is reported too, without overflow.
                lastPost = time;
                if (m_events) m_events->PlayerTime(time, m_duration);
            }
        }
    } catch (const std::exception& e) {
        LogThreadError("Show clock", e.what());
    } catch (...) {
        LogThreadError("Show clock", "unknown error");
    }
    // Reached after an exception as well, so the stopwatch does not run on without its clock.
    if (m_stopwatchMode) {
        std::lock_guard lock(stopwatchMutex);
        stopwatch.Stop();
    }
}

// Looks a frame up only when the time snapped to the frame grid changes, but writes the current
// one on each tick while the laser is on and a device exists. An exception within a tick is noted
// in the output, and the next tick tries again.
void CShowPlayer::RunProjector(int32_t index)
{
    ProjectorOutput& out = m_outputs[static_cast<size_t>(index)];
    try {
        LaserFrame frame;
        RaiseThreadPriority();
        startEvent.Wait();
        bool looked = false;
        int32_t shownTime = 0;
        while (!stopEvent.WaitUntil(m_clock.Now() + kProjectorPeriod)) {
            try {
                const int32_t now = currentTime.load();
                if (now < 0) continue;  // not started
                const int32_t t = SnapToFrame(now);
                if (!looked || t != shownTime) {
                    // Cleared before the lookup: if GetFrameAt throws, the next tick looks the
                    // same time up again instead of showing a stale frame.
                    looked = false;
                    frameData->GetFrameAt(t, index, frame);
                    shownTime = t;
                    looked = true;
                    out.FrameChanged();
                }
                const bool laserOn = laserOutputEnabled.load();
                // No frame at this time (past the end, a gap in the index): dark.
                if (frame.isEmpty && laserOn && out.device) out.device->Blank();
                out.FollowSwitch(laserOn);
                // The preview is fed when the frame does not go to hardware, which covers a
                // projector without a device as well as a switched-off laser.
                if (laserOn && out.device)
                    out.Write(frame);
                else
                    StorePreview(index, frame.points, t);
            } catch (const std::exception& e) {
                out.Fail(e.what());
            } catch (...) {
                out.Fail("unknown error");
            }
        }
    } catch (const std::exception& e) {
        out.Fail(e.what());
    } catch (...) {
        out.Fail("unknown error");
    }
}

// Events must be in time order, because only the next one is compared with the clock. A thread
// that is behind catches up without waiting: at time 1000, events at 0, 400 and 900 go out one
// after another, and the device ends in the state of the last.
template <typename Event, typename Zero, typename Write>
void CShowPlayer::WalkEvents(const std::vector<Event>& events, const char* thread, Zero writeZeros, Write writeEvent)
{
    bool logged = false;
    try {
        startEvent.Wait();
        size_t next = 0;
        bool lit = false;
        while (!stopEvent.IsSet() && next < events.size()) {
            try {
                const int32_t now = currentTime.load();
                if (now >= 0) {
                    const bool laserOn = laserOutputEnabled.load();
                    // lit holds the switch as the previous pass saw it, so zeros are written once
                    // per switch-off and not while it stays off. If writeZeros throws, lit stays
                    // true and the next pass tries again.
                    if (!laserOn && lit) writeZeros();
                    lit = laserOn;
                    // Due events go out whatever the switch; only the switch-off writes zeros.
                    if (events[next].timeMs <= now) {
                        writeEvent(events[next]);
                        // Reached only when the write returned. An event whose write throws stays
                        // next and is tried again after kEventPoll.
                        ++next;
                        continue;
                    }
                }
            } catch (const std::exception& e) {
                // One message per run, since a device that keeps failing would otherwise log on
                // each poll.
                if (!logged) LogThreadError(thread, e.what());
                logged = true;
            }
            stopEvent.WaitUntil(m_clock.Now() + kEventPoll);
        }
    } catch (const std::exception& e) {
        LogThreadError(thread, e.what());
    } catch (...) {
        LogThreadError(thread, "unknown error");
    }
}

// The configuration's first bit places the show's value on this machine's port, and the mask is
// built from the type's pin count. A switch-off clears all 16 bits, not just this device's pins.
void CShowPlayer::RunTtl(int32_t index)
{
    const TtlOutput ttl = m_ttl[static_cast<size_t>(index)];
    ITtlDevice* device = ttlDrivers[static_cast<size_t>(index)].TtlDevice();
    if (!device || ttl.pins <= 0) return;
    const uint16_t mask = TtlPinMask(ttl.pins);
    WalkEvents(
        frameData->ttlEvents[static_cast<size_t>(index)], "TTL output", [device] { device->SetTtl(0, 16, 0); },
        [device, ttl, mask](const ShowTtlEvent& event) {
            device->SetTtl(ttl.firstBit, ttl.pins, static_cast<uint16_t>(event.value) & mask);
        });
}

// An event carries the device's channel values in sequence, and the start channel comes from the
// controller configured on this machine, not from the show. The zeros of a switch-off begin at
// channel 1, whatever that start channel is.
void CShowPlayer::RunDmx(int32_t index)
{
    const DmxOutput dmx = m_dmx[static_cast<size_t>(index)];
    IDmxDevice* device = dmxDrivers[static_cast<size_t>(index)].DmxDevice();
    if (!device) return;
    WalkEvents(
        frameData->dmxEvents[static_cast<size_t>(index)], "DMX output", [device] { device->WriteDmx(1, kDmxZeros, kDmxZeroChannels); },
        [device, dmx](const ShowDmxEvent& event) {
            device->WriteDmx(dmx.firstChannel, event.values.data(), static_cast<int32_t>(event.values.size()));
        });
}
