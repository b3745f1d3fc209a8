/*
 * Checks which frame of an ILDA file a source shows at a given time in its element, and how a
 * source is loaded, copied and stored as XML. A source is filled in first; Load then finds its
 * file in the cache and clamps the frame range, after which GetFrameAt or GetFrameInto picks or
 * blends a frame according to the animation mode. Playback depends on the length of a project
 * frame, a global value that the fixture sets to 30 frames a second and puts back afterwards. The
 * XML tests do without the cache, since they never call Load.
 */
#include "model/IldaSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "model/CurrentProject.h"
#include "model/ShowFrameData.h"
#include "tests/model/ModelTestUtil.h"

using namespace modeltest;

namespace {

// frames frames whose single point's x is the frame's index.
IldaFile Numbered(int frames, const std::wstring& path = L"/p/ILDA/anim.ild")
{
    IldaFile file;
    file.path = path;
    for (int i = 0; i < frames; ++i) file.frames.push_back(Frame({P(i, 0, 0, Rgb(255, 0, 0))}));
    file.frameCount = frames;
    return file;
}

// Reads the frame's index back from the x that Numbered gave it. An empty frame gives -1, so a
// check for >= 0 also demands that something is shown.
int Shown(const LaserFrame& frame) { return frame.points.empty() ? -1 : frame.points[0].x; }

class IldaSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The period is one global for the whole process. Without saving it, the rate set here or
        // inside a test would carry over into tests that run later.
        m_oldPeriod = g_framePeriodMs.load();
        SetFramePeriodFromRate(30);
        cache.Store(L"anim.ild", Numbered(8));
    }
    void TearDown() override { g_framePeriodMs.store(m_oldPeriod); }

    // Load has to come after the fields are set, as it looks up the file by name and clamps the
    // range to its 8 frames. Setting repeatValue directly bypasses the limits applied when XML is
    // read, so tests can pass 0 or a negative count.
    CIldaSource Source(AnimationMode mode, int first, int last, int repeat = 1)
    {
        CIldaSource source;
        source.ildaFileName = L"anim.ild";
        source.animationMode = mode;
        source.firstIldaFrame = first;
        source.lastIldaFrame = last;
        source.repeatValue = repeat;
        source.Load(cache);
        return source;
    }

    IldaCache cache;

private:
    float m_oldPeriod = 0;
};

struct TimeCase {
    int32_t t;
    int expected;
};

// length is the element's length in milliseconds, and each t counts from the element's start.
void ExpectShown(const CIldaSource& source, int32_t length, std::initializer_list<TimeCase> cases)
{
    for (const TimeCase& c : cases) EXPECT_EQ(Shown(source.GetFrameAt(c.t, length)), c.expected) << "t = " << c.t;
}

}  // namespace

TEST_F(IldaSourceTest, FrameBasedShowsOneFramePerProjectFrameInThePlayingDirection)
{
    // The position is the grid frame at t modulo the number of frames in the range, counted up
    // from the first frame or down when the range runs backwards. Grid frames begin at 0, 33, 67,
    // 100 and 133 ms, so 131 still belongs to frame 3 and shows 5, while 133 is frame 4 and wraps
    // to 2.
    ExpectShown(Source(AnimationMode::FrameBased, 2, 5), 10000, {{0, 2}, {40, 3}, {140, 2}, {131, 5}, {133, 2}});
    ExpectShown(Source(AnimationMode::FrameBased, 5, 2), 10000, {{0, 5}, {34, 4}, {67, 3}, {100, 2}, {134, 5}});
    // 1000 ms is grid frame 30: 30 mod 7 = 2.
    ExpectShown(Source(AnimationMode::FrameBased, 0, 6), 10000, {{1000, 2}});
    ExpectShown(Source(AnimationMode::FrameBased, 4, 4), 10000, {{0, 4}, {500, 4}});
}

