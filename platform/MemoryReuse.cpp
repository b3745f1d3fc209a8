#include "platform/MemoryReuse.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::atomic<bool> g_keepsFreedMemory{false};

// A sanitizer's allocator takes no settings and keeps freed memory from new allocations for a
// while: memory taken ahead there would only come on top of theirs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// Below 32 MiB, from which blocks are mapped from the system each on its own; well below the
// 256 MiB of free memory kept, so that freeing it keeps it.
constexpr size_t kPiece = 28u << 20;
// Brought in at once where the system gives no huge pages: the most a wrong guess takes.
constexpr size_t kSmallPagesStep = 16u << 20;
constexpr size_t kSmallPage = 4096;
constexpr size_t kHugePage = 2u << 20;

// The whole pages of size page within [begin, end), or false when there is none.
bool InnerPages(uintptr_t begin, uintptr_t end, size_t page, uintptr_t& first, size_t& length)
{
    first = (begin + page - 1) & ~uintptr_t(page - 1);
    const uintptr_t last = end & ~uintptr_t(page - 1);
    if (last <= first) return false;
    length = last - first;
    return true;
}

// Whether the system gives huge pages for the asking: not where they are switched off for the
// whole system or for this process.
bool HugePagesGiven()
{
    static const bool system = [] {
        std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string text;
        std::getline(setting, text);
        return setting && text.find("[never]") == std::string::npos;
    }();
    return system && prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0;
}

}  // namespace

void KeepFreedMemoryForReuse()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    g_keepsFreedMemory.store(!kOwnAllocator);
}

size_t TakeMemoryAhead(size_t expected)
{
    if (!g_keepsFreedMemory.load() || expected == 0) return 0;
    // Huge pages: twice as far as expected, as it costs no memory until written. In one piece, a
    // huge page more than asked for after it, so that whole huge pages cover what was asked:
    // where a piece ends, the allocator marks the memory that follows, whose huge page then comes
    // as small pages.
    const bool huge = HugePagesGiven();
    const size_t bytes = huge ? std::min(expected, kPiece / 2) * 2 : std::min(expected, kSmallPagesStep);
    void* piece = std::malloc(bytes + kHugePage);
    if (!piece) return 0;
    const auto begin = reinterpret_cast<uintptr_t>(piece);
    uintptr_t first = 0;
    size_t length = 0;
    if (huge && InnerPages(begin, begin + bytes + kHugePage, kHugePage, first, length))
        madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // Small pages come in one go rather than a fault each (from kernel 5.14): before the first
    // huge page, or, where the system gives no huge pages, all that was asked.
    const uintptr_t end = huge ? std::min(begin + bytes, (begin + kHugePage - 1) & ~uintptr_t(kHugePage - 1)) : begin + bytes;
    if (InnerPages(begin, end, kSmallPage, first, length)) madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
#endif
    // Back to the allocator, which keeps it.
    std::free(piece);
    return bytes;
}
