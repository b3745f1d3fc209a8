/*
 * Binds the controller library, opens a session and shows frames through it. The constructor sets
 * m_valid only after binding, check and session start all succeeded, and WriteFrame and End do
 * nothing without it. m_started records whether this connection has set up the output: the
 * constructor or the first WriteFrame does so, and End resets the output only in that case.
 * WriteFrame packs the points into member buffers, writes them to the session's frame and then
 * displays that frame.
 */
#include "output/ld2000/Ld2000Connection.h"

#include <algorithm>
#include <cstring>

#include "output/VendorLibrary.h"

namespace {

constexpr char kFrameName[] = "Korvantel Laser Frame  ";

}  // namespace

void WriteLd2000FrameRecord(uint8_t* at, int32_t pointRate, int32_t count)
{
    std::memset(at, 0, kLd2000FrameBytes);
    // Integer division drops the remainder: 60000 gives 100, 20000 gives 33.
    PutI32(at + 56, pointRate / 600);
    PutI32(at + 60, std::max(count, 1));
    // The 24 bytes from 64 on end exactly at the record's 88, so a longer name would overrun it.
    std::memcpy(at + 64, kFrameName, sizeof kFrameName);  // 23 characters and the zero byte
}

void WriteLd2000PointRecord(uint8_t* at, const Ld2000Point& point)
{
    std::memset(at, 0, kLd2000PointBytes);
    PutI32(at, point.x);
    PutI32(at + 4, point.y);
    PutU32(at + 16, uint32_t{point.red} | uint32_t{point.green} << 8 | uint32_t{point.blue} << 16);
}

Ld2000Connection::Ld2000Connection(std::string_view libraryName, IDeviceWarningNotifier& warnings)
    : m_library(DynamicLibrary::Load(libraryName))
{
    Ld2000Functions& f = m_f;
    const DynamicLibrary& l = m_library;
    // All or nothing: the chain stops at the first name that fails to bind, so even functions that
    // are never called must be present.
    const bool bound = BindName(l, "ReadProjectionZone", f.ReadProjectionZone) && BindName(l, "InitialQMCheck", f.InitialQMCheck) &&
                       BindName(l, "DisplayUpdate", f.DisplayUpdate) && BindName(l, "DisplayBufferStatus", f.DisplayBufferStatus) &&
                       BindName(l, "DisplayFrame", f.DisplayFrame) && BindName(l, "WriteFrameEx", f.WriteFrameEx) &&
                       BindName(l, "WritePoint", f.WritePoint) && BindName(l, "SetWorkingScanners", f.SetWorkingScanners) &&
                       BindName(l, "LoadPalette", f.LoadPalette) && BindName(l, "SetWorkingTracks", f.SetWorkingTracks) &&
                       BindName(l, "SetWorkingFrame", f.SetWorkingFrame) && BindName(l, "EndSession", f.EndSession) &&
                       BindName(l, "BeginSessionEx", f.BeginSessionEx) && BindName(l, "DisplayFlags", f.DisplayFlags) &&
                       BindName(l, "ResetLD", f.ResetLD) && BindName(l, "OpenLDCommWindow", f.OpenLDCommWindow) &&
                       BindName(l, "GetLDDLLModuleUsage", f.GetLDDLLModuleUsage) &&
                       BindName(l, "DisplayProjectionZones", f.DisplayProjectionZones) && BindName(l, "DisplayFreq3", f.DisplayFreq3);
    if (!bound) {
        // Clears pointers bound before the failure, which would otherwise point into the unloaded
        // library.
        m_f = {};
        m_library.Unload();
        return;
    }
    int32_t result = 0;
    f.InitialQMCheck(&result);
    // Returning here or below leaves m_valid false, so every later WriteFrame returns false.
    if (result != 0) return;
    int32_t version = 0, frameNumber = 0, maxPoints = 0, maxBuffer = 0, undoFrames = 0;
    f.BeginSessionEx(&version, &frameNumber, &maxPoints, &maxBuffer, &undoFrames, &result);
    if (result != 0) return;
    int32_t usage = 0;
    f.GetLDDLLModuleUsage(&usage);
    if (usage == 1) {
        StartOutput();
    } else {
        warnings.Warn(L"QM2000 is being shared with other software.", L"Laser Warning");
    }
    m_frameNumber = frameNumber;
    m_valid = true;
}

Ld2000Connection::~Ld2000Connection() { End(); }

void Ld2000Connection::StartOutput()
{
    m_started = true;
    m_f.ResetLD();
    int32_t all = -1, flags = 0;
    m_f.SetWorkingTracks(&all);
    // The library gets a pointer to a non-const value and may change it, so -1 is set again before
    // the next call.
    all = -1;
    m_f.SetWorkingScanners(&all);
    m_f.DisplayFlags(&flags);
    int32_t point = 60000, vector = 60000, abstract = 60000, actualPoint = 0, actualVector = 0, actualAbstract = 0;
    m_f.DisplayFreq3(&point, &vector, &abstract, &actualPoint, &actualVector, &actualAbstract);
}

bool Ld2000Connection::WriteFrame(std::span<const Ld2000Point> points, int32_t rate)
{
    if (!m_valid) return false;
    // Points past the limit are dropped, because m_points has room for exactly kLd2000MaxPoints
    // records.
    const size_t count = std::min(points.size(), static_cast<size_t>(kLd2000MaxPoints));
    for (size_t i = 0; i < count; ++i) WriteLd2000PointRecord(&m_points[i * kLd2000PointBytes], points[i]);
    WriteLd2000FrameRecord(m_frame.data(), rate, static_cast<int32_t>(count));
    // Reached on the first frame when the constructor found the library shared and left the output
    // alone.
    if (!m_started) StartOutput();
    // A local copy is passed so that the library cannot alter m_frameNumber; it is reloaded before
    // DisplayFrame for the same reason.
    int32_t frame = m_frameNumber;
    m_f.SetWorkingFrame(&frame);
    m_f.WriteFrameEx(m_frame.data(), m_points.data());
    int32_t tracks = 1, flags = m_flags, zones = m_zones;
    m_f.SetWorkingTracks(&tracks);
    m_f.DisplayFlags(&flags);
    frame = m_frameNumber;
    m_f.DisplayFrame(&frame);
    m_f.DisplayProjectionZones(&zones);
    int32_t status = 0, other = 0;
    m_f.DisplayBufferStatus(&status, &other);
    // The update is requested only at buffer status 0; with another status the call still returns
    // true.
    if (status == 0) m_f.DisplayUpdate();
    return true;
}

void Ld2000Connection::End()
{
    if (!m_valid) return;
    m_valid = false;
    // A connection that never started the output leaves it untouched on closing.
    if (m_started) {
        m_started = false;
        m_f.ResetLD();
        int32_t all = -1, flags = 0, frame = 0;
        m_f.SetWorkingTracks(&all);
        all = -1;
        m_f.SetWorkingScanners(&all);
        m_f.DisplayFlags(&flags);
        m_f.DisplayFrame(&frame);
        m_f.DisplayUpdate();
    }
    // The pointers are dropped before the code they point to is unloaded.
    m_f = {};
    m_library.Unload();
}
