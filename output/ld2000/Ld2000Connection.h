// One connection to the QM2000 library (libld2000.so): opening checks the controller, starts a
// session and, when this program is the library's only user, starts the output; when other
// software shares the library the user is warned and the output starts with the first frame.
// Closing resets the output (dark, frame 0) and frees the library. The manager and every driver
// own one; a connection is used under its owner's lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "output/DeviceWarning.h"
#include "platform/DynamicLibrary.h"

inline constexpr std::string_view kLd2000LibraryName = "ld2000";
constexpr int32_t kLd2000MaxPoints = 6000;
constexpr size_t kLd2000PointBytes = 36;
constexpr size_t kLd2000FrameBytes = 88;

// A point in the controller's coordinates (-8192..8191) with its colour bytes.
struct Ld2000Point {
    int16_t x = 0;
    int16_t y = 0;
    uint8_t red = 0, green = 0, blue = 0;
};

struct Ld2000Functions {
    using VoidFn = int32_t (*)();
    using OneFn = int32_t (*)(int32_t* value);
    using TwoFn = int32_t (*)(int32_t* a, int32_t* b);
    using SixFn = int32_t (*)(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e, int32_t* f);
    using WriteFrameExFn = int32_t (*)(const uint8_t* frame, const uint8_t* points);
    using PointerFn = int32_t (*)(int32_t* value, void* data);

    PointerFn ReadProjectionZone = nullptr;  // bound, never called
    OneFn InitialQMCheck = nullptr;
    VoidFn DisplayUpdate = nullptr;
    TwoFn DisplayBufferStatus = nullptr;
    OneFn DisplayFrame = nullptr;
    WriteFrameExFn WriteFrameEx = nullptr;
    PointerFn WritePoint = nullptr;  // bound, never called
    OneFn SetWorkingScanners = nullptr;
    PointerFn LoadPalette = nullptr;  // bound, never called
    OneFn SetWorkingTracks = nullptr;
    OneFn SetWorkingFrame = nullptr;
    VoidFn EndSession = nullptr;  // bound, never called
    SixFn BeginSessionEx = nullptr;
    OneFn DisplayFlags = nullptr;
    VoidFn ResetLD = nullptr;
    VoidFn OpenLDCommWindow = nullptr;  // bound, never called
    OneFn GetLDDLLModuleUsage = nullptr;
    OneFn DisplayProjectionZones = nullptr;
    SixFn DisplayFreq3 = nullptr;
};

// The frame record the library takes: rate / 600 at byte 56, the point count (at least 1) at
// 60, the frame's name from byte 64.
void WriteLd2000FrameRecord(uint8_t* at, int32_t pointRate, int32_t count);
// x, y, 0, 0, colour (red | green << 8 | blue << 16), 0, 0, 0, 0 as nine little-endian int32.
void WriteLd2000PointRecord(uint8_t* at, const Ld2000Point& point);

class Ld2000Connection {
public:
    Ld2000Connection(std::string_view libraryName, IDeviceWarningNotifier& warnings);
    ~Ld2000Connection();
    Ld2000Connection(const Ld2000Connection&) = delete;
    Ld2000Connection& operator=(const Ld2000Connection&) = delete;

    bool Valid() const { return m_valid; }
    // Shows points (at most kLd2000MaxPoints) at rate; false without a connection.
    bool WriteFrame(std::span<const Ld2000Point> points, int32_t rate);

private:
    void StartOutput();
    void End();

    DynamicLibrary m_library;
    Ld2000Functions m_f;
    bool m_started = false;
    bool m_valid = false;
    int32_t m_flags = 0;
    int32_t m_zones = 0;
    int32_t m_frameNumber = 1;
    std::array<uint8_t, kLd2000FrameBytes> m_frame{};
    std::array<uint8_t, kLd2000MaxPoints * kLd2000PointBytes> m_points{};
};
