// A driver family for tests: each registered family has a configurable number of devices whose
// drivers offer frames, TTL and DMX and record every call with its steady-clock time (frames,
// blanks, TTL writes, DMX writes, stops) in the family's log, which outlives the drivers. Each
// test registers a family of its own under its own name (the registry keeps managers until the
// process ends). The log is safe to read from the test thread while output threads write.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "output/DeviceDriverManager.h"
#include "tests/support/Waits.h"

struct FakeDriverCall {
    enum class Kind {
        Frame,  // WriteFrame or DoWriteFrame reached the device
        Blank,  // DoBlank reached the device
        Ttl,    // a new TTL state was written
        Dmx,    // a DMX write
        Stop,   // the manager stopped the driver
        EndDark,  // the manager ended the output dark before a stop
    };
    Kind kind = Kind::Frame;
    std::chrono::steady_clock::time_point time;
    int32_t deviceIndex = 0;
    std::vector<LaserPoint> points;  // Frame
    int32_t pointRate = 0;           // Frame
    uint16_t ttlState = 0;           // Ttl
    int32_t firstChannel = 0;        // Dmx, after ClampDmxRange
    std::vector<uint8_t> dmx;        // Dmx
};

class FakeDriverLog {
public:
    void Add(FakeDriverCall call);
    std::vector<FakeDriverCall> Calls() const;
    std::vector<FakeDriverCall> Calls(FakeDriverCall::Kind kind) const;
    size_t Count(FakeDriverCall::Kind kind) const;
    void Clear();
    // Waits until done() holds, looking again at each call logged; false when it does not
    // within limit. done() runs without the log's lock, so it may read the log.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kEventLimit) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_callAdded;
    uint64_t m_callsAdded = 0;
    std::vector<FakeDriverCall> m_calls;
};

// True when what device last played is dark: after its last frame came a blank, and a dark end
// (EndDark) or stop, if any, came after that blank. A device that never played is dark too.
bool EndsDark(const std::vector<FakeDriverCall>& calls, int32_t deviceIndex);

class CFakeDriverManager : public CDeviceDriverManager {
public:
    CFakeDriverManager(std::wstring familyName, int32_t deviceCount, Keying keying);

    void Enumerate() override;

    // Settings and counters of the fake; change settings only while no output thread runs.
    int32_t deviceCount;           // devices found by the next Enumerate
    bool repeatsFrame = true;      // RepeatsFrame of new drivers
    bool writeResult = true;       // what DoWriteFrame answers
    bool endDarkResult = true;     // what EndDark answers
    bool failCreate = false;       // driver construction throws std::runtime_error("fake device failed")
    int throwingWrites = 0;        // the first writes of each new driver throw std::runtime_error("fake write failed")
    // Runs inside each EndDark of the drivers made from now on (their mutex held), after the
    // call is logged: a test holds a dark end there as long as a slow device would.
    std::function<void(int32_t deviceIndex)> duringEndDark;
    int enumerateCount = 0;        // Enumerate calls that searched
    int closeDevicesCount = 0;     // times the family closed its devices
    int driversCreated = 0;
    FakeDriverLog log;
    const std::wstring familyName;

    // Live drivers of every fake family (constructed and not yet deleted).
    static int LiveDrivers();

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;
    void CloseDevices() override;
};

// Registers a fake family under name (or returns the one already registered there).
CFakeDriverManager& RegisterFakeDriverFamily(const std::wstring& name, int32_t deviceCount = 1,
                                             CDeviceDriverManager::Keying keying = CDeviceDriverManager::Keying::ByIndex);
