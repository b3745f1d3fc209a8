// Numbers and text typed into the element settings through the display's keyboard, as a user
// types them: what is typed is what the element gets, the caret stays where the user types, and
// one entry (ended by Return or by leaving the field) is one undo step. The keys go to the
// window under the real pointer: SERIAL.
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "model/DrawFadeStrobe.h"
#include "model/IldaSource.h"
#include "model/TextSource.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/ModalTyping.h"
#include "tests/timeline/ConfigurationWindowsGuiTest.h"
#include "timeline/ui/FadeConfigDlg.h"
#include "timeline/ui/IldaSourceView.h"
#include "timeline/ui/TextConfigDlg.h"
#include "ui/CustomControls.h"

using configtest::ConfigWindowTest;

namespace {

class TypedEntryTest : public ConfigWindowTest {
protected:
    void SetUp() override
    {
        ConfigWindowTest::SetUp();  // 25 frames per second: 40 ms frames
        AddFrameBasedAnimation();
    }

    // Puts the pointer over the field, the focus and the caret into it, its text selected, so
    // that what is typed replaces it.
    static ::testing::AssertionResult Enter(wxTextCtrl& field)
    {
        if (::testing::AssertionResult focused = modaltyping::FocusWithPointer(field); !focused) return focused;
        field.SelectAll();
        return ::testing::AssertionSuccess();
    }
    // Types text through the display's keyboard and waits until the field holds as many
    // characters as it would with text typed over the selection.
    static ::testing::AssertionResult Keys(wxTextCtrl& field, const std::wstring& text, size_t expectedLength)
    {
        wxUIActionSimulator keys;
        keys.Text(wxString(text).utf8_str());
        if (!modaltyping::Pump([&] { return field.GetValue().length() == expectedLength; }))
            return ::testing::AssertionFailure() << "the field shows \"" << field.GetValue() << "\"; " << DisplayInputReport();
        return ::testing::AssertionSuccess();
    }
    bool WaitForSteps(size_t n) { return modaltyping::Pump([&] { return project->undoStack.size() == n; }); }

