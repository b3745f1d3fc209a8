/*
 * Runs the real effects configuration window inside a frame and checks what user input does to the
 * model, the controls and the undo stack. The fixture builds a project, a test puts an animation
 * or effect element into it, and Show binds the element and returns the dialog of the chosen
 * effect. Type, Click, Slide and Tool then act on the controls or toolbars, and the size of
 * undoStack shows how many changes were recorded. UndoLast takes them back one at a time, so the
 * order of the recorded steps is checked too.
 */
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "app/KorvantelApp.h"
#include "model/ColorChange.h"
#include "model/CurrentProject.h"
#include "model/DrawFadeStrobe.h"
#include "model/GeometricEffects.h"
#include "model/Layer.h"
#include "model/Project.h"
#include "model/TextSource.h"
#include "model/TimedElement.h"
#include "resources/CommandIds.h"
#include "tests/support/GuiTestSupport.h"
#include "timeline/ui/DisplayRegion.h"
#include "timeline/ui/EffectConfiguration.h"
#include "model/IldaSource.h"
#include "timeline/ui/EffectsConfigurationWnd.h"
#include "timeline/ui/IldaSourceView.h"
#include "timeline/ui/TextConfigDlg.h"
#include "timeline/ui/RotateToConfigDlg.h"
#include "timeline/ui/ScaleTranslateConfigDlg.h"
#include "ui/CustomControls.h"
#include "ui/PaneAdapters.h"

namespace {

// Each test gets its own project, frame and window. The frame owns the window as its child, so the
// tests keep plain pointers and must not delete them; the project outlives both because dialogs
// hold raw pointers to its effects.
class EffectsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the project is made, so TearDown puts back the values from before the test,
        // whatever is set in between.
        m_project = g_currentProject.load();
        m_period = g_framePeriodMs.load();
        project = std::make_unique<CProject>(L"Test", 30, L"/tmp/effects.kvlp", L"/tmp/");
        project->duration = 60000;
        frame = new wxFrame(nullptr, wxID_ANY, "effects", wxDefaultPosition, wxSize(1000, 380));
        window = new CEffectsConfigurationWnd(frame, TestApp().Prompts());
        frame->Show();
        // Showing a window takes effect through the event loop, so the tests start once it is
        // really on screen.
        PumpUntil([&] { return window->IsShownOnScreen(); });
        window->SetSize(0, 0, 980, 340);
    }
    void TearDown() override
    {
        // Destroy deletes a frame later, from the event loop. Pumping the pending events makes the
        // window go before the project whose elements it shows.
        frame->Destroy();
        PumpPending();
        project.reset();
        g_currentProject.store(m_project);
        g_framePeriodMs.store(m_period);
    }

    // An animation [1000, 6000) with a text source and the effects, on the first layer.
    std::shared_ptr<CAnimation> Animation(std::vector<std::shared_ptr<CEffect>> effects)
    {
        auto e = MakeAnimation(1000, project->layers.at(0).get());
        e->endTime = 6000;
        e->frameSource = std::make_unique<CTextSource>();
        for (auto& effect : effects) {
            // Each effect is attached to the element before it joins the chain. The caller's own
            // shared_ptr still refers to the same object, so a test can watch the fields it edits.
            effect->Attach(e.get());
            e->effects.push_back(std::move(effect));
        }
        // The layer's elements are keyed by start time, so a second Animation call in one test
        // replaces the first.
        project->layers.at(0)->elements[1000] = e;
        return e;
    }
    std::shared_ptr<CEffectElement> EffectElement(std::vector<std::shared_ptr<CEffect>> effects)
    {
        auto e = std::make_shared<CEffectElement>();
        e->layer = project->layers.at(1).get();
        e->startTime = 1000;
        e->endTime = 6000;
        for (auto& effect : effects) e->effects.push_back(std::move(effect));
        project->layers.at(1)->elements[1000] = e;
        return e;
    }
    // The element bound with the effect's row selected; the effect's dialog.
    template <class T>
    IEffectConfiguration* Show(const std::shared_ptr<CEffectsElementBase>& element, const std::shared_ptr<T>& effect)
    {
        // The source flag is false, so the effect pointer decides the selected row. Dialogs are
        // looked up by name, so two effects of one type share a dialog, and a pointer taken for
        // the first serves for the second.
        window->SetElement(nullptr, nullptr, effect.get(), false, element);
        return window->DialogFor(effect->GetName());
    }
    void UndoLast()
    {
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_FALSE(project->undoStack.empty());
        // The action is moved out and popped first, so it stays alive during Undo and the stack no
        // longer counts it.
        auto action = std::move(project->undoStack.back());
        project->undoStack.pop_back();
        action->Undo(false);
    }
    std::vector<std::wstring> RowTexts() const
    {
        std::vector<std::wstring> texts;
        for (long i = 0; i < window->List()->GetItemCount(); ++i) texts.push_back(window->List()->GetItemText(i).ToStdWstring());
        return texts;
    }
    void Tool(int command)
    {
        wxCommandEvent event(wxEVT_TOOL, cmd::WxId(command));
        // Ids from 40071 up belong to the toolbar below the list, lower ones to the toolbar that
        // adds effects.
        CDialogToolbar* bar = command >= 40071 ? window->ListToolbar() : window->AddToolbar();
        event.SetEventObject(bar);
        bar->ProcessWindowEvent(event);
    }

    // Input through the controls, as the toolkit delivers it. Text typed into a box, then its
    // entry ended (Return, or leaving the box).
    static void Type(wxWindow* dialog, int id, const wxString& text)
    {
        auto* box = dynamic_cast<CNumUpDown*>(dialog->FindWindow(id));
        ASSERT_NE(box, nullptr) << id;
        // Setting the text alone stands for keystrokes; the model is written at EndEntry.
        box->Edit()->SetValue(text);
        box->EndEntry();
    }
    static void Click(wxWindow* dialog, int id)
    {
        wxWindow* control = dialog->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        // Setting a radio button or check box from code sends no event. The new state therefore
        // goes in first, as a click would have done, and the event for it is sent by hand.
        wxEventType type = wxEVT_BUTTON;
        if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
            radio->SetValue(true);
            type = wxEVT_RADIOBUTTON;
        } else if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
            check->SetValue(!check->GetValue());
            type = wxEVT_CHECKBOX;
        }
        wxCommandEvent event(type, id);
        event.SetEventObject(control);
        // The event carries 1 even when a check box was just cleared, so a handler cannot take the
        // new state from it.
        event.SetInt(1);
        control->ProcessWindowEvent(event);
    }
    // A thumb gesture through the positions, then its end.
    static void Slide(wxWindow* dialog, int id, std::initializer_list<int> positions)
    {
        auto* slider = dynamic_cast<wxSlider*>(dialog->FindWindow(id));
        ASSERT_NE(slider, nullptr) << id;
        for (const int p : positions) {
            slider->SetValue(p);
            wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, id, p);
            track.SetEventObject(slider);
            slider->ProcessWindowEvent(track);
        }
        // Two events end one gesture, release and changed. The tests expect a single undo entry,
        // so the second must find nothing left to record.
        wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, id, slider->GetValue());
        release.SetEventObject(slider);
        slider->ProcessWindowEvent(release);
        wxScrollEvent end(wxEVT_SCROLL_CHANGED, id, slider->GetValue());
        end.SetEventObject(slider);
        slider->ProcessWindowEvent(end);
    }
    // These readers dereference the result directly, so the dialog has to hold a control of the
    // right type under the id.
    static wxString Label(wxWindow* dialog, int id) { return dynamic_cast<wxStaticText*>(dialog->FindWindow(id))->GetLabel(); }
    static wxString BoxText(wxWindow* dialog, int id) { return dynamic_cast<CNumUpDown*>(dialog->FindWindow(id))->Edit()->GetValue(); }
    static bool Checked(wxWindow* dialog, int id) { return dynamic_cast<wxRadioButton*>(dialog->FindWindow(id))->GetValue(); }
    // IsThisEnabled looks at the control alone, so a disabled parent does not hide a control that
    // should have been greyed itself.
    static bool Enabled(wxWindow* dialog, int id) { return dialog->FindWindow(id)->IsThisEnabled(); }

    std::unique_ptr<CProject> project;
    wxFrame* frame = nullptr;
    CEffectsConfigurationWnd* window = nullptr;

