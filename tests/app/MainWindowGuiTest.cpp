/*
 * Drives the program's real main window and start-up steps and checks what a user would see:
 * titles, toolbars, menus, messages and the files left on disk. Fake prompts and displays stand in
 * for dialogs and monitors, so a test sets the answers first, sends a command event, and then
 * reads what was recorded. Windows are destroyed with a delay, so pending events are pumped before
 * a weak reference is checked or the settings are unloaded. The settings are shared global state:
 * they are loaded before a main window is built and unloaded after it has gone.
 */
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "app/AboutDlg.h"
#include "app/BrowserFrame.h"
#include "app/KorvantelApp.h"
#include "app/MainFrame.h"
#include "app/NewVersionDlg.h"
#include "app/ShellRules.h"
#include "core/AppConfiguration.h"
#include "core/IldaFile.h"
#include "drawing/Drawing.h"
#include "model/DocumentFactory.h"
#include "model/ModelDocumentKinds.h"
#include "playback/PlaybackDocumentKinds.h"
#include "tests/support/TempDir.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "tests/app/TinyHttpServer.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TestUtil.h"
#include "ui/IdentifyWnd.h"
#include "ui/IldaBrowserPane.h"
#include "ui/rules/ShellConfiguration.h"

namespace mainwindowguitest {

namespace {

// Returns the whole file in one string. A file that cannot be opened gives an empty string rather
// than an error, so a missing log shows up as a failed search in the caller.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the configuration from disk again instead of asking the settings held in memory. Comparing
// the two is how the tests tell a value that was saved from one that was merely changed.
std::unique_ptr<CAppConfiguration> SavedConfiguration()
{
    return CAppConfiguration::Load(shellconfig::ConfigurationFilePath());
}

// A document frame that answers one command itself and may refuse to close.
class TestFrame : public CKorvantelFrame {
public:
    // Built with the playlist frame's resource, so the main window treats it as a playlist: the
    // toolbar test expects 313 to be the one shown while it is current.
    explicit TestFrame(wxWindow* parent) : CKorvantelFrame(parent, res::PlaylistFrame)
    {
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { ++blackOutCommands; }, cmd::WxId(cmd::ScreenBlackOut));
        // Disabling the command here contradicts the main window, which enables it. The update's
        // result therefore reveals which of the two answered.
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, cmd::WxId(cmd::ScreenBlackOut));
    }
    // Returning true stops the close. The main window asks this both when the frame alone is
    // closed and when the whole program is.
    bool CancelClose() override { return refuseClose; }

    bool refuseClose = false;
    int blackOutCommands = 0;
};

// Gives each test a shown main window with loaded settings and helpers that send it commands,
// updates and menu openings as the toolkit would. The fakes are members because the window goes on
// using them: a test may change the displays or the files to pick at any time before its next
// command.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings come first, since the main window and its commands read them.
        shellconfig::Load();
        MainFrameOptions options;
        options.showSplash = false;
        TestApp().SetPrompts(&prompts);
        frame = new CMainFrame(prompts, displays, options);
        // The weak reference turns null when the toolkit deletes the window, whereas the raw
        // pointer would be left dangling. Tests that close the window check this one.
        alive = frame;
        frame->Show();
        PumpPending();
    }
    void TearDown() override
    {
        // A test may already have closed the window, and destroying it a second time would use a
        // deleted object.
        if (alive) frame->Destroy();
        // Destroy on a top-level window only schedules the deletion. Pumping carries it out while
        // the settings are still loaded.
        PumpPending();
        shellconfig::Unload();
    }

    // Takes the program's own command number and converts it to the toolkit's id. The event is
    // processed before this returns, so the effects can be checked on the next line.
    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, cmd::WxId(command));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }

    // The update of a command as the menu bar asks it.
    wxUpdateUIEvent Update(int command)
    {
        // The answer is in the returned copy: whether anyone set the enabled state, that state
        // itself, and the tick.
        wxUpdateUIEvent event(cmd::WxId(command));
        event.SetEventObject(frame->GetMenuBar()->GetMenu(0));
        // Asked of the File menu, which makes the event one of a command item when it is there;
        // items of other menus are looked up through the menu bar.
        wxMenu* owner = nullptr;
        // The owner stays null for a command that is in no menu, and the File menu set above then
        // remains the event's object.
        frame->GetMenuBar()->FindItem(cmd::WxId(command), &owner);
        if (owner) event.SetEventObject(owner);
        frame->ProcessWindowEvent(event);
        return event;
    }

    // Opens the second menu as a click would and returns the submenu at position 6. The entries
    // follow the displays at the time of opening, so call this again after changing the displays
    // or the chosen monitor, and use the newly returned pointer.
    wxMenu* VideoOutputMenu()
    {
        wxMenu* settings = frame->GetMenuBar()->GetMenu(1);
        wxMenuEvent open(wxEVT_MENU_OPEN, 0, settings);
        open.SetEventObject(settings);
        frame->ProcessWindowEvent(open);
        return settings->FindItemByPosition(6)->GetSubMenu();
    }

    FakePrompts prompts;
    FakeDisplays displays;
    CMainFrame* frame = nullptr;
    // Null once the window is deleted; TearDown relies on this to decide whether there is still
    // something to destroy.
    wxWeakRef<CMainFrame> alive;
};