TEST_F(IldaSourceTest, TimeBasedPlaysTheRangeRepeatValueTimesAcrossTheElement)
{
    // Two passes of 4 frames divide 1000 ms into 8 parts of 125 ms: 124 is still in the first
    // part, 125 opens the second, and 500 begins the second pass at frame 0.
    ExpectShown(Source(AnimationMode::TimeBased, 0, 3, 2), 1000,
                {{0, 0}, {124, 0}, {125, 1}, {499, 3}, {500, 0}, {999, 3}});
    ExpectShown(Source(AnimationMode::TimeBased, 3, 0, 1), 1000, {{0, 3}, {250, 2}, {999, 0}});
    // No passes, or a negative count from a file: the first frame throughout.
    ExpectShown(Source(AnimationMode::TimeBased, 2, 5, 0), 1000, {{0, 2}, {999, 2}});
    ExpectShown(Source(AnimationMode::TimeBased, 2, 5, -3), 1000, {{0, 2}, {999, 2}});
}

TEST_F(IldaSourceTest, TimeBasedFramesOfWholeProjectFramesStepOnTheGrid)
{
    // At 30 frames a second the grid lies at 0, 33, 67, 100 ...: grid frame j of an element
    // shows its frame j / m when each source frame lasts m project frames, as a compiled show
    // samples it; other lengths keep their frames by time.
    const struct {
        const char* what;
        int first, last, repeat;
        int64_t projectFrames;  // of the element, which starts at 0
        // The frame expected at grid frame j. In the 2.5 case the 20 project frames last 667 ms,
        // so grid frame 3, at 100 ms, shows 100 x 8 / 667 = 1.
        std::function<int(int64_t j)> shown;
    } cases[] = {
        {"a project frame each", 0, 7, 1, 8, [](int64_t j) { return int(j); }},
        {"two passes of a project frame each", 0, 7, 2, 16, [](int64_t j) { return int(j % 8); }},
        {"three project frames each", 0, 7, 1, 24, [](int64_t j) { return int(j / 3); }},
        {"backwards", 7, 0, 1, 8, [](int64_t j) { return int(7 - j); }},
        {"2.5 project frames each, by time", 0, 7, 1, 20, [](int64_t j) { return int(FrameGrid(30).TimeOf(j) * 8 / 667); }},
    };
    const FrameGrid grid(30);
    for (const auto& c : cases) {
        const CIldaSource source = Source(AnimationMode::TimeBased, c.first, c.last, c.repeat);
        // The length is itself rounded: 8 project frames are 267 ms. Dividing by time alone would
        // give grid frame 1, at 33 ms, the source frame 33 x 8 / 267 = 0 and so show frame 0
        // twice, which is why whole multiples have to be counted on the grid.
        const auto length = int32_t(grid.TimeOf(c.projectFrames));
        for (int64_t j = 0; j < c.projectFrames; ++j)
            EXPECT_EQ(Shown(source.GetFrameAt(int32_t(grid.TimeOf(j)), length)), c.shown(j)) << c.what << ", grid frame " << j;
    }
}