private:
    CProject* m_project = nullptr;
    float m_period = 0;
};

}  // namespace

TEST_F(EffectsWindowTest, AnimationWithTheSourceFlagShowsItsSourceRowSelected)
{
    auto element = Animation({std::make_shared<CRotate>(), std::make_shared<CFade>(), std::make_shared<CWaves>()});
    // The source flag is true, which selects row 0. In an animation row n holds effects[n - 1], so
    // Rotate is row 1 and Waves row 3.
    window->SetElement(nullptr, nullptr, nullptr, true, element);
    EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{element->frameSource->GetName(), L"Rotate", L"Fade", L"Waves"}));
    EXPECT_EQ(window->FirstSelectedRow(), 0);
    EXPECT_EQ(element->selectedIndex, 0);
    EXPECT_EQ(window->RowData(0), element->frameSource.get());
    EXPECT_EQ(window->ShownDialog(), window->TextDialog());  // a text source's own dialog
    EXPECT_FALSE(window->CommandEnabled(40071));
    EXPECT_FALSE(window->CommandEnabled(40072));
    EXPECT_FALSE(window->CommandEnabled(40073));
    EXPECT_TRUE(window->CommandEnabled(40021));
    window->ListToolbar()->UpdateButtons();
    window->AddToolbar()->UpdateButtons();
    EXPECT_FALSE(window->ListToolbar()->GetToolEnabled(cmd::WxId(40073)));
    EXPECT_TRUE(window->AddToolbar()->GetToolEnabled(cmd::WxId(40031)));

    // The first effect row: up disabled, down enabled, delete enabled; its dialog shows.
    window->SelectRow(1);
    EXPECT_EQ(element->selectedIndex, 1);
    EXPECT_EQ(window->ShownDialog(), window->DialogFor(L"Rotate"));
    EXPECT_FALSE(window->CommandEnabled(40071));
    EXPECT_TRUE(window->CommandEnabled(40072));
    EXPECT_TRUE(window->CommandEnabled(40073));
    window->SelectRow(3);
    EXPECT_TRUE(window->CommandEnabled(40071));
    EXPECT_FALSE(window->CommandEnabled(40072));
    // Re-binding with the source flag clear keeps the element's row.
    window->SetElement(nullptr, nullptr, nullptr, false, element);
    EXPECT_EQ(window->FirstSelectedRow(), 3);
    EXPECT_EQ(window->ShownDialog(), window->DialogFor(L"Waves"));
    EXPECT_TRUE(project->undoStack.empty());

    // An ILDA source's row shows the ILDA source view.
    element->frameSource = std::make_unique<CIldaSource>();
    window->SetElement(nullptr, nullptr, nullptr, true, element);
    EXPECT_EQ(window->ShownDialog(), window->IldaSourceView());
    EXPECT_FALSE(window->TextDialog()->IsShown());
    EXPECT_TRUE(project->undoStack.empty());
}