// Walks the start-up steps in order, without a main window, and then runs the folder check in
// three situations: no configuration yet, a folder that exists, and a missing folder whose
// replacement cannot be saved.
TEST(Startup, LogsOnceAndReplacesAMissingIldaFolder)
{
    FakePrompts prompts;
    CKorvantelApp& app = TestApp();
    app.SetPrompts(&prompts);
    app.StartLogging();
    app.LoadProfile();
    app.LoadConfiguration();

    // First start: no configuration file, so the ILDA folder is missing and the documents
    // folder takes its place, saved at once.
    app.CheckIldaFolder();
    EXPECT_EQ(shellconfig::IldaFolder(), DocumentsFolder());
    EXPECT_EQ(SavedConfiguration()->ILDAPath, DocumentsFolder());
    EXPECT_TRUE(prompts.messages.empty());

    const std::string log = ReadText(TestRoot() / "data" / "korvantel.log");
    // One line break means one entry: logging was started once, and the later steps had nothing to
    // report.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(" INFO INFO Log initialized.\n"), std::string::npos) << log;

    // An existing folder stays and nothing is written.
    std::filesystem::create_directories(TestRoot() / "shows");
    shellconfig::SetIldaFolder(PathToWide(TestRoot() / "shows"));
    shellconfig::Save();
    // Used only as extra detail in the failure text below. The proof that nothing was written is
    // the file's absence after it is removed on the next line.
    const auto before = std::filesystem::last_write_time(PathFromWide(shellconfig::ConfigurationFilePath()));
    // With the file gone, a save by the folder check would create it again, which is easier to
    // detect than a rewrite with the same content.
    std::filesystem::remove(PathFromWide(shellconfig::ConfigurationFilePath()));
    app.CheckIldaFolder();
    EXPECT_EQ(shellconfig::IldaFolder(), PathToWide(TestRoot() / "shows"));
    EXPECT_FALSE(std::filesystem::exists(PathFromWide(shellconfig::ConfigurationFilePath()))) << before.time_since_epoch().count();

    // A failed save is reported and start-up goes on with the new folder in memory.
    shellconfig::SetIldaFolder(PathToWide(TestRoot() / "gone"));
    {
        // With no file allowed to grow beyond zero bytes, the save fails. The limit ends with this
        // block, before the checks and any later writing.
        FileSizeLimit limit(0);
        app.CheckIldaFolder();
    }
    EXPECT_EQ(shellconfig::IldaFolder(), DocumentsFolder());
    ASSERT_EQ(prompts.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The reason that follows the blank line comes from the system and is not compared.
    EXPECT_EQ(prompts.messages[0].text.rfind(L"Unable to save configuration.\r\n\r\n", 0), 0u);
    EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
    shellconfig::Unload();
}

// Each case is a first start with the given file content. In the reported cases a second start
// follows with the files as the first one left them, to show that the warning is not repeated.
TEST(Startup, AnUnreadableConfigurationIsReportedOnceNamingTheFileKeptAside)
{
    CKorvantelApp& app = TestApp();
    const std::filesystem::path file = PathFromWide(shellconfig::ConfigurationFilePath());
    const std::filesystem::path aside = std::filesystem::path(file) += ".bad";
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps the bytes exactly as given, and the temporary stream is closed at the end
    // of the statement, so the file is complete before it is loaded.
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        bool reported;
    };
    // The last content is given with its length of 6 because it begins with a zero byte: built
    // from the bare literal, the string would end there and be empty.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"good", "<?xml version=\"1.0\"?><KorvantelConfiguration repeatShows=\"true\"/>", false},
        {"broken XML", "<?xml version=\"1.0\"?><KorvantelConfiguration repeatShows=\"tr", true},
        {"not XML", std::string("\x00\x01ILDA", 6), true},
    };
    for (const Case& c : cases) {
        // Both names are cleared so that a file set aside by the previous case cannot satisfy the
        // checks of this one.
        std::filesystem::remove(file);
        std::filesystem::remove(aside);
        if (c.content) write(*c.content);
        FakePrompts prompts;
        app.SetPrompts(&prompts);
        app.LoadConfiguration();
        // Loading succeeds even from a broken file: the program then runs on defaults, so the
        // settings must be usable in all four cases.
        EXPECT_TRUE(shellconfig::IsLoaded()) << c.name;
        if (!c.reported) {
            EXPECT_TRUE(prompts.messages.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(prompts.messages.size(), 1u) << c.name;
        const std::wstring& text = prompts.messages[0].text;
        // The full path must be in the message, so the user can find the file that was kept. The
        // next check looks for the bare file name with its added ending.
        EXPECT_NE(text.find(PathToWide(aside)), std::wstring::npos) << c.name;
        EXPECT_NE(text.find(L"Korvantel.Configuration.bad"), std::wstring::npos) << c.name;
        EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(std::filesystem::exists(aside)) << c.name;
        EXPECT_FALSE(shellconfig::RepeatShows()) << c.name;  // the defaults

        // The next start finds no file and the one kept aside: nothing more to tell.
        FakePrompts next;
        app.SetPrompts(&next);
        app.LoadConfiguration();
        EXPECT_TRUE(next.messages.empty()) << c.name;
    }
    std::filesystem::remove(aside);
    shellconfig::Unload();
}

// A settings file that is a pipe, a link to a device or a folder is neither read nor written: the
// toolkit would write a file beside it and rename it over the name with the device's mode
// (rw-rw-rw- for /dev/zero). The settings live in memory, and the log says why.
TEST(Startup, ASettingsNameThatIsNoRegularFileIsNeitherReadNorReplaced)
{
    CKorvantelApp& app = TestApp();
    TempDir dir;
    ConfigureLogFile(dir / "korvantel.log");
    const std::filesystem::path file = ProfileFilePath();
    std::filesystem::create_directories(file.parent_path());
    // Each entry puts something other than a regular file at the settings path. The functions are
    // stored rather than run here, so that each acts only after the previous object has been
    // removed.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"pipe", [&] { MakeNamedPipe(file); }},
        {"link to a device", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
        {"folder", [&] { std::filesystem::create_directory(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        c.make();
        // The status is taken without following links, so a link to a device counts as a link. Had
        // the toolkit replaced it with a regular file, the comparison after the flush would
        // differ.
        const auto kind = std::filesystem::symlink_status(file).type();
        {
            PipeGuard guard(file);
            wxLogNull quiet;  // a toolkit error here would wait in a dialog of its own
            app.LoadProfile();
            wxConfigBase::Get()->Write("ApplicationLook", 207L);
            // Flushing must report success although nothing goes to disk. The value 207 is then
            // still readable, which shows that the settings work in memory.
            EXPECT_TRUE(wxConfigBase::Get()->Flush());
        }
        EXPECT_EQ(wxConfigBase::Get()->ReadLong("ApplicationLook", 0), 207);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), kind);
        const std::string log = ReadText(dir / "korvantel.log");
        EXPECT_NE(log.find("WARNING Settings file " + file.string() + " cannot be used: not a regular file; the settings are not kept."),
                  std::string::npos)
            << log;
    }
    // Once the odd object is gone, the profile is loaded again so that later tests do not inherit
    // the settings object that lives in memory only.
    std::filesystem::remove_all(file);
    app.LoadProfile();
}

// A profile of gigabytes (written over, a damaged disk) kept the window from showing while the
// toolkit converted all of it: it is set aside unread, as an unreadable configuration is, and the
// settings start afresh in a new file.
TEST(Startup, AProfileTooLargeToBeSettingsIsSetAsideUnread)
{
    CKorvantelApp& app = TestApp();
    TempDir dir;
    ConfigureLogFile(dir / "korvantel.log");
    const std::filesystem::path file = ProfileFilePath();
    std::filesystem::path aside = file;
    aside += ".bad";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove(aside);
    {
        // The block closes the stream before the file is resized. The valid setting at the start
        // matters: if the large file were read after all, 207 would come back instead of the
        // default.
        std::ofstream out(file, std::ios::binary);
        out << "[Settings]\nApplicationLook=207\n";
    }
    // Two shifted left by 30 is 2147483648, the figure expected in the log. The operand is widened
    // first because that value does not fit in a 32-bit int.
    std::filesystem::resize_file(file, std::uintmax_t{2} << 30);  // sparse: no disk taken

    app.LoadProfile();
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("ApplicationLook", 0), 0) << "the large file was read";
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(std::filesystem::file_size(aside), std::uintmax_t{2} << 30);
    wxConfigBase::Get()->Write("ApplicationLook", 211L);
    EXPECT_TRUE(wxConfigBase::Get()->Flush());
    // The old name now holds a new, small file, so the next start will not set it aside again.
    EXPECT_LT(std::filesystem::file_size(file), kMaxProfileBytes);
    const std::string log = ReadText(dir / "korvantel.log");
    EXPECT_NE(log.find("WARNING Settings file " + file.string() + " is 2147483648 bytes, more than settings take; moved to " +
                       aside.string() + ", using defaults."),
              std::string::npos)
        << log;

    // One at the limit is still settings.
    std::filesystem::remove(aside);
    // Grows the new file to exactly the limit, so only the padding after the saved settings is
    // added. Reading back 211 with nothing set aside shows that the limit itself is still
    // accepted.
    std::filesystem::resize_file(file, kMaxProfileBytes);
    app.LoadProfile();
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("ApplicationLook", 0), 211);
    EXPECT_FALSE(std::filesystem::exists(aside));
    std::filesystem::remove(file);
    app.LoadProfile();
}

