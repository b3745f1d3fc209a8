// A number typed into an element's settings in the program itself, through the display's
// keyboard: a command chosen while the number is still being typed (Save, Undo) takes it first,
// as it is shown. The keys go to the window under the real pointer: alone on the display.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/ConfigurationPane.h"
#include "model/IldaSource.h"
#include "model/TimedElement.h"
#include "tests/app/ShellGuiTestSupport.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/ModalTyping.h"
#include "timeline/ui/EffectsConfigurationWnd.h"
#include "timeline/ui/IldaSourceView.h"
#include "ui/CustomControls.h"
#include "ui/IldaBrowserPane.h"
#include "ui/IldaChooserPane.h"

using namespace shelltest;

namespace {

class TypedEntryShellTest : public ShellFixture {
protected:
    // A new project with a.ild added, and an animation of it at each start on the first
    // animation layer.
    void MakeProject(std::initializer_list<int32_t> starts)
    {
        WriteIlda(dir / "src" / "a.ild", 6);
        project = NewProject("Typed");
        ASSERT_NE(project, nullptr);
        frame->SetPosition(wxPoint(0, 0));
        auto* thumbnails = project->BrowserPane()->ThumbnailsView();
        ASSERT_TRUE(PumpUntil([&] { return thumbnails->Files().size() == 1; }, kPatience));
        thumbnails->Press(wxPoint(30, 30));
        Command(projectcmd::AddToProject);
        ASSERT_EQ(project->ChooserPane()->Buttons().size(), 1u);
        pointer = std::make_unique<TimelinePointer>(*project->Timeline());
        layer = pointer->PanelOf(LayerType::Animation, 0);
        ASSERT_NE(layer, nullptr);
        DropData file;
        file.kind = DragKind::IldaControl;
        file.ildaFile = &project->Project().ildaCache.Find(L"a.ild")->file;
        for (const int32_t start : starts) {
            const wxPoint at = pointer->At(*layer, start);
            ASSERT_TRUE(pointer->Controller().Drop(file, DropEffect::Copy, at.x, at.y));
        }
        view = project->ConfigurationPane()->EffectsWindow()->IldaSourceView();
    }
    std::shared_ptr<CAnimation> ElementAt(int32_t start)
    {
        return std::dynamic_pointer_cast<CAnimation>(layer->Layer()->GetElementAt(start));
    }
    static int32_t Middle(const CTimedElement& e) { return (e.startTime + e.endTime) / 2; }
    // Types text over what the field shows, with no Return, through the display's keyboard.
    static ::testing::AssertionResult TypeOver(wxTextCtrl& field, const char* text)
    {
        if (::testing::AssertionResult focused = modaltyping::FocusWithPointer(field); !focused) return focused;
        field.SelectAll();
        wxUIActionSimulator().Text(text);
        if (!PumpUntil([&] { return field.GetValue().length() == strlen(text); }))
            return ::testing::AssertionFailure() << "the field shows \"" << field.GetValue() << "\"; " << DisplayInputReport();
        return ::testing::AssertionSuccess();
    }

