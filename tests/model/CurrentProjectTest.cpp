#include "model/CurrentProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

TEST(SnapToFrame, RoundsToTheNearestFrameOfTheFloatPeriod)
{
    PeriodScope scope(30);
    const struct {
        int32_t t;
        int32_t expected;
    } cases[] = {
        {50, 67}, {16, 0}, {17, 33}, {1000, 1000}, {0, 0},
        // 250 / 33.333332f is just above 7.5 in float: a double period would give 233.
        {250, 267},
        {-50, -67},
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN},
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