TEST(Startup, TheIldaFolderIsSelectedAndInViewInTheBrowser)
{
    FakePrompts prompts;
    FakeDisplays displays;
    CKorvantelApp& app = TestApp();
    LoadProgramSettings(prompts, displays);
    // Many folders before it push the ILDA folder below the tree's first screen.
    const std::filesystem::path base = TestRoot() / "many";
    // Creates f100 to f179, which sort before "zz" in the tree, so the folder to be selected is
    // the last of 81.
    for (int i = 0; i < 80; ++i) std::filesystem::create_directories(base / ("f" + std::to_string(100 + i)));
    std::filesystem::create_directories(base / "zz");
    shellconfig::SetIldaFolder(PathToWide(base / "zz"));
    // As the program starts: the window is built, shown and maximised.
    app.CreateMainFrame();
    PumpPending();
    auto* browser = dynamic_cast<CBrowserFrame*>(app.MainFrame()->CurrentFrame());
    ASSERT_NE(browser, nullptr);
    const wxGenericDirCtrl* folders = browser->BrowserPane()->FolderExplorer()->Tree();
    EXPECT_EQ(folders->GetPath(), PathToWide(base / "zz"));
    // Having the right path selected is not enough: the row could still lie below the visible part
    // of the tree, so its position on screen is checked as well.
    EXPECT_TRUE(TreeRowFullyShown(*folders->GetTreeCtrl(), folders->GetTreeCtrl()->GetSelection()));
    // Close, pump, then exit: the window must be gone before the exit step unloads the settings.
    app.MainFrame()->Close();
    PumpPending();
    app.OnExit();
    std::filesystem::remove_all(base);
}

