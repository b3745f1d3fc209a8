// The process-wide state through which the model reaches the project being edited or played:
// the current project, its frame period in ms and frame grid, frame snapping, and the project's
// ILDA cache.
// The UI thread writes the current project and the period (a project is built or read, a show
// loaded); the players' output threads read them while playing, so both are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/IldaFile.h"
#include "model/FrameGrid.h"

class CProject;

// The project constructed last; valid only while that project lives.
extern std::atomic<CProject*> g_currentProject;

// 1000 / frameRate of the project created or read last (or of the show loaded last), in ms;
// 0 until then. Kept in float: frame snapping and indices depend on its exact value.
extern std::atomic<float> g_framePeriodMs;

// Sets g_framePeriodMs to 1000 / frameRate in float; a rate of 0 or less counts as 30.
void SetFramePeriodFromRate(int32_t frameRate);

// The frame grid of the current project (or show): its rate is 1000 / g_framePeriodMs, exact
// for any rate below eight million. None while no usable period is set.
std::optional<FrameGrid> CurrentFrameGrid();

// t moved to the time of the nearest frame of the grid (halves away from zero), within the int32
// range; t itself while no period is set.
int32_t SnapToFrame(int32_t t);

// The time of the grid frame `frames` after the first one at or after t (before it when
// negative), within the int32 range: where an element from t that holds that many frames ends,
// or where one frame moves an element's first frame. At 30 frames a second while no period is
// set.
int32_t GridTimeAfter(int32_t t, int64_t frames);

// Project time t within an element covering [start, end), on the current grid (30 frames a
// second while no period is set): see FrameGrid::InElement.
ElementTime ElementTimeAt(int64_t start, int64_t end, int64_t t);

// One ILDA file of a project's cache with the number of animation elements that use it.
struct IldaCacheEntry {
    IldaFile file;
    int32_t useCount = 0;
};

// What frame sources need of a project: its ILDA files by name.
class IIldaFileProvider {
public:
    // The file named name (compared ignoring case) with its use count raised, or null.
    virtual IldaFile* AcquireIldaFile(const std::wstring& name) = 0;

protected:
    ~IIldaFileProvider() = default;
};

// A project's ILDA files by file name, keys compared ignoring (ASCII) case. Sources and morphs
// keep pointers to the entries: an entry never moves, is never removed, and an entry in use is
// never replaced. UI thread only; the output threads only read the files.
class IldaCache : public IIldaFileProvider {
public:
    struct NoCaseLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    IldaFile* AcquireIldaFile(const std::wstring& name) override;

    // Stores file under name with use count 0. An existing entry of that name keeps its place:
    // its file is replaced while no source uses it; in use, nothing changes and false is returned.
    bool Store(const std::wstring& name, IldaFile file);

    // Takes an entry that nothing uses out of the cache; false (nothing changes) while its use
    // count is above 0 or when there is none. Its file stays alive with the cache, since undo
    // actions may still hold elements that point at it.
    bool Remove(const std::wstring& name);
    IldaCacheEntry* Find(const std::wstring& name);
    const IldaCacheEntry* Find(const std::wstring& name) const;
    std::vector<std::wstring> GetIldaFilePaths() const;  // the keys in map order
    std::vector<IldaFile*> GetIldaFiles();               // the files in map order
    size_t size() const { return m_entries.size(); }

private:
    std::map<std::wstring, std::unique_ptr<IldaCacheEntry>, NoCaseLess> m_entries;
    std::vector<std::unique_ptr<IldaCacheEntry>> m_removed;  // out of the cache, still pointed at
};