// Frames that do not last a whole number of project frames last length / (repeat x frames) ms
// exactly: the frame at t is the number of whole such lengths before t, however long the
// element; where t x repeat x frames is a multiple of the length, the next frame has begun.
TEST_F(IldaSourceTest, TimeBasedFramesOfOtherLengthsDivideTheElementExactly)
{
    // 1000 ms, 8 frames 9 times: 13 8/9 ms each, frame 63 from 875 ms on.
    ExpectShown(Source(AnimationMode::TimeBased, 0, 7, 9), 1000, {{0, 0}, {13, 0}, {14, 1}, {874, 6}, {875, 7}, {999, 7}});
    // At 874 ms part 62 of 72 is running, position 6 of its pass, which shows 7 - 6 = 1 when
    // played backwards; part 63 begins at 875 ms and shows 0.
    ExpectShown(Source(AnimationMode::TimeBased, 7, 0, 9), 1000, {{874, 1}, {875, 0}});

    // Every grid frame of long elements.
    const struct {
        int32_t rate;
        int last, repeat;
        int64_t projectFrames;  // of the element, which starts at 0
    } elements[] = {
        {30, 7, 1500, 30000},   // 2.5 project frames a frame
        {24, 7, 1000, 310000},  // 38.75 project frames a frame, 3.6 hours
    };
    for (const auto& e : elements) {
        // The source takes the frame period from the global, so it has to be set before playing
        // and must agree with the grid built below.
        SetFramePeriodFromRate(e.rate);
        const FrameGrid grid(e.rate);
        const CIldaSource source = Source(AnimationMode::TimeBased, 0, e.last, e.repeat);
        // The 64-bit type is needed: 310000 project frames at 24 a second last about 12.9 million
        // ms, and t x repeat x n below then reaches about 100 billion.
        const int64_t length = grid.TimeOf(e.projectFrames);
        const int64_t n = e.last + 1;
        // Mismatches are counted and checked once per element, as a separate failure for each of
        // up to 310000 grid frames would bury the output.
        int wrong = 0;
        for (int64_t j = 0; j < e.projectFrames; ++j) {
            const int64_t t = grid.TimeOf(j);
            if (Shown(source.GetFrameAt(int32_t(t), int32_t(length))) != int(t * e.repeat * n / length % n)) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << e.rate << " frames a second, repeat " << e.repeat;
    }
}

TEST_F(IldaSourceTest, LoadFailsWithTheSystemTextsAndClampsTheRange)
{
    cache.Store(L"empty.ild", IldaFile{});
    // ANIM.ild gets as far as the morph error, which shows that the cache finds anim.ild whatever
    // the case of the letters. A null morphFile means that the source gets no morph at all.
    const struct {
        const wchar_t* file;
        const wchar_t* morphFile;
        const char* error;
    } failures[] = {
        {L"missing.ild", nullptr, "Unable to load ILDASource ILDA file."},
        {L"empty.ild", nullptr, "ILDASource ILDA file has no frames."},
        {L"ANIM.ild", L"missing.ild", "Can't load Morph ending ILDA file."},
        {L"anim.ild", L"empty.ild", "Invalid Morph ending ILDA file."},
    };
    for (const auto& f : failures) {
        CIldaSource source;
        source.ildaFileName = f.file;
        if (f.morphFile) {
            source.morph = std::make_unique<IldaMorph>();
            source.morph->ildaFileName = f.morphFile;
        }
        // The exception is caught by hand because its text is compared, not only its type; a Load
        // that returns normally is reported as a failure.
        try {
            source.Load(cache);
            ADD_FAILURE() << "no failure for " << f.error;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), f.error);
        }
    }

    // Load moves both ends of the range into 0 to 7: 6 to 40 becomes 6 to 7, two frames, and -5 to
    // -1 becomes 0 to 0.
    const CIldaSource beyond = Source(AnimationMode::FrameBased, 6, 40);
    EXPECT_EQ(beyond.lastIldaFrame, 7);
    EXPECT_EQ(beyond.GetFrameCount(), 2);
    const CIldaSource negative = Source(AnimationMode::FrameBased, -5, -1);
    EXPECT_EQ(negative.firstIldaFrame, 0);
    EXPECT_EQ(negative.lastIldaFrame, 0);
    // Two of the four come from the cases above that failed at the morph, after their own file had
    // been acquired; the other two are beyond and negative. The count does not drop when the
    // sources of the failed cases are destroyed.
    EXPECT_EQ(cache.Find(L"anim.ild")->useCount, 4) << "every Load acquires the file";
}

TEST_F(IldaSourceTest, MultiMorphBlendsEachFrameIntoTheNext)
{
    IldaFile file;
    file.frames = {Frame({P(0, 0, 0, Rgb(0, 0, 0)), P(0, 100, 0, Rgb(0, 0, 0))}),
                   Frame({P(300, 0, -30, Rgb(200, 100, 50)), P(300, 100, -30, Rgb(200, 100, 50))})};
    cache.Store(L"two.ild", file);
    CIldaSource source;
    source.ildaFileName = L"two.ild";
    source.animationMode = AnimationMode::MultiMorph;
    source.lastIldaFrame = 1;
    source.repeatValue = 1;
    source.Load(cache);
    // 1000 ms is 30 project frames; one transition of 30 frames, K = phase / 29.
    EXPECT_EQ(source.GetFrameAt(0, 1000).points, file.frames[0].points);
    // 967 ms is project frame 29, the last of the transition. Dividing the phase by 29 and not by
    // 30 lets K reach exactly 1 there, so the next frame is shown in full.
    EXPECT_EQ(source.GetFrameAt(967, 1000).points, file.frames[1].points);
    // K is 15 / 29 = 0.517, so x is 300 K = 155.2, z is -30 K = -15.5 and green is 100 K = 51.7,
    // each cut towards zero.
    const LaserFrame mid = source.GetFrameAt(500, 1000);  // phase 15
    EXPECT_FALSE(mid.isEmpty);
    ASSERT_EQ(mid.points.size(), 2u);
    EXPECT_EQ(mid.points[0], P(155, 0, -15, Rgb(103, 51, 25))) << Describe(mid.points);
    // Sampled on the show's grid, each project frame is the next step of the transition.
    for (int64_t k = 0; k < 30; ++k)
        EXPECT_EQ(source.GetFrameAt(int32_t(CurrentFrameGrid()->TimeOf(k)), 1000).points[0].x,
                  int(float(300) * (float(k) / 29.0f)))
            << "frame " << k;

    // Two passes: the second transition runs from the last frame back to the first.
    source.repeatValue = 2;
    // The two transitions share the 30 project frames, 15 each. 500 ms is frame 15, phase 0 of the
    // second; 734 ms is frame 22, phase 7, so K = 7 / 14 = 0.5, halfway back from 300 to 0. The
    // new repeatValue counts at once, without another Load.
    EXPECT_EQ(source.GetFrameAt(500, 1000).points, file.frames[1].points);
    EXPECT_EQ(source.GetFrameAt(734, 1000).points[0], P(150, 0, -15, Rgb(100, 50, 25)));
}