TEST(Startup, MainWindowStartsWithTheBrowserFrameAndEndsCleanly)
{
    FakePrompts prompts;
    FakeDisplays displays;
    CKorvantelApp& app = TestApp();
    // The look is written to the profile before the window is built, so the check for 212 below
    // proves that the window read it while starting.
    LoadProgramSettings(prompts, displays, [] { wxConfigBase::Get()->Write("ApplicationLook", 212); });
    app.CreateMainFrame();
    app.OpenCommandLineFile();
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(dynamic_cast<CBrowserFrame*>(frame->CurrentFrame()), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Korvantel Browser");
    EXPECT_EQ(frame->AppLook(), 212);

    wxWeakRef<CMainFrame> alive(frame);
    frame->Close();
    PumpPending();
    EXPECT_FALSE(alive);
    EXPECT_EQ(app.OnExit(), 0);
    EXPECT_FALSE(shellconfig::IsLoaded());
    // Reading a setting after exit throws instead of returning a default, so code that runs too
    // late is noticed.
    EXPECT_THROW(shellconfig::RepeatShows(), std::logic_error);
}

TEST_F(MainWindowTest, BrowserFrameShowsTheMainToolbarAndTitle)
{
    EXPECT_EQ(frame->GetTitle(), "Korvantel Browser");
    EXPECT_NE(dynamic_cast<CBrowserFrame*>(frame->CurrentFrame()), nullptr);
    // The same seven toolbars exist from the start and are only shown or hidden. The browser frame
    // shows 316 and a playlist frame 313; in both states the other six must be hidden.
    for (const int id : {316, 311, 130, 313, 314, 336, 425}) {
        ASSERT_NE(frame->Toolbar(id), nullptr) << id;
        EXPECT_EQ(frame->IsToolbarShown(id), id == 316) << id;
    }
    wxAuiToolBar* main = frame->Toolbar(316);
    EXPECT_EQ(main->GetToolCount(), 3u);
    EXPECT_EQ(main->FindToolByIndex(0)->GetId(), cmd::WxId(cmd::FileOpen));
    EXPECT_EQ(main->FindToolByIndex(2)->GetId(), cmd::WxId(cmd::LaserOutput));
    EXPECT_EQ(main->GetToolShortHelp(cmd::WxId(cmd::FileOpen)), "Open");
    // The drawing toolbar's projector list sits at index 4.
    EXPECT_NE(frame->Toolbar(314)->FindToolByIndex(4)->GetWindow(), nullptr);

    frame->ShowFrame([](wxWindow* parent) { return new TestFrame(parent); }, "Untitled - Korvantel Playlist");
    EXPECT_EQ(frame->GetTitle(), "Untitled - Korvantel Playlist");
    for (const int id : {316, 311, 130, 313, 314, 336, 425}) EXPECT_EQ(frame->IsToolbarShown(id), id == 313) << id;

    // Closing a document frame does not close the program: the browser frame comes back with its
    // own title and toolbar.
    Command(cmd::FileClose);
    EXPECT_NE(dynamic_cast<CBrowserFrame*>(frame->CurrentFrame()), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Korvantel Browser");
    for (const int id : {316, 311, 130, 313, 314, 336, 425}) EXPECT_EQ(frame->IsToolbarShown(id), id == 316) << id;
}

TEST_F(MainWindowTest, CommandsNobodyHandlesAreDisabled)
{
    // The expected state of each command while the browser frame is current and no projector or
    // recent file exists.
    struct Case {
        int command;
        bool enabled;
    };
    const Case cases[] = {
        {cmd::ScreenBlackOut, true}, {cmd::RepeatShows, true},  {cmd::Identify, true},
        {cmd::MergeIldaFiles, true}, {cmd::AppAbout, true},     {cmd::AppExit, true},
        {cmd::FileOpen, true},       {cmd::NewProject, true},   {cmd::NewDrawing, true},
        {cmd::NewInteractiveDesk, true},
        {cmd::ProjectorSettings, false},  // no projector is configured
        {cmd::HardwareConfiguration, true}, {cmd::DmxDeviceBuilder, true},
        {cmd::LaserOutput, true},  // the browser frame's
        {cmd::RecentFileFirst, false},   // the grey placeholder of the empty list
    };
    for (const Case& c : cases) {
        const wxUpdateUIEvent update = Update(c.command);
        // Two separate questions: whether anyone answered the update at all, and what the answer
        // was. A disabled command must have been disabled on purpose, not left without an answer.
        EXPECT_TRUE(update.GetSetEnabled()) << c.command;
        EXPECT_EQ(update.GetEnabled(), c.enabled) << c.command;
    }
    // Toolbar buttons follow the same rule.
    wxUpdateUIEvent tool(cmd::WxId(cmd::FileSave));
    tool.SetEventObject(frame->Toolbar(130));
    // Sent to the toolbar itself, the event climbs through its parents to the main window, the way
    // a real button's update does.
    frame->Toolbar(130)->GetEventHandler()->ProcessEvent(tool);
    EXPECT_FALSE(tool.GetEnabled());
    // A window's own update is not a command's: it is left alone.
    wxUpdateUIEvent window(frame->GetStatusBar()->GetId());
    window.SetEventObject(frame->GetStatusBar());
    frame->ProcessWindowEvent(window);
    // Nobody set the enabled state, so the status bar stays as it is. Without this distinction,
    // the rule for unhandled commands would grey out ordinary windows too.
    EXPECT_FALSE(window.GetSetEnabled());
}

TEST_F(MainWindowTest, TheHardwareDialogsOpenFromTheirCommands)
{
    Command(cmd::HardwareConfiguration);
    Command(cmd::DmxDeviceBuilder);
    EXPECT_FALSE(Update(cmd::ProjectorSettings).GetEnabled());
    // One projector with default values is enough to enable the command. The update asked before
    // and after shows that the state follows the configuration without the window being rebuilt.
    CAppConfiguration::Edit([](CAppConfiguration& c) { c.ProjectorConfigs.emplace_back(); });
    EXPECT_TRUE(Update(cmd::ProjectorSettings).GetEnabled());
    Command(cmd::ProjectorSettings);
    // The fake records the title of each modal dialog in the order of opening, so this one
    // comparison covers which dialogs came up, how many, and in what order.
    EXPECT_EQ(prompts.modalTitles, (std::vector<std::wstring>{L"Hardware Configuration", L"DMX Device Builder - Korvantel Catalog",
                                                              L"Projector Settings"}));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MainWindowTest, TheCurrentFrameSeesCommandsFirst)
{
    TestFrame* test = nullptr;
    // The factory keeps a pointer to the frame it creates, because ShowFrame takes over the window
    // and the test still needs its counter.
    frame->ShowFrame([&](wxWindow* parent) { return test = new TestFrame(parent); }, "t");
    Command(cmd::ScreenBlackOut);
    EXPECT_EQ(test->blackOutCommands, 1);
    EXPECT_FALSE(shellconfig::ScreenBlackOut());  // the main window never saw it
    EXPECT_FALSE(Update(cmd::ScreenBlackOut).GetEnabled());
    // Commands the frame does not handle fall back to the main window.
    Command(cmd::RepeatShows);
    EXPECT_TRUE(shellconfig::RepeatShows());
}

TEST_F(MainWindowTest, CancelCloseKeepsTheFrameAndTheProgram)
{
    TestFrame* test = nullptr;
    frame->ShowFrame([&](wxWindow* parent) { return test = new TestFrame(parent); }, "t");
    test->refuseClose = true;
    Command(cmd::FileClose);
    EXPECT_EQ(frame->CurrentFrame(), test);
    // A vetoed close returns false. The refusal comes from the document frame, yet it has to keep
    // the main window open as well.
    EXPECT_FALSE(frame->Close());
    PumpPending();
    // Stops the test here if the window went away despite the refusal, since the lines below use
    // it.
    ASSERT_TRUE(alive);
    EXPECT_EQ(frame->CurrentFrame(), test);

    test->refuseClose = false;
    Command(cmd::AppExit);
    PumpPending();
    EXPECT_FALSE(alive);
}

TEST_F(MainWindowTest, PlayTimePaneShowsHours)
{
    // Times are in milliseconds. 65000 is 65 seconds, shown as 00:01:05, and 3725000 is 3600 + 120
    // + 5 seconds, shown as 01:02:05.
    frame->ShowTime(65000, 3725000);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Show Time: 00:01:05 / 01:02:05");
    // A negative position means there is no current time and gives the short 00:00, while the
    // total keeps its hours.
    frame->ShowTime(-1, 3725000);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Show Time: 00:00 / 01:02:05");
    // The pane is wide enough for its longest text.
    wxRect pane;
    frame->GetStatusBar()->GetFieldRect(1, pane);
    EXPECT_GE(pane.width, frame->GetStatusBar()->GetTextExtent("Show Time: 00:00:00 / 00:00:00").x);
    frame->ShowFrame([](wxWindow* parent) { return new TestFrame(parent); }, "t");
    // Showing another frame empties the pane, so the time of the previous document does not
    // linger.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "");
}

TEST_F(MainWindowTest, SettingsSwitchesAreSavedAtOnce)
{
    Command(cmd::ScreenBlackOut);
    EXPECT_TRUE(shellconfig::ScreenBlackOut());
    // The check in memory is followed by one on disk: the command itself must save, with no later
    // step needed.
    EXPECT_TRUE(SavedConfiguration()->screenBlackOut);
    EXPECT_TRUE(Update(cmd::ScreenBlackOut).GetChecked());
    Command(cmd::RepeatShows);
    EXPECT_TRUE(SavedConfiguration()->repeatShows);
    Command(cmd::ScreenBlackOut);
    EXPECT_FALSE(SavedConfiguration()->screenBlackOut);
    EXPECT_FALSE(Update(cmd::ScreenBlackOut).GetChecked());

    // A failed save is reported; the switch keeps its new value in memory.
    {
        // Repeat was switched on and saved above. This press switches it off but cannot save, so
        // memory says false while the file still says true, which also shows that the failed write
        // left the old file intact.
        FileSizeLimit limit(0);
        Command(cmd::RepeatShows);
    }
    EXPECT_FALSE(shellconfig::RepeatShows());
    EXPECT_TRUE(SavedConfiguration()->repeatShows);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind(L"Unable to save configuration.\r\n\r\n", 0), 0u);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
}

TEST_F(MainWindowTest, VideoOutputListsTheDisplays)
{
    displays.rects = {wxRect(0, 0, 800, 600), wxRect(800, 0, 800, 600)};
    wxMenu* video = VideoOutputMenu();
    // Two displays give four entries: Identify, a separator and one entry per monitor.
    ASSERT_EQ(video->GetMenuItemCount(), 4u);
    EXPECT_EQ(video->FindItemByPosition(0)->GetItemLabelText(), "Identify");
    EXPECT_TRUE(video->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(video->FindItemByPosition(2)->GetItemLabelText(), "Monitor 1");
    EXPECT_EQ(video->FindItemByPosition(3)->GetItemLabelText(), "Monitor 2");
    EXPECT_FALSE(video->FindItemByPosition(3)->IsChecked());

    // The command offset counts from zero and the label from one, so first + 1 is Monitor 2.
    Command(cmd::VideoOutputFirst + 1);
    EXPECT_EQ(SavedConfiguration()->videoDisplay, L"Monitor 2");
    video = VideoOutputMenu();
    EXPECT_TRUE(video->FindItemByPosition(3)->IsChecked());
    Command(cmd::VideoOutputFirst + 1);  // the ticked one again: no video display
    EXPECT_EQ(SavedConfiguration()->videoDisplay, L"");
    video = VideoOutputMenu();
    EXPECT_FALSE(video->FindItemByPosition(3)->IsChecked());

    // Seven displays, but the menu stops at five monitors: two fixed entries plus five make 7, and
    // the last, at position 6, is Monitor 5.
    displays.rects.assign(7, wxRect(0, 0, 640, 480));
    video = VideoOutputMenu();
    ASSERT_EQ(video->GetMenuItemCount(), 7u);
    EXPECT_EQ(video->FindItemByPosition(6)->GetItemLabelText(), "Monitor 5");
}

TEST_F(MainWindowTest, VideoOutputCanBeOpenedFromTheSettingsMenu)
{
    displays.rects = {wxRect(0, 0, 800, 600), wxRect(800, 0, 800, 600)};
    // As on screen: the menu is opened, then its items (and its submenus') are updated.
    wxMenu* settings = frame->GetMenuBar()->GetMenu(1);
    wxMenu* video = VideoOutputMenu();
    // Runs the updates the toolkit would run on opening the menu. The submenu's own entry has no
    // command behind it, so the rule that disables unhandled commands must not grey it, or the
    // monitors could not be reached.
    frame->DoMenuUpdates(settings);
    const wxMenuItem* item = settings->FindItemByPosition(6);
    ASSERT_TRUE(item->IsSubMenu());
    EXPECT_EQ(item->GetItemLabelText(), "Video Output");
    EXPECT_TRUE(item->IsEnabled());
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(item->GetId()));
    ASSERT_EQ(video->GetMenuItemCount(), 4u);
    // Position 1 is left out because it is the separator.
    for (const int position : {0, 2, 3})
        EXPECT_TRUE(video->FindItemByPosition(position)->IsEnabled()) << position;
    // The entries still answer for themselves: an unhandled command beside them stays grey.
    EXPECT_FALSE(settings->FindItem(cmd::WxId(cmd::ProjectorSettings))->IsEnabled());

    // Chosen from the opened submenu, a monitor becomes the video display.
    wxCommandEvent choose(wxEVT_MENU, video->FindItemByPosition(2)->GetId());
    choose.SetEventObject(video);
    frame->ProcessWindowEvent(choose);
    EXPECT_EQ(SavedConfiguration()->videoDisplay, L"Monitor 1");
}

TEST_F(MainWindowTest, LaserOutputButtonShowsWhetherOutputIsOn)
{
    wxAuiToolBar* main = frame->Toolbar(316);
    const int id = cmd::WxId(cmd::LaserOutput);
    ASSERT_NE(main->FindTool(id), nullptr);
    EXPECT_EQ(main->FindTool(id)->GetKind(), wxITEM_CHECK);
    auto* browser = dynamic_cast<CBrowserFrame*>(frame->CurrentFrame());
    ASSERT_NE(browser, nullptr);
    // The button does not change by itself; its state is fetched by this update. The same call is
    // needed after each press below.
    main->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);  // as at idle time
    EXPECT_FALSE(main->GetToolToggled(id));

    // Pressed from the button, then from the menu: the button follows the state either way.
    struct Step {
        bool fromToolbar;
        bool on;
    };
    // Each press flips the output, so the four steps go on and off from the toolbar, then on and
    // off from the menu.
    for (const Step step : {Step{true, true}, Step{true, false}, Step{false, true}, Step{false, false}}) {
        wxCommandEvent press(wxEVT_TOOL, id);
        if (step.fromToolbar) {
            press.SetEventObject(main);
            // The press enters at the toolbar and climbs to the main window, whereas the menu's
            // press in the other branch goes to the window directly.
            main->GetEventHandler()->ProcessEvent(press);
        } else {
            press.SetEventObject(frame->GetMenuBar()->GetMenu(1));
            frame->ProcessWindowEvent(press);
        }
        main->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);  // as at idle time
        EXPECT_EQ(browser->LaserOutputOn(), step.on);
        EXPECT_EQ(main->GetToolToggled(id), step.on) << step.fromToolbar;
    }
}