TEST_F(EffectsWindowTest, ClickedRowsShowTheirDialogAndALostSelectionHidesIt)
{
    auto element = Animation({std::make_shared<CRotate>(), std::make_shared<CFade>()});
    window->SetElement(nullptr, nullptr, nullptr, true, element);
    // The list reports a selection made on it as the user's.
    window->List()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(element->selectedIndex, 2);
    EXPECT_EQ(window->ShownDialog(), window->DialogFor(L"Fade"));
    window->ListToolbar()->UpdateButtons();
    EXPECT_TRUE(window->ListToolbar()->GetToolEnabled(cmd::WxId(40073)));
    // The mask names the selected bit and the state clears it, leaving no row selected; the dialog
    // goes too, but nothing is recorded.
    window->List()->SetItemState(2, 0, wxLIST_STATE_SELECTED);
    EXPECT_EQ(window->ShownDialog(), nullptr);
    EXPECT_TRUE(project->undoStack.empty());
}

TEST_F(EffectsWindowTest, EffectElementsListOnlyTheirEffects)
{
    auto empty = EffectElement({});
    window->SetElement(nullptr, nullptr, nullptr, false, empty);
    EXPECT_EQ(window->RowCount(), 0);
    EXPECT_EQ(window->ShownDialog(), nullptr);
    for (const int command : {40071, 40072, 40073}) EXPECT_FALSE(window->CommandEnabled(command)) << command;
    for (const int command : {40019, 40020, 40021, 40022, 40024, 40026, 40029, 40031, 40032}) EXPECT_TRUE(window->CommandEnabled(command));

    auto strobe = std::make_shared<CStrobe>();
    // This replaces the first element in its layer, while the test's own pointer keeps that
    // element alive as long as the window is bound to it.
    auto element = EffectElement({std::make_shared<CDraw>(), strobe});
    window->SetElement(nullptr, nullptr, strobe.get(), false, element);
    EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"Draw", L"Strobe"}));
    EXPECT_EQ(window->FirstSelectedRow(), 1);
    EXPECT_EQ(element->selectedIndex, 1);
    EXPECT_EQ(window->ShownDialog(), window->DialogFor(L"Strobe"));
    window->SelectRow(0);
    // Row 0 is a real effect here, so unlike an animation's source row it can be moved down and
    // deleted.
    EXPECT_FALSE(window->CommandEnabled(40071));
    EXPECT_TRUE(window->CommandEnabled(40072));
    EXPECT_TRUE(window->CommandEnabled(40073));
    // No selected index: the first row.
    element->selectedIndex = -1;
    window->SetElement(nullptr, nullptr, nullptr, false, element);
    EXPECT_EQ(window->FirstSelectedRow(), 0);
    EXPECT_EQ(window->ShownDialog(), window->DialogFor(L"Draw"));
}

TEST_F(EffectsWindowTest, AddMoveAndDeleteAreUndoableActions)
{
    auto rotate = std::make_shared<CRotate>();
    auto element = Animation({rotate});
    window->SetElement(nullptr, nullptr, nullptr, true, element);

    Tool(40021);  // Fade, through the add toolbar
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_EQ(RowTexts().back(), L"Fade");
    EXPECT_EQ(window->FirstSelectedRow(), 2);
    EXPECT_EQ(window->ShownDialog(), window->DialogFor(L"Fade"));
    ASSERT_EQ(element->effects.size(), 2u);
    auto fade = element->effects[1];
    EXPECT_TRUE(dynamic_cast<CFade*>(fade.get())->fadeInByTime);

    Tool(40071);  // the Fade moves above Rotate
    ASSERT_EQ(project->undoStack.size(), 2u);
    EXPECT_EQ(element->effects[0], fade);
    EXPECT_EQ(RowTexts()[1], L"Fade");
    EXPECT_EQ(window->FirstSelectedRow(), 1);
    Tool(40071);  // never above the source row
    // Row 1 is the highest for an effect, so the command is refused and leaves no undo entry.
    EXPECT_EQ(project->undoStack.size(), 2u);
    UndoLast();
    EXPECT_EQ(element->effects[1], fade);
    EXPECT_EQ(RowTexts()[2], L"Fade");

    window->SelectRow(2);
    Tool(40073);  // deleted once: Rotate stays
    // The undone move has left the stack, so the two entries are the addition and the deletion.
    ASSERT_EQ(project->undoStack.size(), 2u);
    ASSERT_EQ(element->effects.size(), 1u);
    EXPECT_EQ(element->effects[0], rotate);
    EXPECT_EQ(window->RowCount(), 2);
    // Row 2 is gone, so the selection falls back to the last row left.
    EXPECT_EQ(window->FirstSelectedRow(), 1);
    UndoLast();
    ASSERT_EQ(element->effects.size(), 2u);
    EXPECT_EQ(element->effects[1], fade);
    UndoLast();  // the addition
    EXPECT_EQ(element->effects.size(), 1u);
    EXPECT_EQ(RowTexts().size(), 2u);
}

