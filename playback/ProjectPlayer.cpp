/*
 * Plays a project by giving each resolved device its own thread and letting one clock thread set
 * the time they share. StartThreads prepares the outputs and drivers, starts the device threads,
 * then the media and finally the clock. The device threads hold back on startEvent, then read
 * currentTime on each pass and write the project's output for it. Because they take the time from
 * that one value, halting the media or the stopwatch holds them together. The wait on stopEvent
 * both paces the loops and ends them.
 */
#include "playback/ProjectPlayer.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

#include "core/DmxDeviceDef.h"
#include "model/Project.h"
#include "output/DeviceDriver.h"
#include "output/ThreadPriority.h"
#include "playback/MusicClock.h"
#include "playback/ShowMap.h"

CProjectPlayer::CProjectPlayer(IClock& clock) : CPlayer(clock), stopwatch(clock) {}

CProjectPlayer::~CProjectPlayer()
{
    // Stopping belongs in this destructor, since the threads use members and overrides of this
    // class that are gone once the base destructor runs. An exception leaving a destructor would
    // end the program, hence the catch.
    try {
        Stop(true);
    } catch (...) {
        LogThreadError("Stopping the project player", "unknown error");
    }
}

void CProjectPlayer::SetPlayRange(int32_t start, int32_t end)
{
    // The clock thread reads the range without a lock, so it must change only between plays.
    rangeStart = start;
    rangeEnd = end;
}

// A media player alone is not enough: a project without audio runs on the stopwatch even when one
// is set.
bool CProjectPlayer::HasAudio() const { return m_media && m_project && m_project->hasAudio; }

void CProjectPlayer::CheckStartable() const
{
    // StartThreads uses m_project without checking it, so a null project has to be refused here.
    if (!m_project) throw std::logic_error("No project to play.");
}