TEST_F(MainWindowTest, IdentifyNumbersEachDisplayForThreeSeconds)
{
    displays.rects = {wxRect(0, 0, 400, 300), wxRect(400, 0, 400, 300)};
    Command(cmd::Identify);
    // Windows already marked for deletion are skipped, because they stay in the toolkit's list
    // until the delayed deletion has run.
    auto identifyWindows = [] {
        std::vector<CIdentifyWnd*> found;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* identify = dynamic_cast<CIdentifyWnd*>(window); identify && !identify->IsBeingDeleted())
                found.push_back(identify);
        return found;
    };
    const auto shown = identifyWindows();
    ASSERT_EQ(shown.size(), 2u);
    std::vector<int> numbers{shown[0]->Number(), shown[1]->Number()};
    // The order of the window list is not part of what is tested, so the numbers are sorted before
    // the comparison.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
    for (CIdentifyWnd* window : shown)
        EXPECT_EQ(window->GetScreenRect().GetSize(), wxSize(400, 300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpUntil([&] { return identifyWindows().empty(); }));
    // The bound is half a second below the nominal three, because the clock starts only after the
    // windows have been shown and checked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

// Makes a frame with a single point whose x value serves as a label, so a merged file shows where
// each of its frames came from.
LaserFrame MarkedFrame(int16_t x)
{
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {LaserPoint{x, 0, 0, 0xFFFFFF}};
    return frame;
}

TEST_F(MainWindowTest, MergeIldaFilesWritesTheFilesInPathOrder)
{
    const std::filesystem::path folder = TestRoot() / "merge";
    std::filesystem::create_directories(folder);
    WriteIldaFrames(PathToWide(folder / "b.ild"), {MarkedFrame(20)});
    WriteIldaFrames(PathToWide(folder / "A.ild"), {MarkedFrame(10), MarkedFrame(11)});
    // The files are picked with b first, yet the result must start with A: marks 10 and 11 from
    // A.ild, then 20 from b.ild. Frames within one file keep their order.
    prompts.filesToOpen = {PathToWide(folder / "b.ild"), PathToWide(folder / "A.ild")};
    prompts.fileToSave = PathToWide(folder / "merged.ild");
    Command(cmd::MergeIldaFiles);
    EXPECT_TRUE(prompts.messages.empty());
    const IldaFile merged = ReadIldaFile(PathToWide(folder / "merged.ild"));
    ASSERT_EQ(merged.frames.size(), 3u);
    EXPECT_EQ(merged.frames[0].points.back().x, 10);
    EXPECT_EQ(merged.frames[1].points.back().x, 11);
    EXPECT_EQ(merged.frames[2].points.back().x, 20);

    // A file that cannot be read: "Error", nothing written.
    prompts.filesToOpen = {PathToWide(folder / "A.ild"), PathToWide(folder / "missing.ild")};
    prompts.fileToSave = PathToWide(folder / "second.ild");
    Command(cmd::MergeIldaFiles);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, L"Error");
    EXPECT_FALSE(std::filesystem::exists(folder / "second.ild"));

    // Cancelling the save writes nothing.
    prompts.filesToOpen = {PathToWide(folder / "A.ild")};
    // An empty answer from the save prompt is how the fake plays a cancelled dialog.
    prompts.fileToSave.reset();
    Command(cmd::MergeIldaFiles);
    EXPECT_FALSE(std::filesystem::exists(folder / "second.ild"));
}

