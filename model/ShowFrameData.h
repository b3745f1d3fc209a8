// Show frame files: the binary, raw-deflate compressed output of a compiled show. Decompressed,
// the file holds one event list per TTL device ({int32 ms, int32 value} records), one per DMX
// device ({int32 ms, one byte per channel} records), one frame index per projector ({int32 ms,
// int32 offset} entries) and then the frame records ({uint16 count, count x (int16 x, int16 y,
// uint8 r, g, b)}), little-endian, counts first. Section counts come from the show document.
// Index and event times lie on the show's frame grid (FrameGrid), which the compiler, the
// writers, the lookup and the player's snapping share.
// A loaded CShowFrameData is immutable: any number of threads may look frames up at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/ChunkedBytes.h"
#include "core/DeviceConfiguration.h"
#include "core/DmxDeviceDef.h"
#include "core/LaserFrame.h"
#include "model/FrameGrid.h"
#include "platform/Bytes.h"
#include "platform/FileIo.h"

class CShowFile;

struct ShowTtlEvent {
    int32_t timeMs = 0;
    int32_t value = 0;
};

struct ShowDmxEvent {
    int32_t timeMs = 0;
    std::vector<uint8_t> values;  // one per channel, channel 1 first
};

// The frame period of a show in ms, in float: 1000 / frameRate. A rate of 0 or less throws
// std::invalid_argument("Invalid frame rate.").
float ShowFramePeriod(int32_t frameRate);

// The frame grid of a show; a rate of 0 or less throws std::invalid_argument("Invalid frame
// rate.").
FrameGrid ShowFrameGrid(int32_t frameRate);

// The index time of frame i: its time on the grid, saturated at the int32 range.
int32_t ShowIndexTime(const FrameGrid& grid, int64_t frameNumber);

// The time of frame i on the grid of files compiled before the grid was exact: roundf(i x
// period) in single precision. From about an hour into a show their times lie a ms off the
// exact grid, beyond 2^25 ms several; they still load.
int32_t FloatGridTimeOfFrame(int64_t frameNumber, int32_t frameRate);

// Inflated show frame files larger than this are refused ("File too large.").
constexpr uint64_t kMaxShowFrameFileBytes = uint64_t(8) << 30;

class CShowFrameData {
public:
    // Loads the file at path, read with the show's frame rate, its length in ms (0: not known)
    // and device counts; channelCounts has one entry per DMX device. Only what a compile writes
    // loads: each device's events from 0 on at rising times of the frame grid, within the show
    // and its frames; every projector's index at every grid time from 0 to the show's length,
    // or at 0 alone (a show compiled without a length); one projector without devices, as an
    // old show converted, may hold any number of frames; whole frame records of one point or
    // more to the end, each named by index entries of one projector (they may share one).
    // Times lie on the exact grid or, throughout, on the single-precision grid of earlier
    // compiles.
    // Anything else throws "The show frame file does not match the show's devices. Compile the
    // show again.", but a count that runs past the end of the content throws
    // std::overflow_error("Attempted to read past end of stream."), as for a file cut short. A
    // frameRate of 0 or less throws "Invalid frame rate."; a file that cannot be read throws its
    // reader's error ("Unable to open file.", "File too large." ...) followed by "\r\n" and path.
    CShowFrameData(const std::wstring& path, int32_t frameRate, int32_t durationMs, int32_t projectorCount,
                   int32_t ttlDeviceCount, const std::vector<int32_t>& channelCounts);
    // The same from decompressed content.
    CShowFrameData(ChunkedBytes content, int32_t frameRate, int32_t durationMs, int32_t projectorCount, int32_t ttlDeviceCount,
                   const std::vector<int32_t>& channelCounts);

    // The frame of the projector at timeMs: the entry of exactly that time, else that of the
    // grid frame nearest timeMs, so any time of the show finds its frame however long the show; an empty frame when the index has neither. A stored list whose first point is
    // blanked gets that point twice. Never throws but for memory.
    LaserFrame GetFrameAt(int32_t timeMs, int32_t projectorIndex) const;
    // The same into frame, reusing its points' capacity; false (frame emptied) when none.
    bool GetFrameAt(int32_t timeMs, int32_t projectorIndex, LaserFrame& frame) const;

    int32_t ProjectorCount() const { return static_cast<int32_t>(m_index.size()); }
    // The index of a projector: (time, offset) in ascending time, one entry per time.
    const std::vector<std::pair<int32_t, int32_t>>& Index(int32_t projectorIndex) const { return m_index.at(static_cast<size_t>(projectorIndex)); }
    uint64_t DataSize() const { return m_content.Size(); }

    std::vector<std::vector<ShowTtlEvent>> ttlEvents;  // one list per TTL device
    std::vector<std::vector<ShowDmxEvent>> dmxEvents;  // one list per DMX device

private:
    void Parse(int32_t durationMs, int32_t projectorCount, int32_t ttlDeviceCount, const std::vector<int32_t>& channelCounts);
    // Whether every event and index time lies on the exact grid (or the single-precision one),
    // and the index runs as a compile writes it.
    bool TimesOnGrid(bool floatGrid, int64_t showEnd, bool converted) const;
    void CheckFrameLayout() const;
    bool DecodeRecord(int32_t offset, LaserFrame& frame) const;

