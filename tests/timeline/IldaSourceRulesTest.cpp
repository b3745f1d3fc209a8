/*
 * Checks the rules that turn an ILDA source's mode, frame range and repeat count into an element
 * end time, and the per-mode table behind the settings view. The fixture places one element on a
 * layer and fixes the global frame period, which the end-time rules read. The first test works
 * through end times, then refusals as the free space shrinks, then modes that leave the length
 * alone. The second walks the modes and compares the repeat limits with what the XML reader keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "model/CurrentProject.h"
#include "model/FrameSource.h"
#include "model/Layer.h"
#include "model/TimedElement.h"
#include "resources/StringTable.h"
#include "tests/model/ModelTestUtil.h"
#include "timeline/IldaSourceRules.h"

namespace ildasourcerulestest {

using namespace ildasource;

namespace {

class IldaSourceRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The period is global to the process, so it is saved here and put back in TearDown;
        // otherwise later tests would run at 40 ms.
        m_period = g_framePeriodMs.load();
        g_framePeriodMs.store(40.0f);
        element = MakeAnimation(1000, &layer);
        // 400 ms is 5 frames x 2 repeats x 40 ms, which matches the source the first test builds.
        element->endTime = 1400;
        layer.elements[1000] = element;
    }
    void TearDown() override { g_framePeriodMs.store(m_period); }

    CLayer layer{LayerType::Animation, L"", L"Main Projector"};
    std::shared_ptr<CAnimation> element;

private:
    float m_period = 0;
};

TEST_F(IldaSourceRulesTest, FrameBasedRangesAndRepeatsMoveTheEndWithinTheLimit)
{
    CIldaSource source;
    source.animationMode = AnimationMode::FrameBased;
    source.firstIldaFrame = 0;
    source.lastIldaFrame = 4;
    source.repeatValue = 2;
    CIldaSource range(source);
    range.lastIldaFrame = 19;  // 20 frames

    // 1000 + 20 x 2 x 40 = 2600.
    EXPECT_EQ(FrameBasedEnd(20, 2, 1000), 2600);
    EXPECT_EQ(FrameBasedEnd(3, 1, 0), 120);
    g_framePeriodMs.store(1000.0f / 30.0f);
    EXPECT_EQ(FrameBasedEnd(1, 1, 0), 33);
    EXPECT_EQ(FrameBasedEnd(2, 1, 0), 67);
    // From grid frame 2 (67 ms), two frames end at grid frame 4 (133 ms): 67 + 66.67 rounded
    // would show frame 4 as well.
    EXPECT_EQ(FrameBasedEnd(2, 1, 67), 133);
    // 1033 ms is grid frame 31; ten frames on is frame 41, at 1366.67 ms, rounded to 1367.
    EXPECT_EQ(FrameBasedEnd(5, 2, 1033), 1367);
    g_framePeriodMs.store(40.0f);

    // Free to the project's end, then a next element at 2500.
    EXPECT_EQ(EndForRange(source, range, *element, 60000).end, 2600);
    EXPECT_FALSE(EndForRange(source, range, *element, 60000).refused);
    // The limit is one millisecond short of the 2600 needed, so the change is refused.
    EXPECT_TRUE(EndForRange(source, range, *element, 2599).refused);
    auto next = MakeAnimation(2500, &layer);
    next->endTime = 3000;
    layer.elements[2500] = next;
    // The next element's start replaces the project's end as the limit, and 2600 no longer fits.
    EXPECT_EQ(EndLimit(*element, 60000), 2500);
    EXPECT_TRUE(EndForRange(source, range, *element, 60000).refused);
    range.lastIldaFrame = 9;  // 10 frames x 2: 1800
    EXPECT_EQ(EndForRange(source, range, *element, 60000).end, 1800);

    // Repeat 0 keeps the end for range edits; 0 and 1 repeats both give one pass.
    source.repeatValue = 0;
    // The range copy still holds repeat 2, so -1 (no new end) shows that the repeat is taken from
    // the source.
    EXPECT_EQ(EndForRange(source, range, *element, 60000).end, -1);
    EXPECT_EQ(EndForRepeat(source, 0, *element, 60000).end, 1200);
    EXPECT_EQ(EndForRepeat(source, 1, *element, 60000).end, 1200);
    // Five frames x 7 x 40 ms end at 2400, before the neighbour at 2500; an eighth pass would end
    // at 2600.
    EXPECT_EQ(EndForRepeat(source, 7, *element, 60000).end, 2400);
    EXPECT_TRUE(EndForRepeat(source, 8, *element, 60000).refused);

    // Other modes never change the element's length.
    for (AnimationMode mode : {AnimationMode::TimeBased, AnimationMode::Morph, AnimationMode::MultiMorph}) {
        source.animationMode = mode;
        // Set back from 0, which gives -1 even in Frame Based mode and would hide the effect of
        // the mode.
        source.repeatValue = 2;
        EXPECT_EQ(EndForRange(source, range, *element, 60000).end, -1);
        // In Frame Based mode 100 repeats would last 20000 ms and run into the neighbour.
        EXPECT_EQ(EndForRepeat(source, 100, *element, 60000).end, -1);
        EXPECT_FALSE(EndForRepeat(source, 100, *element, 60000).refused);
    }
}

TEST_F(IldaSourceRulesTest, EachModeHasItsRadioRepeatRangeDropsAndInstructions)
{
    const struct {
        AnimationMode mode;
        int radio;
        std::pair<int, int> repeat;
        const char* name;  // in a file
        bool drops;
        unsigned first, second;
    } cases[] = {
        {AnimationMode::TimeBased, 1013, {1, 60000}, "TimeBased", false, 10500, 10510},
        {AnimationMode::FrameBased, 1012, {0, 60000}, "FrameBased", false, 10446, 10445},
        // A morph of no pass shows a still frame, and the file would read back as one pass.
        {AnimationMode::Morph, 1014, {1, 60000}, "Morph", true, 10509, 10511},
        {AnimationMode::MultiMorph, 1015, {1, 60000}, "MultiMorph", false, 10460, 10459},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModeView v = ViewOf(c.mode);
        EXPECT_EQ(v.radioId, c.radio);
        EXPECT_EQ(v.repeatRange, c.repeat);
        // The box offers what a file keeps: a number beyond either end reads as that end.
        for (const auto& [written, kept] : {std::pair{"-2147483648", c.repeat.first}, std::pair{"2147483647", c.repeat.second}}) {
            auto reader = modeltest::ReaderOn(std::string("<FrameSource xsi:type=\"IldaSource\" repeatValue=\"") + written +
                                                  "\" animationMode=\"" + c.name + "\"/>",
                                              L"FrameSource");
            const auto read = CreateFrameSourceFromXml(*reader);
            ASSERT_NE(dynamic_cast<CIldaSource*>(read.get()), nullptr);
            EXPECT_EQ(static_cast<CIldaSource&>(*read).repeatValue, kept) << written;
        }
        EXPECT_EQ(v.takesDrops, c.drops);
        EXPECT_EQ(ModeOfRadio(c.radio), c.mode);
        EXPECT_EQ(Instructions(c.mode), LoadStringResource(c.first) + L"\r\n\r\n" + LoadStringResource(c.second));
    }
    EXPECT_FALSE(ModeOfRadio(1016));
    // Both sides of the comparison in the loop come from the string table, so a literal opening
    // checks the text itself; rfind from position 0 matches only at the start.
    EXPECT_EQ(Instructions(AnimationMode::FrameBased).rfind(L"A Frame Based animation will display a new frame", 0), 0u);
}

}  // namespace

}  // namespace ildasourcerulestest
