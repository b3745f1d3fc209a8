#include <gtest/gtest.h>

#include "model/CurrentProject.h"
#include "model/TimedElement.h"
#include "timeline/DropData.h"
#include "timeline/PanelRules.h"

namespace panelrulestest {

using namespace panelrules;

namespace {

// 30 frames per second for every test, the process state put back afterwards.
class PanelRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_period = g_framePeriodMs.load();
        SetFramePeriodFromRate(30);
    }
    void TearDown() override { g_framePeriodMs.store(m_period); }

private:
    float m_period = 0;
};

}  // namespace

TEST_F(PanelRules, GripsAreOneOrTwoPixels)
{
    struct Case {
        int x, sx, ex;
        Edge edge;
    } cases[] = {
        {10, 10, 13, Edge::Start}, {11, 10, 13, Edge::Start}, {12, 10, 13, Edge::End},  // 3 px: 1-px grips
        {12, 10, 20, Edge::Start}, {13, 10, 20, Edge::None},  {18, 10, 20, Edge::End},
        {17, 10, 20, Edge::None},
    };
    for (const auto& c : cases) EXPECT_EQ(EdgeAtPress(c.x, c.sx, c.ex), c.edge) << c.x << " in " << c.sx << ".." << c.ex;
    EXPECT_TRUE(OnEdgeForCursor(12, 10, 19));
    EXPECT_FALSE(OnEdgeForCursor(14, 10, 19));
    EXPECT_TRUE(OnEdgeForCursor(17, 10, 19));
}

TEST_F(PanelRules, DraggedEdgesStopAtNeighboursAndOneFrame)
{
    // End edge of [1000, 2000): before the start -> one frame; past the next element -> its start.
    EXPECT_EQ(DraggedEnd(500, 1000, 2000, 3000, 600000), 1033);
    EXPECT_EQ(DraggedEnd(4000, 1000, 2000, 3000, 600000), 3000);
    EXPECT_EQ(DraggedEnd(700000, 1000, 2000, std::nullopt, 600000), 600000);
    EXPECT_EQ(DraggedEnd(1500, 1000, 2000, 3000, 600000), 1500);
    // Start edge: past the end -> one frame before it; before the previous element -> its end.
    EXPECT_EQ(DraggedStart(2500, 1000, 2000, 500), 1967);
    EXPECT_EQ(DraggedStart(200, 1000, 2000, 500), 500);
    EXPECT_EQ(DraggedStart(-300, 1000, 2000, std::nullopt), 0);
}

TEST_F(PanelRules, DropAcceptanceByKeys)
{
    struct Case {
        int32_t keys;
        bool free;
        std::optional<int32_t> next;
        int32_t t;
        int64_t len;
        bool accepted;
    } cases[] = {
        {0, true, 3000, 1000, 2000, true},            // ends where the next starts
        {0, true, 3000, 1000, 2100, false},           // overlaps the next
        {0, false, 3000, 1000, 100, false},           // inside an element
        {0, true, std::nullopt, 59000, 1000, true},   // to the project's end
        {0, true, std::nullopt, 59000, 1001, false},  // past it
        {keys::Control, false, 3000, 1000, 5000, true},
        {keys::Shift, true, 3000, 1000, 5000, true},
        {keys::Shift, false, 3000, 1000, 100, false},
        {keys::Alt, true, 3000, 1000, 5000, true},
        {keys::Shift | keys::Control, true, 3000, 1000, 2100, false},  // several keys: the plain rule
        {keys::Control | keys::RightButton, false, std::nullopt, 1000, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptDrop(c.keys, c.free, c.next, c.t, c.len, 60000), c.accepted) << c.keys << " " << c.t << "+" << c.len;
}

TEST_F(PanelRules, EndsAt30FramesPerSecond)
{
    EXPECT_EQ(IldaEnd(0, 90), 3000);  // 90 grid frames
    EXPECT_EQ(IldaEnd(0, 1), 33);
    EXPECT_EQ(IldaEnd(0, 0), 0);
    // From grid frame 2 (67 ms) two frames end at grid frame 4 (133 ms), not at 67 + 67.
    EXPECT_EQ(IldaEnd(67, 2), 133);
    // A FrameBased drop of 90 frames in front of an element 3000 ms later fits exactly.
    EXPECT_TRUE(AcceptDrop(0, true, 4000, 1000, IldaEnd(1000, 90) - 1000, 600000));
    EXPECT_FALSE(AcceptDrop(0, true, 3999, 1000, IldaEnd(1000, 90) - 1000, 600000));
    EXPECT_EQ(TextElementEnd(1000, std::nullopt), 1067);
    EXPECT_EQ(TextElementEnd(33, std::nullopt), 100);
    EXPECT_EQ(NewElementEnd(33, std::nullopt), 100);
    EXPECT_EQ(TextElementEnd(1000, 1050), 1050);
    EXPECT_EQ(PastedEnd(59000, 2000, std::nullopt, 60000), 60000);
    EXPECT_EQ(PastedEnd(1000, 2010, std::nullopt, 60000), 3000);  // snapped
    EXPECT_EQ(PastedEnd(1000, 2010, 2500, 60000), 2500);
    EXPECT_EQ(RoundedFramePeriod(), 33);
}

}  // namespace panelrulestest