void CProjectPlayer::StartThreads()
{
    // Re-armed before any thread runs: every device begins with the clock at the range start,
    // not at the time the last play stopped.
    ArmEvents();
    ArmFailureReport();
    currentTime.store(rangeStart);
    m_mediaEnded.store(false);

    m_startConfiguration = CAppConfiguration::Instance();
    const CAppConfiguration& configuration = *m_startConfiguration;
    // Built on the first start and reused by later ones.
    if (!m_ttlTypes) m_ttlTypes = CreateTtlDeviceTypes();
    CShowMap map;
    map.Load(m_project->id);

    m_projectorNames = m_project->GetProjectorNames();
    // The per-projector lists get their full size before the first thread starts. Each thread
    // keeps a reference into m_outputs, which a later resize could move.
    const size_t projectorCount = m_projectorNames.size();
    configuredProjectorNames.assign(projectorCount, std::wstring());
    projectorDrivers.clear();
    projectorDrivers.resize(projectorCount);
    m_outputs.resize(projectorCount);
    projectorThreads.resize(projectorCount);
    ResizePreviews(projectorCount);
    for (size_t i = 0; i < projectorCount; ++i) {
        // The projector must be resolved before its thread starts, because the thread uses the
        // output entry without a lock.
        ResolveProjector(i, map.FindProjector(m_projectorNames[i], configuration), configuration);
        projectorThreads[i] = StartDeviceThread(DeviceKind::Projector, static_cast<int32_t>(i));
    }

    const auto ttlDevices = m_project->GetTtlDeviceConfigurations();
    m_ttl.assign(ttlDevices.size(), TtlOutput{});
    ttlDrivers.clear();
    ttlDrivers.resize(ttlDevices.size());
    ttlThreads.resize(ttlDevices.size());
    for (size_t i = 0; i < ttlDevices.size(); ++i) {
        const CTtlDeviceConfiguration* configured = map.FindTtlDevice(*ttlDevices[i], configuration);
        // A device without a mapping or controller gets no thread, but its slot stays, so index i
        // means the same device in the outputs, drivers and threads.
        if (!configured || !configured->controller) continue;
        TtlOutput& ttl = m_ttl[i];
        ttl.name = ttlDevices[i]->instanceName;
        const TtlDeviceType* type = FindTtlDeviceType(*m_ttlTypes, ttlDevices[i]->id);
        // An unknown type gets 0 pins, which makes RunTtl return at once. The upper limit fits the
        // 16-bit value written: a type with 24 pins would be cut to 16.
        ttl.pins = type ? std::clamp(type->pinCount, 0, 16) : 0;
        ttl.firstBit = TtlFirstBit(*configured->controller);
        ttlDrivers[i] = OpenController(configured->controller.get());
        ttlThreads[i] = StartDeviceThread(DeviceKind::Ttl, static_cast<int32_t>(i));
    }

    const auto dmxDevices = m_project->GetDmxDeviceConfigurations();
    m_dmx.assign(dmxDevices.size(), DmxOutput{});
    dmxDrivers.clear();
    dmxDrivers.resize(dmxDevices.size());
    dmxThreads.resize(dmxDevices.size());
    for (size_t i = 0; i < dmxDevices.size(); ++i) {
        const CDmxDeviceConfiguration* configured = map.FindDmxDevice(dmxDevices[i], configuration);
        if (!configured || !configured->controller) continue;
        DmxOutput& dmx = m_dmx[i];
        dmx.name = dmxDevices[i].instanceName;
        // Read here, not in the thread: the output loop does no file I/O.
        dmx.channelCount = static_cast<int32_t>(std::min<size_t>(LoadDmxDeviceDef(configured->id).channels.size(), kDmxChannelCount));
        dmx.firstChannel = configured->controller->StartChannel;
        dmxDrivers[i] = OpenController(configured->controller.get());
        dmxThreads[i] = StartDeviceThread(DeviceKind::Dmx, static_cast<int32_t>(i));
    }

    // Settled before the clock thread is created, since that thread reads m_audio without a lock,
    // and so do Pause and Resume later in the play.
    m_audio = HasAudio();
    if (m_audio) {
        // Media that refuses to play would freeze the time: the stopwatch takes over.
        if (m_media->Start(rangeStart)) {
            // Releases the waiting threads as soon as Start succeeds, without depending on the
            // media's own notification.
            OnMediaPlayerEvent(kMediaStartedCode);
            ReportMissingSoundOutput(*m_media);
        } else {
            m_audio = false;
        }
    }
    // Started last: without audio it is this thread that sets startEvent, and m_audio has its
    // final value by now.
    clockThread = std::thread(&CProjectPlayer::RunClock, this);
}

void CProjectPlayer::Stop(bool stopMedia)
{
    // The clock thread reads the media's position until it ends, so the threads go first and the
    // media is stopped afterwards.
    Teardown();
    if (stopMedia && m_media) m_media->Stop();
}

void CProjectPlayer::Pause()
{
    if (!m_playing) return;
    // Only the source of the time is halted. The threads keep running and go on reading
    // currentTime, so the output stays on.
    if (m_audio) {
        m_media->Pause();
    } else {
        std::lock_guard lock(stopwatchMutex);
        stopwatch.Stop();
    }
}

void CProjectPlayer::Resume()
{
    if (!m_playing) return;
    if (m_audio) {
        // Unlike at the start there is no change to the stopwatch here: m_audio stays set, and a
        // refusal is reported instead.
        if (!m_media->Start(-1)) ReportMediaFailure(*m_media);
    } else {
        std::lock_guard lock(stopwatchMutex);
        stopwatch.Start();
    }
}

void CProjectPlayer::Seek(int32_t, bool) {}

void CProjectPlayer::OnMediaPlayerEvent(int32_t code)
{
    if (code == kMediaStartedCode)
        startEvent.Set();
    else if (code == kMediaEndedCode)
        m_mediaEnded.store(true);  // the clock reports it, once with its own end
}

