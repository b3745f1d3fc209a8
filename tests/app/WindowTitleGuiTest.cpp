// The main window's title says what the current frame holds: a new project its name, a saved
// document its file's name, whatever kind it is; a file saved joins the recent-file list at its
// head, as one opened does.
#include <gtest/gtest.h>

#include "app/CompileShowDlg.h"
#include "tests/app/ShellGuiTestSupport.h"

using namespace shelltest;

namespace {

class WindowTitleTest : public ShellFixture {
protected:
    std::string Title() const { return frame->GetTitle().utf8_string(); }
    std::wstring NewestRecent() { return frame->FileHistory().GetCount() ? frame->FileHistory().GetHistoryFile(0).ToStdWstring() : L""; }
};

}  // namespace

TEST_F(WindowTitleTest, ANewProjectShowsItsNameAndASavedProjectItsFile)
{
    CProjectFrame* project = NewProject("Laser Night");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(Title(), "Laser Night - Korvantel Project");

    Command(cmd::FileSave);
    ASSERT_FALSE(project->Project().filePath.empty());
    EXPECT_EQ(Title(), "Laser Night - Korvantel Project") << "one name, before the save and after";
    EXPECT_EQ(NewestRecent(), project->Project().filePath);

    // Saved under another file (a project without one is asked where it goes).
    project->Project().filePath.clear();
    prompts.fileToSave = dir.Wide("renamed.kvlp");
    Command(cmd::FileSave);
    EXPECT_EQ(Title(), "renamed - Korvantel Project");
    EXPECT_EQ(NewestRecent(), dir.Wide("renamed.kvlp"));

    // A show made from it joins the list too; the window still shows the project.
    project->Project().duration = 2000;
    prompts.fileToSave = dir.Wide("night.kvls");
    prompts.onModal = [](wxDialog& dialog) {
        if (auto* compile = dynamic_cast<CCompileShowDlg*>(&dialog)) EXPECT_TRUE(PumpUntil([&] { return compile->Finished(); }));
    };
    Command(projectcmd::SaveAsShow);
    ASSERT_TRUE(std::filesystem::exists(dir / "night.kvls"));
    EXPECT_EQ(NewestRecent(), dir.Wide("night.kvls"));
    EXPECT_EQ(Title(), "renamed - Korvantel Project");

    // A failed save names nothing new.
    project->Project().filePath = dir.Wide("missing/x.kvlp");
    project->Project().modified = true;
    Command(cmd::FileSave);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(Title(), "renamed - Korvantel Project");
    EXPECT_EQ(NewestRecent(), dir.Wide("night.kvls"));
}

TEST_F(WindowTitleTest, EveryDocumentSavedOrSavedAsNamesItsFile)
{
    struct Case {
        int newCommand;
        int saveCommand;
        const char* file;
        const char* untitled;
        const char* saved;
    };
    const Case cases[] = {
        {cmd::NewDrawing, cmd::FileSave, "shape.kvld", "Untitled - Korvantel Drawing", "shape - Korvantel Drawing"},
        {cmd::NewDrawing, cmd::SaveAsDrawing, "other.kvld", "Untitled - Korvantel Drawing", "other - Korvantel Drawing"},
        {cmd::NewPlaylist, cmd::FileSave, "night.kvll", "Untitled - Korvantel Playlist", "night - Korvantel Playlist"},
        {cmd::NewPlaylist, cmd::FileSaveAs, "late.kvll", "Untitled - Korvantel Playlist", "late - Korvantel Playlist"},
        {cmd::NewInteractiveDesk, cmd::FileSave, "desk.kvli", "Untitled - Korvantel Interactive", "desk - Korvantel Interactive"},
        {cmd::NewInteractiveDesk, cmd::FileSaveAs, "club.kvli", "Untitled - Korvantel Interactive", "club - Korvantel Interactive"},
        {cmd::NewVision, cmd::FileSave, "trace.kvlv", "Untitled - Korvantel Vision", "trace - Korvantel Vision"},
        {cmd::NewVision, cmd::FileSaveAs, "cam.kvlv", "Untitled - Korvantel Vision", "cam - Korvantel Vision"},
    };
    for (const Case& c : cases) {
        Command(c.newCommand);
        EXPECT_EQ(Title(), c.untitled) << c.file;
        prompts.fileToSave = dir.Wide(c.file);
        Command(c.saveCommand);
        EXPECT_TRUE(std::filesystem::exists(dir / c.file)) << c.file;
        EXPECT_EQ(Title(), c.saved) << c.file;
        EXPECT_EQ(NewestRecent(), dir.Wide(c.file)) << c.file;
    }
    EXPECT_TRUE(prompts.messages.empty());
}
