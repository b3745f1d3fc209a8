// The main window's title says what the current frame holds: a new project its name, a saved
// document its file, whatever kind it is.
#include <gtest/gtest.h>

#include "tests/app/ShellGuiTestSupport.h"

using namespace shelltest;

namespace {

class WindowTitleTest : public ShellFixture {
protected:
    std::string Title() const { return frame->GetTitle().utf8_string(); }
};

}  // namespace

TEST_F(WindowTitleTest, ANewProjectShowsItsNameAndASavedProjectItsFile)
{
    CProjectFrame* project = NewProject("Laser Night");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(Title(), "Laser Night - Korvantel Project");

    Command(cmd::FileSave);
    ASSERT_FALSE(project->Project().filePath.empty());
    EXPECT_EQ(Title(), WideToUtf8(GetFileName(project->Project().filePath)) + " - Korvantel Project");

    // Saved under another file (a project without one is asked where it goes).
    project->Project().filePath.clear();
    prompts.fileToSave = dir.Wide("renamed.kvlp");
    Command(cmd::FileSave);
    EXPECT_EQ(Title(), "renamed.kvlp - Korvantel Project");

    // A failed save names nothing new.
    project->Project().filePath = dir.Wide("missing/x.kvlp");
    project->Project().modified = true;
    Command(cmd::FileSave);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(Title(), "renamed.kvlp - Korvantel Project");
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
        {cmd::NewDrawing, cmd::FileSave, "shape.kvld", "Untitled - Korvantel Drawing", "shape.kvld - Korvantel Drawing"},
        {cmd::NewDrawing, cmd::SaveAsDrawing, "other.kvld", "Untitled - Korvantel Drawing", "other.kvld - Korvantel Drawing"},
        {cmd::NewPlaylist, cmd::FileSave, "night.kvll", "Untitled - Korvantel Playlist", "night.kvll - Korvantel Playlist"},
        {cmd::NewPlaylist, cmd::FileSaveAs, "late.kvll", "Untitled - Korvantel Playlist", "late.kvll - Korvantel Playlist"},
        {cmd::NewInteractiveDesk, cmd::FileSave, "desk.kvli", "Untitled - Korvantel Interactive", "desk.kvli - Korvantel Interactive"},
        {cmd::NewInteractiveDesk, cmd::FileSaveAs, "club.kvli", "Untitled - Korvantel Interactive", "club.kvli - Korvantel Interactive"},
        {cmd::NewVision, cmd::FileSave, "trace.kvlv", "Untitled - Korvantel Vision", "trace.kvlv - Korvantel Vision"},
        {cmd::NewVision, cmd::FileSaveAs, "cam.kvlv", "Untitled - Korvantel Vision", "cam.kvlv - Korvantel Vision"},
    };
    for (const Case& c : cases) {
        Command(c.newCommand);
        EXPECT_EQ(Title(), c.untitled) << c.file;
        prompts.fileToSave = dir.Wide(c.file);
        Command(c.saveCommand);
        EXPECT_TRUE(std::filesystem::exists(dir / c.file)) << c.file;
        EXPECT_EQ(Title(), c.saved) << c.file;
    }
    EXPECT_TRUE(prompts.messages.empty());
}