TEST_F(MainWindowTest, AboutShowsTheVersion)
{
    std::wstring version;
    // Runs while the dialog exists, so the label is copied out here; after the command returns
    // there is no dialog left to ask.
    prompts.onModal = [&](wxDialog& dialog) {
        if (auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(CAboutDlg::kVersionId)))
            version = text->GetLabel().ToStdWstring();
    };
    Command(cmd::AppAbout);
    ASSERT_EQ(prompts.modalTitles.size(), 1u);
    EXPECT_EQ(prompts.modalTitles[0], L"About Korvantel Laser Show");
    EXPECT_EQ(version, L"2.9.1.0");
}

TEST_F(MainWindowTest, ApplicationLookIsTickedAndKept)
{
    // Loads the profile so that the look chosen below has a settings object to be written to and
    // read back from.
    TestApp().LoadProfile();
    Command(212);
    EXPECT_EQ(frame->AppLook(), 212);
    EXPECT_TRUE(Update(212).GetChecked());
    EXPECT_FALSE(Update(219).GetChecked());
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("ApplicationLook", 0), 212);
}

TEST(UpdateOffer, NewerVersionIsOfferedAndAMissingUpdaterReported)
{
    shellconfig::Load();
    TinyHttpServer server(200, "3.0.0.0");
    FakePrompts prompts;
    FakeDisplays displays;
    std::wstring offered;
    // The user accepts the update, which leads on to starting the updater. As the program folder
    // holds none, the accepted offer must end in a warning.
    prompts.modalResult = wxID_YES;
    prompts.onModal = [&](wxDialog& dialog) {
        if (auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(CNewVersionDlg::kNewVersionId)))
            offered = text->GetLabel().ToStdWstring();
    };
    MainFrameOptions options;
    options.updateServer = server.Address();
    options.programFolder = PathToWide(TestRoot()) + L"/";  // holds no Updater
    auto* frame = new CMainFrame(prompts, displays, options);
    // The version check runs in the background, so the test keeps handling events until the
    // message arrives. By then the offer has been shown and answered, and both can be checked.
    EXPECT_TRUE(PumpUntil([&] { return !prompts.messages.empty(); }));
    ASSERT_EQ(prompts.modalTitles.size(), 1u);
    EXPECT_EQ(prompts.modalTitles[0], L"Upgrade Available");
    EXPECT_EQ(offered, L"3.0.0.0");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to download and update at this time.");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    frame->Destroy();
    PumpPending();
    shellconfig::Unload();
}

