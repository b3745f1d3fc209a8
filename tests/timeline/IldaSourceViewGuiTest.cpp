/*
 * Drives the ILDA source view without a real pointer: entries are typed into boxes, radio clicks
 * and drops are sent as hand-made events, and then the source, the element's end time and the undo
 * stack are read back. The fixture passes the pane's selection on to the view, which shares one
 * project with the tests. Boxes count frames from 1, the source from 0. Frame Based end times
 * follow one sum: the start at 1000 plus frames x repeat x 40 ms. SetUp leaves frames 1 to 5
 * played twice, which gives an end of 1400.
 */
#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "model/IldaSource.h"
#include "model/SourceActions.h"
#include "resources/StringTable.h"
#include "tests/timeline/ConfigurationWindowsGuiTest.h"
#include "timeline/ui/IldaSourceView.h"
#include "ui/CustomControls.h"
#include "ui/IldaControl.h"
#include "ui/WndDropTarget.h"

using configtest::ConfigWindowTest;

namespace {

class IldaSourceViewTest : public ConfigWindowTest {
protected:
    void SetUp() override
    {
        ConfigWindowTest::SetUp();  // 25 frames per second: 40 ms frames
        // The expected end times are multiples of 40 ms, so any other frame period stops the test
        // here and its body does not run.
        ASSERT_EQ(g_framePeriodMs.load(), 40.0f);
        // 50 frames against the 30 of a.ild: the maximum of a frame box then tells which file the
        // view reads.
        project->ildaCache.Store(L"b.ild", timelinetest::FileOfFrames(L"/ilda/b.ild", 50));
        AddFrameBasedAnimation();
        view = new CIldaSourceView(frame, prompts);
        view->SetPosition(wxPoint(0, 0));
        // Lets a selection made through the pane fill the view again; the tests check boxes and
        // radios after an undo without calling SetElement themselves.
        pane.onSelect = [this](const std::shared_ptr<CTimedElement>& e) { view->SetElement(timeline.get(), nullptr, e); };
        Show();
        view->SetElement(timeline.get(), nullptr, element);
    }
    // The instructions as written, without the line breaks the label's wrapping puts in.
    std::wstring InstructionsText() const
    {
        std::wstring text = view->Instructions()->GetLabel().ToStdWstring();
        // Only a line feed with no carriage return before it becomes a space: "a\nb" reads "a b",
        // while the "\r\n\r\n" between two texts stays and can be compared.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) text[i] = L' ';
        return text;
    }
    // Text typed into a box, then its entry ended (Return, or leaving the box).
    static void Type(CNumUpDown* box, const wxString& text)
    {
        // Setting the text stands for the typing; the value counts once EndEntry closes the entry,
        // which is also where numbers out of range are dealt with.
        box->Edit()->SetValue(text);
        box->EndEntry();
    }
    bool Checked(int radio) const { return view->Radio(radio)->GetValue(); }
    // A mode radio clicked.
    void ChooseMode(int radio)
    {
        // SetValue on a wxRadioButton sends no event, so the click is sent by hand. ProcessEvent
        // runs the handlers before it returns, and the caller can check the result at once.
        view->Radio(radio)->SetValue(true);
        wxCommandEvent clicked(wxEVT_RADIOBUTTON, radio);
        clicked.SetEventObject(view->Radio(radio));
        view->Radio(radio)->GetEventHandler()->ProcessEvent(clicked);
    }

