// Allocator settings made once at a program's start-up, before anything else runs: memory the
// program frees is kept for its next allocations instead of going back to the system at once.
// Reading a large document or ILDA file allocates much memory in pieces that later go
// together; memory new from the system costs a page fault per page when first touched, which
// made such reads many times slower than the reading itself. Blocks of 32 MiB and more still
// come from and go back to the system, and so does free memory past 256 MiB.
#pragma once

#include <cstddef>

// Any thread, before other threads start.
void KeepFreedMemoryForReuse();

// Ahead of many allocations that together keep about bytes (the frames of a whole ILDA file):
// the allocator takes that much memory from the system in one go, as huge pages where the
// system gives them for the asking, and keeps it, so that those allocations do not fault in
// each 4 KiB page as it is first written. Called again as those allocations go on, it takes
// the next bytes after what they have used. Up to 128 MiB; nothing unless the settings above
// keep freed memory. Any thread.
void TakeMemoryAhead(size_t bytes);

// After TakeMemoryAhead, when the allocations it was for kept bytes less than it took: that much
// of the free memory the allocator keeps goes back to the system. Up to 128 MiB; nothing unless
// the settings above keep freed memory. Any thread.
void GiveMemoryBack(size_t bytes);