// Plays the server by hand with a raw socket, so that the moment of closing is exact: the request
// has arrived in full, no answer has been sent, and the check is known to be waiting.
TEST(UpdateOffer, NoAnswerAndAClosedWindowDoNotWait)
{
    // A server that takes the request but never answers: closing the window cancels the check.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, so the system picks a free one. Reading the socket's name
    // afterwards puts the chosen port into this structure for the server address below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int limit = static_cast<int>(kEventLimit.count());

    shellconfig::Load();
    FakePrompts prompts;
    FakeDisplays displays;
    MainFrameOptions options;
    options.updateServer = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Past the test's own wait: only a cancel ends the connection within that.
    options.updateCheckLimit = 2 * std::chrono::duration_cast<std::chrono::seconds>(kEventLimit);
    auto* frame = new CMainFrame(prompts, displays, options);
    // The check has connected and sent its request: it waits for the answer when Close comes.
    pollfd waiting{listener, POLLIN, 0};
    // Each wait has a limit, so a check that never connects or never finishes its request fails
    // the test instead of hanging it.
    ASSERT_EQ(::poll(&waiting, 1, limit), 1);
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    std::string request;
    char buffer[512];
    // The request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers. Receiving zero bytes would mean the check hung up too early, which fails the
    // test.
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd incoming{connection, POLLIN, 0};
        ASSERT_EQ(::poll(&incoming, 1, limit), 1) << request;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        ASSERT_GT(got, 0) << request;
        request.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /documents/dversion.txt HTTP/1.1");

    // The check lets go of its connection (the cancel: its own limit is further away than the
    // wait) and the server reads its end, while the window closes: a close that waited for the
    // check would hold this until after the wait.
    bool closed = false;
    // A separate thread is needed because closing and pumping occupy this one. A readable socket
    // that yields zero bytes means the other side ended the connection, which is the sign of the
    // cancel.
    std::thread server([&] {
        pollfd closing{connection, POLLIN, 0};
        char rest[64];
        closed = ::poll(&closing, 1, limit) == 1 && ::recv(connection, rest, sizeof rest, 0) == 0;
    });
    frame->Close();
    PumpPending();
    // The flag is written by the thread, so it may be read only after the join.
    server.join();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(prompts.modalTitles.empty());
    ::close(connection);
    ::close(listener);
    shellconfig::Unload();
}

}  // namespace

namespace {

// The document kinds of the program, as start-up registers them.
const CDocumentKinds& ProgramKinds()
{
    // Built on first use and kept until the program ends, so the pointer given to a main window
    // stays valid for as long as the window lives.
    static const CDocumentKinds kinds = [] {
        CDocumentKinds all;
        RegisterModelDocumentKinds(all);
        RegisterPlaybackDocumentKinds(all);
        RegisterDrawingDocumentKinds(all);
        return all;
    }();
    return kinds;
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << text;
}

// Builds the smallest document of a type: a root element without children. The extra attributes go
// in as they are, so a test can plant a bad value such as a frame rate of "abc".
std::string DocumentXml(const std::string& type, const std::string& attributes = "")
{
    return "<?xml version=\"1.0\"?><KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"" + type +
           "\" korvantelVersion=\"2.9.1.0\" " + attributes + "/>";
}

}  // namespace

TEST_F(MainWindowTest, ARecentFileThatFailsLeavesTheList)
{
    TempDir dir;
    frame->SetDocumentKinds(&ProgramKinds());
    WriteText(dir / "broken.kvls", "not xml");
    WriteText(dir / "kept.kvll", DocumentXml("Playlist"));
    frame->FileHistory().AddFileToHistory(wxString(dir.Wide("kept.kvll")));
    frame->FileHistory().AddFileToHistory(wxString(dir.Wide("broken.kvls")));  // heads the list

    // The first entry is the broken file, as the latest addition heads the list. The failed load
    // must remove that entry alone, moving kept.kvll to the front, and leave the browser frame in
    // place.
    frame->OpenRecentFile(cmd::WxId(cmd::RecentFileFirst));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load file:  " + dir.Wide("broken.kvls") + L"\r\nInvalid file.");
    ASSERT_EQ(frame->FileHistory().GetCount(), 1u);
    EXPECT_EQ(frame->FileHistory().GetHistoryFile(0).ToStdWstring(), dir.Wide("kept.kvll"));
    ASSERT_NE(frame->CurrentFrame(), nullptr);
    EXPECT_EQ(frame->CurrentFrame()->ResourceId(), res::BrowserFrame);

    // One entry remains, so an offset of 3 points at nothing. The message count staying at 1 shows
    // that the call was ignored without a word.
    frame->OpenRecentFile(cmd::WxId(cmd::RecentFileFirst) + 3);  // beyond the list: nothing
    EXPECT_EQ(prompts.messages.size(), 1u);
}

}  // namespace mainwindowguitest

