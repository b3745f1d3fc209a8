/*
 * Runs a real browser frame in a window against ILDA files in a temporary folder, a fake laser
 * driver and prompts that record their messages. The fixture writes the files, installs the
 * configuration and builds the frame; the tests then choose folders and files, press on thumbnails
 * or send menu events, and check the viewer, the pane, the messages and the driver's log. Loading,
 * painting and output go on through the event loop, so a test pumps events before it checks what
 * arrives later. The configuration is global, which is why it is installed and removed around each
 * test.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <cstdlib>
#include <thread>

#include "app/BrowserFrame.h"
#include "core/AppConfiguration.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/EdgeFrames.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/IldaBrowserPane.h"
#include "ui/Viewer.h"
#include "ui/rules/IldaThumbnails.h"

namespace {

using Kind = FakeDriverCall::Kind;

// Writes a file whose frames can be told apart: frame i starts at x = i * 10, so frame 249 starts
// at 2490. Each frame has exactly three points, and the test that damages a later header computes
// its byte offset from that number.
void WriteIlda(const std::filesystem::path& path, int frames)
{
    CIldaFileWriter writer(PathToWide(path), 5, frames);
    for (int i = 0; i < frames; ++i) {
        LaserFrame f;
        f.isEmpty = false;
        const auto x = static_cast<int16_t>(i * 10);
        // The first point has colour 0, a dark move to the start; the next two are lit, red and
        // then green.
        f.points = {{x, -8000, 0, 0}, {x, 8000, 0, 0x0000FF}, {static_cast<int16_t>(x + 5000), 8000, 0, 0x00FF00}};
        writer.WriteFrame(f);
    }
    writer.Close();
}

// The fixture's window, files and global configuration are made anew for each test, so a test may
// damage files or edit the configuration without affecting the next one.
class BrowserFrameTest : public ::testing::Test {
protected:
    // The order matters: the configuration and the fake driver family are in place before the
    // browser frame is built, so the frame can find the projector "Laser 1" from the start.
    void SetUp() override
    {
        WriteIlda(dir / "a.ild", 99);
        WriteIlda(dir / "b.ild", 250);
        WriteIlda(dir / "c.ild", 5);
        // c.ild's first header gets a format code no reader knows.
        std::vector<uint8_t> bytes = ReadBytes(dir / "c.ild");
        bytes[7] = 9;
        WriteBytes(dir / "c.ild", bytes);
        // The upper-case extension checks that the file filter ignores letter case.
        WriteIlda(dir / "X.ILD", 3);
        WriteBytes(dir / "notes.txt", {'h', 'i'});

        auto configuration = std::make_unique<CAppConfiguration>();
        // The path lies in the temporary folder, so a test can load the saved configuration back
        // from there.
        configuration->path = PathToWide(dir / "Korvantel.Configuration");
        CProjectorConfiguration projector;
        projector.Name = L"Laser 1";
        projector.Controller = std::make_unique<CProjectorController>();
        // The controller's name is the one the fake family is registered under below; this is what
        // leads the projector's output to the fake.
        projector.Controller->name = kFamily;
        projector.Controller->instanceNumber = 1;
        configuration->ProjectorConfigs.push_back(std::move(projector));
        CAppConfiguration::SetInstance(std::move(configuration));
        fake = &RegisterFakeDriverFamily(kFamily, 1);
        // Tests compare call counts, so the log starts empty whatever was recorded before.
        fake->log.Clear();

        host = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(1000, 700));
        // The browser is a child window of the host, so wxWidgets deletes it together with the
        // host and no test deletes it itself.
        browser = new CBrowserFrame(host, prompts);
        host->Show();
        PumpUntil([&] { return browser->Viewer()->IsShownOnScreen(); });
    }
    void TearDown() override
    {
        // Destroy on a top-level window only schedules the deletion. Pumping the pending events
        // carries it out while the configuration is still installed; only then is the
        // configuration removed.
        host->Destroy();
        PumpPending();
        CAppConfiguration::SetInstance(nullptr);
    }

    std::filesystem::path Path(const std::string& name) const { return dir.Path() / name; }
    int ViewerFrames() const { return browser->Viewer()->Model().FrameCount(); }
    CIldaThumbnailsView* Thumbnails() const { return browser->BrowserPane()->ThumbnailsView(); }

    static constexpr const wchar_t* kFamily = L"FakeBrowserFrame";
    TempDir dir;
    // Handed to every browser frame built here. Being a fixture member, it outlives them, since
    // the frames are gone by the end of TearDown.
    FakePrompts prompts;
    CFakeDriverManager* fake = nullptr;
    wxFrame* host = nullptr;
    CBrowserFrame* browser = nullptr;
};

}  // namespace

TEST_F(BrowserFrameTest, AFolderShowsItsReadableIldaFilesAndAClickLoadsOne)
{
    // Choosing the folder must fill the grid and also record the folder in the configuration, both
    // in memory and in the saved file.
    browser->BrowserPane()->SelectFolder(PathToWide(dir.Path()));
    PumpPending();
    // c.ild cannot be read and notes.txt is no ILDA file; "X.ILD" matches in any letter case.
    EXPECT_EQ(Thumbnails()->Files(), (std::vector<std::filesystem::path>{Path("a.ild"), Path("b.ild"), Path("X.ILD")}));
    EXPECT_EQ(Thumbnails()->Thumbnails().size(), 3u);
    EXPECT_EQ(CAppConfiguration::Instance()->ILDAPath, PathToWide(dir.Path()));
    EXPECT_EQ(CAppConfiguration::Load(CAppConfiguration::Instance()->path)->ILDAPath, PathToWide(dir.Path()));
    // The presses below use fixed positions in the first row, and the second thumbnail, pressed at
    // x = 80, is there only with two columns or more.
    ASSERT_GE(Thumbnails()->ColumnCount(), 2);

    // 99 frames: read at once, no loader.
    Thumbnails()->Press(wxPoint(30, 30));
    EXPECT_EQ(browser->BrowserPane()->SelectedFile(), Path("a.ild"));
    EXPECT_EQ(ViewerFrames(), 99);
    EXPECT_FALSE(browser->LoaderRunning());
    EXPECT_TRUE(browser->Viewer()->TimerRunning());

    // 250 frames: the first 100 at once, the rest from the loader.
    Thumbnails()->Press(wxPoint(60 + 20, 30));
    EXPECT_EQ(browser->BrowserPane()->SelectedFile(), Path("b.ild"));
    // At least 100 and not exactly 100, so the check also holds if the loader has already added
    // frames.
    EXPECT_GE(ViewerFrames(), 100);
    ASSERT_TRUE(PumpUntil([&] { return ViewerFrames() == 250; }));
    ASSERT_TRUE(PumpUntil([&] { return !browser->LoaderRunning(); }));
    // Frame 249 starts at 249 * 10 = 2490, so the loader's frames were appended in file order and
    // none is missing or doubled.
    EXPECT_EQ(browser->Viewer()->Model().Frames()[249].points[0].x, 2490);

    // A click in the gap between two thumbnails chooses nothing: the viewer empties.
    Thumbnails()->Press(wxPoint(57, 30));
    EXPECT_TRUE(browser->BrowserPane()->SelectedFile().empty());
    EXPECT_EQ(ViewerFrames(), 0);
    EXPECT_TRUE(prompts.messages.empty());
}

// The thumbnails as the grid paints them: frames at the field's edges show every edge and
// corner, and the selected one's red frame lies around its thumbnail, not on it.
TEST_F(BrowserFrameTest, ThumbnailsShowTheFieldsEdgesAndTheSelectionAroundThem)
{
    // The loops below pair grid cell i with frames[i], so the grid must list the files e0, e1 and
    // so on in the order they are written here.
    const std::vector<edgeframes::EdgeFrame> frames = edgeframes::Frames();
    std::filesystem::create_directory(Path("edges"));
    for (size_t i = 0; i < frames.size(); ++i) {
        CIldaFileWriter writer(PathToWide(Path("edges") / ("e" + std::to_string(i) + ".ild")), 5, 1);
        writer.WriteFrame(frames[i].frame);
        writer.Close();
    }
    browser->BrowserPane()->SelectFolder(PathToWide(Path("edges")));
    PumpPending();
    ASSERT_EQ(Thumbnails()->Files().size(), frames.size());
    const int columns = Thumbnails()->ColumnCount();
    ASSERT_GE(columns, 2);
    // Cell indexes start at 0, so index 1 is the second thumbnail, that of e1.ild. Selecting one
    // with a neighbour on its left leaves room to see the selection frame on that side too.
    const ThumbnailCell first = ThumbnailCellOrigin(1, columns);
    // Cell origins count from the top of the whole grid, while a press is given in window
    // coordinates, so the scroll offset is taken into account. The 20 pixels move the point inside
    // the thumbnail.
    Thumbnails()->Press(Thumbnails()->CalcScrolledPosition(wxPoint(first.x + 20, first.y + 20)));
    ASSERT_EQ(browser->BrowserPane()->SelectedFile(), Path("edges") / "e1.ild");

    // The bitmap takes the height of the whole grid, so that thumbnails below the visible part are
    // painted and checked too.
    const int height = ThumbnailGridHeight(static_cast<int>(frames.size()), columns);
    wxBitmap bitmap(Thumbnails()->GetClientSize().x, height, 24);
    {
        // The block ends the DC's life before the bitmap is read, because a bitmap should not be
        // converted while it is still selected into a DC.
        wxMemoryDC dc(bitmap);
        Thumbnails()->PaintTo(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    auto colour = [&](int x, int y) { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };
    for (size_t i = 0; i < frames.size(); ++i) {
        const ThumbnailCell cell = ThumbnailCellOrigin(static_cast<int>(i), columns);
        // Every pixel in the cell that is not black is collected and must be pure green, so a
        // selection frame painted over the thumbnail would fail here. The set is then compared as
        // a whole, which catches missing pixels as well as extra ones.
        edgeframes::Pixels lit;
        for (int y = cell.y; y < cell.y + kThumbnailSize; ++y)
            for (int x = cell.x; x < cell.x + kThumbnailSize; ++x)
                if (colour(x, y) != *wxBLACK) {
                    lit.insert({x, y});
                    EXPECT_EQ(colour(x, y), *wxGREEN) << frames[i].what << " at " << x << ", " << y;
                }
        EXPECT_EQ(lit, edgeframes::Expected(frames[i], cell.x, cell.y, kThumbnailSize)) << frames[i].what;
    }
    int notRed = 0;
    // Walks the one-pixel ring just outside the thumbnail, from -1 to kThumbnailSize so that the
    // corners are included. Each step looks at one pixel on each of the four sides.
    for (int k = -1; k <= kThumbnailSize; ++k) {
        const wxColour c[] = {colour(first.x + k, first.y - 1), colour(first.x + k, first.y + kThumbnailSize),
                              colour(first.x - 1, first.y + k), colour(first.x + kThumbnailSize, first.y + k)};
        // Adds 1 for a pixel too far from pure red, measured as the sum of the three channel
        // differences. (240, 10, 10) gives 15 + 10 + 10 = 35 and passes; (230, 10, 10) gives 45
        // and counts.
        for (const wxColour& one : c) notRed += std::abs(one.Red() - 255) + one.Green() + one.Blue() > 40;
    }
    EXPECT_EQ(notRed, 0) << "the selection frame";
}

TEST_F(BrowserFrameTest, AFileWhoseNameIsNotUtf8IsShownAndOpensByItsRealPath)
{
    // A hex escape takes in all hex digits that follow it; the dot ends the second one, so the
    // name holds exactly the two bytes ff and fe.
    const std::string badName = "show\xff\xfe.ild";  // bytes that are no UTF-8
    // The writer takes wide paths: write under a plain name, then give the file its raw one.
    WriteIlda(Path("plain.ild"), 7);
    std::filesystem::rename(Path("plain.ild"), Path(badName));
    browser->BrowserPane()->SelectFolder(PathToWide(dir.Path()));
    PumpPending();
    const std::vector<std::filesystem::path> files = Thumbnails()->Files();
    ASSERT_EQ(files.size(), 4u);
    // The order ignores letter case: a, b, show, X. Comparing the native bytes proves that the
    // path was not passed through a lossy text conversion.
    EXPECT_EQ(files[2].native(), Path(badName).native());
    EXPECT_EQ(Thumbnails()->Thumbnails().size(), 4u);

    // Clicked: the display form is lossy, the file opened is the real one.
    std::wstring shown;
    browser->Bind(EVT_ILDA_FILE_CHOSEN, [&](wxCommandEvent& event) {
        shown = event.GetString().ToStdWstring();
        // Without Skip the event would stop at this handler; skipping lets the normal handling go
        // on and load the file.
        event.Skip();
    });
    ASSERT_GE(Thumbnails()->ColumnCount(), 1);
    const ThumbnailCell cell = ThumbnailCellOrigin(2, Thumbnails()->ColumnCount());
    const wxPoint inCell = Thumbnails()->CalcScrolledPosition(wxPoint(cell.x + 20, cell.y + 20));
    Thumbnails()->Press(inCell);
    EXPECT_EQ(browser->BrowserPane()->SelectedFile().native(), Path(badName).native());
    // Each of the two invalid bytes is shown as one replacement character, U+FFFD.
    EXPECT_EQ(shown, PathToWide(dir.Path()) + L"/show\uFFFD\uFFFD.ild");
    EXPECT_EQ(ViewerFrames(), 7);
    EXPECT_TRUE(prompts.messages.empty());

    // Opened straight by its path, as a loader batch does.
    browser->OnIldaFileChosen(Path("a.ild"));
    browser->OnIldaFileChosen(Path(badName));
    EXPECT_EQ(ViewerFrames(), 7);
    EXPECT_TRUE(prompts.messages.empty());
}

// The sub-folder of item named name, or an invalid id.
wxTreeItemId FindChild(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& name)
{
    // The cookie carries the position of the walk from one call to the next. Only direct children
    // are visited, not deeper levels.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
        if (tree->GetItemText(child) == name) return child;
    return {};
}

TEST_F(BrowserFrameTest, TheFolderTreeShowsTheStartFolderAndRefreshRereadsIt)
{
    // Many folders before the start folder push it below the tree's first screen.
    for (int i = 0; i < 80; ++i) std::filesystem::create_directories(dir / ("f" + std::to_string(100 + i)));
    // The name sorts after f100 to f179, so 80 rows lie above it and the tree has to scroll to
    // show it.
    const std::filesystem::path start = dir / "zz";
    std::filesystem::create_directories(start);
    // The fixture's own frame is already built, so the start folder is set here and a second frame
    // is created to pick it up.
    CAppConfiguration::Edit([&](CAppConfiguration& c) { c.ILDAPath = PathToWide(start); });
    auto* secondHost = new wxFrame(nullptr, wxID_ANY, "second", wxDefaultPosition, wxSize(1000, 700));
    auto* second = new CBrowserFrame(secondHost, prompts);
    secondHost->Show();
    PumpUntil([&] { return second->Viewer()->IsShownOnScreen(); });
    PumpPending();
    CFolderExplorerWnd* explorer = second->BrowserPane()->FolderExplorer();
    wxTreeCtrl* tree = explorer->Tree()->GetTreeCtrl();
    EXPECT_EQ(explorer->Tree()->GetPath(), PathToWide(start));
    ASSERT_TRUE(tree->GetSelection().IsOk());
    EXPECT_TRUE(TreeRowFullyShown(*tree, tree->GetSelection()));

    // A sub-folder and a file made outside: Refresh shows both, and the start folder stays
    // selected and in view.
    std::filesystem::create_directories(start / "new");
    WriteIlda(start / "late.ild", 2);
    // The tree does not show the new folder by itself, so finding it further down is the work of
    // the Refresh command.
    EXPECT_FALSE(FindChild(tree, tree->GetSelection(), "new").IsOk());
    second->BrowserPane()->Command(browser::Refresh);
    PumpPending();
    ASSERT_TRUE(tree->GetSelection().IsOk());
    EXPECT_EQ(explorer->Tree()->GetPath(), PathToWide(start));
    EXPECT_EQ(explorer->SelectedFolder(), PathToWide(start));
    EXPECT_TRUE(FindChild(tree, tree->GetSelection(), "new").IsOk());
    EXPECT_TRUE(TreeRowFullyShown(*tree, tree->GetSelection()));
    EXPECT_EQ(second->BrowserPane()->ThumbnailsView()->Files(), (std::vector<std::filesystem::path>{start / "late.ild"}));
    // The folder the configuration names did not change on the way.
    EXPECT_EQ(CAppConfiguration::Instance()->ILDAPath, PathToWide(start));

    // The selected folder removed: its parent takes its place.
    std::filesystem::remove_all(start);
    second->BrowserPane()->Command(browser::Refresh);
    PumpPending();
    EXPECT_EQ(explorer->SelectedFolder(), PathToWide(dir.Path()));
    // The parent folder holds at least the three readable files that SetUp wrote, which shows that
    // the grid followed the selection.
    EXPECT_TRUE(second->BrowserPane()->ThumbnailsView()->Files().size() >= 3u);
    // TearDown destroys only the fixture's host, so this second window has to be destroyed here.
    secondHost->Destroy();
    PumpPending();
}

TEST_F(BrowserFrameTest, ASecondChoiceStopsTheFirstLoadAndAnUnreadableFileIsReported)
{
    // With 250 frames b.ild needs the loader, and a.ild with its 99 does not. A loader that is no
    // longer running right after the second call is therefore the first one, stopped.
    browser->OnIldaFileChosen(Path("b.ild"));
    browser->OnIldaFileChosen(Path("a.ild"));
    EXPECT_FALSE(browser->LoaderRunning());
    // The condition is never true, so events are pumped for the full 150 ms and frames still on
    // their way would have time to arrive.
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(ViewerFrames(), 99);  // nothing of b.ild arrives late

    browser->OnIldaFileChosen(Path("c.ild"));
    EXPECT_EQ(ViewerFrames(), 0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to load file:  c.ild\r\nUnsupported ILDA header format detected.");
    EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);

    browser->OnIldaFileChosen(Path("missing.ild"));
    EXPECT_EQ(prompts.messages.size(), 2u);
    // rfind with position 0 tests only whether the text begins with the prefix; the reason that
    // follows it is left open.
    EXPECT_EQ(prompts.messages[1].text.rfind(L"Unable to load file:  missing.ild\r\n", 0), 0u);

    // A later batch that cannot be read keeps the frames read so far and is reported.
    std::vector<uint8_t> bytes = ReadBytes(dir / "b.ild");
    // A frame takes a 32-byte header and three points of 8 bytes, 56 bytes in all, so this is byte
    // 150 * 56 + 7 = 8407, the format code of frame 150. That frame lies beyond the first 100, so
    // the opening read succeeds and the loader meets the error.
    bytes[150 * (32 + 3 * 8) + 7] = 9;
    WriteBytes(dir / "b.ild", bytes);
    browser->OnIldaFileChosen(Path("b.ild"));
    ASSERT_TRUE(PumpUntil([&] { return prompts.messages.size() == 3; }));
    PumpUntil([&] { return !browser->LoaderRunning(); });
    // Frames 100 to 149 are intact but come in the same batch as the bad one, so none of them is
    // shown.
    EXPECT_EQ(ViewerFrames(), 100);
    EXPECT_EQ(prompts.messages[2].text, L"Unable to load file:  b.ild\r\nUnsupported ILDA header format detected.");
}

TEST_F(BrowserFrameTest, LaserOutputSendsTheShownFrameCorrectedOnlyWhileSwitchedOn)
{
    EXPECT_EQ(browser->Viewer()->ProjectorName(), L"Laser 1");
    browser->OnIldaFileChosen(Path("a.ild"));
    // Switched off: choosing a projector starts nothing and the device sees nothing.
    browser->Viewer()->SetProjectorNames({L"Laser 1"});
    // Waiting the full time gives an output started by mistake the chance to reach the log.
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_FALSE(browser->PreviewOutputRunning());
    EXPECT_EQ(fake->log.Count(Kind::Frame), 0u);

    browser->ToggleLaserOutput();
    EXPECT_TRUE(browser->LaserOutputOn());
    EXPECT_TRUE(browser->PreviewOutputRunning());
    ASSERT_TRUE(PumpUntil([&] { return fake->log.Count(Kind::Frame) >= 3; }));
    const std::vector<FakeDriverCall> frames = fake->log.Calls(Kind::Frame);
    const auto configuration = CAppConfiguration::Instance();
    const CProjectorConfiguration& projector = configuration->ProjectorConfigs[0];
    // Each frame written is one of the file's frames as the projector's correction makes it.
    for (const FakeDriverCall& call : frames) {
        // Frames without points carry nothing to compare.
        if (call.points.empty()) continue;
        // The viewer's timer moves through the file, so which frame was sent is not known; a match
        // with any corrected frame is enough.
        bool found = false;
        for (const LaserFrame& f : browser->Viewer()->Model().Frames())
            found = found || projector.TransformFrame(f) == call.points;
        EXPECT_TRUE(found);
        // The points must also differ from frame 0 as read, so output that skips the correction
        // would be noticed while that frame is shown.
        EXPECT_NE(call.points, browser->Viewer()->Model().Frames()[0].points);
    }

    browser->ToggleLaserOutput();
    EXPECT_FALSE(browser->PreviewOutputRunning());
    EXPECT_GE(fake->log.Count(Kind::Blank), 1u);
    // The count is taken after switching off, so the check below fails if even one more frame is
    // written.
    const size_t written = fake->log.Count(Kind::Frame);
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(fake->log.Count(Kind::Frame), written);
}

TEST_F(BrowserFrameTest, HardwareConfigurationReloadsTheProjectorsAndRestartsTheOutput)
{
    // No dialog function has been set yet, so the command must be reported as disabled. WxId turns
    // 40000 into 10000, the id the event tables use.
    wxUpdateUIEvent disabled(cmd::WxId(cmd::HardwareConfiguration));
    browser->ProcessWindowEventLocally(disabled);
    EXPECT_FALSE(disabled.GetEnabled());

    browser->ToggleLaserOutput();
    ASSERT_TRUE(browser->PreviewOutputRunning());
    bool stoppedDuringDialog = false;
    // Stands in for the real dialog: it notes whether the output is stopped while it is open and
    // renames the projector, as a user could.
    browser->SetHardwareDialog([&](wxWindow*) {
        stoppedDuringDialog = !browser->PreviewOutputRunning();
        CAppConfiguration::Edit([](CAppConfiguration& c) { c.ProjectorConfigs[0].Name = L"Renamed"; });
    });
    wxCommandEvent command(wxEVT_MENU, cmd::WxId(cmd::HardwareConfiguration));
    // The event is handled within this call, dialog included, so the results can be checked at
    // once without pumping.
    browser->ProcessWindowEventLocally(command);
    EXPECT_TRUE(stoppedDuringDialog);
    EXPECT_EQ(browser->Viewer()->ProjectorName(), L"Renamed");
    EXPECT_TRUE(browser->PreviewOutputRunning());

    wxUpdateUIEvent laser(cmd::WxId(cmd::LaserOutput));
    browser->ProcessWindowEventLocally(laser);
    // The laser output counted as switched on throughout, so its check mark is still set after the
    // restart.
    EXPECT_TRUE(laser.GetChecked());
}