TEST_F(IldaSourceTest, MultiMorphResamplesTheSmallerFrame)
{
    IldaFile file;
    file.frames = {Frame({P(0, 0), P(300, 0)}), Frame({P(0, 0), P(100, 0), P(200, 0), P(300, 0)})};
    cache.Store(L"sizes.ild", file);
    CIldaSource source;
    source.ildaFileName = L"sizes.ild";
    source.animationMode = AnimationMode::MultiMorph;
    source.lastIldaFrame = 1;
    source.repeatValue = 1;
    source.Load(cache);
    // Even at the very start, the frame with two points is shown with the four of its successor:
    // two extra points go into its single segment, at 100 and 200. Blending needs a partner for
    // each point.
    EXPECT_EQ(Describe(source.GetFrameAt(0, 1000).points), Describe({P(0, 0), P(100, 0), P(200, 0), P(300, 0)}));
}

TEST_F(IldaSourceTest, MultiMorphEdgesShowTheFirstFrameOrPlayByTime)
{
    // A range of one frame has no next frame to blend into, so it is simply held.
    ExpectShown(Source(AnimationMode::MultiMorph, 3, 3), 1000, {{0, 3}, {500, 3}});
    // Too few project frames to morph (2 x 2 >= 3): as time based, 25 ms per frame.
    ExpectShown(Source(AnimationMode::MultiMorph, 0, 1, 2), 100, {{0, 0}, {30, 1}, {55, 0}});
    // 167 ms is 5 project frames, 3 transitions: 1 frame each, nothing to blend.
    ExpectShown(Source(AnimationMode::MultiMorph, 4, 7), 167, {{0, 4}, {40, 4}, {140, 4}});
    ExpectShown(Source(AnimationMode::MultiMorph, 4, 7, 0), 1000, {{0, 4}, {900, 4}});
    ExpectShown(Source(AnimationMode::MultiMorph, 4, 7, -1), 1000, {{0, 4}, {900, 4}});
}

TEST_F(IldaSourceTest, MorphRunsFromTheFirstFrameToTheTargetEachCycle)
{
    IldaFile target = Numbered(3, L"/p/ILDA/target.ild");
    // Only frame 2 gets x 1000, while the others keep 0 and 1, so the end of the morph tells which
    // target frame was used.
    target.frames[2] = Frame({P(1000, 0, 0, Rgb(255, 0, 0))});
    cache.Store(L"target.ild", target);
    CIldaSource source;
    source.ildaFileName = L"anim.ild";
    source.animationMode = AnimationMode::Morph;
    source.firstIldaFrame = 1;
    source.lastIldaFrame = 4;
    source.repeatValue = 1;
    source.morph = std::make_unique<IldaMorph>();
    source.morph->ildaFileName = L"target.ild";
    source.morph->endFrameNumber = 9;
    source.Load(cache);
    EXPECT_EQ(source.morph->endFrameNumber, 2) << "clamped into the target file";

    // 30 project frames per cycle, 29 steps: x = 1 + f x 999.
    ExpectShown(source, 1000, {{0, 1}, {967, 1000}, {500, 1 + int(15.0f / 29.0f * 999.0f)}});
    // Sampled on the show's grid, each project frame is the next step of the morph.
    for (int64_t k = 0; k < 30; ++k)
        EXPECT_EQ(Shown(source.GetFrameAt(int32_t(CurrentFrameGrid()->TimeOf(k)), 1000)),
                  int(float(999) * (float(k) / 29.0f) + 1.0f))
            << "frame " << k;
    EXPECT_FALSE(source.GetFrameAt(500, 1000).isEmpty);
    source.repeatValue = 2;  // two cycles of 15 frames
    // Frame 14, at 467 ms, is the last of the first cycle and reaches the target, 14 / 14. Frame
    // 15, at 500 ms, starts again from the first frame with no blend back.
    ExpectShown(source, 1000, {{467, 1000}, {500, 1}});

    // Without a usable cycle, repeat value or morph: the first frame.
    source.repeatValue = 2;
    // 60 ms hold at most 2 project frames, so each of the two cycles gets no more than one and
    // there is no step to divide the morph into.
    ExpectShown(source, 60, {{0, 1}, {40, 1}});
    source.repeatValue = 0;
    ExpectShown(source, 1000, {{500, 1}});
    source.repeatValue = 1;
    source.morph.reset();
    ExpectShown(source, 1000, {{500, 1}});
}

