/*
 * Tests the text source dialog by sending its controls the events a user would cause, then reading
 * the CTextSource, the controls and the undo stack. The rule behind the tests is that one
 * completed change makes one record, while filling the dialog, cancelling, or choosing what is
 * already set makes none. Typing counts when its entry ends, a drag when the button is released.
 * The font chooser is modal, so FakePrompts answers it through a callback set before the click.
 */
#include <gtest/gtest.h>
#include <wx/clrpicker.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "model/SourceActions.h"
#include "model/TextSource.h"
#include "platform/FontFamilies.h"
#include "tests/timeline/ConfigurationWindowsGuiTest.h"
#include "timeline/ui/TextConfigDlg.h"
#include "ui/CustomControls.h"
#include "ui/TypedEntry.h"

using configtest::ConfigWindowTest;

namespace {

class TextConfigDlgTest : public ConfigWindowTest {
protected:
    void SetUp() override
    {
        ConfigWindowTest::SetUp();
        element = MakeAnimation(1000, project->layers[0].get());
        element->endTime = 3000;
        auto text = std::make_unique<CTextSource>();
        text->text = L"Hi";
        // A name no installed font is expected to have: the dialog must show the stored name even
        // when it cannot find the face.
        text->fontName = L"Nonexistent Face";
        source = text.get();
        element->frameSource = std::move(text);
        project->layers[0]->elements[1000] = element;
        dlg = new CTextConfigDlg(frame, prompts);
        dlg->SetSize(0, 0, 700, 200);
        // Selections made through the pane fill the dialog again, which the tests rely on when
        // they read the controls after an undo.
        pane.onSelect = [this](const std::shared_ptr<CTimedElement>& e) { dlg->SetElement(timeline.get(), e); };
        Show();
        dlg->SetElement(timeline.get(), element);
    }
    void Tool(int id)
    {
        // A hand-made event does not toggle the tool itself, so the state that Checked reads
        // afterwards was set by the dialog.
        wxCommandEvent clicked(wxEVT_TOOL, id);
        clicked.SetEventObject(dlg->ToolBar());
        dlg->ToolBar()->GetEventHandler()->ProcessEvent(clicked);
    }
    bool Checked(int id) const { return dlg->ToolBar()->GetToolState(id); }
    // Chooses family in the font chooser (empty: cancels it).
    void ChooseFont(const std::wstring& family)
    {
        // Runs while the click below is being handled, with the chooser built but not yet
        // answered. The starting face is noted before another is selected, since the selection
        // would overwrite it. family is held by reference, so the callback is meant for this call
        // only.
        prompts.onModal = [&](wxDialog& dialog) {
            auto* list = dynamic_cast<wxListBox*>(dialog.FindWindow(CTextConfigDlg::kFaceListId));
            ASSERT_NE(list, nullptr);
            startFace = list->GetStringSelection().ToStdWstring();
            if (!family.empty()) list->SetStringSelection(family);
        };
        prompts.modalResult = family.empty() ? wxID_CANCEL : wxID_OK;
        wxCommandEvent clicked(wxEVT_BUTTON, CTextConfigDlg::kFontButtonId);
        clicked.SetEventObject(dlg->FontButton());
        dlg->FontButton()->GetEventHandler()->ProcessEvent(clicked);
    }

