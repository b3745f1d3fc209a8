#include "model/CurrentProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tests/model/EarlierSnapping.h"

namespace {

// Sets the frame period for one test and restores the old one.
class PeriodScope {
public:
    explicit PeriodScope(int32_t frameRate) : m_old(g_framePeriodMs.load()) { SetFramePeriodFromRate(frameRate); }
    ~PeriodScope() { g_framePeriodMs.store(m_old); }

private:
    float m_old;
};

IldaFile FileOf(int frames, const std::wstring& path = L"/x/logo.ild")
{
    IldaFile file;
    file.path = path;
    file.frames.resize(static_cast<size_t>(frames));
    file.frameCount = frames;
    return file;
}

}  // namespace

TEST(FramePeriod, IsAFloatOfTheRateAndNonPositiveRatesCountAsThirty)
{
    PeriodScope scope(25);
    EXPECT_EQ(g_framePeriodMs.load(), 40.0f);
    SetFramePeriodFromRate(30);
    EXPECT_EQ(g_framePeriodMs.load(), 1000.0f / 30.0f);
    SetFramePeriodFromRate(0);
    EXPECT_EQ(g_framePeriodMs.load(), 1000.0f / 30.0f);
    SetFramePeriodFromRate(-5);
    EXPECT_EQ(g_framePeriodMs.load(), 1000.0f / 30.0f);
}

TEST(SnapToFrame, RoundsToTheNearestFrameOfTheGrid)
{
    PeriodScope scope(30);
    const struct {
        int32_t t;
        int32_t expected;
    } cases[] = {
        {50, 67}, {16, 0}, {17, 33}, {1000, 1000}, {0, 0},
        // 250 ms is frame 7.5: halves away from zero.
        {250, 267},
        {-50, -67},
        // The nearest grid time within the int32 range.
        {INT32_MAX, 2147483633},
        {INT32_MIN, -2147483633},
    };
    for (const auto& c : cases) EXPECT_EQ(SnapToFrame(c.t), c.expected) << "t = " << c.t;
}

TEST(SnapToFrame, WithoutAPeriodKeepsTheTime)
{
    const float old = g_framePeriodMs.load();
    for (float p : {0.0f, -1.0f, NAN}) {
        g_framePeriodMs.store(p);
        EXPECT_EQ(SnapToFrame(1234), 1234) << p;
    }
    g_framePeriodMs.store(old);
}

TEST(FrameGrid, FramesLieAtTheirExactTimesAtAnyRateAndLength)
{
    // Frame i at i x 1000 / rate rounded, halves up; times up to the end of the int32 range.
    const int32_t rates[] = {1, 3, 7, 16, 24, 25, 29, 30, 60, 400, 409, 500, 501, 999, 1000, 2500, 48000, INT32_MAX};
    for (int32_t rate : rates) {
        const FrameGrid grid(rate);
        const int64_t last = int64_t(INT32_MAX) * rate / 1000;
        for (int64_t from : {int64_t(0), last / 3, last - 2000})
            for (int64_t i = from; i < from + 2000; ++i) {
                const int64_t whole = i * 1000 / rate;
                const int64_t rest = i * 1000 % rate;
                const int64_t time = grid.TimeOf(i);
                ASSERT_EQ(time, whole + (2 * rest >= rate ? 1 : 0)) << rate << " fps, frame " << i;
                // The frame of a time is the last one there; the first from a time the first.
                const int64_t at = grid.FrameAt(time);
                ASSERT_TRUE(grid.TimeOf(at) == time && grid.TimeOf(at + 1) > time) << rate << " fps, frame " << i;
                const int64_t first = grid.FirstFrameFrom(time);
                ASSERT_TRUE(grid.TimeOf(first) == time && grid.TimeOf(first - 1) < time) << rate << " fps, frame " << i;
                if (rate <= 1000) ASSERT_EQ(at, i) << rate << " fps: one frame a ms at most";
                ASSERT_EQ(grid.FrameAt(time - 1), first - 1) << rate << " fps, frame " << i;
                // The nearest frame: |t x rate - n x 1000| at most 500, halves away from zero.
                const int64_t t = time + i % 7;
                const int64_t n = grid.NearestFrame(t);
                ASSERT_LE(std::abs(t * rate - n * 1000) * 2, 1000) << rate << " fps, " << t << " ms";
                ASSERT_EQ(grid.NearestFrame(-t), -n) << rate << " fps, " << t << " ms";
                ASSERT_EQ(grid.Snap(t), grid.TimeOf(n));
            }
    }
}

TEST(FrameGrid, AnElementsFramesAreTheGridFramesWithinIt)
{
    // An element counts the grid frames from its first one on: the compiler's sample of grid
    // frame s + j of an element starting on grid frame s finds the element's frame j, at every
    // rate up to 1000 frames a second, however far into a show.
    for (int32_t rate = 1; rate <= 1000; ++rate) {
        const FrameGrid grid(rate);
        for (int64_t s : {int64_t(0), int64_t(1), int64_t(7), int64_t(1001), int64_t(INT32_MAX) * rate / 1000 - 10}) {
            const int64_t start = grid.TimeOf(s);
            const int64_t end = grid.TimeOf(s + 5);
            for (int64_t j = 0; j < 5; ++j) {
                const ElementTime at = grid.InElement(start, end, grid.TimeOf(s + j));
                ASSERT_TRUE(at.frame == j && at.frames == 5) << rate << " fps, element at grid frame " << s << ", frame " << j;
                ASSERT_EQ(at.t, grid.TimeOf(s + j) - start);
                ASSERT_EQ(at.length, end - start);
            }
            // The element's last ms is in its last frame.
            ASSERT_EQ(grid.InElement(start, end, end - 1).frame, 4) << rate << " fps";
        }
    }
    // Off the grid at 30 frames a second (0, 33, 67, 100 ...): before its first grid frame an
    // element shows its first; one that holds no grid frame has none.
    const FrameGrid grid(30);
    const struct {
        int64_t start, end, t;
        int64_t frame, frames;
    } cases[] = {
        {10, 100, 10, 0, 2}, {10, 100, 40, 0, 2}, {10, 100, 67, 1, 2}, {10, 101, 100, 2, 3},
        {34, 66, 50, 0, 0},  {-100, 0, -1, 2, 3},
    };
    for (const auto& c : cases) {
        const ElementTime at = grid.InElement(c.start, c.end, c.t);
        EXPECT_EQ(at.frame, c.frame) << c.start << ".." << c.end << " at " << c.t;
        EXPECT_EQ(at.frames, c.frames) << c.start << ".." << c.end;
    }
}