TEST_F(IldaSourceTest, UnloadedSourcesAndMissingPeriodsNeverIndexOutsideTheFile)
{
    CIldaSource unloaded;
    // With no file loaded, even a huge range must not lead to an index; an empty frame comes back.
    unloaded.lastIldaFrame = 100000;
    EXPECT_TRUE(unloaded.GetFrameAt(0, 1000).points.empty());

    const CIldaSource source = Source(AnimationMode::FrameBased, 0, 7);
    // A period of 0 would mean a division by zero when a time is turned into a project frame. The
    // modes that count project frames must then show the first frame.
    g_framePeriodMs.store(0.0f);
    for (AnimationMode mode : {AnimationMode::FrameBased, AnimationMode::Morph, AnimationMode::MultiMorph}) {
        CIldaSource copy(source);
        copy.animationMode = mode;
        EXPECT_EQ(Shown(copy.GetFrameAt(500, 1000)), 0);
    }
    SetFramePeriodFromRate(30);
    CIldaSource hostile(source);
    hostile.animationMode = static_cast<AnimationMode>(9);
    // Eight frames times INT32_MAX passes no longer fit in 32 bits, and mode 9 is not a named one.
    // Which frame appears is left open; the checks only ask that there is one.
    hostile.repeatValue = INT32_MAX;
    EXPECT_GE(Shown(hostile.GetFrameAt(INT32_MAX - 1, INT32_MAX)), 0);
    // A time before the start of an element of length 0: neither a negative index nor a division
    // by the length may follow from it.
    EXPECT_GE(Shown(hostile.GetFrameAt(-1000, 0)), 0);
    hostile.animationMode = AnimationMode::MultiMorph;
    EXPECT_GE(Shown(hostile.GetFrameAt(INT32_MAX - 1, INT32_MAX)), 0);
}

TEST_F(IldaSourceTest, SetIldaFileCloneAndCopyFrom)
{
    CIldaSource source;
    // SetIldaFile takes the name from the last part of the file's path and selects the whole file,
    // frames 0 to 7.
    source.SetIldaFile(*cache.Find(L"anim.ild"));
    EXPECT_EQ(source.ildaFileName, L"anim.ild");
    EXPECT_EQ(source.firstIldaFrame, 0);
    EXPECT_EQ(source.lastIldaFrame, 7);
    EXPECT_EQ(source.GetFrameCount(), 8);
    EXPECT_EQ(source.GetName(), L"ILDA Source");
    EXPECT_EQ(source.GetImageIndex(), 0);

    source.morph = std::make_unique<IldaMorph>();
    source.morph->ildaFileName = L"t.ild";
    source.morph->endFrameNumber = 3;
    const std::unique_ptr<CFrameSource> clone = source.Clone();
    auto* copy = dynamic_cast<CIldaSource*>(clone.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->morph, nullptr);
    EXPECT_NE(copy->morph.get(), source.morph.get()) << "the morph is copied deeply";
    EXPECT_EQ(copy->morph->endFrameNumber, 3);
    // Only the morph is duplicated; the pointer to the loaded file is shared with the clone.
    EXPECT_EQ(copy->ildaFile, source.ildaFile);

    CIldaSource other;
    other.ildaFileName = L"x.ild";
    other.firstIldaFrame = 3;
    other.lastIldaFrame = 1;
    other.repeatValue = 4;
    other.animationMode = AnimationMode::MultiMorph;
    // other was never loaded, so after CopyFrom the copy has no file either and needs a Load
    // before it can show a frame again.
    copy->CopyFrom(other);
    EXPECT_EQ(copy->ildaFileName, L"x.ild");
    EXPECT_EQ(copy->firstIldaFrame, 3);
    EXPECT_EQ(copy->lastIldaFrame, 1);
    EXPECT_EQ(copy->repeatValue, 4);
    EXPECT_EQ(copy->animationMode, AnimationMode::MultiMorph);
    EXPECT_EQ(copy->ildaFile, nullptr);
    EXPECT_EQ(copy->morph->ildaFileName, L"t.ild") << "the morph stays";
}

