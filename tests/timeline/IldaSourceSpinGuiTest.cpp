// The ILDA source's Repeat box clicked and held with the real pointer, as a user does it: every
// step re-selects the element, and the view fills its boxes again while the spin still reports
// the step. One click is one step and one undo record; a held arrow repeats one step at a time.
// The real pointer: alone on the display.
#include <gtest/gtest.h>

#include <vector>

#include "model/SourceActions.h"
#include "tests/support/SpinPointer.h"
#include "tests/timeline/ConfigurationWindowsGuiTest.h"
#include "timeline/ui/IldaSourceView.h"
#include "ui/CustomControls.h"

using configtest::ConfigWindowTest;

namespace {

class IldaSourceSpinTest : public ConfigWindowTest {
protected:
    void SetUp() override
    {
        ConfigWindowTest::SetUp();  // 25 frames per second: 40 ms frames
        AddFrameBasedAnimation();
        view = new CIldaSourceView(frame, prompts);
        view->SetPosition(wxPoint(0, 0));
        pane.onSelect = [this](const std::shared_ptr<CTimedElement>& e) { view->SetElement(timeline.get(), nullptr, e); };
        frame->SetPosition(wxPoint(0, 0));
        Show();
    }

    // The repeat values the undo records hold, oldest first: each record's old value, then the
    // newest record's new one.
    std::vector<int32_t> RecordedRepeats() const
    {
        std::vector<int32_t> repeats;
        for (const auto& action : project->undoStack) {
            const auto* repeat = dynamic_cast<const CChangeIldaSourceRepeatAction*>(action.get());
            if (!repeat) return {-1};
            if (repeats.empty()) repeats.push_back(repeat->oldRepeat);
            if (repeats.back() != repeat->oldRepeat) repeats.push_back(-1);  // records that do not chain
            repeats.push_back(repeat->newRepeat);
        }
        return repeats;
    }

    FakePrompts prompts;
    CIldaSourceView* view = nullptr;
};

TEST_F(IldaSourceSpinTest, RepeatTakesOneStepPerClickAndRepeatsWhileHeldInBothModes)
{
    struct Case {
        AnimationMode mode;
        const char* name;
        int32_t from;
        int direction;
    };
    // Repeat goes from 0 (Frame Based) or 1 (Time Based) to 60000: neighbours share a spin
    // position at 1, 5, 9, 25 ...
    const Case cases[] = {
        {AnimationMode::FrameBased, "Frame Based", 25, +1}, {AnimationMode::FrameBased, "Frame Based", 1, +1},
        {AnimationMode::FrameBased, "Frame Based", 9, -1},  {AnimationMode::FrameBased, "Frame Based", 0, +1},
        {AnimationMode::TimeBased, "Time Based", 25, +1},   {AnimationMode::TimeBased, "Time Based", 5, +1},
        {AnimationMode::TimeBased, "Time Based", 2, -1},    {AnimationMode::TimeBased, "Time Based", 26, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " from " << c.from << (c.direction > 0 ? " +" : " -"));
        project->undoStack.clear();
        source->animationMode = c.mode;
        source->repeatValue = c.from;
        view->SetElement(timeline.get(), nullptr, element);
        CNumUpDown& box = *view->RepeatBox();
        ASSERT_EQ(box.Value(), c.from);

        // One ordinary click.
        ASSERT_TRUE(spinpointer::Click(box, c.direction));
        EXPECT_EQ(RecordedRepeats(), std::vector<int32_t>({c.from, c.from + c.direction}));
        EXPECT_EQ(source->repeatValue, c.from + c.direction);
        EXPECT_EQ(box.Value(), c.from + c.direction);

        // "+" held: one step, one record at a time, until five have come; nothing after the release.
        project->undoStack.clear();
        const int32_t start = source->repeatValue;
        auto steps = [&] { return static_cast<int32_t>(project->undoStack.size()); };
        auto wrong = [&] { return source->repeatValue != start + steps(); };
        ASSERT_TRUE(spinpointer::Hold(box, +1, [&] { return steps() >= 5 || wrong(); }))
            << "repeat " << source->repeatValue << " after " << steps() << " records";
        EXPECT_FALSE(wrong()) << "repeat " << source->repeatValue << " after " << steps() << " records";
        const int32_t held = steps();
        EXPECT_GE(held, 5);
        std::vector<int32_t> expected;
        for (int32_t i = 0; i <= held; ++i) expected.push_back(start + i);
        EXPECT_EQ(RecordedRepeats(), expected);
        EXPECT_EQ(box.Value(), start + held);
        spinpointer::PumpPendingHere();
        EXPECT_EQ(steps(), held) << "the repeat went on after the button was released";
    }
}

}  // namespace