TEST(FrameGrid, KnowsWhatTheSinglePrecisionSnappingSaved)
{
    // Every int32 time of a stretch snapped as the versions before the grid did: within the
    // snapped times of the stretch, exactly those it gave are known, each with its frame. Far into
    // a show that snapping gives a time only every few frames.
    const int32_t rates[] = {1, 7, 24, 29, 30, 48, 60, 240, 333, 501, 994, 999, 1000};
    for (int32_t rate : rates) {
        const FrameGrid grid(rate);
        const projecttest::EarlierSnapping earlier(rate);
        for (int64_t from : {int64_t(INT32_MIN), int64_t(-5000), int64_t(20000000), int64_t(1338000000), int64_t(INT32_MAX) - 6000}) {
            std::map<int64_t, int64_t> saved;  // time, frame
            for (int64_t t = from; t <= from + 6000; ++t) saved.emplace(earlier.Snap(int32_t(t)), earlier.Frame(int32_t(t)));
            for (int64_t t = saved.begin()->first + 1; t < saved.rbegin()->first; ++t) {
                const auto it = saved.find(t);
                const std::optional<int64_t> frame = grid.SinglePrecisionSnapFrame(t);
                ASSERT_EQ(frame.has_value(), it != saved.end()) << rate << " fps, " << t << " ms";
                if (frame) ASSERT_EQ(*frame, it->second) << rate << " fps, " << t << " ms";
            }
        }
        for (int64_t t : {int64_t(INT32_MAX) + 1, int64_t(INT32_MIN) - 1}) EXPECT_FALSE(grid.SinglePrecisionSnapFrame(t)) << rate;
    }
}

TEST(SnapToFrame, TheTimelinesEdgesAreTheShowsGridTimesHowEverLongTheShow)
{
    // The compiler samples grid frame i at its time: an edge the timeline snaps there is that
    // time, to the end of the int32 range, at every rate.
    for (int32_t rate = 1; rate <= 60; ++rate) {
        PeriodScope scope(rate);
        const FrameGrid grid(rate);
        const int64_t last = grid.FrameAt(INT32_MAX);
        for (int64_t i = 0; i <= last; i += 997) ASSERT_EQ(SnapToFrame(int32_t(grid.TimeOf(i))), grid.TimeOf(i)) << rate << " fps";
        for (int64_t i = last - 100; i <= last; ++i) ASSERT_EQ(SnapToFrame(int32_t(grid.TimeOf(i))), grid.TimeOf(i)) << rate << " fps";
    }
}

TEST(IldaCache, FindsNamesIgnoringCaseAndCountsUses)
{
    IldaCache cache;
    ASSERT_TRUE(cache.Store(L"logo.ild", FileOf(3)));
    ASSERT_TRUE(cache.Store(L"Beam.ild", FileOf(1)));
    IldaFile* file = cache.AcquireIldaFile(L"LOGO.ILD");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frames.size(), 3u);
    EXPECT_EQ(cache.AcquireIldaFile(L"logo.ild"), file);
    EXPECT_EQ(cache.Find(L"Logo.ild")->useCount, 2);
    EXPECT_EQ(cache.AcquireIldaFile(L"missing.ild"), nullptr);
    EXPECT_EQ(cache.GetIldaFilePaths(), (std::vector<std::wstring>{L"Beam.ild", L"logo.ild"}));
    const std::vector<IldaFile*> files = cache.GetIldaFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], file);
}

TEST(IldaCache, EntriesStayPutAndAreNotReplacedWhileInUse)
{
    IldaCache cache;
    cache.Store(L"a.ild", FileOf(2));
    IldaFile* used = cache.AcquireIldaFile(L"a.ild");
    cache.Store(L"unused.ild", FileOf(1));
    IldaCacheEntry* unused = cache.Find(L"unused.ild");
    for (int i = 0; i < 200; ++i) cache.Store(L"f" + std::to_wstring(i) + L".ild", FileOf(1));
    EXPECT_EQ(cache.Find(L"a.ild")->useCount, 1);
    EXPECT_EQ(&cache.Find(L"a.ild")->file, used);

    // Replacing the file in use would leave its sources pointing at other frames.
    EXPECT_FALSE(cache.Store(L"A.ILD", FileOf(7)));
    EXPECT_EQ(used->frames.size(), 2u);
    // An unused entry takes the new file in the same place.
    EXPECT_TRUE(cache.Store(L"UNUSED.ild", FileOf(4)));
    EXPECT_EQ(cache.Find(L"unused.ild"), unused);
    EXPECT_EQ(unused->file.frames.size(), 4u);
    EXPECT_EQ(cache.size(), 202u);
}
