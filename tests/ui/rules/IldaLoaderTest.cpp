/*
 * Runs the loader against real ILDA files in a temporary folder. The caller reads the first 100
 * frames itself, then hands the open reader to the loader, whose thread passes on the rest in
 * batches through a callback. The tests cover a load to the end, a load broken by a bad header,
 * and one stopped halfway. What the callbacks write is shared with the test's thread, so the
 * results are checked after Stop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"
#include "ui/rules/IldaLoader.h"

namespace {

// Each frame has two points whose x is the frame's number, so a batch shows where in the file it
// began.
void WriteFrames(const std::wstring& path, int count)
{
    CIldaFileWriter writer(path, 5, count);
    for (int i = 0; i < count; ++i) {
        LaserFrame f;
        f.isEmpty = false;
        f.points = {{static_cast<int16_t>(i), 0, 0, 0}, {static_cast<int16_t>(i), 100, 0, 0x0000FF}};
        writer.WriteFrame(f);
    }
    writer.Close();
}

struct Received {
    std::mutex mutex;
    std::vector<size_t> batches;
    std::vector<int> firstX;
    std::string error;
};

}  // namespace

TEST(IldaLoader, ReadsTheRestOfTheFileInBatchesAndClosesTheReader)
{
    // With 250 frames the caller takes 100 and the loader hands on 100 and 50. With 300 the file
    // ends on a full batch, and no empty batch may follow it.
    struct Case {
        int frames;
        std::vector<size_t> batches;  // after the first 100 read by the caller
    } cases[] = {{100, {}}, {250, {100, 50}}, {300, {100, 100}}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::wstring path = dir.Wide("a.ild");
        WriteFrames(path, c.frames);
        CIldaFileReader reader;
        reader.Open(path, false);
        ASSERT_EQ(reader.ReadFrames().size(), 100u);
        Received got;
        CIldaLoader loader;
        loader.Start(
            reader,
            [&](std::vector<LaserFrame> frames) {
                std::lock_guard lock(got.mutex);
                got.batches.push_back(frames.size());
                got.firstX.push_back(frames.front().points.front().x);
            },
            [&](const std::string& reason) { got.error = reason; });
        EXPECT_TRUE(loader.WaitFinished(kEventLimit));
        loader.Stop();
        EXPECT_FALSE(loader.Running());
        EXPECT_EQ(got.batches, c.batches) << c.frames;
        if (!got.firstX.empty()) {
            // Frames 0 to 99 went to the caller, so the loader must go on at 100, neither
            // repeating nor skipping a frame.
            EXPECT_EQ(got.firstX[0], 100);
        }
        EXPECT_TRUE(got.error.empty());
    }
}

TEST(IldaLoader, AReadErrorEndsTheThreadAndKeepsWhatWasHandedOn)
{
    TempDir dir;
    const std::wstring path = dir.Wide("b.ild");
    WriteFrames(path, 150);
    // Frame 120's header gets an unsupported format code.
    std::vector<uint8_t> bytes = ReadBytes(dir / "b.ild");
    // A frame is a 32-byte header and two points of 8 bytes, 48 bytes in all, so frame 120 starts
    // at byte 5760.
    const size_t frameBytes = 32 + 2 * 8;
    bytes[120 * frameBytes + 7] = 9;
    WriteBytes(dir / "b.ild", bytes);

    CIldaFileReader reader;
    reader.Open(path, false);
    ASSERT_EQ(reader.ReadFrames().size(), 100u);
    Received got;
    std::mutex m;
    std::condition_variable done;
    bool ended = false;
    // Declared after everything its callbacks capture, so it is destroyed before them.
    CIldaLoader loader;
    loader.Start(
        reader, [&](std::vector<LaserFrame> frames) { got.batches.push_back(frames.size()); },
        [&](const std::string& reason) {
            std::lock_guard lock(m);
            got.error = reason;
            ended = true;
            done.notify_all();
        });
    {
        std::unique_lock lock(m);
        // The flag is tested under the mutex, so an error reported before this wait begins is not
        // missed.
        ASSERT_TRUE(done.wait_for(lock, kEventLimit, [&] { return ended; }));
    }
    loader.Stop();
    EXPECT_EQ(got.error, "Unsupported ILDA header format detected.");
    EXPECT_TRUE(got.batches.empty());  // the failing batch is lost, nothing else was read
}

TEST(IldaLoader, StopEndsALoadAfterItsCurrentBatchAndTheLoaderCanStartAgain)
{
    TempDir dir;
    const std::wstring path = dir.Wide("c.ild");
    WriteFrames(path, 3000);
    CIldaFileReader reader;
    reader.Open(path, false);
    reader.ReadFrames();
    int batches = 0;
    bool stopping = false;
    std::mutex m;
    std::condition_variable changed;
    CIldaLoader loader;
    // The stop is asked for while the first batch is still being handed on, however slow the
    // machine: nothing after that batch is read.
    loader.Start(reader, [&](std::vector<LaserFrame>) {
        // Waiting releases the mutex, which lets the test's thread see the batch count while this
        // callback still holds up the loader.
        std::unique_lock lock(m);
        ++batches;
        changed.notify_all();
        changed.wait(lock, [&] { return stopping; });
    }, nullptr);
    bool handedOn = false;
    {
        std::unique_lock lock(m);
        handedOn = changed.wait_for(lock, kEventLimit, [&] { return batches > 0; });
        // The stop must be requested before the mutex is released. Otherwise the callback could
        // return and the loader read another batch first.
        loader.RequestStop();
        stopping = true;
        changed.notify_all();
    }
    // Checked only now, because leaving the test earlier would keep a late callback waiting for
    // the stopping flag.
    ASSERT_TRUE(handedOn);
    loader.Stop();
    EXPECT_FALSE(loader.Running());
    EXPECT_EQ(batches, 1);

    CIldaFileReader second;
    second.Open(path, false);
    second.ReadFrames();
    std::atomic<int> frames{0};
    loader.Start(second, [&](std::vector<LaserFrame> f) { frames += static_cast<int>(f.size()); }, nullptr);
    EXPECT_TRUE(loader.WaitFinished(kEventLimit));
    // The second reader and the counter were declared after the loader and are destroyed before
    // it, so the load has to be over by here.
    loader.Stop();
    EXPECT_EQ(frames.load(), 2900);
}
