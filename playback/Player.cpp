/*
 * Holds what the derived players share: starting, feeding the projectors, previews and the way
 * back to darkness. Start hands over to the derived StartThreads, and an exception there runs
 * Teardown. A projector's frames go either through its ProjectorOutput, which corrects and writes
 * them, or into its PreviewSlot, which the UI empties. The switch-off and Teardown both walk the
 * driver lists, so playerMutex keeps them apart, while atomic flags hold each report to the owner
 * to a single call.
 */
#include "playback/Player.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "output/DeviceDriver.h"
#include "output/DriverManagerRegistry.h"
#include "output/ProjectorOutput.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/MediaPlayerInterface.h"

const uint8_t kDmxZeros[CPlayer::kDmxZeroChannels] = {};

namespace {

// A blank at the end of output; a driver error must not keep the others from going dark.
void BlankQuietly(IFrameDevice& device) noexcept
{
    RunLoggingFailure("Blanking a projector", [&device] {
        if (!device.Blank()) device.Blank();  // taken at the second try, or the device is gone
    });
}

void JoinIfJoinable(std::thread& thread)
{
    // A thread that joins itself gets an exception, so a call made on that very thread skips the
    // join.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

}  // namespace

CPlayer::CPlayer(IClock& clock) : m_clock(clock), startEvent(clock), stopEvent(clock), m_ready(clock) {}

CPlayer::~CPlayer() = default;

void CPlayer::Start()
{
    if (m_playing) return;
    // Checked outside the try: a throw here has started nothing, so there is nothing to tear down
    // and m_playing stays false.
    CheckStartable();
    m_playing = true;
    try {
        StartThreads();
    } catch (...) {
        Teardown();
        throw;
    }
}

void CPlayer::ProjectorOutput::FollowSwitch(bool laserOn)
{
    if (laserOn) {
        lit = true;
    } else if (lit && device) {
        // lit falls only when the blank succeeded, so a refused one is tried again at the next
        // pass; after a success further passes send nothing.
        if (device->Blank()) lit = false;
    }
}

void CPlayer::ProjectorOutput::Write(const LaserFrame& frame)
{
    // One settings snapshot per frame: a configuration published meanwhile applies from the
    // next. A projector gone from the configuration keeps the settings it had.
    if (const auto configuration = CAppConfiguration::InstanceOrNull()) {
        const CProjectorConfiguration* projector = configuration->FindProjectorConfiguration(configuredName);
        // Comparing addresses is enough to notice new settings: the snapshot held here keeps its
        // memory alive, so another configuration cannot reuse the address. The new pointer shares
        // ownership of the whole configuration, not just of the projector record inside it.
        if (projector && projector != output.projector.get()) {
            output.projector = std::shared_ptr<const CProjectorConfiguration>(configuration, projector);
            corrected = false;
        }
    }
    // The correction depends only on the frame and the settings: unchanged, the last result is
    // what it would compute again.
    if (!corrected) {
        // Needs a resolved projector and an open device; ResolveProjector sets the device only
        // after the snapshot.
        const CProjectorConfiguration& projector = *output.projector;
        projector.TransformFrame(frame.points, output.points);
        output.pointRate = CProjectorOutput::PointRate(output.points.size(), projector.MinPPS, projector.MaxPPS);
        corrected = true;
    }
    device->WriteFrame(output);  // a failed write is retried with the next pass
}

void CPlayer::ProjectorOutput::Fail(const char* reason) noexcept
{
    // The pass may have broken off while output was being filled, so the next Write must correct
    // the frame afresh.
    corrected = false;
    if (device) {
        // The function is noexcept: an exception from the driver that got out of here would end
        // the program.
        try {
            if (device->Blank()) lit = false;
        } catch (...) {
        }
    }
    if (!errorLogged) {
        errorLogged = true;
        LogThreadError("Projector output", reason);
    }
}

bool CPlayer::MediaStallWatch::Stalled(IClock::TimePoint now, bool playing, int32_t position)
{
    // A stop, a first playing tick or any movement restarts the measurement. Position 1200 first
    // seen at 10 s and still there at 14.9 s is no stall; at 15 s it is, and each later tick says
    // so again until something changes.
    if (!playing || !m_watching || position != m_position) {
        m_watching = playing;
        m_position = position;
        m_since = now;
        return false;
    }
    return now - m_since >= kMediaStallLimit;
}

void CPlayer::ReportMediaFailure(const IMediaPlayer& media)
{
    // The exchange lets one caller through even if two threads report at the same moment.
    if (m_failureReported.exchange(true)) return;
    const std::wstring error = media.ErrorText();
    LogError("The music output is not playing" + (error.empty() ? std::string() : ": " + WideToUtf8(error)));
    std::wstring text = L"The music output is not playing.";
    if (!error.empty()) text += L"\r\n\r\n" + error;
    if (m_events) m_events->PlayerFailed(text);
}

void CPlayer::ReportMissingSoundOutput(const IMediaPlayer& media)
{
    // The order matters: the flag is taken only when the output is missing, so media with sound
    // does not use up the one warning.
    if (!media.SoundOutputMissing() || m_silenceReported.exchange(true)) return;
    if (m_events) m_events->PlayerWarning(L"No sound output could be opened: the music plays silently.");
}

int32_t CPlayer::AddSaturated(int64_t a, int64_t b)
{
    // Added in 64 bits, then clamped: 2147483000 + 1000 gives 2147483647 instead of wrapping to a
    // negative time.
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The lowest pins bits are set: 4 gives 0x000F, 8 gives 0x00FF. The cap also keeps large counts
// out of the shift.
uint16_t CPlayer::TtlPinMask(int32_t pins) { return pins >= 16 ? uint16_t{0xFFFF} : static_cast<uint16_t>((1u << pins) - 1u); }

void CPlayer::LogThreadError(const char* thread, const char* reason) noexcept { LogFailure(thread, reason); }

DriverLease CPlayer::OpenController(const CDeviceController* controller)
{
    if (!controller) return {};
    return OpenDeviceDriver(controller->name, controller->instanceNumber, controller->data);
}

void CPlayer::ResolveProjector(size_t index, const std::wstring& configuredName, const CAppConfiguration& configuration)
{
    // The name and output lists must already have an entry at index; the driver list too once a
    // controller is found. Each early return below leaves the device null, so that projector has
    // no laser output.
    configuredProjectorNames[index] = configuredName;
    ProjectorOutput& out = m_outputs[index];
    out.configuredName = configuredName;
    out.device = nullptr;
    out.output.projector.reset();
    out.corrected = false;
    out.lit = false;
    out.errorLogged = false;
    if (configuredName.empty()) return;
    const CProjectorConfiguration* projector = configuration.FindProjectorConfiguration(configuredName);
    if (!projector) return;
    // The start configuration has an owner to share, which keeps the record alive; any other comes
    // as a bare reference, so a snapshot is taken.
    if (m_startConfiguration.get() == &configuration)
        out.output.projector = std::shared_ptr<const CProjectorConfiguration>(m_startConfiguration, projector);
    else
        out.output.projector = CProjectorConfiguration::MakeSnapshot(*projector);
    if (!projector->Controller) return;
    projectorDrivers[index] = OpenController(projector->Controller.get());
    out.device = projectorDrivers[index].FrameDevice();
}

std::thread CPlayer::StartDeviceThread(DeviceKind kind, int32_t index)
{
    // One event serves all starts, so threads are started one at a time. Resetting it after the
    // thread exists could wipe out its signal and leave Wait hanging.
    m_ready.Reset();
    std::thread thread([this, kind, index] {
        m_ready.Set();
        switch (kind) {
        case DeviceKind::Projector: RunProjector(index); break;
        case DeviceKind::Ttl: RunTtl(index); break;
        case DeviceKind::Dmx: RunDmx(index); break;
        }
    });
    m_ready.Wait();
    return thread;
}

void CPlayer::ArmEvents()
{
    // Teardown leaves both events set; the next play's threads would otherwise find the stop at
    // once.
    stopEvent.Reset();
    startEvent.Reset();
}

void CPlayer::SetLaserOutput(bool on)
{
    laserOutputEnabled.exchange(on);
    if (on) return;
    // Teardown clears these lists under the same mutex, so the loops cannot meet a driver being
    // released.
    std::lock_guard lock(playerMutex);
    for (DriverLease& lease : ttlDrivers)
        if (ITtlDevice* device = lease.TtlDevice()) device->SetTtl(0, 16, 0);
    for (DriverLease& lease : dmxDrivers)
        if (IDmxDevice* device = lease.DmxDevice()) device->WriteDmx(1, kDmxZeros, kDmxZeroChannels);
}

void CPlayer::Teardown()
{
    // Threads that never saw the start wake on it and find the stop.
    stopEvent.Set();
    startEvent.Set();
    // Joined before the mutex is taken, so the clock thread can finish even if it needs that
    // mutex.
    JoinIfJoinable(clockThread);

    std::lock_guard lock(playerMutex);
    // After a start that failed part way the two lists can differ in length, so the loop runs to
    // the longer one.
    for (size_t i = 0; i < projectorDrivers.size() || i < projectorThreads.size(); ++i) {
        // The thread must be gone before the blanks, or it could write another frame after them.
        if (i < projectorThreads.size()) JoinIfJoinable(projectorThreads[i]);
        if (i >= projectorDrivers.size()) continue;
        if (IFrameDevice* device = projectorDrivers[i].FrameDevice()) {
            // Twice, so that a device that dropped the first still ends dark; both before release.
            BlankQuietly(*device);
            // The wait is per projector, one after another: three driven projectors take at least
            // 750 ms.
            m_clock.SleepUntil(m_clock.Now() + kStopBlankInterval);
            BlankQuietly(*device);
        }
        projectorDrivers[i].Release();
    }
    for (std::thread& thread : ttlThreads) JoinIfJoinable(thread);
    for (std::thread& thread : dmxThreads) JoinIfJoinable(thread);
    projectorThreads.clear();
    ttlThreads.clear();
    dmxThreads.clear();
    projectorDrivers.clear();
    ttlDrivers.clear();  // releases
    dmxDrivers.clear();
    // These pointers led into the drivers just released.
    for (ProjectorOutput& out : m_outputs) {
        out.device = nullptr;
        out.output.projector.reset();
    }
    m_startConfiguration.reset();
    m_playing = false;
}

void CPlayer::ResizePreviews(size_t count)
{
    // Destroys the old slots, so no projector thread may be storing a frame meanwhile. Slots are
    // held by pointer because a mutex cannot be moved when the vector grows.
    m_previews.clear();
    for (size_t i = 0; i < count; ++i) m_previews.push_back(std::make_unique<PreviewSlot>());
}

void CPlayer::StorePreview(int32_t projectorIndex, const std::vector<LaserPoint>& points, int32_t time)
{
    PreviewSlot& slot = *m_previews[static_cast<size_t>(projectorIndex)];
    {
        // The UI holds the slot only to copy it out; rather than wait, this frame is skipped.
        std::unique_lock lock(slot.mutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        slot.points.assign(points.begin(), points.end());
        slot.time = time;
        slot.fresh = true;
    }
    // Told after the lock is released and the frame is in place. Three frames stored before one
    // fetch give one event, and the fetch returns the last of them.
    if (!slot.pending.exchange(true) && m_events) m_events->PlayerPreview(projectorIndex, time);
}

std::vector<LaserPoint> CPlayer::GetPreviewFrame(int32_t projectorIndex, int32_t& time)
{
    if (projectorIndex < 0 || static_cast<size_t>(projectorIndex) >= m_previews.size()) {
        time = -2;
        return {};
    }
    PreviewSlot& slot = *m_previews[static_cast<size_t>(projectorIndex)];
    std::lock_guard lock(slot.mutex);
    // Cleared even when no frame is waiting, so that the next stored frame raises an event again.
    slot.pending.store(false);
    if (!slot.fresh) {
        time = -2;
        return {};
    }
    slot.fresh = false;
    time = slot.time;
    return slot.points;  // a copy: the slot keeps its capacity for the thread
}
