// The live test output of the projector settings dialog: holds the driver of the projector
// being adjusted and, while a test frame is chosen, holds it for test so that players and
// preview outputs sharing the driver send nothing; the dialog's corrected test frame goes out
// through the driver's direct write at the projector's MaxPPS, after every change and, for
// devices that do not repeat frames, again every 50 ms (Tick, paced on the given clock). When
// the test frame is dropped, another projector is chosen or the output ends, the device is
// blanked (when a frame was shown), the hold cleared and the driver released. UI thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "core/LaserFrame.h"
#include "core/ProjectorConfiguration.h"
#include "output/DriverLease.h"
#include "platform/Clock.h"

class ProjectorTestOutput {
public:
    static constexpr std::chrono::milliseconds kResendPeriod{50};
    static constexpr int kWriteAttempts = 10;

    enum class Status {
        NoController,  // the projector has no controller
        NotReady,      // its driver could not be opened
        Ready,         // the driver is held
    };

    explicit ProjectorTestOutput(IClock& clock = SteadyClock());
    ~ProjectorTestOutput();
    ProjectorTestOutput(const ProjectorTestOutput&) = delete;
    ProjectorTestOutput& operator=(const ProjectorTestOutput&) = delete;

    // Releases the driver held so far, then opens the projector's controller's driver (passing
    // on what opening throws). With a test frame chosen the new driver is held for test and the
    // frame sent.
    Status Open(const CProjectorConfiguration& projector, std::shared_ptr<const CProjectorConfiguration> settings);
    // Blanks the device when a test frame was shown, clears the hold and gives the driver back.
    void Release();

    // A test frame was chosen: the driver is held and the corrected frame sent.
    void ShowFrame(LaserFrame frame, std::shared_ptr<const CProjectorConfiguration> settings);
    // "(None)": the device is blanked, the hold cleared; the driver stays open.
    void ClearFrame();
    // Writes the corrected test frame (or a blank without one) through the direct operations;
    // nothing unless a driver is held for test. A refused write is tried again 1 ms later, at
    // most kWriteAttempts times.
    void Send(std::shared_ptr<const CProjectorConfiguration> settings);
    // Resends the frame once kResendPeriod has passed since the last send, for devices that do
    // not repeat frames by themselves. Called often by the dialog's timer.
    void Tick();

    bool HasDriver() const { return static_cast<bool>(m_lease); }
    bool IsHeld() const;
    bool HasFrame() const { return m_frameChosen; }
    // True when the held device needs the periodic resend.
    bool NeedsResend() const;

private:
    IClock& m_clock;
    DriverLease m_lease;
    LaserFrame m_frame;         // the uncorrected test frame
    bool m_frameChosen = false;  // a test frame is chosen: the driver is held for test
    std::shared_ptr<const CProjectorConfiguration> m_settings;  // what the frame was last corrected with
    std::optional<IClock::TimePoint> m_lastSend;
};
