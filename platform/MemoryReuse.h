// Allocator settings made once at a program's start-up, before anything else runs: memory the
// program frees is kept for its next allocations instead of going back to the system at once.
// Reading a large document or ILDA file allocates much memory in pieces that later go
// together; memory new from the system costs a page fault per page when first touched, which
// made such reads many times slower than the reading itself. Blocks of 32 MiB and more still
// come from and go back to the system, and so does free memory past 256 MiB.
#pragma once

#include <malloc.h>

inline void KeepFreedMemoryForReuse()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}
