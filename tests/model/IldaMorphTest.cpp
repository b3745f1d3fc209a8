/*
 * Checks the blending of one laser frame into another. ResampleFrame brings a frame up to a wanted
 * number of points, and a morph uses such resampling to give both sides equal counts before it
 * moves each point and colour channel in equal steps. A morph needs a start frame, given as a file
 * and an index, and a target file; until it has both it stays unprepared. GetFrameAt then takes a
 * step and the number of steps.
 */
#include "model/IldaMorph.h"

#include <gtest/gtest.h>

#include "model/CurrentProject.h"
#include "tests/model/ModelTestUtil.h"

using namespace modeltest;

namespace {

// n points along x, 100 apart, lit white.
LaserFrame Line(int n, int y = 0)
{
    std::vector<LaserPoint> points;
    for (int i = 0; i < n; ++i) points.push_back(P(i * 100, y, 0, Rgb(255, 255, 255)));
    return Frame(points);
}

// How many points ResampleFrame put strictly between each pair of the original points.
std::vector<int> InsertedPerSegment(const LaserFrame& original, const LaserFrame& resampled)
{
    // j stands on original point i and k on the next original, so whatever lies between was
    // inserted. This needs the originals to survive unchanged and to differ from each other, which
    // Line ensures by spacing them 100 apart.
    std::vector<int> out;
    size_t j = 0;
    for (size_t i = 0; i + 1 < original.points.size(); ++i) {
        while (j < resampled.points.size() && !(resampled.points[j] == original.points[i])) ++j;
        size_t k = j + 1;
        while (k < resampled.points.size() && !(resampled.points[k] == original.points[i + 1])) ++k;
        out.push_back(static_cast<int>(k - j - 1));
        j = k;
    }
    return out;
}

}  // namespace

