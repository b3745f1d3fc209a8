// Sends a changing frame to one configured projector from a thread of its own, for windows that
// show frames on a laser outside a player (previews, the desk, vision). The owner starts it with
// a projector name, replaces the frame whenever it has a new one and stops it; about every
// 33 ms the thread corrects the current frame for the projector and writes it to the driver.
// Start, Stop and the destructor belong to the owner's thread; SetFrame may come from any one
// thread (the owner's or its own producer) while the runner runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/LaserFrame.h"
#include "core/OutputFrame.h"
#include "core/ProjectorConfiguration.h"

class CDeviceDriver;

class CProjectorOutput {
public:
    // Frames follow each other 33 ms apart (plus correction and write time).
    static constexpr int kFramePeriodMs = 33;

    CProjectorOutput() = default;
    // Stops a running runner exactly as Stop does.
    ~CProjectorOutput();
    CProjectorOutput(const CProjectorOutput&) = delete;
    CProjectorOutput& operator=(const CProjectorOutput&) = delete;

    // Opens the driver of the named projector (exact name) and starts the output thread. Nothing
    // happens while running. Throws InstanceNotSetError ("Instance not set.") without a
    // configuration, and passes on what opening the driver throws. An unknown projector, one
    // without controller or without driver leaves the runner stopped. The runner keeps its own
    // copy of the projector: saving the configuration may replace the configured ones.
    void Start(const std::wstring& projectorName);
    // Ends the thread (which blanks the device once and releases the driver), then empties the
    // frame. Nothing while stopped.
    void Stop();
    // Replaces the points to show (uncorrected). Allowed while stopped; reuses the capacity.
    void SetFrame(const std::vector<LaserPoint>& points);
    bool IsRunning() const { return running; }

    // 30 frames a second of pointCount points, raised to minPps, then lowered to maxPps (so
    // maxPps wins when the two cross).
    static int32_t PointRate(size_t pointCount, int32_t minPps, int32_t maxPps);

private:
    void Run() noexcept;
    void WaitForStop();

    std::mutex mutex;                // guards frame
    std::thread thread;
    std::vector<LaserPoint> frame;   // guarded by mutex
    std::unique_ptr<CProjectorConfiguration> projector;  // the runner's copy; read by the thread
    CDeviceDriver* driver = nullptr; // released by the thread before it ends
    bool running = false;            // owner's thread only

    // The stop event: set by Stop, consumed by the thread that sees it.
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    bool m_stopRequested = false;    // guarded by m_stopMutex

    // The thread's own buffers, kept warm so that a tick allocates nothing.
    std::vector<LaserPoint> m_points;
    OutputFrame m_output;
};
