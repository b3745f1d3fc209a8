// The main window's title says what the current frame holds: a new project its name, a saved
// document its file's name, whatever kind it is, and a project or show opened its file's name,
// whichever way it was opened; a file saved joins the recent-file list at its head, as one
// opened does.
#include <gtest/gtest.h>

#include <functional>

#include "app/CompileShowDlg.h"
#include "tests/app/ShellGuiTestSupport.h"

using namespace shelltest;

namespace {

// Both helpers read the live frame at each call, so their results reflect the last command run.
class WindowTitleTest : public ShellFixture {
protected:
    std::string Title() const { return frame->GetTitle().utf8_string(); }
    // Index 0 is the head of the list. An empty list gives an empty string, so no entry is
    // requested that does not exist.
    std::wstring NewestRecent() { return frame->FileHistory().GetCount() ? frame->FileHistory().GetHistoryFile(0).ToStdWstring() : L""; }
};

}  // namespace

TEST_F(WindowTitleTest, ANewProjectShowsItsNameAndASavedProjectItsFile)
{
    CProjectFrame* project = NewProject("Laser Night");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(Title(), "Laser Night - Korvantel Project");

    Command(cmd::FileSave);
    // An empty path would equal the empty string NewestRecent returns for an empty list, and the
    // comparison below would then pass without proving anything.
    ASSERT_FALSE(project->Project().filePath.empty());
    EXPECT_EQ(Title(), "Laser Night - Korvantel Project") << "one name, before the save and after";
    EXPECT_EQ(NewestRecent(), project->Project().filePath);

    // Saved under another file (a project without one is asked where it goes).
    project->Project().filePath.clear();
    // This is the answer to the save prompt, so it has to be set before the command runs.
    prompts.fileToSave = dir.Wide("renamed.kvlp");
    Command(cmd::FileSave);
    EXPECT_EQ(Title(), "renamed - Korvantel Project");
    EXPECT_EQ(NewestRecent(), dir.Wide("renamed.kvlp"));

    // A show made from it joins the list too; the window still shows the project.
    project->Project().duration = 2000;
    prompts.fileToSave = dir.Wide("night.kvls");
    // The cast singles out the compile dialog and leaves others alone. Pumping events until it
    // reports Finished gives the compile time to end, so that the file can be checked afterwards.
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
    // The folder "missing" is never created under dir, so this save has nowhere to write.
    Command(cmd::FileSave);
    // Nothing in the test clears the messages, so a count of one also shows that the earlier saves
    // raised none.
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
    // Each kind of document is saved once by Save and once by its Save As command, which for a
    // drawing is SaveAsDrawing. The file names all differ, so no row can pass on a file, title or
    // list entry left by an earlier one.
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
        // The new document must drop the name the previous round left in the title before it gets
        // its own.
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

TEST_F(WindowTitleTest, AProjectOrShowOpenedAnyWayShowsItsFilesName)
{
    CProjectFrame* project = NewProject("Laser Night");
    ASSERT_NE(project, nullptr);
    project->Project().duration = 2000;
    Command(cmd::FileSave);
    // The path is copied because the loop below leaves the project's frame, and the project
    // pointer is not used after that.
    const std::wstring projectPath = project->Project().filePath;
    prompts.fileToSave = dir.Wide("night.kvls");
    prompts.onModal = [](wxDialog& dialog) {
        if (auto* compile = dynamic_cast<CCompileShowDlg*>(&dialog)) EXPECT_TRUE(PumpUntil([&] { return compile->Finished(); }));
    };
    Command(projectcmd::SaveAsShow);
    // The hook was meant for the compile dialog alone; clearing it keeps it out of the openings
    // below.
    prompts.onModal = nullptr;
    ASSERT_TRUE(std::filesystem::exists(dir / "night.kvls"));

    struct Way {
        const char* what;
        std::function<void(const std::wstring&)> open;
    };
    const Way ways[] = {
        {"File > Open", [&](const std::wstring& path) { OpenThroughMenu(path); }},
        {"the recent-file list",
         [&](const std::wstring& path) {
             // Opening a file moves it to the head, so its position changes between rounds and is
             // looked up each time; index 1, for example, sends RecentFileFirst + 1. The move also
             // keeps the rest of the loop from meeting the path again. If the path is not listed,
             // no command is sent and the checks on the frame and title fail.
             for (size_t i = 0; i < frame->FileHistory().GetCount(); ++i)
                 if (frame->FileHistory().GetHistoryFile(i).ToStdWstring() == path) Command(cmd::RecentFileFirst + static_cast<int>(i));
         }},
        // The command line's file is opened as the program starts.
        {"the command line", [&](const std::wstring& path) { frame->OpenFile(path); }},
    };
    // The project's file takes its name from the project, whereas the show's title comes from the
    // file name chosen above, not from the project it was made from.
    const std::pair<std::wstring, std::string> documents[] = {
        {projectPath, "Laser Night - Korvantel Project"},
        {dir.Wide("night.kvls"), "night - Korvantel Show"},
    };
    for (const Way& way : ways) {
        for (const auto& [path, title] : documents) {
            SCOPED_TRACE(std::string(way.what) + ": " + WideToUtf8(path));
            // Going back to the browser resets the title, so an opening that does nothing cannot
            // pass on the title of the round before.
            frame->RestoreBrowserFrame();
            ASSERT_EQ(Title(), "Korvantel Browser");
            way.open(path);
            // Stops before the next line dereferences the frame; that line then shows that the
            // browser was really replaced.
            ASSERT_NE(frame->CurrentFrame(), nullptr);
            EXPECT_NE(frame->CurrentFrame()->ResourceId(), res::BrowserFrame);
            EXPECT_EQ(Title(), title);
        }
    }
    // Checked once at the end, this covers both saves and all the openings.
    EXPECT_TRUE(prompts.messages.empty());
}