TEST(IldaSourceXml, ReadsDefaultsAttributesAndTheMorphThenConsumesTheElement)
{
    auto empty = ReaderOn("<FrameSource xsi:type=\"IldaSource\"/><Next/>", L"FrameSource");
    auto source = CreateFrameSourceFromXml(*empty);
    auto* ilda = dynamic_cast<CIldaSource*>(source.get());
    ASSERT_NE(ilda, nullptr);
    EXPECT_EQ(ilda->animationMode, AnimationMode::FrameBased);
    EXPECT_EQ(ilda->firstIldaFrame, 0);
    EXPECT_EQ(ilda->lastIldaFrame, 0);
    EXPECT_EQ(ilda->repeatValue, 0);
    EXPECT_EQ(ilda->morph, nullptr);

    // Numbers are read as far as they parse, after optional spaces and a sign, so -2x gives -2.
    // The negative value stays as it is, since limiting the range is left to Load. The FrameSource
    // nested in Other must not be taken for the end of the outer one.
    auto full = ReaderOn("<FrameSource xsi:type=\"IldaSource\" firstIldaFrame=\" 4\" lastIldaFrame=\"-2x\" "
                         "ildaFileName=\"a b.ild\" repeatValue=\"+3\" animationMode=\"MultiMorph\">"
                         "<Morph ildaFileName=\"first.ild\"/><Other><FrameSource/></Other>"
                         "<Morph ildaFileName=\"t.ild\" endFrameNumber=\"6\"><x/></Morph></FrameSource><Next/>",
                         L"FrameSource");
    source = CreateFrameSourceFromXml(*full);
    ilda = dynamic_cast<CIldaSource*>(source.get());
    ASSERT_NE(ilda, nullptr);
    EXPECT_EQ(ilda->firstIldaFrame, 4);
    EXPECT_EQ(ilda->lastIldaFrame, -2);
    EXPECT_EQ(ilda->ildaFileName, L"a b.ild");
    EXPECT_EQ(ilda->repeatValue, 3);
    EXPECT_EQ(ilda->animationMode, AnimationMode::MultiMorph);
    ASSERT_NE(ilda->morph, nullptr);
    EXPECT_EQ(ilda->morph->ildaFileName, L"t.ild") << "a later Morph replaces an earlier one";
    EXPECT_EQ(ilda->morph->endFrameNumber, 6);
    EXPECT_TRUE(full->IsEnd(L"FrameSource"));
    // The reader was left on the element's own end tag, so the caller's next read arrives at the
    // sibling.
    ASSERT_TRUE(full->ReadOrThrow());
    EXPECT_TRUE(full->IsStart(L"Next"));

    // Mode names have to match exactly, in case and without a trailing space; these three fall
    // back to frame based.
    for (const char* mode : {"timebased", "", "Morph "}) {
        auto reader = ReaderOn(std::string("<FrameSource xsi:type=\"IldaSource\" animationMode=\"") + mode + "\"/>",
                               L"FrameSource");
        EXPECT_EQ(dynamic_cast<CIldaSource&>(*CreateFrameSourceFromXml(*reader)).animationMode,
                  AnimationMode::FrameBased)
            << mode;
    }
}

