/*
 * Shows a test frame on one projector's device, using a driver lease that Open takes and Release
 * gives back. Frames reach the device through Send, which works only while the driver is held for
 * test. The frame and settings outlast the lease, so a chosen frame appears again on the next
 * projector opened. Tick has to be called regularly for devices that do not repeat a frame
 * themselves.
 */
#include "hardware/ProjectorTestOutput.h"

#include <thread>

#include "output/DriverManagerRegistry.h"

ProjectorTestOutput::ProjectorTestOutput(IClock& clock) : m_clock(clock) {}

ProjectorTestOutput::~ProjectorTestOutput() { Release(); }

bool ProjectorTestOutput::IsHeld() const { return m_lease && m_lease.Driver()->IsHeldForTest(); }

bool ProjectorTestOutput::NeedsResend() const
{
    return IsHeld() && !m_frame.points.empty() && m_lease.FrameDevice() && !m_lease.FrameDevice()->RepeatsFrame();
}

ProjectorTestOutput::Status ProjectorTestOutput::Open(const CProjectorConfiguration& projector,
                                                      std::shared_ptr<const CProjectorConfiguration> settings)
{
    // The previous device is blanked and returned before another is opened, even if the new one
    // turns out not to be ready.
    Release();
    m_settings = std::move(settings);
    if (!projector.Controller) return Status::NoController;
    const CProjectorController& controller = *projector.Controller;
    m_lease = OpenDeviceDriver(controller.name, controller.instanceNumber, controller.data);
    if (!m_lease) return Status::NotReady;
    if (m_frameChosen) {
        m_lease.Driver()->SetHeldForTest(true);
        Send(m_settings);
    }
    return Status::Ready;
}

void ProjectorTestOutput::Release()
{
    if (!m_lease) return;
    if (IsHeld() && m_lease.FrameDevice()) {
        // The device's last point is dark before players and previews get it back.
        m_lease.FrameDevice()->DoBlank();
    }
    m_lease.Driver()->SetHeldForTest(false);
    m_lease.Release();
    m_lastSend.reset();
}

void ProjectorTestOutput::ShowFrame(LaserFrame frame, std::shared_ptr<const CProjectorConfiguration> settings)
{
    m_frame = std::move(frame);
    m_frameChosen = true;
    if (!m_lease) return;
    // The hold must come first, because Send does nothing without it.
    m_lease.Driver()->SetHeldForTest(true);
    Send(std::move(settings));
}

void ProjectorTestOutput::ClearFrame()
{
    m_frame = LaserFrame();
    m_frameChosen = false;
    if (!m_lease) return;
    Send(m_settings);  // blanks: there is no frame
    // Lifted after the blanking for the same reason.
    m_lease.Driver()->SetHeldForTest(false);
    m_lastSend.reset();
}

void ProjectorTestOutput::Send(std::shared_ptr<const CProjectorConfiguration> settings)
{
    // Null means keep the current settings, which is how Tick resends.
    if (settings) m_settings = std::move(settings);
    if (!IsHeld() || !m_lease.FrameDevice()) return;
    IFrameDevice& device = *m_lease.FrameDevice();
    // Stamped before writing, so a failed send also waits a full period before Tick tries again.
    m_lastSend = m_clock.Now();
    if (m_frame.points.empty() || !m_settings) {
        device.DoBlank();
        return;
    }
    OutputFrame output;
    output.points = m_settings->TransformFrame(m_frame);
    output.pointRate = m_settings->MaxPPS;
    output.projector = m_settings;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (device.DoWriteFrame(output)) return;
        // A busy device takes the frame a moment later; give up after the last attempt until
        // the next change or resend.
        if (attempt + 1 < kWriteAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ProjectorTestOutput::Tick()
{
    if (!NeedsResend()) return;
    if (m_lastSend && m_clock.Now() - *m_lastSend < kResendPeriod) return;
    Send(nullptr);
}
