#include "platform/MemoryReuse.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

std::atomic<bool> g_keepsFreedMemory{false};

// Pieces below 32 MiB, from which blocks are mapped from the system each on its own; all of them
// well below the 256 MiB of free memory kept, so that giving them back keeps them.
constexpr size_t kPiece = 16u << 20;
constexpr size_t kMostAhead = 128u << 20;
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
    g_keepsFreedMemory.store(true);
}

void TakeMemoryAhead(size_t bytes)
{
    if (!g_keepsFreedMemory.load()) return;
    bytes = std::min(bytes, kMostAhead);
    void* pieces[kMostAhead / kPiece] = {};
    size_t count = 0;
    while (bytes > 0 && count < std::size(pieces)) {
        // The pieces follow one another; after the last, a huge page more than asked for, so
        // that whole huge pages cover what was asked.
        const size_t want = std::min(bytes, kPiece);
        bytes -= want;
        const size_t size = want + (bytes == 0 ? kHugePage : 0);
        void* piece = std::malloc(size);
        if (!piece) break;
        pieces[count++] = piece;
        const auto begin = reinterpret_cast<uintptr_t>(piece);
        uintptr_t first = 0;
        size_t length = 0;
        // Advice only: without huge pages, or on kernels before 5.14 without populating, the
        // pages come as they are written, as they would have.
        if (InnerPages(begin, begin + size, kHugePage, first, length))
            madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        if (InnerPages(begin, begin + size, kSmallPage, first, length))
            madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
#endif
    }
    // Back to the allocator, which keeps them.
    for (size_t i = count; i > 0; --i) std::free(pieces[i - 1]);
}

void GiveMemoryBack(size_t bytes)
{
    if (!g_keepsFreedMemory.load()) return;
    bytes = std::min(bytes, kMostAhead);
    void* pieces[kMostAhead / kPiece] = {};
    size_t count = 0;
    // Free memory that the allocator keeps, in pieces it hands out from what it has: their pages
    // go back to the system, and come again when next written.
    while (bytes >= kSmallPage && count < std::size(pieces)) {
        const size_t size = std::min(bytes, kPiece);
        void* piece = std::malloc(size);
        if (!piece) break;
        pieces[count++] = piece;
        bytes -= size;
        const auto begin = reinterpret_cast<uintptr_t>(piece);
        uintptr_t first = 0;
        size_t length = 0;
        if (InnerPages(begin, begin + size, kSmallPage, first, length)) madvise(reinterpret_cast<void*>(first), length, MADV_DONTNEED);
    }
    for (size_t i = count; i > 0; --i) std::free(pieces[i - 1]);
}
