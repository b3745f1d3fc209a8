// A whole ILDA read's frame list, seen through this program's own operators new and delete (a
// program of its own, so that the other core tests keep the sanitizers' checks of them).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "core/IldaFile.h"
#include "platform/MemoryReuse.h"
#include "tests/support/TempDir.h"

namespace {

// Only the frame list takes blocks this large: the points of a frame, 65536 at most, keep 768 KiB.
constexpr size_t kListBlock = size_t(1) << 20;

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_listBytes{0};  // the blocks of kListBlock or more taken while counting

void* Allocate(size_t size)
{
    if (size >= kListBlock && g_counting.load()) g_listBytes += size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ildareadallocationtest {

// A file of more frames than a header can count (the headers give the count less 65536): the
// whole read grows its frame list in a few steps to about the frames' count, not past it to be
// copied once more when cut to the frames. All the list's blocks together keep at most two and a
// half times the list the frames need; doubling past the count and cutting took three and more.
TEST(IldaReadAllocationTest, AListPastTheHeadersCountGrowsToTheFramesInFewSteps)
{
    KeepFreedMemoryForReuse();
    TempDir dir;
    const struct {
        const char* what;
        int frames, points;
    } cases[] = {
        {"100000 frames of one point", 100000, 1},
        {"200000 frames of three points", 200000, 3},
        {"70000 frames of 40 points", 70000, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = dir.Wide("many.ild");
        {
            CIldaFileWriter writer(path, 5, c.frames);
            LaserFrame frame;
            frame.isEmpty = false;
            for (int i = 0; i < c.points; ++i) frame.points.push_back({int16_t(i), int16_t(-i), 0, i == 0 ? 0u : 0xFFu});
            for (int f = 0; f < c.frames; ++f) writer.WriteFrame(frame);
            writer.Close();
        }
        g_listBytes = 0;
        g_counting = true;
        const IldaFile file = ReadIldaFile(path);
        g_counting = false;
        ASSERT_EQ(file.frames.size(), size_t(c.frames));
        EXPECT_LE(file.frames.capacity(), file.frames.size() + file.frames.size() / 8);
        const uint64_t list = uint64_t(c.frames) * sizeof(LaserFrame);
        EXPECT_LE(g_listBytes.load(), list * 5 / 2) << "the list of the frames keeps " << list << " bytes";
    }
}

}  // namespace ildareadallocationtest