TEST_F(EffectsWindowTest, ShowingEveryEffectRecordsNothing)
{
    // Several values are set away from those of a new effect, so loading them changes the
    // controls. Any change event that this causes must be taken as loading, not as an edit.
    auto colours = std::make_shared<CColorChange>();
    colours->displayByCount = false;
    colours->displayValue = 2.0f;
    colours->endIsSameAsStart = false;
    colours->startType = ColorSourceType::Custom;
    auto draw = std::make_shared<CDraw>();
    draw->startHoldByTime = false;
    draw->startHold = 0.3;
    auto fade = std::make_shared<CFade>();
    fade->fadeIn = 2.0f;
    auto rotate = std::make_shared<CRotate>();
    rotate->xDegreesPerFrame = 5;
    auto rotateTo = std::make_shared<CRotateToAngle>(-450, 30, 0);
    auto scale = std::make_shared<CScaleTranslate>(0.5f, 0.5f, PointF{1000, 2000}, 1.5f, 1.0f, PointF{-300, 0}, false, RepeatType::None);
    auto waves = std::make_shared<CWaves>();
    waves->zPhaseSpeed = 70;
    auto strobe = std::make_shared<CStrobe>();
    auto perspective = std::make_shared<CPerspective>();
    const std::vector<std::shared_ptr<CEffect>> all = {colours, draw, fade, rotate, rotateTo, scale, waves, strobe, perspective};
    auto element = Animation(all);
    for (const auto& effect : all) {
        SCOPED_TRACE(effect->GetName());
        IEffectConfiguration* dialog = Show(element, effect);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(window->ShownDialog(), dialog);
        EXPECT_EQ(dialog->Effect(), effect.get());
        EXPECT_FALSE(dialog->Updating());
    }
    EXPECT_TRUE(project->undoStack.empty());
    EXPECT_EQ(scale->x1Scale, 0.5f);
    // The region goes through pixels for display, yet the stored centre must stay as it was.
    EXPECT_EQ(scale->StartCenter, (PointF{1000, 2000}));
    EXPECT_EQ(colours->displayValue, 2.0f);
}

TEST_F(EffectsWindowTest, FadeBoxesRecordOneChangePerEntryAndModeSwitchesTwoSteps)
{
    auto fade = std::make_shared<CFade>();
    auto element = Animation({fade});
    wxWindow* dialog = Show(element, fade);
    // The two keystrokes of 12: nothing goes in until the entry ends, then 12 as one change.
    auto* seconds = dynamic_cast<CNumUpDown*>(dialog->FindWindow(1093));
    ASSERT_NE(seconds, nullptr);
    seconds->Edit()->SetValue("1");
    seconds->Edit()->SetValue("12");
    EXPECT_EQ(fade->fadeIn, 0.0f);
    EXPECT_TRUE(project->undoStack.empty());
    seconds->EndEntry();
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_EQ(fade->fadeIn, 12.0f);
    seconds->EndEntry();  // ended once: nothing more
    EXPECT_EQ(project->undoStack.size(), 1u);
    UndoLast();
    EXPECT_EQ(fade->fadeIn, 0.0f);
    Type(dialog, 1093, "0");  // unchanged: nothing recorded
    EXPECT_TRUE(project->undoStack.empty());

    // 2 s by time to Percentage, the percent box showing 0: the value, then the mode.
    fade->fadeIn = 2.0f;
    Show(element, fade);
    // Idle-time updates of the dialog's controls are not the toolbars' commands.
    window->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(Enabled(dialog, 1045));
    EXPECT_TRUE(Enabled(dialog, 1046));
    EXPECT_TRUE(Enabled(dialog, 1093));
    EXPECT_FALSE(Enabled(dialog, 1095));
    Click(dialog, 1046);
    // First fadeIn goes from 2 to the 0 of the percent box, then the mode flips. Undo runs
    // backwards: the first brings the mode back with fadeIn still 0, the second the 2 s.
    ASSERT_EQ(project->undoStack.size(), 2u);
    EXPECT_EQ(fade->fadeIn, 0.0f);
    EXPECT_FALSE(fade->fadeInByTime);
    EXPECT_FALSE(Enabled(dialog, 1093));
    EXPECT_FALSE(Enabled(dialog, 1049));
    EXPECT_TRUE(Enabled(dialog, 1095));
    UndoLast();
    EXPECT_TRUE(fade->fadeInByTime);
    EXPECT_EQ(fade->fadeIn, 0.0f);
    UndoLast();
    EXPECT_EQ(fade->fadeIn, 2.0f);
}

TEST_F(EffectsWindowTest, DrawPercentBoxesStoreFractionsClampedToTheRange)
{
    auto timed = std::make_shared<CDraw>();
    auto draw = std::make_shared<CDraw>();
    draw->endHoldByTime = false;
    draw->startHoldByTime = false;
    draw->startHold = 0.25;
    // Both effects use the one Draw dialog, so the enabled boxes have to follow the effect shown
    // and not the one before.
    auto element = Animation({timed, draw});
    wxWindow* dialog = Show(element, timed);
    EXPECT_TRUE(Enabled(dialog, 1094));
    EXPECT_FALSE(Enabled(dialog, 1096));
    Show(element, draw);  // by percentage after by time: only the percent boxes enabled
    EXPECT_FALSE(Enabled(dialog, 1094));
    EXPECT_FALSE(Enabled(dialog, 1043));
    EXPECT_TRUE(Enabled(dialog, 1096));
    EXPECT_TRUE(Enabled(dialog, 1044));
    EXPECT_EQ(BoxText(dialog, 1096), "25");
    EXPECT_EQ(BoxText(dialog, 1094), "0");

    struct Case {
        const char* text;
        double endHold;
    };
    // Text that is no number keeps the value before it and records nothing.
    const Case cases[] = {{"150", 1.0}, {"abc", 1.0}, {"40", 0.4}};
    for (const Case& c : cases) {
        Type(dialog, 1092, c.text);
        EXPECT_DOUBLE_EQ(draw->endHold, c.endHold) << c.text;
    }
    EXPECT_EQ(project->undoStack.size(), 2u);
    Click(dialog, 1036);  // the unit only: the number stays and now reads as seconds
    EXPECT_TRUE(draw->endHoldByTime);
    // A Draw keeps its number across a unit switch, where a Fade takes over the other box's value,
    // so this click is one change and the Fade's is two.
    EXPECT_DOUBLE_EQ(draw->endHold, 0.4);
    EXPECT_TRUE(Enabled(dialog, 1091));
    Click(dialog, 1035);
    EXPECT_EQ(draw->drawMode, DrawMode::EraseFromEnd);
    EXPECT_EQ(project->undoStack.size(), 4u);
    UndoLast();
    EXPECT_EQ(draw->drawMode, DrawMode::DrawFromStart);

    // Once deleted from the chain, the effect is no longer edited through the hidden dialog.
    element->effects.pop_back();
    Type(dialog, 1092, "70");
    EXPECT_EQ(project->undoStack.size(), 3u);
}

