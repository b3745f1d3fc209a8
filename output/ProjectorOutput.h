// Sends a changing frame to one configured projector from a thread of its own, for windows that
// show frames on a laser outside a player (previews, the desk, vision). The owner starts it with
// a projector name, replaces the frame whenever it has a new one and stops it; every 33 ms of
// its clock (plus correction and write time) the thread corrects the current frame with the
// projector's settings snapshot and writes it to the driver. Start, Stop and the destructor
// belong to the owner's thread; SetFrame and SetProjector may come from any one thread (the
// owner's or its own producer) while the runner runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/LaserFrame.h"
#include "core/OutputFrame.h"
#include "core/ProjectorConfiguration.h"
#include "output/DriverLease.h"
#include "platform/Clock.h"
#include "platform/SnapshotSlot.h"

class CProjectorOutput {
public:
    // Frames follow each other 33 ms apart (plus correction and write time).
    static constexpr int kFramePeriodMs = 33;

    // clock paces the frames (tests pass a FakeClock); it outlives the runner.
    explicit CProjectorOutput(IClock& clock = SteadyClock());
    // Stops a running runner exactly as Stop does.
    ~CProjectorOutput();
    CProjectorOutput(const CProjectorOutput&) = delete;
    CProjectorOutput& operator=(const CProjectorOutput&) = delete;

    // Opens the driver of the named projector (exact name) and starts the output thread. Nothing
    // happens while running. Throws InstanceNotSetError ("Instance not set.") without a
    // configuration, and passes on what opening the driver throws. An unknown projector, one
    // without controller or without driver leaves the runner stopped. The runner corrects with
    // a snapshot of the projector as configured now: publishing a new configuration later does
    // not change it (SetProjector does).
    void Start(const std::wstring& projectorName);
    // Ends the thread (which blanks the device once and releases the driver), then empties the
    // frame. Nothing while stopped.
    void Stop();
    // Replaces the points to show (uncorrected). Allowed while stopped; reuses the capacity.
    void SetFrame(const std::vector<LaserPoint>& points);
    // Publishes new settings to correct with from the next frame on (a settings dialog's live
    // output). Null is ignored. The driver stays the one opened by Start.
    void SetProjector(std::shared_ptr<const CProjectorConfiguration> projector);
    // The settings the next frame is corrected with; null before the first Start.
    std::shared_ptr<const CProjectorConfiguration> Projector() const { return m_projector.Load(); }
    bool IsRunning() const { return running; }

    // 30 frames a second of pointCount points, raised to minPps, then lowered to maxPps (so
    // maxPps wins when the two cross).
    static int32_t PointRate(size_t pointCount, int32_t minPps, int32_t maxPps);

private:
    void Run() noexcept;

    IClock& m_clock;
    std::mutex mutex;                // guards frame
    std::thread thread;
    std::vector<LaserPoint> frame;   // guarded by mutex
    SnapshotSlot<CProjectorConfiguration> m_projector;  // loaded by the thread per frame
    DriverLease m_lease;             // released by the thread before it ends
    bool running = false;            // owner's thread only
    ClockEvent m_stop;               // set by Stop, reset by Start

    // The thread's own buffers, kept warm so that a tick allocates nothing.
    std::vector<LaserPoint> m_points;
    OutputFrame m_output;
};
