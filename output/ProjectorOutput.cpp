/*
 * Runs one projector's output on its own thread. Start takes a settings snapshot, opens the driver
 * and launches Run; SetFrame and SetProjector replace what Run picks up on its next tick. Run
 * copies the frame, corrects it, works out the point rate and writes it until the stop event is
 * set, then blanks the device and releases the lease. Stop sets the event and joins, so the device
 * has been given back when it returns.
 */
#include "output/ProjectorOutput.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/AppConfiguration.h"
#include "output/DeviceDriver.h"
#include "output/DriverManagerRegistry.h"
#include "output/ThreadPriority.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace {

// Logging from the output thread's error paths must not throw out of the thread.
void LogOutputError(const CProjectorConfiguration& projector, const char* what, const char* reason) noexcept
{
    try {
        LogError("Projector output of \"" + WideToUtf8(projector.Name) + "\": " + what + reason);
    } catch (...) {
    }
}

}  // namespace

CProjectorOutput::CProjectorOutput(IClock& clock) : m_clock(clock), m_stop(clock) {}

CProjectorOutput::~CProjectorOutput() { Stop(); }

int32_t CProjectorOutput::PointRate(size_t pointCount, int32_t minPps, int32_t maxPps)
{
    // Worked out in 64 bits, where even the capped count times 30 fits. 500 points give 15000 a
    // second; with minPps 20000 that becomes 20000, and with maxPps 12000 it ends at 12000. An
    // empty frame gives 0 and so starts from minPps when that is positive.
    const int64_t perSecond = static_cast<int64_t>(std::min<size_t>(pointCount, INT32_MAX)) * 30;
    int64_t rate = perSecond;
    if (rate < minPps) rate = minPps;
    if (rate > maxPps) rate = maxPps;
    return static_cast<int32_t>(std::clamp<int64_t>(rate, INT32_MIN, INT32_MAX));
}

void CProjectorOutput::Start(const std::wstring& projectorName)
{
    if (running) return;
    const auto configuration = CAppConfiguration::Instance();
    const CProjectorConfiguration* configured = configuration->FindProjectorConfiguration(projectorName);
    if (!configured || !configured->Controller) return;

    auto snapshot = CProjectorConfiguration::MakeSnapshot(*configured);
    const CProjectorController& controller = *snapshot->Controller;
    DriverLease lease = OpenDeviceDriver(controller.name, controller.instanceNumber, controller.data);
    if (!lease) return;

    // Settings, lease and a cleared stop event must all be in place before the thread starts, as
    // Run reads them without further checks.
    m_projector.Publish(std::move(snapshot));
    m_lease = std::move(lease);
    // The last Stop left the event set; without this the new thread would end before its first
    // frame.
    m_stop.Reset();
    try {
        thread = std::thread(&CProjectorOutput::Run, this);
    } catch (...) {
        // With no thread to release it, the lease would keep the device open.
        m_lease.Release();
        throw;
    }
    running = true;
}

void CProjectorOutput::Stop()
{
    // `running` stays true after an output error too, so the owner must still call Stop before
    // another Start can work.
    if (!running) return;
    m_stop.Set();
    thread.join();
    running = false;
    std::lock_guard lock(mutex);
    frame.clear();
}

void CProjectorOutput::SetFrame(const std::vector<LaserPoint>& points)
{
    std::lock_guard lock(mutex);
    frame.assign(points.begin(), points.end());
}

void CProjectorOutput::SetProjector(std::shared_ptr<const CProjectorConfiguration> projector)
{
    // Refusing null lets Run dereference the loaded snapshot unchecked.
    if (projector) m_projector.Publish(std::move(projector));
}

void CProjectorOutput::Run() noexcept
{
    IFrameDevice* device = m_lease.FrameDevice();
    const auto period = std::chrono::milliseconds(kFramePeriodMs);
    bool failed = false;
    try {
        RaiseThreadPriority();
        if (!device) {
            // A driver without frame output is simply held open until Stop.
            m_stop.Wait();
        } else {
            // The deadline counts from now, not from the last one: if correcting and writing take
            // 10 ms, frames start 43 ms apart, and lost time is not caught up.
            while (!m_stop.WaitUntil(m_clock.Now() + period)) {
                {
                    // Held for the copy only, so SetFrame never waits for correction or the
                    // device.
                    std::lock_guard lock(mutex);
                    m_points.assign(frame.begin(), frame.end());
                }
                // One snapshot for the whole frame: an edit published meanwhile applies from the next.
                m_output.projector = m_projector.Load();
                const CProjectorConfiguration& projector = *m_output.projector;
                projector.TransformFrame(m_points, m_output.points);
                // Uses the corrected points, whose number may differ from the frame's.
                m_output.pointRate = PointRate(m_output.points.size(), projector.MinPPS, projector.MaxPPS);
                device->WriteFrame(m_output);  // a failed write is retried with the next frame
            }
        }
    } catch (const std::exception& e) {
        LogOutputError(*m_projector.Load(), "output stopped: ", e.what());
        failed = true;
    } catch (...) {
        LogOutputError(*m_projector.Load(), "output stopped: ", "unknown error");
        failed = true;
    }

    // A try block of its own, because an exception leaving this noexcept function would end the
    // process.
    try {
        if (device) device->Blank();
        // After a failure the device stays dark and held until the owner stops the runner.
        if (failed) m_stop.Wait();
    } catch (const std::exception& e) {
        LogOutputError(*m_projector.Load(), "blanking failed: ", e.what());
    } catch (...) {
        LogOutputError(*m_projector.Load(), "blanking failed: ", "unknown error");
    }
    m_output.projector.reset();
    m_lease.Release();  // logs its own errors
}
