// Allocator settings made once at a program's start-up, before anything else runs: memory the
// program frees is kept for its next allocations instead of going back to the system at once.
// Reading a large document or ILDA file allocates much memory in pieces that later go
// together; memory new from the system costs a page fault per page when first touched, which
// made such reads many times slower than the reading itself. Blocks of 32 MiB and more still
// come from and go back to the system, and so does free memory past 256 MiB.
#pragma once

#include <cstddef>

// Any thread, before other threads start. A sanitizer's allocator takes no settings: there the
// memory is neither kept nor taken ahead.
void KeepFreedMemoryForReuse();

// Ahead of many allocations that together are expected to keep about expected bytes (the frames
// of a whole ILDA file): the allocator takes memory from the system, from where it hands out
// memory next, and keeps it, so that those allocations do not fault in each 4 KiB page as it is
// first written (in a virtual machine each small page can cost the host a fault too). Where the
// system gives huge pages for the asking, twice that much address space marked for them, which
// beyond the small pages up to its first huge page takes no memory until written (2 MiB at a
// time); elsewhere the expected bytes, up to 16 MiB, brought in at once. Returns the bytes taken,
// up to 28 MiB: called again once those allocations reach as far, it takes the next. Nothing unless the
// settings above keep freed memory. Any thread.
size_t TakeMemoryAhead(size_t expected);
