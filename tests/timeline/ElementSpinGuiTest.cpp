// The number boxes of the element settings clicked and held with the real pointer, as a user
// does it. Repeat: every step re-selects the element, and the view fills its boxes again while
// the spin still reports the step; one click is one step and one undo record, a held arrow
// repeats one step at a time. Colour Change's Time on an element shorter than the box's step.
// The real pointer: alone on the display.
#include <gtest/gtest.h>

#include <vector>

#include "model/ColorChange.h"
#include "model/SourceActions.h"
#include "tests/support/SpinPointer.h"
#include "tests/timeline/ConfigurationWindowsGuiTest.h"
#include "timeline/ui/EffectConfiguration.h"
#include "timeline/ui/EffectsConfigurationWnd.h"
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
        auto fill = [&] {
            project->undoStack.clear();
            source->animationMode = c.mode;
            source->repeatValue = c.from;
            view->SetElement(timeline.get(), nullptr, element);
        };
        fill();
        CNumUpDown& box = *view->RepeatBox();
        ASSERT_EQ(box.Value(), c.from);

        // One ordinary click.
        ASSERT_TRUE(spinpointer::Click(box, c.direction, fill));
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

// The report's steps: a Frame Based element selected, then a morph one, whose box shows 1 pass;
// "-" leaves it at 1 and records nothing, "+" still steps.
TEST_F(IldaSourceSpinTest, RepeatOfAMorphSelectedAfterAFrameBasedElementStopsAtOnePass)
{
    auto other = MakeAnimation(3000, project->layers[0].get());
    other->endTime = 4000;
    other->frameSource = source->Clone();
    other->selectedIndex = 0;
    project->layers[0]->elements[3000] = other;
    auto* morphed = static_cast<CIldaSource*>(other->frameSource.get());
    for (const AnimationMode mode : {AnimationMode::Morph, AnimationMode::MultiMorph}) {
        SCOPED_TRACE(mode == AnimationMode::Morph ? "Morph (Single)" : "Morph (Multi)");
        auto fill = [&] {
            project->undoStack.clear();
            CChangeIldaSourceModeAction(morphed, other, mode).Do(true);
            morphed->repeatValue = 1;
            view->SetElement(timeline.get(), nullptr, element);
            view->SetElement(timeline.get(), nullptr, other);
        };
        fill();
        CNumUpDown& box = *view->RepeatBox();
        ASSERT_EQ(box.Value(), 1);

        ASSERT_TRUE(spinpointer::Click(box, -1, fill));
        EXPECT_EQ(morphed->repeatValue, 1);
        EXPECT_EQ(box.Value(), 1);
        EXPECT_EQ(RecordedRepeats(), std::vector<int32_t>{});

        ASSERT_TRUE(spinpointer::Click(box, +1, fill));
        EXPECT_EQ(RecordedRepeats(), (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(morphed->repeatValue, 2);
    }
}

// A 0.28 s element: Time goes from one frame (0.04 s) to 0.28 s in steps of 1 s. Each arrow
// goes to its end of the range, one change each.
class ColourChangeSpinTest : public ConfigWindowTest {};

TEST_F(ColourChangeSpinTest, TimeArrowsReachTheEndsOfARangeShorterThanTheStep)
{
    auto colours = std::make_shared<CColorChange>();
    colours->displayByCount = false;
    colours->displayValue = 0.1f;
    auto effects = MakeAnimation(3000, project->layers[0].get());
    effects->endTime = 3280;
    colours->Attach(effects.get());
    effects->effects.push_back(colours);
    project->layers[0]->elements[3000] = effects;
    auto* window = new CEffectsConfigurationWnd(frame, TestApp().Prompts());
    window->SetSize(0, 0, 980, 340);
    frame->SetPosition(wxPoint(0, 0));
    Show();
    window->SetElement(timeline.get(), nullptr, colours.get(), false, effects);
    auto* dialog = dynamic_cast<wxWindow*>(window->DialogFor(colours->GetName()));
    ASSERT_NE(dialog, nullptr);
    auto* timeBox = dynamic_cast<CNumUpDown*>(dialog->FindWindow(1056));
    ASSERT_NE(timeBox, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return timeBox->IsShownOnScreen() && timeBox->IsEnabled(); }));

    const struct {
        int direction;
        float value;
    } clicks[] = {{+1, 0.28f}, {+1, 0.28f}, {-1, 0.04f}, {-1, 0.04f}, {+1, 0.28f}};
    size_t records = 0;
    float before = colours->displayValue;
    for (const auto& click : clicks) {
        SCOPED_TRACE(::testing::Message() << (click.direction > 0 ? "+ from " : "- from ") << before);
        ASSERT_TRUE(spinpointer::Click(*timeBox, click.direction, [&] {
            project->undoStack.resize(records);
            colours->displayValue = before;
            window->SetElement(timeline.get(), nullptr, colours.get(), false, effects);
        }));
        EXPECT_FLOAT_EQ(colours->displayValue, click.value);
        // A click at the end of the range changes nothing and records nothing.
        if (click.value != before) ++records;
        EXPECT_EQ(project->undoStack.size(), records);
        before = colours->displayValue;
    }
}

}  // namespace
