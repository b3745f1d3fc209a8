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

CProjectorOutput::~CProjectorOutput() { Stop(); }

int32_t CProjectorOutput::PointRate(size_t pointCount, int32_t minPps, int32_t maxPps)
{
    const int64_t perSecond = static_cast<int64_t>(std::min<size_t>(pointCount, INT32_MAX)) * 30;
    int64_t rate = perSecond;
    if (rate < minPps) rate = minPps;
    if (rate > maxPps) rate = maxPps;
    return static_cast<int32_t>(std::clamp<int64_t>(rate, INT32_MIN, INT32_MAX));
}

void CProjectorOutput::Start(const std::wstring& projectorName)
{
    if (running) return;
    CAppConfiguration& configuration = CAppConfiguration::Instance();
    const CProjectorConfiguration* configured = configuration.FindProjectorConfiguration(projectorName);
    if (!configured || !configured->Controller) return;

    auto copy = std::make_unique<CProjectorConfiguration>(*configured);
    const CProjectorController& controller = *copy->Controller;
    CDeviceDriver* opened = OpenDeviceDriver(controller.name, controller.instanceNumber, controller.data);
    if (!opened) return;

    projector = std::move(copy);
    driver = opened;
    {
        std::lock_guard lock(m_stopMutex);
        m_stopRequested = false;
    }
    try {
        thread = std::thread(&CProjectorOutput::Run, this);
    } catch (...) {
        ReleaseDeviceDriver(driver);
        driver = nullptr;
        throw;
    }
    running = true;
}

void CProjectorOutput::Stop()
{
    if (!running) return;
    {
        std::lock_guard lock(m_stopMutex);
        m_stopRequested = true;
    }
    m_stopSignal.notify_all();
    thread.join();
    running = false;
    driver = nullptr;  // released by the thread
    std::lock_guard lock(mutex);
    frame.clear();
}

void CProjectorOutput::SetFrame(const std::vector<LaserPoint>& points)
{
    std::lock_guard lock(mutex);
    frame.assign(points.begin(), points.end());
}

void CProjectorOutput::WaitForStop()
{
    std::unique_lock lock(m_stopMutex);
    m_stopSignal.wait(lock, [this] { return m_stopRequested; });
    m_stopRequested = false;
}

void CProjectorOutput::Run() noexcept
{
    IFrameDevice* device = dynamic_cast<IFrameDevice*>(driver);
    bool failed = false;
    try {
        RaiseThreadPriority();
        if (!device) {
            WaitForStop();
        } else {
            for (;;) {
                {
                    std::unique_lock lock(m_stopMutex);
                    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFramePeriodMs);
                    if (m_stopSignal.wait_until(lock, due, [this] { return m_stopRequested; })) {
                        m_stopRequested = false;
                        break;
                    }
                }
                {
                    std::lock_guard lock(mutex);
                    m_points.assign(frame.begin(), frame.end());
                }
                projector->TransformFrame(m_points, m_output.points);
                m_output.pointRate = PointRate(m_output.points.size(), projector->MinPPS, projector->MaxPPS);
                m_output.projector = projector.get();
                device->WriteFrame(m_output);  // a failed write is retried with the next frame
            }
        }
    } catch (const std::exception& e) {
        LogOutputError(*projector, "output stopped: ", e.what());
        failed = true;
    } catch (...) {
        LogOutputError(*projector, "output stopped: ", "unknown error");
        failed = true;
    }

    try {
        if (device) device->Blank();
        // After a failure the device stays dark and held until the owner stops the runner.
        if (failed) WaitForStop();
    } catch (const std::exception& e) {
        LogOutputError(*projector, "blanking failed: ", e.what());
    } catch (...) {
        LogOutputError(*projector, "blanking failed: ", "unknown error");
    }
    try {
        ReleaseDeviceDriver(driver);
    } catch (const std::exception& e) {
        LogOutputError(*projector, "releasing the driver failed: ", e.what());
    } catch (...) {
        LogOutputError(*projector, "releasing the driver failed: ", "unknown error");
    }
}
