#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "tests/support/GuiTestSupport.h"
#include "platform/Text.h"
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

// The system's file dialogs as a user sees them: one opened without a title of its own shows the
// standard one ("Open", "Save As"), not an empty title bar.
TEST(WxShellPrompts, AnUntitledFileDialogShowsTheStandardTitle)
{
    auto* window = new wxFrame(nullptr, wxID_ANY, "prompts");
    window->Show();
    WxShellPrompts prompts;
    std::wstring shown;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The toolkit's own file chooser is no wx window: found among GTK's windows.
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
            if (!GTK_IS_FILE_CHOOSER_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
            const gchar* title = gtk_window_get_title(GTK_WINDOW(item->data));
            shown = Utf8ToWide(title ? title : "");
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
            look.Stop();
            break;
        }
        g_list_free(windows);
    });
    const struct {
        std::function<void()> open;
        std::wstring title;
    } cases[] = {
        {[&] { prompts.ChooseFilesToOpen(window, L"", L"Media Files (*.*)|*.*||", L""); }, L"Open"},
        {[&] { prompts.ChooseFileToSave(window, L"", L"Show Files (*.kvls)|*.kvls||", L"kvls"); }, L"Save As"},
        {[&] { prompts.ChooseFilesToOpen(window, L"Load DMX Device File", L"DMX files (*.dmx)|*.dmx", L"dmx"); },
         L"Load DMX Device File"},
    };
    for (const auto& c : cases) {
        shown.clear();
        look.Start(20);
        c.open();
        EXPECT_EQ(shown, c.title);
    }
    window->Destroy();
    PumpPending();
}

}  // namespace
