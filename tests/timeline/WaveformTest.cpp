#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/support/Waits.h"
#include "timeline/AudioWaveform.h"
#include "timeline/WaveformLevels.h"

namespace {

// Interleaved stereo frames of the given left and right values.
std::vector<uint8_t> Pcm(const std::vector<std::pair<int16_t, int16_t>>& frames)
{
    std::vector<uint8_t> out;
    for (const auto& [l, r] : frames)
        for (const int16_t v : {l, r}) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    return out;
}

std::vector<uint8_t> Repeat(int16_t value, int frames)
{
    return Pcm(std::vector<std::pair<int16_t, int16_t>>(static_cast<size_t>(frames), {value, value}));
}

class Listener : public IWaveformListener {
public:
    void WaveformReady(uint64_t id) override
    {
        std::lock_guard lock(mutex);
        ids.push_back(id);
        changed.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kEventLimit, [&] { return ids.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint64_t> ids;
};

// A decoder that hands over fixed bytes.
AudioDecodeFunction Synthetic(std::vector<uint8_t> bytes)
{
    return [bytes](const std::filesystem::path&, const std::atomic<bool>&, const PcmBegin& begin, const PcmChunk& chunk) {
        begin(PcmLayout{44100, static_cast<int64_t>(bytes.size())});
        chunk(bytes);
        return true;
    };
}

}  // namespace

TEST(WaveformLevels, ColumnsAreMeanLevelsClosedPastTheirBoundary)
{
    // Two columns of 8 bytes (2 frames) each: the frame that passes a boundary still counts.
    WaveformLevels levels(2, 16);
    levels.Add(Pcm({{100, -100}, {-32768, 0}, {10, 10}, {0, 0}}));
    const auto out = levels.Finish();
    ASSERT_EQ(out.size(), 2u);
    // Column 0 closes at byte 12 (> 8): frames 1..3 -> (200 + 32767 + 20) / 8.
    EXPECT_EQ(out[0], (200 + 32767 + 20) / 8);
    // Column 1 holds only the last frame; it is closed when the data ends.
    EXPECT_EQ(out[1], 0);
}

TEST(WaveformLevels, SplitFramesAndBytesPastTheLastColumn)
{
    const auto pcm = Repeat(1000, 12);  // 48 bytes, 3 columns of 16
    WaveformLevels whole(3, 48);
    whole.Add(pcm);
    WaveformLevels pieces(3, 48);
    for (size_t i = 0; i < pcm.size(); i += 3) pieces.Add(std::span(pcm).subspan(i, std::min<size_t>(3, pcm.size() - i)));
    const auto a = whole.Finish();
    EXPECT_EQ(a, pieces.Finish());
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], 5 * 2000 / 16);  // closed after the fifth frame (20 > 16)
    // More bytes than the columns hold, and a partial frame at the end, are not counted.
    WaveformLevels extra(1, 8);
    extra.Add(Repeat(500, 10));
    extra.Add(std::vector<uint8_t>{0xFF, 0x7F, 0xFF});
    EXPECT_EQ(extra.Finish(), (std::vector<int16_t>{3 * 1000 / 8}));
    // A length of no bytes leaves every column silent.
    WaveformLevels none(4, 0);
    none.Add(Repeat(1000, 10));
    EXPECT_EQ(none.Finish(), (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST(WaveformLevels, HeightsScaleToTheLoudestAndSilenceIsFlat)
{
    EXPECT_EQ(WaveformHeights({0, 0, 0}), (std::vector<int8_t>{0, 0, 0}));
    EXPECT_EQ(WaveformHeights({}), std::vector<int8_t>{});
    EXPECT_EQ(WaveformHeights({3300, 1650, 100, 0}), (std::vector<int8_t>{16, 8, 0, 0}));

    RgbaRaster view;
    DrawWaveformView(std::vector<int8_t>(100, 0), 0, 50, 1000, view);
    EXPECT_EQ(view.Pixel(10, 16), kWaveformYellow);  // only the centre line
    EXPECT_EQ(view.Pixel(10, 15), kOpaqueBlack);
    DrawWaveformView({16, 8}, 0, 10, 1000, view);
    EXPECT_EQ(view.Pixel(0, 0), kWaveformYellow);  // the loudest spans rows 0..32
    EXPECT_EQ(view.Pixel(0, 32), kWaveformYellow);
    EXPECT_EQ(view.Pixel(1, 8), kWaveformYellow);
    EXPECT_EQ(view.Pixel(1, 7), kOpaqueBlack);
    EXPECT_EQ(view.Pixel(2, 0), kWaveformYellow);  // the end line where the audio ends
    EXPECT_EQ(view.Pixel(3, 16), kOpaqueBlack);    // black beyond
}

TEST(WaveformLevels, ViewScalesWithTheZoomAndPastTheEndDrawsNothing)
{
    std::vector<int8_t> heights(18000, 0);  // a 3-minute project
    heights[50] = 10;
    RgbaRaster view;
    DrawWaveformView(heights, 0, 100, 1000, view);  // one column per pixel
    EXPECT_EQ(view.Pixel(50, 6), kWaveformYellow);
    EXPECT_EQ(view.Pixel(49, 6), kOpaqueBlack);
    DrawWaveformView(heights, 0, 100, 10000, view);  // ten columns share a pixel
    EXPECT_EQ(view.Pixel(5, 6), kWaveformYellow);
    EXPECT_EQ(view.Pixel(4, 6), kOpaqueBlack);
    DrawWaveformView(heights, 20000, 100, 1000, view);  // the view starts after the audio
    for (int x = 0; x < 100; ++x) EXPECT_EQ(view.Pixel(x, 16), kOpaqueBlack);
}

TEST(AudioWaveform, WorkerReportsItsIdAndFailuresLeaveTheBandEmpty)
{
    auto listener = std::make_shared<Listener>();
    AudioWaveform good(listener, Synthetic(Repeat(2000, 400)));
    good.Start("/nowhere.wav", 4);
    ASSERT_TRUE(listener->WaitFor(1));
    EXPECT_EQ(listener->ids[0], good.Id());
    EXPECT_FALSE(good.Rendering());
    // 100 frames a column; the frame that passes a boundary belongs to the column it closes.
    EXPECT_EQ(good.Levels(), (std::vector<int16_t>{1010, 1000, 1000, 990}));
    ASSERT_NE(good.View(10, 1000), nullptr);

    AudioWaveform bad(listener, [](const std::filesystem::path&, const std::atomic<bool>&, const PcmBegin&,
                                   const PcmChunk&) -> bool { throw std::runtime_error("An audio stream was not found."); });
    bad.Start("/nowhere.wav", 4);
    ASSERT_TRUE(listener->WaitFor(2));
    EXPECT_EQ(listener->ids[1], bad.Id());
    EXPECT_FALSE(bad.HasLevels());
    EXPECT_EQ(bad.View(10, 1000), nullptr);
}

TEST(AudioWaveform, CancelledWorkerIsJoinedAndReportsNothing)
{
    auto listener = std::make_shared<Listener>();
    std::atomic<bool> entered{false};
    {
        AudioWaveform slow(listener, [&](const std::filesystem::path&, const std::atomic<bool>& cancel, const PcmBegin&,
                                         const PcmChunk&) {
            entered = true;
            while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        });
        slow.Start("/nowhere.wav", 10);
        while (!entered) std::this_thread::yield();
        EXPECT_TRUE(slow.Rendering());
    }  // the destructor cancels and joins
    EXPECT_TRUE(listener->ids.empty());
}