    FakePrompts prompts;
    CIldaSourceView* view = nullptr;
};

TEST_F(IldaSourceViewTest, FillingShowsTheRangeModeAndInstructionsAndRecordsNothing)
{
    EXPECT_TRUE(view->IsShown());
    EXPECT_EQ(view->StartBox()->Value(), 1);
    EXPECT_EQ(view->EndBox()->Value(), 5);
    // The maximum is the frame count of a.ild, not the end of the chosen range.
    EXPECT_EQ(view->EndBox()->Model().maximum, 30);
    EXPECT_EQ(view->RepeatBox()->Value(), 2);
    EXPECT_EQ(view->RepeatBox()->Model().minimum, 0);
    EXPECT_TRUE(Checked(1012));
    EXPECT_EQ(InstructionsText(), LoadStringResource(10446) + L"\r\n\r\n" + LoadStringResource(10445));
    // Frame 1 in the box is index 0 in the preview.
    EXPECT_EQ(view->StartPreview()->Cursor().Current(), 0);
    EXPECT_EQ(view->EndPreview()->GetIldaFile(), &project->ildaCache.Find(L"a.ild")->file);
    EXPECT_EQ(view->StartPreview()->GetDropTarget(), nullptr);
    EXPECT_EQ(view->EndPreview()->GetDropTarget(), nullptr);
    // Filling sets the boxes from code; if the view took that for typing, a record would stand
    // here.
    EXPECT_TRUE(project->undoStack.empty());

    element->selectedIndex = 1;  // an effect row: not this view's
    view->SetElement(timeline.get(), nullptr, element);
    EXPECT_FALSE(view->IsShown());
    view->SetElement(timeline.get(), nullptr, nullptr);
    EXPECT_FALSE(view->IsShown());
    EXPECT_TRUE(project->undoStack.empty());
}

TEST_F(IldaSourceViewTest, AFrameBasedRangeMovesTheEndUnlessItWouldReachTheNextElement)
{
    // Frames 1 to 20 are stored as indices 0 to 19.
    Type(view->EndBox(), "20");
    EXPECT_EQ(source->lastIldaFrame, 19);
    EXPECT_EQ(element->endTime, 2600);  // 20 frames x 2 x 40 ms from 1000
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_NE(dynamic_cast<CChangeIldaSourceFrameAction*>(project->undoStack.back().get()), nullptr);
    UndoLast();
    EXPECT_EQ(source->lastIldaFrame, 4);
    EXPECT_EQ(element->endTime, 1400);

    // The neighbour begins at 2500, 100 ms before the 2600 that 20 frames need. The whole entry is
    // refused: the range and the end both stay, and no record is made.
    auto next = MakeAnimation(2500, project->layers[0].get());
    next->endTime = 2600;
    project->layers[0]->elements[2500] = next;
    Type(view->EndBox(), "20");
    EXPECT_EQ(view->EndBox()->Value(), 5);  // back to the old value
    EXPECT_EQ(source->lastIldaFrame, 4);
    EXPECT_EQ(element->endTime, 1400);
    EXPECT_TRUE(project->undoStack.empty());

    // A start beyond the file's last frame stores the last frame (26 frames back to frame 4).
    project->layers[0]->elements.erase(2500);
    // 99 is cut to 30, index 29. The start now lies behind the end, so the range covers indices 29
    // down to 4, which is 26 frames: 26 x 2 x 40 = 2080 ms and an end of 3080. That is past 2500,
    // so the neighbour had to be erased first.
    Type(view->StartBox(), "99");
    EXPECT_EQ(source->firstIldaFrame, 29);
    EXPECT_EQ(view->StartPreview()->Cursor().Current(), 29);
    EXPECT_EQ(element->endTime, 1000 + 26 * 2 * 40);
}

TEST_F(IldaSourceViewTest, RepeatZeroKeepsTheEndForRangesAndOnePassForTheRepeatBox)
{
    // The usual sum would give a length of 0, so a repeat of 0 is counted as one pass: 5 x 40 =
    // 200 ms.
    Type(view->RepeatBox(), "0");
    EXPECT_EQ(source->repeatValue, 0);
    EXPECT_EQ(element->endTime, 1200);  // one pass over 5 frames
    // While the repeat is 0 a new range is stored and recorded but leaves the end alone, though
    // one pass over 10 frames would take 400 ms.
    Type(view->EndBox(), "10");
    EXPECT_EQ(source->lastIldaFrame, 9);
    EXPECT_EQ(element->endTime, 1200);
    // A repeat above 0 brings the sum back: 10 x 1 x 40 = 400 ms after 1000.
    Type(view->RepeatBox(), "1");
    EXPECT_EQ(element->endTime, 1400);
    EXPECT_EQ(project->undoStack.size(), 3u);
}

TEST_F(IldaSourceViewTest, ModeChangesAreOneStepAndTimeBasedKeepsTheLength)
{
    view->Radio(1013)->SetValue(true);
    wxCommandEvent clicked(wxEVT_RADIOBUTTON, 1013);
    clicked.SetEventObject(view->Radio(1013));
    view->Radio(1013)->GetEventHandler()->ProcessEvent(clicked);
    EXPECT_EQ(source->animationMode, AnimationMode::TimeBased);
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_NE(dynamic_cast<CChangeIldaSourceModeAction*>(project->undoStack.back().get()), nullptr);
    EXPECT_EQ(view->RepeatBox()->Model().minimum, 1);
    EXPECT_EQ(InstructionsText(), LoadStringResource(10500) + L"\r\n\r\n" + LoadStringResource(10510));

    // The entry is raised to 1. The repeat was 2, so this is still a change and takes a record of
    // its own.
    Type(view->RepeatBox(), "0");  // not accepted: one pass at least
    EXPECT_EQ(source->repeatValue, 1);
    // In Frame Based mode 25 frames played once would last 1000 ms and end at 2000; here the end
    // does not follow the range.
    Type(view->EndBox(), "25");
    EXPECT_EQ(element->endTime, 1400);
    EXPECT_EQ(project->undoStack.size(), 3u);

    // Range, repeat and mode are undone in that order, newest first. The last undo has to bring
    // back the mode and the checked radio together.
    UndoLast();
    UndoLast();
    UndoLast();
    EXPECT_EQ(source->animationMode, AnimationMode::FrameBased);
    EXPECT_TRUE(Checked(1012));
    EXPECT_FALSE(Checked(1013));
}

// The repeat box steps within the range of the mode shown, whether the mode came with the
// element selected or from a radio, after any other mode: a Morph that took the Frame Based
// range stepped down to 0 passes, a still frame.
TEST_F(IldaSourceViewTest, TheRepeatBoxTakesTheRangeOfEachModeAfterEveryOther)
{
    // Only Frame Based allows a repeat of 0; the other three modes begin at 1.
    const struct {
        AnimationMode mode;
        int radio;
        int lowest;
    } modes[] = {
        {AnimationMode::FrameBased, 1012, 0},
        {AnimationMode::TimeBased, 1013, 1},
        {AnimationMode::Morph, 1014, 1},
        {AnimationMode::MultiMorph, 1015, 1},
    };
    // The box shows mode's range, and "-" at its lowest value goes no lower.
    const auto checkRange = [&](const CIldaSource& shown, int lowest) {
        // shown must be the source the view has on display, as the box writes to that one. Typing
        // the lowest value first puts the box at its limit, so a range left over from Frame Based
        // would let "-" go from 1 to 0.
        CNumUpDown* box = view->RepeatBox();
        EXPECT_EQ(box->Model().minimum, lowest);
        EXPECT_EQ(box->Model().maximum, 60000);
        Type(box, std::to_string(lowest));
        EXPECT_EQ(shown.repeatValue, lowest);
        box->SpinClick(-1);
        EXPECT_EQ(box->Value(), lowest);
        EXPECT_EQ(shown.repeatValue, lowest);
    };

    // Through the radios.
    for (const auto& from : modes) {
        for (const auto& to : modes) {
            // Leaves the 12 ordered pairs of different modes; a pair of equal modes would not test
            // a change of range.
            if (from.mode == to.mode) continue;
            SCOPED_TRACE(::testing::Message() << "radio " << from.radio << " then " << to.radio);
            ChooseMode(from.radio);
            ASSERT_EQ(source->animationMode, from.mode);
            ChooseMode(to.radio);
            ASSERT_EQ(source->animationMode, to.mode);
            EXPECT_TRUE(Checked(to.radio));
            checkRange(*source, to.lowest);
        }
    }

    // Selecting an element of one mode after an element of another.
    auto other = MakeAnimation(3000, project->layers[0].get());
    other->endTime = 4000;
    // The clone gives the second element a source of its own. With a shared one, setting to.mode
    // would also change the first element, and both selections would show the same mode.
    other->frameSource = source->Clone();
    other->selectedIndex = 0;
    project->layers[0]->elements[3000] = other;
    auto* otherSource = static_cast<CIldaSource*>(other->frameSource.get());
    for (const auto& from : modes) {
        for (const auto& to : modes) {
            SCOPED_TRACE(::testing::Message() << "element of radio " << from.radio << " then of " << to.radio);
            // The actions are carried out directly, not through the radios, so the range that the
            // box shows afterwards has to come from SetElement.
            CChangeIldaSourceModeAction(source, element, from.mode).Do(true);
            CChangeIldaSourceModeAction(otherSource, other, to.mode).Do(true);
            // The first selection leaves its mode's range in the box, and the second has to
            // replace it. Pairs of equal modes are kept here, 16 in all.
            view->SetElement(timeline.get(), nullptr, element);
            view->SetElement(timeline.get(), nullptr, other);
            EXPECT_TRUE(Checked(to.radio));
            checkRange(*otherSource, to.lowest);
        }
    }
}

TEST_F(IldaSourceViewTest, AFileDroppedInSingleMorphModeTakesNoUndoStep)
{
    view->Radio(1014)->SetValue(true);
    wxCommandEvent clicked(wxEVT_RADIOBUTTON, 1014);
    clicked.SetEventObject(view->Radio(1014));
    view->Radio(1014)->GetEventHandler()->ProcessEvent(clicked);
    ASSERT_EQ(source->animationMode, AnimationMode::Morph);
    ASSERT_TRUE(source->morph);
    EXPECT_NE(view->StartPreview()->GetDropTarget(), nullptr);
    EXPECT_NE(view->EndPreview()->GetDropTarget(), nullptr);
    // Counted after the mode change, which may record a step itself. With modified cleared as
    // well, what is seen below comes from the drop.
    const size_t steps = project->undoStack.size();
    project->modified = false;

    // What the preview's drop target does with a dropped preview button.
    IldaFile* b = &project->ildaCache.Find(L"b.ild")->file;
    view->EndPreview()->SetIldaFile(b);
    // The event names the preview and carries no file, so the view has to read the file from the
    // preview. That is why SetIldaFile comes first.
    wxCommandEvent dropped(EVT_ILDA_BUTTON_DROPPED, view->EndPreview()->GetId());
    dropped.SetEventObject(view->EndPreview());
    view->GetEventHandler()->ProcessEvent(dropped);
    EXPECT_EQ(source->morph->ildaFile, b);
    EXPECT_EQ(source->morph->endFrameNumber, 0);
    // The end box now counts the frames of b.ild and goes back to frame 1, index 0.
    EXPECT_EQ(view->EndBox()->Model().maximum, 50);
    EXPECT_EQ(view->EndBox()->Value(), 1);
    EXPECT_EQ(project->undoStack.size(), steps);
    EXPECT_TRUE(project->modified);

    // Onto the start preview: the source plays the whole new file from its first frame.
    IldaFile* a = &project->ildaCache.Find(L"a.ild")->file;
    // The source played indices 0 to 4 of a.ild; after the drop its range is 0 to 49, not the old
    // five frames applied to the new file.
    view->StartPreview()->SetIldaFile(b);
    wxCommandEvent onStart(EVT_ILDA_BUTTON_DROPPED, view->StartPreview()->GetId());
    onStart.SetEventObject(view->StartPreview());
    view->GetEventHandler()->ProcessEvent(onStart);
    EXPECT_EQ(source->ildaFile, b);
    EXPECT_EQ(source->firstIldaFrame, 0);
    EXPECT_EQ(source->lastIldaFrame, 49);
    EXPECT_EQ(source->morph->startFrameIndex, 0);
    EXPECT_EQ(view->StartBox()->Model().maximum, 50);
    EXPECT_EQ(view->StartBox()->Value(), 1);
    EXPECT_EQ(project->undoStack.size(), steps);

    // A file of no cache of this project is not taken.
    IldaFile foreign = timelinetest::FileOfFrames(L"/elsewhere/a.ild", 3);
    // The foreign file has the same name, a.ild, as a cached one, so a match by name alone would
    // put a into the source. The event can be sent again because it still names the start preview.
    view->StartPreview()->SetIldaFile(&foreign);
    view->GetEventHandler()->ProcessEvent(onStart);
    EXPECT_EQ(source->ildaFile, b);
    EXPECT_NE(source->ildaFile, a);

    // Back to Frame Based: no drop targets.
    view->Radio(1012)->SetValue(true);
    wxCommandEvent frameBased(wxEVT_RADIOBUTTON, 1012);
    frameBased.SetEventObject(view->Radio(1012));
    view->Radio(1012)->GetEventHandler()->ProcessEvent(frameBased);
    EXPECT_EQ(view->StartPreview()->GetDropTarget(), nullptr);
    EXPECT_EQ(view->EndPreview()->GetDropTarget(), nullptr);
}

}  // namespace