TEST(ResampleFrame, SpreadsTheExtraPointsOverTheSegmentsFirstOnesFirst)
{
    const struct {
        // The to - from extra points are shared among from - 1 segments, and the remainder goes to
        // the first ones: 4 to 9 gives 5 extra over 3 segments, 1 each and 2 left over, hence 2,
        // 2, 1.
        int from, to;
        std::vector<int> inserted;
    } cases[] = {
        {4, 10, {2, 2, 2}},
        {4, 9, {2, 2, 1}},
        {2, 5, {3}},
        {5, 6, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const LaserFrame in = Line(c.from);
        LaserFrame out;
        out.reserved0 = 7;
        ResampleFrame(in, c.to, out);
        ASSERT_EQ(out.points.size(), size_t(c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(InsertedPerSegment(in, out), c.inserted) << c.from << " -> " << c.to;
        EXPECT_EQ(out.points.front(), in.points.front());
        EXPECT_EQ(out.points.back(), in.points.back());
        EXPECT_EQ(out.reserved0, 7) << "other fields stay";
    }
    // The inserted points step evenly: 0 .. 100 with two between gives 33 and 66.
    LaserFrame out;
    ResampleFrame(Line(2), 4, out);
    EXPECT_EQ(out.points[1].x, 33);
    EXPECT_EQ(out.points[2].x, 66);
}

TEST(ResampleFrame, FramesWithFewerThanTwoPointsNeverDivideByZero)
{
    LaserFrame out;
    ResampleFrame(Line(1), 3, out);
    EXPECT_EQ(out.points, std::vector<LaserPoint>(3, Line(1).points[0]));
    // out still holds three points from the call above, so an empty input must also clear it.
    ResampleFrame(Line(0), 3, out);
    EXPECT_TRUE(out.points.empty());
    ResampleFrame(Line(5), 3, out);
    EXPECT_EQ(out.points, Line(5).points) << "a count not above the frame's copies it";
}

TEST(IldaMorph, MovesEveryCoordinateAndChannelFromStartToTarget)
{
    IldaFile own;
    // Frame 0 has another point count and is there to show that index 1 selects the start.
    own.frames = {Line(1), Frame({P(0, 0, 0, Rgb(200, 0, 10)), P(30, -30, 9, Rgb(200, 255, 10))})};
    IldaCacheEntry target;
    target.file.path = L"/p/ILDA/target.ild";
    target.file.frames = {Frame({P(300, 90, -9, Rgb(50, 0, 250)), P(0, 0, 0, Rgb(50, 3, 250))})};

    IldaMorph morph;
    morph.SetStartFrame(&own, 1);
    morph.SetIldaFile(target);
    EXPECT_EQ(morph.ildaFileName, L"target.ild");
    EXPECT_EQ(morph.endFrameNumber, 0);
    ASSERT_TRUE(morph.IsPrepared());
    ASSERT_EQ(morph.deltas.size(), 2u);

    LaserFrame at0, at1, at2, at3;
    morph.GetFrameAt(0, 3, at0);
    morph.GetFrameAt(1, 3, at1);
    morph.GetFrameAt(2, 3, at2);
    morph.GetFrameAt(3, 3, at3);
    EXPECT_EQ(at0.points, own.frames[1].points);
    EXPECT_EQ(at3.points, target.file.frames[0].points);
    // Red 200 -> 50 passes 150 and 100; x 0 -> 300 passes 100 and 200.
    EXPECT_EQ(at1.points[0], P(100, 30, -3, Rgb(150, 0, 90))) << Describe(at1.points);
    // Each of the 3 steps adds a third of the difference: blue goes 10, 90, 170, 250 and z goes 0,
    // -3, -6, -9.
    EXPECT_EQ(at2.points[0], P(200, 60, -6, Rgb(100, 0, 170))) << Describe(at2.points);
    // Points are appended to what the frame holds.
    morph.GetFrameAt(0, 3, at0);
    EXPECT_EQ(at0.points.size(), 4u);
}

TEST(IldaMorph, ResamplesTheSmallerSideAndHoldsTheStartFrameByIndex)
{
    IldaFile own;
    own.frames = {Line(10)};
    IldaCacheEntry target;
    target.file.frames = {Line(4, 500)};
    IldaMorph morph;
    morph.SetStartFrame(&own, 0);
    morph.ildaFile = &target.file;
    // The source's frames may move before preparing: only the index is kept.
    own.frames.insert(own.frames.begin(), Line(2));
    own.frames.reserve(64);
    morph.startFrameIndex = 1;
    // Assigning ildaFile and startFrameIndex directly runs no code, so Prepare has to be called by
    // hand after such a change.
    morph.Prepare();
    EXPECT_EQ(morph.preparedStart.points, Line(10).points);
    ASSERT_EQ(morph.preparedEnd.points.size(), 10u);
    EXPECT_EQ(InsertedPerSegment(Line(4, 500), morph.preparedEnd), (std::vector<int>{2, 2, 2}));

    // Start 4 points, target 9: the start frame is the one resampled.
    own.frames = {Line(4)};
    target.file.frames = {Line(9)};
    morph.startFrameIndex = 0;
    morph.Prepare();
    EXPECT_EQ(morph.preparedEnd.points, Line(9).points);
    EXPECT_EQ(InsertedPerSegment(Line(4), morph.preparedStart), (std::vector<int>{2, 2, 1}));
}

TEST(IldaMorph, ZeroStepsShowTheStartAndUnsetMorphsStayUnprepared)
{
    IldaFile own;
    own.frames = {Line(2)};
    IldaCacheEntry target;
    target.file.frames = {Line(2, 1000)};
    IldaMorph morph;
    morph.Prepare();
    EXPECT_FALSE(morph.IsPrepared());
    morph.SetIldaFile(target);
    EXPECT_FALSE(morph.IsPrepared()) << "no start frame yet";
    morph.SetStartFrame(&own, 0);
    morph.Prepare();
    LaserFrame out;
    // Zero steps would make the fraction 0 / 0, so the start frame has to be given without
    // dividing.
    morph.GetFrameAt(0, 0, out);
    EXPECT_EQ(out.points, own.frames[0].points);
}
