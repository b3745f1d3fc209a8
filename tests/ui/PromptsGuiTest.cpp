#include <gtest/gtest.h>
#include <wx/frame.h>

#include "tests/support/GuiTestSupport.h"
#include "ui/ShellPrompts.h"

namespace {

// Headless code sees only IPrompts; what it asks must reach the shell's prompts owned by the
// window that holds it, and the user's answers must come back unchanged.
TEST(WindowPrompts, ForwardsEveryRequestOwnedByItsWindowAndReturnsTheAnswers)
{
    auto* window = new wxFrame(nullptr, wxID_ANY, "prompts");
    FakePrompts fake;
    fake.filesToOpen = {L"/a.ild", L"/b.ild"};
    fake.fileToSave = L"/c.ild";
    CWindowPrompts windowPrompts(fake, window);
    IPrompts& prompts = windowPrompts;

    prompts.ShowMessage(L"text", L"caption", MessageIcon::Warning);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, L"text");
    EXPECT_EQ(fake.messages[0].caption, L"caption");
    EXPECT_EQ(fake.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(fake.messages[0].owner, window);

    for (const bool answer : {true, false}) {
        fake.answer = answer;
        EXPECT_EQ(prompts.AskQuestion(L"Save?", L"Korvantel Laser Show"), answer);
    }
    ASSERT_EQ(fake.questions.size(), 2u);
    EXPECT_EQ(fake.questions[1].text, L"Save?");
    EXPECT_EQ(fake.questions[1].owner, window);

    EXPECT_EQ(prompts.ChooseFilesToOpen(L"Open", L"ILDA|*.ild", L"ild"), fake.filesToOpen);
    EXPECT_EQ(prompts.ChooseFileToSave(L"Save", L"ILDA|*.ild", L"ild"), fake.fileToSave);
    fake.filesToOpen.clear();
    fake.fileToSave.reset();
    EXPECT_TRUE(prompts.ChooseFilesToOpen(L"Open", L"", L"").empty()) << "cancelled";
    EXPECT_FALSE(prompts.ChooseFileToSave(L"Save", L"", L"").has_value()) << "cancelled";

    window->Destroy();
    PumpPending();
}

}  // namespace