void CProjectPlayer::RunClock() noexcept
{
    try {
        if (!m_audio) {
            {
                std::lock_guard lock(stopwatchMutex);
                // Reset and started before startEvent is set, so the time runs from zero as the
                // devices are released.
                stopwatch.Reset();
                stopwatch.Start();
            }
            startEvent.Set();
        }
        startEvent.Wait();
        MediaStallWatch stall;
        MusicClock music;
        // Where Start started the media: the thread may begin after it played on.
        if (m_audio) music.Jump(rangeStart, m_clock.Now());
        // The loop goes on after the end is reported and keeps updating currentTime until a stop;
        // this flag keeps the report to one.
        bool endReported = false;
        int32_t nextPost = 0;
        // The wait returns true once a stop is signalled. Each deadline counts from the present,
        // so a late pass is not made up for by faster ones.
        while (!stopEvent.WaitUntil(m_clock.Now() + kClockPeriod)) {
            int32_t time = 0;
            if (m_audio) {
                const IClock::TimePoint now = m_clock.Now();
                const int32_t position = m_media->PositionMs();
                const bool playing = m_media->IsStarted();
                const MediaIntake intake = m_media->Intake();
                // The stall watch sees the report itself: the music stands still, not the time.
                if (stall.Stalled(now, playing, position)) ReportMediaFailure(*m_media);
                time = music.Tick(now, position, playing, intake);
            } else {
                std::lock_guard lock(stopwatchMutex);
                // A range starting at 5000 with 1200 ms elapsed gives 6200.
                time = AddSaturated(rangeStart, stopwatch.ElapsedMs());
            }
            currentTime.exchange(time);
            // The end must be passed, not just reached: with a range end of 10000, time 10000
            // still plays and 10001 ends. Media that runs out sooner ends the play as well.
            if (!endReported && (rangeEnd < time || m_mediaEnded.load())) {
                endReported = true;
                if (m_events) m_events->PlayerEnded();
            } else if (time >= nextPost) {
                // The first pass posts at once when play starts at or after 0. A post at 5010 sets
                // the next to 5110, so about one pass in ten reports the time.
                nextPost = AddSaturated(time, kTimePostInterval);
                if (m_events) m_events->PlayerTime(time, 0);
            }
        }
    } catch (const std::exception& e) {
        LogThreadError("Project clock", e.what());
    } catch (...) {
        LogThreadError("Project clock", "unknown error");
    }
    std::lock_guard lock(stopwatchMutex);
    // Reached however the loop ended, including after an exception.
    stopwatch.Stop();
}

