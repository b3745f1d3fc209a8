#include "platform/MemoryReuse.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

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

}  // namespace

void KeepFreedMemoryForReuse()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    g_keepsFreedMemory.store(!kOwnAllocator);
}

size_t TakeMemoryAhead(size_t bytes)
{
    if (!g_keepsFreedMemory.load() || bytes == 0) return 0;
    // One piece, a huge page more than asked for after it, so that whole huge pages cover what
    // was asked: where a piece ends, the allocator marks the memory that follows, whose huge page
    // then comes as small pages.
    bytes = std::min(bytes, kPiece);
    void* piece = std::malloc(bytes + kHugePage);
    if (!piece) return 0;
    const auto begin = reinterpret_cast<uintptr_t>(piece);
    uintptr_t first = 0;
    size_t length = 0;
    // Advice only: without huge pages the pages come 4 KiB at a time, as they would have.
    if (InnerPages(begin, begin + bytes + kHugePage, kHugePage, first, length)) madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // Before the first huge page the memory comes as small pages, in one go rather than a fault
    // each (from kernel 5.14).
    const uintptr_t head = std::min(begin + bytes, (begin + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
    if (InnerPages(begin, head, kSmallPage, first, length)) madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
#endif
    // Back to the allocator, which keeps it.
    std::free(piece);
    return bytes;
}
