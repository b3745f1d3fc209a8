// The recent-file list as the program keeps it: the last four files opened, newest first, in
// the File menu where its "Recent File" item stands, each opening its file; kept in the
// profile across restarts, and a file that no longer opens leaves it.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include <fstream>

#include "app/KorvantelApp.h"
#include "app/MainFrame.h"
#include "model/KorvantelFile.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            std::ofstream(dir / (std::string(name) + ".kvll"))
                << "<?xml version=\"1.0\"?><KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                   "xsi:type=\"Playlist\" korvantelVersion=\"2.9.1.0\"/>";
        }
    }
    void TearDown() override
    {
        if (main) Stop();
    }

    // The program's start-up, as it runs it.
    void Start()
    {
        CKorvantelApp& app = TestApp();
        LoadProgramSettings(prompts, displays);
        app.RegisterDocumentKinds();
        app.CreateMainFrame();
        main = app.MainFrame();
        ASSERT_NE(main, nullptr);
        PumpPending();
    }
    // File > Exit and the end of the program.
    void Stop()
    {
        Command(cmd::AppExit);
        PumpPending();
        TestApp().OnExit();
        main = nullptr;
    }

    void Command(int wxId)
    {
        wxCommandEvent event(wxEVT_MENU, wxId);
        event.SetEventObject(main);
        main->ProcessWindowEvent(event);
    }
    void Open(const char* name)
    {
        prompts.filesToOpen = {Path(name)};
        Command(cmd::WxId(cmd::FileOpen));
    }
    std::wstring Path(const char* name) { return dir.Wide(std::string(name) + ".kvll"); }

    // The File menu's entries of the list, top to bottom, as shown, with whether each is
    // enabled.
    using Shown = std::vector<std::pair<std::wstring, bool>>;
    Shown Entries()
    {
        wxMenu* file = main->GetMenuBar()->GetMenu(0);
        Shown entries;
        for (const wxMenuItem* item : file->GetMenuItems()) {
            const int id = item->GetId();
            if (id < cmd::WxId(cmd::RecentFileFirst) || id > cmd::WxId(cmd::RecentFileLast)) continue;
            wxUpdateUIEvent update(id);
            update.SetEventObject(file);
            main->ProcessWindowEvent(update);
            entries.emplace_back(item->GetItemLabel().ToStdWstring(), update.GetEnabled());
        }
        return entries;
    }
    Shown Listed(std::initializer_list<const char*> names)
    {
        Shown entries;
        for (const char* name : names) entries.emplace_back(L"&" + std::to_wstring(entries.size() + 1) + L" " + Path(name), true);
        return entries;
    }
    TempDir dir;
    FakePrompts prompts;
    FakeDisplays displays;
    CMainFrame* main = nullptr;
};

}  // namespace

TEST_F(RecentFilesTest, TheLastFourFilesOpenFromTheFileMenuAndOutliveARestart)
{
    Start();
    EXPECT_EQ(Entries(), (Shown{{L"Recent File", false}})) << "an empty list shows its grey item";

    for (const char* name : {"a", "b", "c", "d", "e"}) Open(name);
    EXPECT_EQ(Entries(), Listed({"e", "d", "c", "b"}));

    // The third entry opens its file, which then heads the list.
    Command(cmd::WxId(cmd::RecentFileFirst) + 2);
    ASSERT_NE(main->CurrentFrame(), nullptr);
    EXPECT_EQ(main->CurrentFrame()->ResourceId(), res::PlaylistFrame);
    EXPECT_EQ(Entries(), Listed({"c", "e", "d", "b"}));
    // Every entry reaches its file, the last one too.
    Command(cmd::WxId(cmd::RecentFileFirst) + 3);
    EXPECT_EQ(Entries(), Listed({"b", "c", "e", "d"}));
    EXPECT_TRUE(prompts.messages.empty());

    Stop();
    Start();
    EXPECT_EQ(Entries(), Listed({"b", "c", "e", "d"})) << "the list comes back after a restart";

    // A file that no longer opens leaves the list, for good.
    std::filesystem::remove(PathFromWide(Path("e")));
    Command(cmd::WxId(cmd::RecentFileFirst) + 2);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind(L"Unable to load file:  " + Path("e"), 0), 0u);
    EXPECT_EQ(main->CurrentFrame()->ResourceId(), res::BrowserFrame);
    EXPECT_EQ(Entries(), Listed({"b", "c", "d"}));
    Stop();
    Start();
    EXPECT_EQ(Entries(), Listed({"b", "c", "d"}));
}
