/*
 * Holds the current project and its frame period, converts times to the frame grid, and implements
 * the ILDA cache. The grid is rebuilt from the period at each call, so a new period takes effect
 * at once. Grid results are computed in 64 bits and brought back to a frame inside the int32
 * range. The cache hands out raw pointers into entries owned on the heap, and its use counts
 * decide whether an entry may be replaced or removed.
 */
#include "model/CurrentProject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::atomic<CProject*> g_currentProject{nullptr};
std::atomic<float> g_framePeriodMs{0.0f};

void SetFramePeriodFromRate(int32_t frameRate)
{
    if (frameRate <= 0) frameRate = 30;
    g_framePeriodMs.store(1000.0f / static_cast<float>(frameRate));
}

std::optional<FrameGrid> CurrentFrameGrid()
{
    // A single relaxed load suffices: the rate is derived from this one value alone.
    const float p = g_framePeriodMs.load(std::memory_order_relaxed);
    // The negated comparison also rejects NaN.
    if (!(p > 0.0f) || !std::isfinite(p)) return std::nullopt;
    // Rounding undoes the float error of the period: 30 is stored as about 33.333332, which gives
    // back slightly more than 30. The clamp keeps the cast in range and the rate at 1 or more, as
    // for a period of 5000 ms, whose 0.2 rounds to 0.
    const double rate = std::round(1000.0 / static_cast<double>(p));
    return FrameGrid(static_cast<int32_t>(std::clamp(rate, 1.0, static_cast<double>(INT32_MAX))));
}

int32_t SnapToFrame(int32_t t)
{
    const std::optional<FrameGrid> grid = CurrentFrameGrid();
    if (!grid) return t;
    const int64_t snapped = grid->Snap(t);
    // The nearest frame may lie beyond the int32 range: the last one within it then.
    if (snapped > INT32_MAX) return static_cast<int32_t>(grid->TimeOf(grid->FrameAt(INT32_MAX)));
    if (snapped < INT32_MIN) return static_cast<int32_t>(grid->TimeOf(grid->FirstFrameFrom(INT32_MIN)));
    return static_cast<int32_t>(snapped);
}

int32_t GridTimeAfter(int32_t t, int64_t frames)
{
    // At 30 frames a second, t = 1000 and 30 frames give 2000. The clamp on the count below keeps
    // the sum of frame numbers from overflowing int64.
    const FrameGrid grid = CurrentFrameGrid().value_or(FrameGrid(30));
    const int64_t first = grid.FirstFrameFrom(t);
    // Frame counts from hostile files stay within any show.
    const int64_t limit = int64_t(1) << 50;
    const int64_t time = grid.TimeOf(first + std::clamp(frames, -limit, limit));
    if (time > INT32_MAX) return static_cast<int32_t>(grid.TimeOf(grid.FrameAt(INT32_MAX)));
    if (time < INT32_MIN) return static_cast<int32_t>(grid.TimeOf(grid.FirstFrameFrom(INT32_MIN)));
    return static_cast<int32_t>(time);
}

ElementTime ElementTimeAt(int64_t start, int64_t end, int64_t t)
{
    return CurrentFrameGrid().value_or(FrameGrid(30)).InElement(start, end, t);
}

// Only A to Z are folded, so "Show.ild" and "show.ILD" are one key, while accented letters still
// differ by case. When one name is the start of the other, the shorter sorts first.
bool IldaCache::NoCaseLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        wchar_t ca = a[i], cb = b[i];
        if (ca >= L'A' && ca <= L'Z') ca = ca - L'A' + L'a';
        if (cb >= L'A' && cb <= L'Z') cb = cb - L'A' + L'a';
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

IldaFile* IldaCache::AcquireIldaFile(const std::wstring& name)
{
    IldaCacheEntry* entry = Find(name);
    if (!entry) return nullptr;
    // The count stops at its maximum instead of overflowing to a negative value, which would make
    // a used entry look free.
    if (entry->useCount < INT32_MAX) ++entry->useCount;
    return &entry->file;
}

bool IldaCache::Store(const std::wstring& name, IldaFile file)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end()) {
        auto entry = std::make_unique<IldaCacheEntry>();
        entry->file = std::move(file);
        m_entries.emplace(name, std::move(entry));
        return true;
    }
    if (it->second->useCount > 0) return false;
    // Moving into the existing entry keeps the address of its IldaFile, and the key keeps the
    // spelling it was first stored under.
    it->second->file = std::move(file);
    return true;
}

bool IldaCache::Remove(const std::wstring& name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end() || it->second->useCount > 0) return false;
    // Ownership moves to m_removed before the erase, which would otherwise destroy the file.
    // Storing the same name later creates a separate entry.
    m_removed.push_back(std::move(it->second));
    m_entries.erase(it);
    return true;
}

IldaCacheEntry* IldaCache::Find(const std::wstring& name)
{
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.get();
}

const IldaCacheEntry* IldaCache::Find(const std::wstring& name) const
{
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.get();
}

std::vector<std::wstring> IldaCache::GetIldaFilePaths() const
{
    std::vector<std::wstring> out;
    out.reserve(m_entries.size());
    for (const auto& [key, entry] : m_entries) out.push_back(key);
    return out;
}

// Handing out these pointers does not raise any use count.
std::vector<IldaFile*> IldaCache::GetIldaFiles()
{
    std::vector<IldaFile*> out;
    out.reserve(m_entries.size());
    for (auto& [key, entry] : m_entries) out.push_back(&entry->file);
    return out;
}