TEST_F(EffectsWindowTest, RotateToShowsTheFinalAngleAndKeepsTheDirection)
{
    auto positive = std::make_shared<CRotateToAngle>(400, 0, 0);
    auto negative = std::make_shared<CRotateToAngle>(-450, 0, 0);
    auto zero = std::make_shared<CRotateToAngle>(0, 0, 0);
    auto element = Animation({positive, negative, zero});
    auto* dialog = dynamic_cast<CRotateToConfigDlg*>(Show(element, positive));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, 1069));
    // -450 is shown as ccw, 1 rotation and 90 degrees; the minus sits in the direction alone.
    Show(element, negative);
    EXPECT_TRUE(Checked(dialog, 1070));
    EXPECT_FALSE(Checked(dialog, 1069));
    EXPECT_EQ(BoxText(dialog, 1071), "1");
    EXPECT_EQ(dynamic_cast<wxSlider*>(dialog->FindWindow(1078))->GetValue(), 90);
    EXPECT_EQ(Label(dialog, 1081), "90");
    EXPECT_EQ(dialog->Sign(0), -1);
    EXPECT_TRUE(project->undoStack.empty());

    // cw to ccw at 0 changes nothing but makes later edits negative.
    Show(element, zero);
    // An angle of 0 has no direction of its own, so the dialog has to remember the choice for the
    // next edit.
    Click(dialog, 1070);
    EXPECT_TRUE(project->undoStack.empty());
    Type(dialog, 1071, "2");
    EXPECT_EQ(zero->xDegreesFinal, -720);
    // Starting from -(2 * 360) = -720, the slide ends at 30 degrees and gives -720 - 30 = -750;
    // the stop at 10 is not recorded.
    Slide(dialog, 1078, {10, 30});
    EXPECT_EQ(zero->xDegreesFinal, -750);
    Click(dialog, 1069);  // back to cw: the angle turns round
    EXPECT_EQ(zero->xDegreesFinal, 750);
    // Rotations, slide and direction; the first click on ccw is not among them.
    ASSERT_EQ(project->undoStack.size(), 3u);
    UndoLast();
    EXPECT_EQ(zero->xDegreesFinal, -750);
    UndoLast();
    UndoLast();
    EXPECT_EQ(zero->xDegreesFinal, 0);
}