// A repeat value outside its mode's range, as a hand-edited file may hold, is read as the
// nearest one in it: the repeat box then shows it and steps from it.
TEST(IldaSourceXml, ARepeatValueIsReadWithinItsModesRange)
{
    // Frame based allows 0 to 60000 and the other modes 1 to 60000. The XML below puts repeatValue
    // before animationMode, so the limits can be applied only once the mode is known, whatever the
    // order of the attributes.
    const struct {
        const char* mode;
        const char* value;
        int32_t read;
    } cases[] = {
        {"TimeBased", "0", 1},         {"TimeBased", "-5", 1},          {"TimeBased", "60001", 60000},
        {"TimeBased", "7", 7},         {"FrameBased", "0", 0},          {"FrameBased", "-1", 0},
        {"FrameBased", "2147483647", 60000}, {"FrameBased", "60000", 60000}, {"Morph", "0", 1},
        {"MultiMorph", "-1", 1},       {"MultiMorph", "99999", 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.value);
        auto reader = ReaderOn(std::string("<FrameSource xsi:type=\"IldaSource\" repeatValue=\"") + c.value + "\" animationMode=\"" +
                                   c.mode + "\"/>",
                               L"FrameSource");
        auto source = CreateFrameSourceFromXml(*reader);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(dynamic_cast<CIldaSource&>(*source).repeatValue, c.read);
    }
}

TEST(IldaSourceXml, UnknownTypesGiveNoSourceAndBadNumbersThrow)
{
    // The type counts only with its xsi prefix and in its exact case. A type that is not known is
    // no error: the result is null, and the caller has to check for it.
    for (const char* body : {"<FrameSource/>", "<FrameSource type=\"IldaSource\"/>",
                             "<FrameSource xsi:type=\"ildaSource\"/>", "<FrameSource xsi:type=\"Other\"/>"}) {
        auto reader = ReaderOn(body, L"FrameSource");
        EXPECT_EQ(CreateFrameSourceFromXml(*reader), nullptr) << body;
    }
    // Bad numbers throw, unlike unknown types. An attribute that is present but empty throws too,
    // as the default applies only when it is absent, and 99999999999 parses but does not fit into
    // an int.
    const struct {
        const char* attribute;
        const char* error;
    } bad[] = {
        {"firstIldaFrame=\"x\"", "invalid stoi argument"},
        {"lastIldaFrame=\"99999999999\"", "stoi argument out of range"},
        {"repeatValue=\"\"", "invalid stoi argument"},
    };
    for (const auto& b : bad) {
        auto reader = ReaderOn(std::string("<FrameSource xsi:type=\"IldaSource\" ") + b.attribute + "/>", L"FrameSource");
        try {
            CreateFrameSourceFromXml(*reader);
            ADD_FAILURE() << b.attribute;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), b.error) << b.attribute;
        }
    }
    // Numbers in the Morph child follow the same rule, and their exception also leaves
    // CreateFrameSourceFromXml.
    auto morph = ReaderOn("<FrameSource xsi:type=\"IldaSource\"><Morph endFrameNumber=\"z\"/></FrameSource>", L"FrameSource");
    EXPECT_THROW(CreateFrameSourceFromXml(*morph), std::invalid_argument);
}

TEST(IldaSourceXml, WritesItsAttributesInOrderAndReadsBack)
{
    CIldaSource source;
    source.ildaFileName = L"logo & co.ild";
    source.firstIldaFrame = 5;
    source.lastIldaFrame = 2;
    source.repeatValue = 3;
    source.animationMode = AnimationMode::Morph;
    source.morph = std::make_unique<IldaMorph>();
    source.morph->ildaFileName = L"end.ild";
    source.morph->endFrameNumber = 7;
    // Unlike an effect, a source opens and closes its own element in WriteXml, so nothing has to
    // be wrapped around it.
    const std::string body = Body(Written([&](XmlWriter& w) { source.WriteXml(w); }));
    // The ampersand in the file name has to be written escaped, and reading back gives the plain
    // character again. The backward range, 5 to 2, is written as it stands.
    EXPECT_NE(body.find("<FrameSource xsi:type=\"IldaSource\" firstIldaFrame=\"5\" lastIldaFrame=\"2\" "
                        "ildaFileName=\"logo &amp; co.ild\" repeatValue=\"3\" animationMode=\"Morph\">"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<Morph ildaFileName=\"end.ild\" endFrameNumber=\"7\"/>"), std::string::npos) << body;

    auto reader = ReaderOn(body, L"FrameSource");
    auto back = CreateFrameSourceFromXml(*reader);
    auto& read = dynamic_cast<CIldaSource&>(*back);
    EXPECT_EQ(read.ildaFileName, source.ildaFileName);
    EXPECT_EQ(read.firstIldaFrame, 5);
    EXPECT_EQ(read.lastIldaFrame, 2);
    EXPECT_EQ(read.repeatValue, 3);
    EXPECT_EQ(read.animationMode, AnimationMode::Morph);
    ASSERT_NE(read.morph, nullptr);
    EXPECT_EQ(read.morph->ildaFileName, L"end.ild");
    EXPECT_EQ(read.morph->endFrameNumber, 7);

    // A mode number outside the named ones is written as time based.
    source.animationMode = static_cast<AnimationMode>(7);
    source.morph.reset();
    const std::string plain = Body(Written([&](XmlWriter& w) { source.WriteXml(w); }));
    // Without a morph there are no children, so the element closes itself.
    EXPECT_NE(plain.find("animationMode=\"TimeBased\"/>"), std::string::npos) << plain;
}