    ChunkedBytes m_content;
    uint64_t m_dataStart = 0;
    FrameGrid m_grid;
    bool m_floatGrid = false;  // the file's times lie on the single-precision grid
    std::vector<std::vector<std::pair<int32_t, int32_t>>> m_index;
};

// Appends one frame record; returns its size in bytes. A frame without points is stored as one
// point of seven zero bytes. More than 65535 points throws std::length_error("A frame of more
// than 65535 points cannot be stored in a show.").
int32_t WriteShowFrameRecord(ByteWriter& out, const LaserFrame& frame);

// Builds a complete show frame file: frames of several projectors on the show's frame grid and
// the events of its TTL and DMX devices (stored in ascending time, equal times in the order
// added). A frame whose index time equals an earlier one's replaces it in the index. It writes
// what it is given: only a file laid out as a compile lays it out loads (see CShowFrameData).
class CShowFrameFileWriter {
public:
    // Throws "Invalid frame rate." for a rate of 0 or less.
    CShowFrameFileWriter(int32_t frameRate, int32_t projectorCount, int32_t ttlDeviceCount, std::vector<int32_t> dmxChannelCounts);

    // Removes the spool file.
    ~CShowFrameFileWriter();
    CShowFrameFileWriter(const CShowFrameFileWriter&) = delete;
    CShowFrameFileWriter& operator=(const CShowFrameFileWriter&) = delete;

    // Keeps the frame records in an uncompressed file at path instead of memory, so that a long
    // show is never held whole; before the first frame. The file is created (replacing one
    // there) and removed with the writer. Throws "Unable to open file.".
    void SpoolFramesTo(const std::wstring& path);

    // Frame frameNumber of a projector (index time ShowIndexTime(grid, frameNumber)).
    void AddFrame(int32_t projectorIndex, int64_t frameNumber, const LaserFrame& frame);
    void AddTtlEvent(int32_t deviceIndex, int32_t timeMs, int32_t value);
    // values must hold the device's channel count (std::invalid_argument otherwise).
    void AddDmxEvent(int32_t deviceIndex, int32_t timeMs, std::span<const uint8_t> values);

    // The decompressed file.
    std::vector<uint8_t> Content() const;
    // Compressed to path through an atomic replace.
    void Save(const std::wstring& path) const;
    // The same, telling progress how many of the frame data's bytes are compressed after each
    // piece of about a megabyte; when it answers false the old file stays and Save returns false.
    bool Save(const std::wstring& path, const std::function<bool(uint64_t done, uint64_t total)>& progress) const;

private:
    // The sections before the frame data: TTL and DMX events, then the frame indexes.
    std::vector<uint8_t> Sections() const;
    // The frame data in pieces of at most a spool chunk, in order, until take answers false
    // (then false).
    bool ForEachFramePiece(const std::function<bool(std::span<const uint8_t>)>& take) const;

    FrameGrid m_grid;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> m_index;  // per projector, in the order added
    std::vector<std::vector<ShowTtlEvent>> m_ttl;
    std::vector<int32_t> m_channelCounts;
    std::vector<std::vector<ShowDmxEvent>> m_dmx;
    ByteWriter m_frames;  // the records not yet spooled (all of them without a spool)
    std::unique_ptr<OutputFile> m_spool;
    std::wstring m_spoolPath;
    uint64_t m_spooled = 0;  // bytes in the spool file
};

// A show frame file of one projector and no devices: frame i at ShowIndexTime(grid, i);
// of frames that fall on one time only the last is stored.
void WriteShowFrameFile(const std::wstring& path, const std::vector<LaserFrame>& frames, int32_t frameRate);

// Converts a frame file written before "1.9.0.0" (a compressed ILDA file) in place: its bytes are
// first copied to the same path with the extension ".old". Throws "Invalid frame rate.", the
// ILDA reader's errors or the copy's std::filesystem::filesystem_error; nothing is written then.
void ConvertOldShowFrameFile(const std::wstring& frameFilePath, int32_t frameRate);

// The channel counts of a show's DMX devices, as the frame data is loaded with them: the
// built-in definition of each id, else the user's. A definition found in neither folder throws
// "Unable to find the DMX device definition <id>."; an unreadable one its reader's error.
std::vector<int32_t> ShowDmxChannelCounts(const std::vector<CDmxDeviceConfiguration>& devices,
                                          const DmxFolders& folders = DmxFolders::Default());

// Loads the frame data of a show: its frame file (ShowFrameFilePath) with the show's projector
// and device counts and the channel counts of its DMX definitions. A definition found in
// neither folder throws "Unable to find the DMX device definition <id>." (the file's sections
// would otherwise be misread); an unreadable one throws its reader's error.
std::unique_ptr<CShowFrameData> LoadShowFrameData(const CShowFile& show, const DmxFolders& folders = DmxFolders::Default());