TEST_F(EffectsWindowTest, SlidersRecordOneChangeWhenTheGestureEnds)
{
    auto rotate = std::make_shared<CRotate>();
    auto waves = std::make_shared<CWaves>();
    auto rotateTo = std::make_shared<CRotateToAngle>();
    auto element = Animation({rotate, waves, rotateTo});
    struct Case {
        std::shared_ptr<CEffect> effect;
        int slider, label;
        std::function<int32_t()> field;
    };
    // Each row pairs a slider with its label and a reader of the field it edits. The lambdas
    // capture the effects by reference and are called while those locals still exist.
    const Case cases[] = {
        {rotate, 1058, 1064, [&] { return rotate->yDegreesPerFrame; }},
        {rotate, 1062, 1068, [&] { return rotate->zDegreesOffset; }},
        {waves, 1133, 1148, [&] { return waves->yFrequency; }},
        {waves, 1143, 1152, [&] { return waves->zPhaseSpeed; }},
        {rotateTo, 1061, 1067, [&] { return rotateTo->yDegreesOffset; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        wxWindow* dialog = Show(element, c.effect);
        const size_t before = project->undoStack.size();
        auto* slider = dynamic_cast<wxSlider*>(dialog->FindWindow(c.slider));
        // A track event without an end: the gesture stays open, and the Slide below carries it on,
        // so the two together make one entry.
        slider->SetValue(5);
        wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, c.slider, 5);
        track.SetEventObject(slider);
        slider->ProcessWindowEvent(track);
        EXPECT_EQ(Label(dialog, c.label), "5");  // the label follows the thumb
        EXPECT_EQ(project->undoStack.size(), before);
        Slide(dialog, c.slider, {12, 20});
        EXPECT_EQ(c.field(), 20);
        EXPECT_EQ(Label(dialog, c.label), "20");
        ASSERT_EQ(project->undoStack.size(), before + 1);
        UndoLast();
        // The undo also shortens the stack again, which lets the next case start from the same
        // count.
        EXPECT_EQ(c.field(), 0);
    }
}

TEST_F(EffectsWindowTest, StrobeBoxesAndRadios)
{
    auto strobe = std::make_shared<CStrobe>();
    strobe->onTime = 0.1;
    auto element = Animation({strobe});
    wxWindow* dialog = Show(element, strobe);
    EXPECT_EQ(BoxText(dialog, 1126), "0.10");
    EXPECT_EQ(BoxText(dialog, 1129), "1");
    Click(dialog, 1141);
    EXPECT_FALSE(strobe->displayByCount);
    Type(dialog, 1139, "90.7");
    // The rate is a whole number and the fraction is cut, not rounded.
    EXPECT_EQ(strobe->strobeRate, 90);
    Type(dialog, 1129, "0");  // below the range: 1, the stored count
    Type(dialog, 1126, "2.5");
    EXPECT_EQ(strobe->onTime, 2.5);
    // Mode, rate and on time. The 0 typed for the count was raised to 1, which was stored already,
    // and so left no entry.
    ASSERT_EQ(project->undoStack.size(), 3u);
    dynamic_cast<CNumUpDown*>(dialog->FindWindow(1126))->SpinClick(+1);  // one spin click, one change
    // A spin step is 1.0, and 2.5 becomes 3.5 as an entry of its own; undoing both 3.5 and 2.5
    // leads back to 0.1.
    EXPECT_EQ(strobe->onTime, 3.5);
    ASSERT_EQ(project->undoStack.size(), 4u);
    UndoLast();
    UndoLast();
    EXPECT_EQ(strobe->onTime, 0.1);
    UndoLast();
    EXPECT_EQ(strobe->strobeRate, 60);
    UndoLast();
    EXPECT_TRUE(strobe->displayByCount);
}

// The box of the way a Strobe does not count by is not loaded: it shows a new Strobe's value,
// within its range, not the edit's first text.
TEST_F(EffectsWindowTest, TheStrobeBoxNotLoadedShowsANewStrobesValue)
{
    const struct {
        bool byCount;
        int hiddenBox;
        const char* text;
    } cases[] = {{true, 1139, "60"}, {false, 1129, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byCount ? "by count" : "by rate");
        auto strobe = std::make_shared<CStrobe>();
        strobe->displayByCount = c.byCount;
        // 300 and 9 differ from a new Strobe's 60 and 1, so a hidden box loaded from this effect
        // by mistake would show it.
        strobe->strobeRate = 300;
        strobe->flashCount = 9;
        auto element = Animation({strobe});
        // A dialog keeps the text of a box it does not load, so each case needs a window that has
        // shown no Strobe yet.
        auto* fresh = new CEffectsConfigurationWnd(frame, TestApp().Prompts());
        fresh->SetElement(nullptr, nullptr, strobe.get(), false, element);
        auto* dialog = dynamic_cast<wxWindow*>(fresh->DialogFor(strobe->GetName()));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(BoxText(dialog, c.hiddenBox).ToStdString(), c.text);
        EXPECT_EQ(BoxText(dialog, c.byCount ? 1129 : 1139).ToStdString(), c.byCount ? "9" : "300");
        EXPECT_TRUE(project->undoStack.empty());
        fresh->Destroy();
        PumpPending();
    }
}

// The Strobe dialog keeps the text of the box its next effect does not show: a count typed for
// one effect and never ended is not handed to the next one when that box is left later.
TEST_F(EffectsWindowTest, ANumberTypedForOneEffectGoesToNoOther)
{
    auto byCount = std::make_shared<CStrobe>();
    auto byRate = std::make_shared<CStrobe>();
    byRate->displayByCount = false;
    auto element = Animation({byCount, byRate});
    wxWindow* dialog = Show(element, byCount);
    auto* count = dynamic_cast<CNumUpDown*>(dialog->FindWindow(1129));
    ASSERT_NE(count, nullptr);
    count->Edit()->SetValue("7");
    Show(element, byRate);
    EXPECT_EQ(BoxText(dialog, 1129), "7");  // kept on screen
    count->EndEntry();
    // Neither effect takes the 7: byRate was not the one it was typed for, and byCount is no
    // longer shown.
    EXPECT_EQ(byRate->flashCount, 1);
    EXPECT_EQ(byCount->flashCount, 1);
    EXPECT_TRUE(project->undoStack.empty());
}

TEST_F(EffectsWindowTest, ColorChangeTimeAndEndSameAsStart)
{
    auto colours = std::make_shared<CColorChange>();
    colours->displayByCount = true;
    colours->displayValue = 3.0f;
    colours->endIsSameAsStart = false;
    colours->startType = ColorSourceType::Custom;
    colours->startColor = 0x00FF00;
    colours->endType = ColorSourceType::Spectrum;
    auto element = Animation({colours});
    wxWindow* dialog = Show(element, colours);
    auto* time = dynamic_cast<CNumUpDown*>(dialog->FindWindow(1056));
    EXPECT_DOUBLE_EQ(time->Model().minimum, 0.033);
    EXPECT_DOUBLE_EQ(time->Model().maximum, 5.0);
    EXPECT_EQ(BoxText(dialog, 1055), "3");
    // The box not in use shows the element's whole length, 6000 - 1000 ms = 5 s, and that is the
    // value the switch to time stores below.
    EXPECT_EQ(BoxText(dialog, 1056), "5");
    EXPECT_FALSE(Enabled(dialog, 1056));
    EXPECT_TRUE(Enabled(dialog, 1023));
    EXPECT_TRUE(Enabled(dialog, 1054));
    EXPECT_FALSE(Enabled(dialog, 1027));

    // Count to Time: one change with the flag and the element's length in seconds.
    Click(dialog, 1030);
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_FALSE(colours->displayByCount);
    EXPECT_EQ(colours->displayValue, 5.0f);
    Type(dialog, 1056, "0.01");  // less than one frame
    EXPECT_FLOAT_EQ(colours->displayValue, 0.033f);

    // Same as start: the end takes the start's type and colour in one change, the group goes grey.
    Click(dialog, 1028);
    ASSERT_EQ(project->undoStack.size(), 3u);
    EXPECT_TRUE(colours->endIsSameAsStart);
    EXPECT_EQ(colours->endType, ColorSourceType::Custom);
    EXPECT_EQ(colours->endColor, 0x00FF00u);
    EXPECT_TRUE(Checked(dialog, 1026));
    EXPECT_FALSE(Enabled(dialog, 1031));
    EXPECT_FALSE(Enabled(dialog, 1024));
    EXPECT_FALSE(Enabled(dialog, 1027));
    // A start colour now also becomes the end colour.
    auto* picker = dynamic_cast<wxColourPickerCtrl*>(dialog->FindWindow(1023));
    picker->SetColour(wxColour(0x10, 0x20, 0x30));
    // SetColour sends no event, so the choice is announced by hand.
    wxColourPickerEvent chosen(picker, 1023, picker->GetColour());
    picker->ProcessWindowEvent(chosen);
    // Red 0x10 lies in the low byte and blue 0x30 in the third, so the stored value reads the
    // other way round from RRGGBB.
    EXPECT_EQ(colours->startColor, 0x302010u);
    EXPECT_EQ(colours->endColor, 0x302010u);
    UndoLast();
    EXPECT_EQ(colours->endColor, 0x00FF00u);
    // A start type while linked: the end takes it in the same change.
    Click(dialog, 1021);
    // The undone colour has left the stack, so the fourth entry is the start type together with
    // the end type.
    ASSERT_EQ(project->undoStack.size(), 4u);
    EXPECT_EQ(colours->startType, ColorSourceType::Spectrum);
    EXPECT_EQ(colours->endType, ColorSourceType::Spectrum);
    EXPECT_TRUE(Enabled(dialog, 1053));
    EXPECT_FALSE(Enabled(dialog, 1023));
    EXPECT_TRUE(Checked(dialog, 1025));
    Type(dialog, 1053, "3.9");
    EXPECT_EQ(colours->startSpectrumCount, 3);
    // Takes back the spectrum count, then the type; the link itself stays.
    UndoLast();
    UndoLast();
    EXPECT_EQ(colours->startType, ColorSourceType::Custom);
    EXPECT_EQ(colours->endType, ColorSourceType::Custom);
    Show(element, colours);
    // Unchecking records only the flag.
    Click(dialog, 1028);
    EXPECT_FALSE(colours->endIsSameAsStart);
    // The end keeps what the link gave it. Undoing the flag and then the link brings back the
    // Spectrum it had before.
    EXPECT_EQ(colours->endType, ColorSourceType::Custom);
    EXPECT_TRUE(Enabled(dialog, 1031));
    UndoLast();
    UndoLast();
    EXPECT_EQ(colours->endType, ColorSourceType::Spectrum);
    EXPECT_FALSE(colours->endIsSameAsStart);
}

TEST_F(EffectsWindowTest, LockedRegionsMoveTogetherAndRecordOnceAtTheRelease)
{
    auto scale = std::make_shared<CScaleTranslate>(1.0f, 1.0f, PointF{0, 0}, 1.0f, 1.0f, PointF{0, 0}, true, RepeatType::None);
    auto element = Animation({scale});
    auto* dialog = dynamic_cast<CScaleTranslateConfigDlg*>(Show(element, scale));
    ASSERT_NE(dialog, nullptr);
    CDisplayRegion* start = dialog->StartRegion();
    CDisplayRegion* end = dialog->EndRegion();
    // The regions get their pixel size through the event loop, and without a size there is nothing
    // to press on.
    PumpPending();
    const DisplayRegionModel& m = start->Model();
    ASSERT_GT(m.width, 0);
    project->modified = false;

    // A press and release inside without moving is no change.
    const int cx = static_cast<int>(m.centrePixelX), cy = static_cast<int>(m.centrePixelY);
    start->MouseDown(cx, cy);
    start->MouseUp();
    EXPECT_TRUE(project->undoStack.empty());

    start->MouseDown(cx, cy);
    start->MouseMove(cx + 10, cy);
    EXPECT_TRUE(project->modified);
    EXPECT_TRUE(project->undoStack.empty());
    EXPECT_EQ(end->GetRegion().centreX, start->GetRegion().centreX);  // the end follows live
    start->MouseMove(cx + 20, cy - 10);
    start->MouseUp();
    ASSERT_EQ(project->undoStack.size(), 1u);
    // The width in pixels spans 196608 units with 0 in the middle. At a width of 150 and cx 75,
    // pixel 95 would give 196608 / 150 * 95 - 98304 = 26214.4.
    const float expectedX = 196608.0f / static_cast<float>(m.width) * static_cast<float>(cx + 20) - 98304.0f;
    EXPECT_FLOAT_EQ(scale->StartCenter.X, expectedX);
    // The drag went 10 pixels up the screen, and up is positive in the stored centre.
    EXPECT_GT(scale->StartCenter.Y, 0.0f);
    EXPECT_EQ(scale->EndCenter, scale->StartCenter);
    UndoLast();
    EXPECT_EQ(scale->StartCenter, (PointF{0, 0}));
    EXPECT_EQ(scale->EndCenter, (PointF{0, 0}));

    // Unlocked, the end region alone; locking copies the start to the end in one change.
    Click(dialog, 1085);
    EXPECT_FALSE(scale->keepSameSize);
    Show(element, scale);
    const DisplayRegionModel& e = end->Model();
    // A press on the right edge at half height takes that edge, so the drag changes the width.
    end->MouseDown(static_cast<int>(e.Right()), static_cast<int>(e.centrePixelY));
    end->MouseMove(static_cast<int>(e.Right()) + 15, static_cast<int>(e.centrePixelY));
    end->MouseUp();
    EXPECT_GT(scale->x2Scale, 1.0f);
    EXPECT_EQ(scale->x1Scale, 1.0f);
    EXPECT_EQ(project->undoStack.size(), 2u);
    Click(dialog, 1085);
    EXPECT_TRUE(scale->keepSameSize);
    EXPECT_EQ(scale->x2Scale, 1.0f);
    EXPECT_EQ(end->GetRegion().xScale, 1.0f);
    // Unlock, resize and lock. The last holds the flag and the copied region together, so one undo
    // restores both.
    ASSERT_EQ(project->undoStack.size(), 3u);
    UndoLast();
    EXPECT_FALSE(scale->keepSameSize);
    EXPECT_GT(scale->x2Scale, 1.0f);
}

TEST_F(EffectsWindowTest, DisplayRegionStaysSquareAndPaintsItsSquares)
{
    auto* region = new CDisplayRegion(frame, wxID_ANY, wxPoint(0, 0), wxSize(90, 90));
    // 200 by 150 is not square, so the control brings itself to 150 by 150, the height deciding;
    // the pumping lets that second resize arrive.
    region->SetSize(200, 150);
    PumpPending();
    EXPECT_EQ(region->GetClientSize(), wxSize(150, 150));
    region->SetRegion(1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(region->Model().CentreText(), L"C=(0,0)");
    region->Destroy();
}

TEST_F(EffectsWindowTest, DisplayRegionPaintsTheProjectionSquareAndTheRegion)
{
    auto scale = std::make_shared<CScaleTranslate>(0.5f, 0.5f, PointF{20000, 10000}, 1.0f, 1.0f, PointF{0, 0}, false, RepeatType::None);
    auto element = Animation({std::make_shared<CFade>(), scale});
    auto* dialog = dynamic_cast<CScaleTranslateConfigDlg*>(Show(element, scale));
    ASSERT_NE(dialog, nullptr);
    const auto pixel = [](const wxImage& image, int x, int y) {
        // Packs as 0xRRGGBB, the reverse of the byte order of the model's colours.
        return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y);
    };
    for (CDisplayRegion* region : {dialog->StartRegion(), dialog->EndRegion()}) {
        const DisplayRegionModel& m = region->Model();
        ASSERT_GT(m.width, 0);
        wxBitmap bitmap(m.width, m.height, 24);
        {
            // The inner block ends the DC before the bitmap is read, as a bitmap should not be
            // selected into a DC while it is used elsewhere.
            wxMemoryDC dc(bitmap);
            region->PaintOn(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        const int redLeft = static_cast<int>(m.halfWidth) - m.width / 6;
        const int middle = static_cast<int>(m.halfHeight);
        EXPECT_EQ(pixel(image, 2, middle), 0u);  // the black field
        const int l = static_cast<int>(m.Left()), t = static_cast<int>(m.Top()), b = static_cast<int>(m.Bottom());
        EXPECT_EQ(pixel(image, l, (t + b) / 2), 0xFFFFFFu);  // the region's left edge
        // In the end region the white frame lies over the red square's left edge, so red is looked
        // for in the start region.
        if (region == dialog->StartRegion()) {
            EXPECT_EQ(pixel(image, redLeft, middle), 0xFF0000u);  // the projection square
            EXPECT_EQ(pixel(image, (l + static_cast<int>(m.Right())) / 2, (t + b) / 2), 0u);  // hollow
        }
    }
    // Scale 1 at the centre lies on the projection square: its left edge is white there.
    const DisplayRegionModel& end = dialog->EndRegion()->Model();
    EXPECT_EQ(static_cast<int>(end.Left()), static_cast<int>(end.halfWidth) - end.width / 6);
}

// Set KORVANTEL_SCREENSHOT to a .png path to keep what the screen shows of the window.
TEST_F(EffectsWindowTest, LaysOutToolbarsListAndTheShownDialog)
{
    auto scale = std::make_shared<CScaleTranslate>(0.5f, 0.5f, PointF{20000, 10000}, 1.0f, 1.0f, PointF{0, 0}, false, RepeatType::None);
    auto element = Animation({std::make_shared<CFade>(), scale});
    Show(element, scale);
    // The screen is copied as it is, so a window in front would end up in the picture.
    frame->Raise();
    PumpPending();
    window->Refresh();
    window->Update();
    // GTK draws the children on its frame clock: give it a few frames.
    PumpUntil([] { return false; }, std::chrono::milliseconds(400));
    // What the screen shows of the window, children included.
    wxScreenDC screen;
    const wxSize size = window->GetClientSize();
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    wxBitmap shot(size);
    {
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    }
    // The picture is for looking at; the checks below use the rectangles and the shown state.
    if (const char* path = std::getenv("KORVANTEL_SCREENSHOT")) shot.SaveFile(path, wxBITMAP_TYPE_PNG);

    const int w = size.x, h = size.y;
    const int h1 = window->AddToolbar()->GetSize().y, h2 = window->ListToolbar()->GetSize().y;
    ASSERT_GT(h1, 0);
    ASSERT_GT(h2, 0);
    // The add toolbar takes the whole width at the top. Below it, the left 150 pixels hold the
    // list with its own toolbar at the bottom, and the dialog gets the rest, w - 150 by h - h1.
    EXPECT_EQ(window->AddToolbar()->GetRect(), wxRect(0, 0, w, h1));
    EXPECT_EQ(window->ListToolbar()->GetRect(), wxRect(0, h - h2, 150, h2));
    EXPECT_EQ(window->List()->GetRect(), wxRect(0, h1, 150, h - h1 - h2));
    ASSERT_NE(window->ShownDialog(), nullptr);
    EXPECT_EQ(window->ShownDialog()->GetRect(), wxRect(150, h1, w - 150, h - h1));
    EXPECT_TRUE(window->ShownDialog()->IsShownOnScreen());
}