    FakePrompts prompts;
    std::shared_ptr<CAnimation> element;
    CTextSource* source = nullptr;
    CTextConfigDlg* dlg = nullptr;
    // The face selected in the chooser when it opened; empty if the list had no selection.
    std::wstring startFace;
};

TEST_F(TextConfigDlgTest, FillingShowsTheSourceAndRecordsNothing)
{
    // The colour keeps red in the lowest byte and green in the next, so 0x0000FF00 is pure green.
    source->color = 0x0000FF00;  // green
    source->fitType = TextFitType::FitHeight;
    dlg->SetElement(timeline.get(), element);
    EXPECT_EQ(dlg->TextBox()->GetValue(), "Hi");
    EXPECT_EQ(dlg->FontBox()->GetValue(), "Nonexistent Face");
    EXPECT_EQ(dlg->ColorButton()->GetColour(), wxColour(0, 255, 0));
    const ScannerPositionerModel& r = dlg->Positioner()->Model();
    // The default width is 0.8 of 65535, which is 52428. Half of that, 26214, on either side of
    // 32768 gives 6554 and 58982.
    EXPECT_EQ(r.left, 6554);
    EXPECT_EQ(r.right, 58982);
    // The fit buttons exclude one another: fit height is checked, and the default scroll button is
    // not.
    EXPECT_TRUE(Checked(40132));
    EXPECT_FALSE(Checked(40133));
    EXPECT_TRUE(Checked(40124));  // the default alignments
    EXPECT_TRUE(Checked(40127));
    EXPECT_TRUE(project->undoStack.empty());
}

TEST_F(TextConfigDlgTest, ATypedWordIsOneStepWhenItsEntryEnds)
{
    const auto endEntry = [&] {
        wxCommandEvent end(EVT_END_TYPED_ENTRY, dlg->TextBox()->GetId());
        end.SetEventObject(dlg->TextBox());
        dlg->TextBox()->GetEventHandler()->ProcessEvent(end);
    };
    dlg->TextBox()->SetFocus();
    // Puts the letters after "Hi"; written at the front they would not give "Hithere".
    dlg->TextBox()->SetInsertionPointEnd();
    for (const wchar_t* letter : {L"t", L"h", L"e", L"r", L"e"}) dlg->TextBox()->WriteText(letter);
    // The five letters have changed the box but not the source: without the wait for the end of
    // the entry there would be five records.
    EXPECT_EQ(source->text, L"Hi");
    EXPECT_TRUE(project->undoStack.empty());
    endEntry();
    EXPECT_EQ(source->text, L"Hithere");
    ASSERT_EQ(project->undoStack.size(), 1u);
    EXPECT_NE(dynamic_cast<CChangeTextSourceTextAction*>(project->undoStack.back().get()), nullptr);
    endEntry();  // nothing typed since
    EXPECT_EQ(project->undoStack.size(), 1u);

    // Typed and taken back to what the source holds: nothing to record.
    dlg->TextBox()->WriteText(L"!");
    // "Hithere" has 7 characters, so the "!" lies between positions 7 and 8.
    dlg->TextBox()->Remove(7, 8);
    endEntry();
    EXPECT_EQ(project->undoStack.size(), 1u);

    UndoLast();
    EXPECT_EQ(source->text, L"Hi");
    EXPECT_EQ(dlg->TextBox()->GetValue(), "Hi");
    EXPECT_TRUE(project->undoStack.empty());  // filling the box again recorded nothing
}

TEST_F(TextConfigDlgTest, ToolbarCommandsRecordOnlyChangesAndCheckTheirButtons)
{
    // The second press finds the alignment already set and adds no record.
    Tool(40129);  // Align Bottom
    Tool(40129);
    EXPECT_EQ(project->undoStack.size(), 1u);
    EXPECT_EQ(source->vertAlignment, TextAlignment::Far);
    EXPECT_TRUE(Checked(40129));
    EXPECT_FALSE(Checked(40127));
    Tool(40127);  // Align Top
    EXPECT_EQ(project->undoStack.size(), 2u);
    EXPECT_TRUE(Checked(40127));
    EXPECT_FALSE(Checked(40129));
    Tool(40134);
    EXPECT_EQ(source->fitType, TextFitType::ScrollRight);
    ASSERT_EQ(project->undoStack.size(), 3u);
    EXPECT_NE(dynamic_cast<CChangeTextSourceAction*>(project->undoStack.back().get()), nullptr);
    // The dialog has to follow the undo: the source returns to Scroll, and its button is checked
    // again without another command.
    UndoLast();
    EXPECT_EQ(source->fitType, TextFitType::Scroll);
    EXPECT_TRUE(Checked(40133));
}

TEST_F(TextConfigDlgTest, TheFontChooserChangesOnlyTheFace)
{
    const auto families = ScalableFontFamilies();
    ASSERT_FALSE(families.empty());
    // Longer than the 31 characters the chooser starts from, so the cut and the stored name can be
    // told apart.
    source->fontName = std::wstring(40, L'x');
    dlg->SetElement(timeline.get(), element);
    ChooseFont(L"");  // cancelled
    EXPECT_TRUE(project->undoStack.empty());

    ChooseFont(families.front());
    EXPECT_EQ(source->fontName, families.front());
    EXPECT_EQ(dlg->FontBox()->GetValue(), families.front());
    EXPECT_EQ(project->undoStack.size(), 1u);
    // startFace was taken as the chooser opened, before the new family was selected in it.
    EXPECT_EQ(startFace, L"");  // the 40-character name (cut to 31) is no installed family

    ChooseFont(families.front());  // the same face again
    EXPECT_EQ(startFace, families.front());
    EXPECT_EQ(project->undoStack.size(), 1u);
    UndoLast();
    // The undo restores all 40 characters: the cut serves the chooser's starting face and never
    // reaches the source.
    EXPECT_EQ(source->fontName, std::wstring(40, L'x'));
}

TEST_F(TextConfigDlgTest, APositionerDragIsOneChangeAndAClickNone)
{
    CScannerPositioner& positioner = *dlg->Positioner();
    const wxSize size = positioner.GetClientSize();
    const PositionerPixels px = positioner.Model().Pixels(size.x, size.y);
    // The middle of the region in pixels, away from its edges, so that the press takes hold of the
    // region itself.
    const int cx = (px.left + px.right) / 2, cy = (px.top + px.bottom) / 2;
    // Pressed and released with no move between: the region is where it was, and nothing is
    // recorded.
    positioner.MouseDown(cx, cy);
    positioner.MouseUp();
    EXPECT_TRUE(project->undoStack.empty());

    positioner.MouseDown(cx, cy);
    // Two moves before one release: a record for each move would make two, and the count below
    // allows one.
    positioner.MouseMove(cx + 10, cy + 5, true);
    positioner.MouseMove(cx + 20, cy + 10, true);
    positioner.MouseUp();
    ASSERT_EQ(project->undoStack.size(), 1u);
    const ScannerPositionerModel& r = positioner.Model();
    // The same sums give 0 for the default region: 26214 + 6554 - 32768 across, and 32767 - (9830
    // + 22937) down. The vertical one is subtracted because the region counts downwards and
    // centerY upwards, so a drag to the lower right makes centerX positive and centerY negative.
    EXPECT_EQ(source->centerX, float((r.right - r.left) * 0.5 + r.left - 32768));
    EXPECT_EQ(source->centerY, float(32767 - ((r.bottom - r.top) * 0.5 + r.top)));
    EXPECT_GT(source->centerX, 0.0f);
    EXPECT_LT(source->centerY, 0.0f);
    UndoLast();
    EXPECT_EQ(source->centerX, 0.0f);
    EXPECT_EQ(source->centerY, 0.0f);
}

TEST_F(TextConfigDlgTest, AChangedColourIsOneStep)
{
    const auto pick = [&](const wxColour& c) {
        // SetColour sends no event, so the picker's event is sent by hand with the same colour.
        // The button is set first, as the control would show the new colour by the time a user's
        // choice is reported.
        dlg->ColorButton()->SetColour(c);
        wxColourPickerEvent changed(dlg->ColorButton(), CTextConfigDlg::kColorId, c);
        dlg->ColorButton()->GetEventHandler()->ProcessEvent(changed);
    };
    pick(wxColour(255, 255, 255));  // the colour it has
    EXPECT_TRUE(project->undoStack.empty());
    pick(wxColour(255, 0, 0));
    // Red alone fills the lowest byte.
    EXPECT_EQ(source->color, 0x000000FFu);
    EXPECT_EQ(project->undoStack.size(), 1u);
}

}  // namespace