    FakePrompts prompts;
};

TEST_F(TypedEntryTest, NumbersTypedIntoTheSourceBoxesGoInAsTypedAsOneStepOnReturn)
{
    auto* view = new CIldaSourceView(frame, prompts);
    view->SetPosition(wxPoint(0, 0));
    // The undo steps re-select the element, as the timeline does; the pane fills the view again.
    pane.onSelect = [&](const std::shared_ptr<CTimedElement>& e) { view->SetElement(timeline.get(), nullptr, e); };
    Show();
    view->SetElement(timeline.get(), nullptr, element);

    const struct {
        const char* field;
        CNumUpDown* box;
        std::wstring typed;
        std::function<int32_t()> value;  // what the source holds, shown 1-based for frames
        int32_t before, after;
        int32_t endAfter;  // Frame Based: the element lasts frames x repeats x 40 ms
    } cases[] = {
        {"Repeat", view->RepeatBox(), L"25", [&] { return source->repeatValue; }, 2, 25, 1000 + 5 * 25 * 40},
        {"End Frame", view->EndBox(), L"20", [&] { return source->lastIldaFrame + 1; }, 5, 20, 1000 + 20 * 2 * 40},
        {"Start Frame", view->StartBox(), L"3", [&] { return source->firstIldaFrame + 1; }, 1, 3, 1000 + 3 * 2 * 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        wxTextCtrl& field = *c.box->Edit();
        ASSERT_TRUE(Enter(field));
        ASSERT_TRUE(Keys(field, c.typed, c.typed.size()));
        // While the user types nothing is applied and nothing rewrites the field.
        EXPECT_EQ(field.GetValue().ToStdWstring(), c.typed);
        EXPECT_EQ(c.value(), c.before);
        EXPECT_TRUE(project->undoStack.empty());

        modaltyping::TypeKey(WXK_RETURN);
        ASSERT_TRUE(WaitForSteps(1));
        PumpPending();
        EXPECT_EQ(c.value(), c.after);
        EXPECT_EQ(element->endTime, c.endAfter);
        EXPECT_EQ(field.GetValue().ToStdWstring(), c.typed);
        EXPECT_EQ(field.GetInsertionPoint(), static_cast<long>(c.typed.size()));  // the caret after what was typed

        // Return again, with nothing typed since, records nothing more.
        modaltyping::TypeKey(WXK_RETURN);
        PumpPending();
        EXPECT_EQ(project->undoStack.size(), 1u);

        UndoLast();
        EXPECT_EQ(c.value(), c.before);
        EXPECT_EQ(element->endTime, 1400);
        EXPECT_EQ(c.box->Value(), c.before);
        EXPECT_TRUE(project->undoStack.empty());
    }
}

TEST_F(TypedEntryTest, LeavingTheFieldEndsTheEntryOfAnEffectBoxAndOfTheText)
{
    auto fade = std::make_shared<CFade>();
    fade->Attach(element.get());
    element->effects.push_back(fade);
    auto* fadeDialog = new CFadeConfigDlg(frame);
    fadeDialog->SetSize(0, 0, 600, 150);
    auto textElement = MakeAnimation(10000, project->layers[1].get());
    textElement->endTime = 12000;
    auto text = std::make_unique<CTextSource>();
    text->text = L"Hi";
    CTextSource* textSource = text.get();
    textElement->frameSource = std::move(text);
    project->layers[1]->elements[10000] = textElement;
    auto* textDialog = new CTextConfigDlg(frame, prompts);
    textDialog->SetSize(0, 160, 700, 200);
    // What the element configuration window does on every selection.
    pane.onSelect = [&](const std::shared_ptr<CTimedElement>& e) {
        if (e == textElement) {
            textDialog->SetElement(timeline.get(), e);
        } else {
            fadeDialog->SetElement(timeline.get(), nullptr, e);
            fadeDialog->LoadFromEffect(fade.get());
        }
    };
    Show();
    fadeDialog->Show();
    pane.onSelect(element);
    pane.onSelect(textElement);
    auto* fadeIn = dynamic_cast<CNumUpDown*>(fadeDialog->FindWindow(1093));
    ASSERT_NE(fadeIn, nullptr);

    // Fade In 12 s, then the pointer clicks into the text: the seconds box is left.
    ASSERT_TRUE(Enter(*fadeIn->Edit()));
    ASSERT_TRUE(Keys(*fadeIn->Edit(), L"12", 2));
    EXPECT_TRUE(project->undoStack.empty());
    EXPECT_EQ(fade->fadeIn, 0.0f);
    wxTextCtrl& textBox = *textDialog->TextBox();
    const wxRect textRect = textBox.GetScreenRect();
    wxUIActionSimulator pointer;
    pointer.MouseMove(textRect.GetLeftTop() + wxPoint(textRect.width / 2, textRect.height / 2));
    pointer.MouseClick();
    ASSERT_TRUE(WaitForSteps(1));
    EXPECT_EQ(fade->fadeIn, 12.0f);

    // A word typed at the end of the text, then Return: one step, not one per letter.
    textBox.SetInsertionPointEnd();
    ASSERT_TRUE(Keys(textBox, L"there", 7));
    EXPECT_EQ(textSource->text, L"Hi");
    modaltyping::TypeKey(WXK_RETURN);
    ASSERT_TRUE(WaitForSteps(2));
    EXPECT_EQ(textSource->text, L"Hithere");

    UndoLast();
    EXPECT_EQ(textSource->text, L"Hi");
    EXPECT_EQ(textBox.GetValue(), "Hi");
    UndoLast();
    EXPECT_EQ(fade->fadeIn, 0.0f);
    EXPECT_TRUE(project->undoStack.empty());
}

}  // namespace