namespace mainwindowguitest {

namespace {

// The program's arguments as its start-up reads them, put back as they were when it goes.
class CommandLine {
public:
    // The old arguments are copied in the initialiser list, before Set replaces them.
    CommandLine(CKorvantelApp& app, const std::vector<std::wstring>& args) : m_app(app), m_saved(app.argv.GetArguments())
    {
        Set(args);
    }
    ~CommandLine()
    {
        std::vector<std::wstring> saved;
        for (const wxString& arg : m_saved) saved.push_back(arg.ToStdWstring());
        Set(saved);
    }

private:
    // Takes its own copy of the strings because the toolkit wants pointers to writable characters.
    // Those pointers are valid only during this call, which is enough since Init copies the texts.
    // The count and the array are changed together so that they always agree.
    void Set(std::vector<std::wstring> args)
    {
        std::vector<wchar_t*> pointers;
        for (std::wstring& arg : args) pointers.push_back(arg.data());
        m_app.argc = static_cast<int>(pointers.size());
        m_app.argv.Init(m_app.argc, pointers.data());
    }
    CKorvantelApp& m_app;
    const wxArrayString m_saved;
};

}  // namespace

// A file named on the command line that cannot be read is told as File > Open tells the same
// file, once, over the main window, which shows a browser frame; one that can be read opens
// without a word.
TEST(Startup, AFileOfTheCommandLineThatCannotBeReadIsToldAsFileOpenTellsIt)
{
    FakePrompts prompts;
    FakeDisplays displays;
    CKorvantelApp& app = TestApp();
    LoadProgramSettings(prompts, displays);
    app.RegisterDocumentKinds();
    app.CreateMainFrame();
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    PumpPending();

    TempDir dir;
    // A well-formed project whose only bad value is the repeat value "abc", deep inside a frame
    // source. The resulting message quotes the conversion error under the file's name.
    WriteText(dir / "night.kvlp",
              "<?xml version=\"1.0\"?><KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Project\" "
              "korvantelVersion=\"2.9.1.0\" frameRate=\"30\"><Layers><Layer layerType=\"Animation\" instanceName=\"Main Projector\">"
              "<Elements><TimedElement startTime=\"0\" endTime=\"1000\" xsi:type=\"Animation\"><Effects/><FrameSource "
              "xsi:type=\"IldaSource\" firstIldaFrame=\"0\" lastIldaFrame=\"0\" ildaFileName=\"n.ild\" repeatValue=\"abc\" "
              "animationMode=\"Morph\"/></TimedElement></Elements></Layer></Layers></KorvantelFile>");
    WriteText(dir / "night.kvls", DocumentXml("Show", "frameRate=\"abc\""));
    WriteText(dir / "broken.kvls", "not xml");
    WriteText(dir / "list.kvll", DocumentXml("Playlist"));
    const struct {
        const char* file;
        const wchar_t* text;  // the message, as File > Open gives it too; none: the file opens
    } cases[] = {
        {"night.kvlp", L"Unable to load file:  night.kvlp\r\ninvalid stoi argument"},
        {"night.kvls", L"Unable to load file:  night.kvls\r\ninvalid stoi argument"},
        {"broken.kvls", L"Unable to load file:  broken.kvls\r\nInvalid file."},
        {"gone.kvlp", nullptr},  // the reader's own text, compared with File > Open's below
        {"list.kvll", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const bool opens = std::string(c.file) == "list.kvll";
        // Each case starts from the browser frame with no messages, so what is found afterwards
        // belongs to this file alone.
        frame->RestoreBrowserFrame();
        prompts.messages.clear();
        {
            // The first argument is the program's own name and the file comes second, as in a real
            // start. The block puts the old arguments back before anything is checked.
            CommandLine line(app, {L"Korvantel", dir.Wide(c.file)});
            app.OpenCommandLineFile();
        }
        ASSERT_NE(frame->CurrentFrame(), nullptr);
        if (opens) {
            EXPECT_TRUE(prompts.messages.empty());
            EXPECT_EQ(frame->CurrentFrame()->ResourceId(), res::PlaylistFrame);
            continue;
        }
        EXPECT_EQ(frame->CurrentFrame()->ResourceId(), res::BrowserFrame);
        ASSERT_EQ(prompts.messages.size(), 1u);
        // A copy, because the recorded messages are cleared before the same file is opened through
        // the menu.
        const ShownMessage told = prompts.messages[0];
        if (c.text) EXPECT_EQ(told.text, c.text);
        EXPECT_EQ(told.text.rfind(L"Unable to load file:  " + Utf8ToWide(c.file) + L"\r\n", 0), 0u) << WideToUtf8(told.text);
        EXPECT_EQ(told.caption, L"Korvantel Laser Show");
        EXPECT_EQ(told.icon, MessageIcon::Error);
        EXPECT_EQ(told.owner, frame);

        prompts.messages.clear();
        // Opens the same file a second time through File > Open. Its message must agree in text,
        // caption, icon and owner, which also covers gone.kvlp, whose exact text is not written
        // down here.
        prompts.filesToOpen = {dir.Wide(c.file)};
        wxCommandEvent open(wxEVT_MENU, cmd::WxId(cmd::FileOpen));
        open.SetEventObject(frame);
        frame->ProcessWindowEvent(open);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, told.text);
        EXPECT_EQ(prompts.messages[0].caption, told.caption);
        EXPECT_EQ(prompts.messages[0].icon, told.icon);
        EXPECT_EQ(prompts.messages[0].owner, told.owner);
    }

    wxWeakRef<CMainFrame> alive(frame);
    frame->Close();
    PumpPending();
    EXPECT_FALSE(alive);
    app.OnExit();
}

}  // namespace mainwindowguitest
