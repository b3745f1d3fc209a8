#include "model/CurrentProject.h"

#include <cmath>

#include <algorithm>

#include "platform/Saturate.h"

std::atomic<CProject*> g_currentProject{nullptr};
std::atomic<float> g_framePeriodMs{0.0f};

void SetFramePeriodFromRate(int32_t frameRate)
{
    if (frameRate <= 0) frameRate = 30;
    g_framePeriodMs.store(1000.0f / static_cast<float>(frameRate));
}

int32_t SnapToFrame(int32_t t)
{
    const float p = g_framePeriodMs.load(std::memory_order_relaxed);
    if (!(p > 0.0f) || !std::isfinite(p)) return t;
    const float q = static_cast<float>(t) / p;
    const double n = std::round(static_cast<double>(q));
    return TruncSaturate<int32_t>(std::round(n * static_cast<double>(p)));
}

namespace {

// How far before a frame's start a sample of it may lie: half a ms for rounding the grid time,
// half for rounding the element's start, and the float product of the show's index times (a
// quarter ms in a show of several hours).
constexpr double kSampleTolerance = 1.5;

}  // namespace

int32_t ElementFrameAt(int64_t t, float p, int64_t frames)
{
    const double time = static_cast<double>(t);
    const double period = static_cast<double>(p);
    double f = std::floor((time + kSampleTolerance) / period);
    if (frames > 0 && f >= static_cast<double>(frames)) f = std::max(std::floor(time / period), static_cast<double>(frames - 1));
    return TruncSaturate<int32_t>(f);
}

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
    it->second->file = std::move(file);
    return true;
}

bool IldaCache::Remove(const std::wstring& name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end() || it->second->useCount > 0) return false;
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

std::vector<IldaFile*> IldaCache::GetIldaFiles()
{
    std::vector<IldaFile*> out;
    out.reserve(m_entries.size());
    for (auto& [key, entry] : m_entries) out.push_back(&entry->file);
    return out;
}