void CProjectPlayer::RunProjector(int32_t index)
{
    ProjectorOutput& out = m_outputs[static_cast<size_t>(index)];
    try {
        const std::wstring& name = m_projectorNames[static_cast<size_t>(index)];
        // This play's buffers: warm after the first passes, nothing is allocated from then on.
        LaserFrame frame;
        EvalScratch scratch;
        FrameKey key, shownKey;
        key.values.reserve(256);
        shownKey.values.reserve(256);
        RaiseThreadPriority();
        startEvent.Wait();
        bool evaluated = false;
        int32_t shownTime = 0;
        while (!stopEvent.WaitUntil(m_clock.Now() + kProjectorPeriod)) {
            // An exception in one pass is reported and the loop goes on with the next; the outer
            // handlers cover the setup and the waits.
            try {
                // A playing project does not change, so the frame shown stays right while the
                // time stands still or moves within what the frame is made of (the same
                // elements, project frames and source frames): it is evaluated again only when
                // its key changes, about once per project frame instead of every millisecond.
                const int32_t t = currentTime.load();
                if (!evaluated || t != shownTime) {
                    m_project->GetFrameKey(name, t, key);
                    if (!evaluated || key != shownKey) {
                        // Cleared before the frame is overwritten. If GetFrameInto throws, the
                        // buffer may be half filled, and the next pass evaluates again even at the
                        // same time and key.
                        evaluated = false;
                        m_project->GetFrameInto(name, t, frame, scratch);
                        // Swapping keeps the storage of both keys in use, where a copy would be
                        // extra work; the old contents are replaced at the next GetFrameKey.
                        std::swap(key, shownKey);
                        evaluated = true;
                        out.FrameChanged();
                    }
                    // Set even when the key did not change, so a time that stands still skips the
                    // key comparison too.
                    shownTime = t;
                }
                const bool laserOn = laserOutputEnabled.load();
                out.FollowSwitch(laserOn);
                if (!laserOn || !out.device) {
                    StorePreview(index, frame.points, t);
                    // With no laser to feed, the preview needs no pass every millisecond. Waiting
                    // on stopEvent lets a stop cut the pause short.
                    if (stopEvent.WaitUntil(m_clock.Now() + kPreviewPause)) break;
                } else {
                    out.Write(frame);
                }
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

void CProjectPlayer::RunTtl(int32_t index)
{
    const TtlOutput& ttl = m_ttl[static_cast<size_t>(index)];
    ITtlDevice* device = ttlDrivers[static_cast<size_t>(index)].TtlDevice();
    // Without pins or a TTL device there is nothing to write, so the thread ends before it waits
    // for the start.
    if (ttl.pins <= 0 || !device) return;
    bool logged = false;
    bool lit = false;
    try {
        startEvent.Wait();
        while (!stopEvent.WaitUntil(m_clock.Now() + kDevicePeriod)) {
            try {
                if (!laserOutputEnabled.load()) {
                    // Written once when the switch goes off, not on each pass. It clears 16 bits
                    // from bit 0, not just this device's pins. If it throws, lit stays true and
                    // the next pass tries again.
                    if (lit) device->SetTtl(0, 16, 0);
                    lit = false;
                    continue;
                }
                // Set before the write, so that output which failed partway is still cleared when
                // the switch goes off.
                lit = true;
                const int32_t value = m_project->GetTtlValueAt(ttl.name, currentTime.load());
                device->SetTtl(ttl.firstBit, ttl.pins, static_cast<uint16_t>(value) & TtlPinMask(ttl.pins));
            } catch (const std::exception& e) {
                // Only the first failure of a play is logged; one that repeats every 10 ms would
                // flood the log.
                if (!logged) LogThreadError("TTL output", e.what());
                logged = true;
            }
        }
    } catch (const std::exception& e) {
        LogThreadError("TTL output", e.what());
    } catch (...) {
        LogThreadError("TTL output", "unknown error");
    }
}

void CProjectPlayer::RunDmx(int32_t index)
{
    const DmxOutput& dmx = m_dmx[static_cast<size_t>(index)];
    IDmxDevice* device = dmxDrivers[static_cast<size_t>(index)].DmxDevice();
    if (!device) return;
    bool logged = false;
    bool lit = false;
    try {
        std::vector<uint8_t> bytes;
        // Reserved once before the start, so that filling up to channelCount bytes in the loop
        // allocates nothing.
        bytes.reserve(static_cast<size_t>(dmx.channelCount));
        startEvent.Wait();
        while (!stopEvent.WaitUntil(m_clock.Now() + kDevicePeriod)) {
            try {
                if (!laserOutputEnabled.load()) {
                    // As with TTL, zeros go out once per switch-off. They begin at channel 1,
                    // whatever this device's first channel is.
                    if (lit) device->WriteDmx(1, kDmxZeros, kDmxZeroChannels);
                    lit = false;
                    continue;
                }
                lit = true;
                m_project->GetDmxValuesInto(dmx.name, currentTime.load(), dmx.channelCount, bytes);
                // The length comes from the buffer, so just the values delivered for this time are
                // sent. Five bytes with first channel 10 cover channels 10 to 14.
                device->WriteDmx(dmx.firstChannel, bytes.data(), static_cast<int32_t>(bytes.size()));
            } catch (const std::exception& e) {
                if (!logged) LogThreadError("DMX output", e.what());
                logged = true;
            }
        }
    } catch (const std::exception& e) {
        LogThreadError("DMX output", e.what());
    } catch (...) {
        LogThreadError("DMX output", "unknown error");
    }
}