    CProjectFrame* project = nullptr;
    std::unique_ptr<TimelinePointer> pointer;
    CTimelinePanel* layer = nullptr;
    CIldaSourceView* view = nullptr;
};

TEST_F(TypedEntryShellTest, ACommandTakesTheNumberBeingTypedAndUndoTakesItBack)
{
    MakeProject({1000});
    // The animation selected: the pane shows its source settings.
    const auto element = ElementAt(1000);
    ASSERT_NE(element, nullptr);
    auto& source = dynamic_cast<CIldaSource&>(*element->frameSource);
    pointer->Click(*layer, Middle(*element));
    ASSERT_TRUE(PumpUntil([&] { return Placed(view); }, kPatience));
    const int32_t repeatBefore = source.repeatValue;
    const int32_t endBefore = element->endTime;
    const size_t stepsBefore = project->Project().undoStack.size();

    // 25 typed over the Repeat field's text, with no Return.
    wxTextCtrl& repeat = *view->RepeatBox()->Edit();
    ASSERT_TRUE(TypeOver(repeat, "25"));
    EXPECT_EQ(repeat.GetValue(), "25");
    EXPECT_EQ(source.repeatValue, repeatBefore);

    // File > Save writes what the field shows, as one step.
    Command(cmd::FileSave);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(source.repeatValue, 25);
    EXPECT_EQ(project->Project().undoStack.size(), stepsBefore + 1);
    EXPECT_FALSE(project->Project().modified);
    EXPECT_EQ(repeat.GetValue(), "25");
    EXPECT_EQ(repeat.GetInsertionPoint(), 2);
    {
        CProject* current = g_currentProject.load();
        const auto document = CreateDocumentFromFile(project->Project().filePath, kinds);
        g_currentProject.store(current);
        auto& saved = dynamic_cast<CProject&>(*document);
        const auto& layer = saved.layersByType.at(LayerType::Animation).at(0);
        ASSERT_FALSE(layer->elements.empty());
        auto* animation = dynamic_cast<CAnimation*>(layer->elements.begin()->second.get());
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(dynamic_cast<CIldaSource&>(*animation->frameSource).repeatValue, 25);
    }

    // Edit > Undo once: the old count, on the element and in the field.
    Command(cmd::EditUndo);
    PumpPending();
    EXPECT_EQ(source.repeatValue, repeatBefore);
    EXPECT_EQ(element->endTime, endBefore);
    EXPECT_EQ(view->RepeatBox()->Value(), repeatBefore);
    EXPECT_EQ(project->Project().undoStack.size(), stepsBefore);

    // 7 typed and Edit > Undo chosen before Return: the entry goes in and comes out again.
    ASSERT_TRUE(TypeOver(repeat, "7"));
    Command(cmd::EditUndo);
    PumpPending();
    EXPECT_EQ(source.repeatValue, repeatBefore);
    EXPECT_EQ(view->RepeatBox()->Value(), repeatBefore);
    EXPECT_EQ(project->Project().undoStack.size(), stepsBefore);
}

// The pointer leaves the field for another element on the timeline: what was typed goes to the
// element it was typed for, and the other one shows its own settings untouched.
TEST_F(TypedEntryShellTest, ClickingAnotherElementGivesTheNumberToTheElementItWasTypedFor)
{
    MakeProject({1000, 4000});
    const auto first = ElementAt(1000), second = ElementAt(4000);
    ASSERT_TRUE(first && second);
    ASSERT_LT(first->endTime, second->startTime);
    const int32_t secondRepeat = dynamic_cast<CIldaSource&>(*second->frameSource).repeatValue;
    const int32_t secondEnd = second->endTime;
    pointer->Click(*layer, Middle(*first));
    ASSERT_TRUE(PumpUntil([&] { return Placed(view); }, kPatience));
    const size_t stepsBefore = project->Project().undoStack.size();

    ASSERT_TRUE(TypeOver(*view->RepeatBox()->Edit(), "3"));
    const wxPoint at = project->Timeline()->ClientToScreen(pointer->At(*layer, Middle(*second)));
    wxUIActionSimulator click;
    click.MouseMove(at);
    click.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return project->Project().selectedElement == second; }, kPatience));
    PumpPending();
    EXPECT_EQ(dynamic_cast<CIldaSource&>(*first->frameSource).repeatValue, 3);
    EXPECT_EQ(project->Project().undoStack.size(), stepsBefore + 1);
    EXPECT_EQ(dynamic_cast<CIldaSource&>(*second->frameSource).repeatValue, secondRepeat);
    EXPECT_EQ(second->endTime, secondEnd);
    EXPECT_EQ(view->RepeatBox()->Value(), secondRepeat);
}

}  // namespace