TEST_F(IldaSourceTest, GetFrameIntoGivesTheReturnedFrameInTheCallersStorage)
{
    // Frames of different sizes, so that multi-morph resamples either side.
    IldaFile mixed;
    const int sizes[] = {1, 3, 2, 5, 4};
    for (int f = 0; f < 5; ++f) {
        std::vector<LaserPoint> points;
        for (int i = 0; i < sizes[f]; ++i) points.push_back(P(f * 1000 + i * 97, -i * 50, i, Rgb(40 * f, 255 - 30 * i, 7 * i)));
        mixed.frames.push_back(Frame(points));
    }
    cache.Store(L"mixed.ild", mixed);
    cache.Store(L"target.ild", Numbered(2, L"/p/ILDA/target.ild"));
    auto make = [&](AnimationMode mode, int first, int last) {
        CIldaSource source;
        source.ildaFileName = L"mixed.ild";
        source.animationMode = mode;
        source.firstIldaFrame = first;
        source.lastIldaFrame = last;
        source.repeatValue = 1;
        if (mode == AnimationMode::Morph) {
            // The target's frames have one point and frame 3 of the source has five, so here the
            // target is the side that gets filled up.
            source.morph = std::make_unique<IldaMorph>();
            source.morph->ildaFileName = L"target.ild";
            source.morph->endFrameNumber = 1;
        }
        source.Load(cache);
        return source;
    };
    // The last source is never loaded, so it must empty a frame that the source before it has
    // filled.
    const CIldaSource sources[] = {
        make(AnimationMode::TimeBased, 0, 4),  make(AnimationMode::FrameBased, 4, 0),
        make(AnimationMode::Morph, 3, 4),      make(AnimationMode::MultiMorph, 0, 4),
        make(AnimationMode::MultiMorph, 4, 0), CIldaSource(),
    };
    LaserFrame out;
    // These values imitate a frame used before, so a field that GetFrameInto forgets to set shows
    // up in the comparisons below.
    out.reserved0 = 7;
    out.isEmpty = false;
    out.points.assign(64, P(1, 2, 3, 4));  // stale content the fill must replace
    // Room for 64 points is more than the largest frame here needs, which is 5, so filling never
    // has to grow the vector and its address must stay the same through all sources and times.
    const LaserPoint* storage = out.points.data();
    for (const CIldaSource& source : sources) {
        // Steps of 37 ms are a little longer than a project frame of 33 ms, so the samples fall at
        // shifting places within the frames.
        for (int32_t t = 0; t < 2000; t += 37) {
            const LaserFrame expected = source.GetFrameAt(t, 2000);
            // The element runs from 0 to 2000 ms, so the time within it equals t and the result
            // must match the GetFrameAt call above.
            source.GetFrameInto(ElementTimeAt(0, 2000, t), out);
            ASSERT_EQ(out.points, expected.points) << int(source.animationMode) << " at " << t;
            ASSERT_EQ(out.isEmpty, expected.isEmpty) << int(source.animationMode) << " at " << t;
            ASSERT_EQ(out.reserved0, expected.reserved0);
            ASSERT_EQ(out.reserved1, expected.reserved1);
            EXPECT_EQ(out.points.data(), storage) << "the caller's storage is reused";
        }
    }
}
