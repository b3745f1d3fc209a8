/*
 * Drives the interactive desk window inside a real main window: commands, tab and button menus,
 * sliders and mouse presses go in, and the tests look at the document, the tabs, the preview and
 * the calls a fake laser driver logged. Clicking a clip makes it the player's source; its frames
 * then reach the preview, changed by the slider values, some time later, so such checks pump
 * events until they hold. Dialogs are answered through the prompts object, which must be set up
 * before the command that asks. The player and the page windows point into the desk's own pages,
 * which is why tests compare addresses after pages come and go.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <fstream>

#include "app/MainFrame.h"
#include "core/AppConfiguration.h"
#include "core/IldaFile.h"
#include "drawing/BoxShapes.h"
#include "drawing/Drawing.h"
#include "model/DocumentFactory.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/ui/InteractiveFrame.h"
#include "resources/CommandIds.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Viewer.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

using Kind = FakeDriverCall::Kind;

// Clears isEmpty by hand, since assigning the points does not touch that flag.
LaserFrame FrameOf(std::initializer_list<LaserPoint> points)
{
    LaserFrame frame;
    frame.points = points;
    frame.isEmpty = false;
    return frame;
}

// Three frames that tell each other apart.
std::vector<LaserFrame> ThreeFrames()
{
    return {FrameOf({{-8000, -8000, 0, 0}, {8000, -8000, 0, 0x0000FF}}),
            FrameOf({{-4000, 4000, 0, 0}, {4000, 4000, 0, 0x00FF00}, {4000, -4000, 0, 0x00FF00}}),
            FrameOf({{1000, 2000, 0, 0xFF0000}})};
}

// Closes the writer before returning, because the tests read the file straight afterwards. The
// writer is told the number of frames up front, so it has to match what the loop writes.
void WriteIlda(const std::wstring& path, const std::vector<LaserFrame>& frames)
{
    CIldaFileWriter writer(path, 5, static_cast<int>(frames.size()));
    for (const LaserFrame& frame : frames) writer.WriteFrame(frame);
    writer.Close();
}

// Reduces frames to their points, so that comparisons leave out the other fields of a frame.
std::vector<std::vector<LaserPoint>> PointsOf(const std::vector<LaserFrame>& frames)
{
    std::vector<std::vector<LaserPoint>> out;
    for (const LaserFrame& frame : frames) out.push_back(frame.points);
    return out;
}

// The frame the desk shows for frame at the given settings.
std::vector<LaserPoint> Shown(const LaserFrame& frame, const DeskControlValues& values)
{
    // Fresh effects for each call, so the result depends on the frame and the values alone and not
    // on a frame computed earlier.
    DeskEffects effects;
    LaserFrame out;
    ApplyDeskControls(frame, values, out, effects);
    return out.points;
}

// Opens the main window with the drawing and playback document kinds and gives short ways to the
// parts of the current desk. The helpers look the desk up anew on each call, so they follow the
// window when another document is opened, whereas a reference kept by a test belongs to the desk
// it was taken from.
class InteractiveFrameTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The kinds are registered before the window opens. Drawings are needed as well as desks,
        // because a clip can be loaded from a drawing file.
        RegisterDrawingDocumentKinds(kinds);
        RegisterPlaybackDocumentKinds(kinds);
        OpenMainWindow();
    }
    // Null when the current frame is not a desk. The helpers below dereference it unchecked, so a
    // test first makes or opens a desk.
    CInteractiveFrame* Desk() { return dynamic_cast<CInteractiveFrame*>(frame->CurrentFrame()); }
    CDeskWnd& Tabs() { return *Desk()->DeskWnd(); }
    // An index without a page window throws std::out_of_range instead of reading past the end.
    CInteractivePageWnd& Page(size_t index) { return *Tabs().PageWnds().at(index); }
    // A left press on a clip button, as the mouse gives it.
    void Click(CInteractivePageWnd& page, size_t index)
    {
        // The event goes straight to the button's handler, so no real pointer is needed and the
        // press has been handled when Click returns.
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(page.Button(index));
        page.Button(index)->GetEventHandler()->ProcessEvent(down);
    }
    // What the preview holds at this moment. Playback fills it later than the click, so callers
    // wait with PumpUntil.
    std::vector<LaserPoint> Preview() { return Desk()->Viewer()->Preview()->Points(); }
    // Texts of the tabs in order, including the blank tab at the end, so there is one more than
    // there are pages.
    std::vector<std::wstring> TabTexts()
    {
        std::vector<std::wstring> texts;
        for (size_t i = 0; i < Tabs().Tabs()->GetPageCount(); ++i) texts.push_back(Tabs().Tabs()->GetPageText(i).ToStdWstring());
        return texts;
    }

    TempDir dir;
};

TEST_F(InteractiveFrameTest, NewDeskShowsOnePageOfClipButtonsAndTheSliders)
{
    Command(cmd::NewInteractiveDesk);
    ASSERT_NE(Desk(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Untitled - Korvantel Interactive");
    EXPECT_TRUE(frame->IsToolbarShown(res::InteractiveFrame));
    EXPECT_NE(frame->GetMenuBar()->FindItem(cmd::WxId(cmd::FileSave)), nullptr);
    EXPECT_NE(frame->GetMenuBar()->FindItem(cmd::WxId(cmd::FileSaveAs)), nullptr);

    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"Desk1", CDeskWnd::kBlankTabText}));
    // The blank tab does not count as a page: two tabs, one page.
    ASSERT_EQ(Tabs().PageCount(), 1);
    EXPECT_EQ(Tabs().CurrentPage(), 0);
    EXPECT_EQ(Tabs().Tabs()->GetSelection(), 0);
    ASSERT_EQ(Page(0).ButtonCount(), 40u);
    // The page window works on the document's own page, not on a copy, so edits made through it
    // are edits of the desk.
    EXPECT_EQ(Page(0).Page(), &Desk()->Desk().pages[0]);
    // A page of 1045 x 415 pixels has buttons of 100 x 100, 5 pixels apart.
    Page(0).SetSize(1045, 415);
    // Arranged directly, so the result does not depend on when a size event arrives.
    Page(0).Arrange(1045, 415);
    // Ten columns and four rows: 10 x 100 + 9 x 5 = 1045 and 4 x 100 + 3 x 5 = 415. Button 11 is
    // in column 1 of row 1, at 105, 105; button 39 in column 9 of row 3, at 945, 315. Ids are the
    // index plus one.
    EXPECT_EQ(Page(0).Button(0)->GetRect(), wxRect(0, 0, 100, 100));
    EXPECT_EQ(Page(0).Button(11)->GetRect(), wxRect(105, 105, 100, 100));
    EXPECT_EQ(Page(0).Button(39)->GetRect(), wxRect(945, 315, 100, 100));
    EXPECT_EQ(Page(0).Button(39)->GetId(), 40);

    std::vector<std::wstring> names;
    for (const CInteractiveSliderControl* slider : Desk()->ControlsPane()->Sliders()) {
        names.push_back(slider->NameLabel()->GetLabel().ToStdWstring());
        EXPECT_EQ(slider->ValueLabel()->GetLabel(), "128");
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Zoom", L"Pan X", L"Pan Y", L"Rotate", L"Intensity"}));
    // The sliders show 128, yet the desk starts at zoom 0.5 without pan or rotation.
    const DeskControlValues& values = Desk()->ControlValues();
    EXPECT_EQ(values.zoom.load(), 0.5f);
    EXPECT_EQ(values.panX.load(), 0.0f);
    EXPECT_EQ(values.rotation.load(), 0);
}

TEST_F(InteractiveFrameTest, OpenedDeskPlaysTheClickedClipThroughTheSliders)
{
    std::vector<DeskPage> pages(1);
    pages[0].name = L"Show";
    pages[0].clips[0] = ThreeFrames();
    const std::wstring path = dir.Wide("desk.kvli");
    {
        // This desk is gone before the window opens the path, so what is shown below was read from
        // the file.
        CInteractiveFile desk;
        desk.pages = pages;
        SaveInteractiveFile(desk, path);
    }
    frame->OpenFile(path);
    ASSERT_NE(Desk(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Interactive Desk");
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"Show", CDeskWnd::kBlankTabText}));
    // The index of the last frame: the clip has three, 0 to 2.
    EXPECT_EQ(Page(0).Button(0)->Cursor().Last(), 2);

    // Points into the page's clip list and holds as long as no page is added or removed.
    const DeskClip* clip = &Desk()->Desk().pages[0].clips[0];
    Click(Page(0), 0);
    EXPECT_EQ(Desk()->Player().Source(), clip);
    // The clip is playing, so which of its frames is on show depends on timing. Any of the three
    // counts, as long as it was changed by the given slider values.
    auto showsOneOfTheClip = [&](const DeskControlValues& values) {
        const std::vector<LaserPoint> shown = Preview();
        for (const LaserFrame& f : *clip)
            if (shown == Shown(f, values)) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return showsOneOfTheClip(Desk()->ControlValues()); }));

    struct Move {
        int32_t slider;
        int position;
        const char* label;
    };
    // The slider numbers do not follow the order on screen: 1 is Pan X, 2 Pan Y, 3 Rotate, 4
    // Intensity and 5 Zoom. The label shows 255 minus the track position, so position 127 reads
    // "128".
    const Move moves[] = {{5, 0, "255"}, {1, 127, "128"}, {2, 255, "0"}, {3, 255, "0"}, {4, 0, "255"}};
    for (const Move& m : moves) {
        CInteractiveSliderControl* slider = Desk()->ControlsPane()->Slider(m.slider);
        ASSERT_NE(slider, nullptr);
        slider->MoveTrack(m.position);
        EXPECT_EQ(slider->ValueLabel()->GetLabel(), m.label) << m.slider;
    }
    const DeskControlValues& values = Desk()->ControlValues();
    EXPECT_EQ(values.zoom.load(), 1.0f);
    // A Pan X slider moved to 128 gives 1, not 0; the 0 of a new desk comes from its starting
    // values.
    EXPECT_EQ(values.panX.load(), 1.0f);
    EXPECT_EQ(values.panY.load(), -65535.0f);
    EXPECT_EQ(values.rotation.load(), -180);
    EXPECT_EQ(values.rotationX.load(), 0);  // "Intensity" moves nothing
    // The new values must reach the clip that is already playing, without another click.
    EXPECT_TRUE(PumpUntil([&] { return showsOneOfTheClip(values); }));

    // An empty clip empties the preview.
    Click(Page(0), 1);
    // An empty clip still becomes the source, so the player is not left on the clip before it.
    EXPECT_EQ(Desk()->Player().Source(), &Desk()->Desk().pages[0].clips[1]);
    EXPECT_TRUE(PumpUntil([&] { return Preview().empty(); }));
}

TEST_F(InteractiveFrameTest, PagesAreAddedRenamedAndDeletedOnlyThroughTabsThatNamePages)
{
    Command(cmd::NewInteractiveDesk);
    CInteractiveFile& desk = Desk()->Desk();
    // Choosing the blank tab adds a page and shows its empty grid.
    Tabs().Tabs()->SetSelection(1);
    // Lets calls queued by the tab change run before the tabs and pages are read.
    PumpPending();
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"Desk1", L"NewPage", CDeskWnd::kBlankTabText}));
    ASSERT_EQ(desk.pages.size(), 2u);
    EXPECT_EQ(desk.pages[1].clips.size(), 40u);
    EXPECT_EQ(Tabs().CurrentPage(), 1);
    EXPECT_EQ(Tabs().Tabs()->GetSelection(), 1);
    // Adding a page can move the earlier ones in memory, so the first window must point at its
    // page's current place too.
    EXPECT_EQ(Page(0).Page(), &desk.pages[0]);
    EXPECT_EQ(Page(1).Page(), &desk.pages[1]);
    EXPECT_TRUE(desk.modified);  // a page added is a change to save

    // Rename and Delete ignore a click beside the tabs and the blank tab.
    for (const int32_t tab : {-1, 2}) {
        Tabs().TabCommand(deskmenu::RenamePage, tab);
        EXPECT_FALSE(Tabs().RenameEdit()->IsShown()) << tab;
        Tabs().TabCommand(deskmenu::DeletePage, tab);
        // The tab is turned down before the user is asked anything: index 2 is the blank tab here,
        // after Desk1 and NewPage.
        EXPECT_TRUE(prompts.questions.empty()) << tab;
        EXPECT_EQ(desk.pages.size(), 2u) << tab;
        EXPECT_EQ(Tabs().Tabs()->GetPageCount(), 3u) << tab;
    }

    // Renaming the tab that is not shown renames its own page, at most 127 characters.
    Tabs().TabCommand(deskmenu::RenamePage, 0);
    // Page 1 is the one on show, yet the box opens with the name of page 0, the tab that was
    // given.
    ASSERT_TRUE(Tabs().RenameEdit()->IsShown());
    EXPECT_EQ(Tabs().RenameEdit()->GetValue(), "Desk1");
    Tabs().RenameEdit()->ChangeValue(wxString(std::wstring(200, L'x')));
    EXPECT_LE(Tabs().RenameEdit()->GetValue().length(), 127u);  // the box takes no more
    Tabs().RenameEdit()->ChangeValue(wxString(std::wstring(127, L'x')));
    Tabs().EndRename();
    EXPECT_FALSE(Tabs().RenameEdit()->IsShown());
    // Ending the rename writes the name to both the page and its tab.
    EXPECT_EQ(desk.pages[0].name, std::wstring(127, L'x'));
    EXPECT_EQ(TabTexts()[0], std::wstring(127, L'x'));
    EXPECT_EQ(desk.pages[1].name, L"NewPage");
    // A character outside the basic plane takes two of the 127 units of the file.
    EXPECT_EQ(DeskPageNameFromEdit(std::wstring(126, L'a') + L"\U0001F600"), std::wstring(126, L'a'));
    // Here 125 + 2 units fill the 127 and just the b is dropped. In the case above 126 + 2 would
    // make 128, so the whole character goes rather than half of its surrogate pair.
    EXPECT_EQ(DeskPageNameFromEdit(std::wstring(125, L'a') + L"\U0001F600b"), std::wstring(125, L'a') + L"\U0001F600");
    // A second rename ends the first with what was typed; the first box's late loss of focus
    // leaves the second one open.
    Tabs().BeginRename(0);
    Tabs().RenameEdit()->ChangeValue("First");
    wxFocusEvent lost(wxEVT_KILL_FOCUS, Tabs().RenameEdit()->GetId());
    lost.SetEventObject(Tabs().RenameEdit());
    // The handler leaves ending the rename to a queued call, so the next BeginRename runs before
    // it. That is the order in which a late call could close the wrong box.
    Tabs().RenameEdit()->GetEventHandler()->ProcessEvent(lost);
    Tabs().BeginRename(1);
    // Only the queued calls run: real focus changes from windows of other tests on the same
    // display would end the second rename too.
    wxTheApp->ProcessPendingEvents();
    // The first rename was stored with the typed text although no EndRename was called for it.
    EXPECT_EQ(desk.pages[0].name, L"First");
    EXPECT_TRUE(Tabs().RenameEdit()->IsShown());
    EXPECT_EQ(Tabs().RenameEdit()->GetValue(), "NewPage");
    Tabs().EndRename();
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"First", L"NewPage", CDeskWnd::kBlankTabText}));

    // Delete asks first; No keeps the page.
    Click(Page(1), 0);
    // The clip is empty but still counts as playing, which is enough to see below whether deletion
    // stops it.
    ASSERT_NE(Desk()->Player().Source(), nullptr);
    prompts.answer = false;
    Tabs().TabCommand(deskmenu::DeletePage, 0);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text, L"Are you sure you want to delete the page?");
    EXPECT_EQ(prompts.questions[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(desk.pages.size(), 2u);
    // Deleting a page that does not play stops the clip that plays all the same.
    prompts.answer = true;
    Tabs().TabCommand(deskmenu::DeletePage, 0);
    // The source points into the desk's pages. Erasing page 0 moves the playing page to index 0,
    // so a source kept across the deletion would point at the wrong memory.
    EXPECT_EQ(Desk()->Player().Source(), nullptr);
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"NewPage", CDeskWnd::kBlankTabText}));
    ASSERT_EQ(desk.pages.size(), 1u);
    EXPECT_EQ(desk.pages[0].name, L"NewPage");
    // The remaining window is number 0 now and must point at the place its page has moved to.
    EXPECT_EQ(Page(0).Page(), &desk.pages[0]);
    EXPECT_EQ(Tabs().CurrentPage(), 0);
    EXPECT_EQ(Tabs().Tabs()->GetSelection(), 0);

    // The last page goes: the blank tab stays, unselected by any choice, and the menu offers
    // only Add Page.
    Tabs().TabCommand(deskmenu::DeletePage, 0);
    // Deleting the last page leaves the blank tab, whose selection would add a page as above.
    // Pumping shows that no queued call does so.
    PumpPending();
    EXPECT_TRUE(desk.pages.empty());
    EXPECT_EQ(Tabs().Tabs()->GetPageCount(), 1u);
    EXPECT_EQ(Tabs().CurrentPage(), -1);
    // The menu is attached to no window, so the test owns it. False asks for the menu without a
    // page under the pointer, true for the one of a page tab.
    std::unique_ptr<wxMenu> menu(CDeskWnd::CreateTabMenu(false));
    ASSERT_EQ(menu->GetMenuItemCount(), 1u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), deskmenu::AddPage);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Add Page");
    menu.reset(CDeskWnd::CreateTabMenu(true));
    ASSERT_EQ(menu->GetMenuItemCount(), 2u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), deskmenu::RenamePage);
    EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), deskmenu::DeletePage);
    // Adding needs no tab, so -1 is accepted here, unlike for renaming and deleting.
    Tabs().TabCommand(deskmenu::AddPage, -1);
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"NewPage", CDeskWnd::kBlankTabText}));
    EXPECT_EQ(Tabs().CurrentPage(), 0);
    EXPECT_TRUE(desk.modified);
}

TEST_F(InteractiveFrameTest, SetAnimationLoadsIldaFilesAndDrawings)
{
    const std::wstring ild = dir.Wide("clip.ild");
    WriteIlda(ild, ThreeFrames());
    const std::wstring kvld = dir.Wide("shape.kvld");
    {
        CDrawing drawing;
        drawing.AddFrame().shapes.push_back(std::make_unique<CRectangle>(IntPoint{0, 0}, IntPoint{4096, 4096}, StoredColour(0x00FF00)));
        SaveDocument(drawing, kvld);
    }
    const std::wstring text = dir.Wide("notes.txt");
    std::ofstream(dir / "notes.txt") << "text";
    std::ofstream(dir / "broken.ild") << "ILDA but not really";
    // A well-formed document with a drawing's extension, but its type is Playlist, so the
    // extension alone must not decide.
    const std::wstring playlist = dir.Wide("list.kvld");
    std::ofstream(dir / "list.kvld") << R"(<?xml version="1.0"?><KorvantelFile xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="Playlist"></KorvantelFile>)";

    Command(cmd::NewInteractiveDesk);
    CInteractiveFile& desk = Desk()->Desk();
    CInteractivePageWnd& page = Page(0);

    // Cancelling the file choice changes no clip but counts as a change of the desk.
    Page(0).ButtonCommand(deskmenu::SetAnimation, 3);
    EXPECT_TRUE(desk.pages[0].clips[3].empty());
    EXPECT_TRUE(desk.modified);

    prompts.filesToOpen = {ild};
    page.ButtonCommand(deskmenu::SetAnimation, 3);
    // Compared with what the ILDA reader gives for the same file, so the test does not depend on
    // how exactly the format keeps the points written.
    EXPECT_EQ(PointsOf(desk.pages[0].clips[3]), PointsOf(ReadIldaFile(ild).frames));
    EXPECT_EQ(page.Button(3)->Cursor().Last(), 2);

    prompts.filesToOpen = {kvld};
    page.ButtonCommand(deskmenu::SetAnimation, 4);
    // The expected frames come from the saved file, as the button's do. The cast to a reference
    // throws if the file does not open as a drawing.
    auto reread = CreateDocumentFromFile(kvld, kinds);
    const std::vector<LaserFrame> drawn = dynamic_cast<CDrawing&>(*reread).ToLaserFrames();
    ASSERT_EQ(drawn.size(), 1u);
    // Without points the comparison below would pass for a clip that had loaded nothing.
    EXPECT_FALSE(drawn[0].points.empty());
    EXPECT_EQ(PointsOf(desk.pages[0].clips[4]), PointsOf(drawn));

    // Another document in a drawing's name, a broken file and an unknown kind change nothing;
    // only the unknown kind is told.
    for (const std::wstring& path : {playlist, dir.Wide("broken.ild"), text}) {
        prompts.filesToOpen = {path};
        page.ButtonCommand(deskmenu::SetAnimation, 3);
        // Clip 3 must keep the frames it had before, not be emptied by a failed load.
        EXPECT_EQ(PointsOf(desk.pages[0].clips[3]), PointsOf(ReadIldaFile(ild).frames));
    }
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unsupported file type");
    EXPECT_EQ(prompts.messages[0].caption, L"Unsupported File Type");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);

    // Replacing the clip that plays: the worker takes the new frames.
    Click(page, 3);
    // Waits until the clip is really on show; otherwise the empty preview expected below could
    // simply be one that had not started.
    ASSERT_TRUE(PumpUntil([&] { return !Preview().empty(); }));
    page.ButtonCommand(deskmenu::ClearAnimation, 3);
    EXPECT_TRUE(desk.pages[0].clips[3].empty());
    // The preview empties without a new click, so the change to the clip reaches the player while
    // it runs.
    EXPECT_TRUE(PumpUntil([&] { return Preview().empty(); }));

    // Earlier commands have set the flag already, so it is cleared to see that the reset sets it
    // by itself.
    desk.modified = false;
    page.ButtonCommand(deskmenu::ResetAnimation, 4);
    EXPECT_TRUE(desk.modified);
    // Resetting keeps the single frame of the drawing, whereas clearing would remove it.
    EXPECT_EQ(desk.pages[0].clips[4].size(), 1u);
}

TEST_F(InteractiveFrameTest, LaserOutputPlaysTheClickedClipOnTheViewersProjector)
{
    constexpr const wchar_t* kFamily = L"FakeInteractiveDesk";
    auto configuration = std::make_unique<CAppConfiguration>();
    configuration->path = dir.Wide("Korvantel.Configuration");
    CProjectorConfiguration projector;
    projector.Name = L"Laser 1";
    projector.Controller = std::make_unique<CProjectorController>();
    // The family name and instance number tie the projector to the fake driver registered below
    // with the same name.
    projector.Controller->name = kFamily;
    projector.Controller->instanceNumber = 1;
    configuration->ProjectorConfigs.push_back(std::move(projector));
    // Installed before the desk is made, so that its viewer finds "Laser 1" to choose.
    CAppConfiguration::SetInstance(std::move(configuration));
    CFakeDriverManager& fake = RegisterFakeDriverFamily(kFamily, 1);
    // Drops anything logged during registration, so the counts below belong to the desk.
    fake.log.Clear();

    const std::wstring ild = dir.Wide("clip.ild");
    WriteIlda(ild, ThreeFrames());
    Command(cmd::NewInteractiveDesk);
    EXPECT_EQ(Desk()->Viewer()->ProjectorName(), L"Laser 1");
    prompts.filesToOpen = {ild};
    Page(0).ButtonCommand(deskmenu::SetAnimation, 0);
    // Slider 3 is Rotate. Away from its starting value, the frames sent differ from the stored
    // ones, so output that skipped the sliders would not match.
    Desk()->ControlsPane()->Slider(3)->MoveTrack(64);  // a turn the device must see
    Click(Page(0), 0);
    // Switched off, the device sees nothing.
    ASSERT_TRUE(PumpUntil([&] { return !Preview().empty(); }));
    EXPECT_FALSE(Desk()->PreviewOutputRunning());
    // The preview is already playing, so zero frames here means the switch holds them back and not
    // that nothing plays.
    EXPECT_EQ(fake.log.Count(Kind::Frame), 0u);

    Command(cmd::LaserOutput);
    EXPECT_TRUE(Desk()->LaserOutputOn());
    ASSERT_TRUE(Desk()->PreviewOutputRunning());
    // Four frames are more than the three the clip holds.
    ASSERT_TRUE(PumpUntil([&] { return fake.log.Count(Kind::Frame) >= 4; }));
    const CProjectorConfiguration& configured = CAppConfiguration::Instance()->ProjectorConfigs[0];
    const DeskClip& clip = Desk()->Desk().pages[0].clips[0];
    size_t checked = 0;
    for (const FakeDriverCall& call : fake.log.Calls(Kind::Frame)) {
        // Calls without points have nothing to compare and are skipped; the count after the loop
        // makes sure that not all were.
        if (call.points.empty()) continue;
        bool found = false;
        for (const LaserFrame& f : clip) {
            LaserFrame shown;
            shown.points = Shown(f, Desk()->ControlValues());
            // A frame passes through the sliders first and then through the projector's own
            // transformation. Which clip frame a call carries depends on timing, so a match with
            // any of them will do.
            found = found || configured.TransformFrame(shown) == call.points;
        }
        EXPECT_TRUE(found);
        ++checked;
    }
    EXPECT_GT(checked, 0u);

    Command(cmd::LaserOutput);
    EXPECT_FALSE(Desk()->PreviewOutputRunning());
    // Switching off must also blank the device, so that it does not go on showing the last frame.
    EXPECT_GE(fake.log.Count(Kind::Blank), 1u);
}

TEST_F(InteractiveFrameTest, SaveWritesTheDeskThatReopensAsItWas)
{
    const std::wstring ild = dir.Wide("clip.ild");
    WriteIlda(ild, ThreeFrames());
    Command(cmd::NewInteractiveDesk);
    Tabs().AddPage();
    prompts.filesToOpen = {ild};
    Page(1).ButtonCommand(deskmenu::SetAnimation, 7);
    Tabs().BeginRename(0);
    Tabs().RenameEdit()->ChangeValue("Opening");
    Tabs().EndRename();

    // Without a folder to write to, nothing is saved and the user is told.
    prompts.fileToSave = dir.Wide("missing/desk.kvli");
    Command(cmd::FileSave);
    ASSERT_EQ(prompts.messages.size(), 1u);
    // Compares the start of the message; what follows the file name is left open.
    EXPECT_EQ(prompts.messages[0].text.rfind(L"Unable to save file:  desk.kvli", 0), 0u);
    // A failed save must not take over the path, or the next save would go there without asking,
    // and the desk must still count as changed.
    EXPECT_TRUE(Desk()->Desk().filePath.empty());
    EXPECT_TRUE(Desk()->Desk().modified);

    const std::wstring path = dir.Wide("desk.kvli");
    prompts.fileToSave = path;
    Command(cmd::FileSave);
    EXPECT_EQ(Desk()->Desk().filePath, path);
    EXPECT_FALSE(Desk()->Desk().modified);
    // Save again goes to the same file without asking.
    prompts.fileToSave.reset();
    // The file to open is still clip.ild from above. Loading it marks the desk as changed, so the
    // next save has something to write.
    Page(0).ButtonCommand(deskmenu::SetAnimation, 0);
    Command(cmd::FileSave);
    // The prompt has no path to give any more, so a save that asked would have been cancelled and
    // left the flag set.
    EXPECT_FALSE(Desk()->Desk().modified);
    EXPECT_EQ(prompts.messages.size(), 1u);

    frame->OpenFile(path);
    ASSERT_NE(Desk(), nullptr);
    const CInteractiveFile& reopened = Desk()->Desk();
    EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"Opening", L"NewPage", CDeskWnd::kBlankTabText}));
    ASSERT_EQ(reopened.pages.size(), 2u);
    EXPECT_EQ(PointsOf(reopened.pages[1].clips[7]), PointsOf(ReadIldaFile(ild).frames));
    // This clip was loaded after the first save, so finding it shows that the second save reached
    // the same file.
    EXPECT_EQ(PointsOf(reopened.pages[0].clips[0]), PointsOf(ReadIldaFile(ild).frames));
    EXPECT_EQ(Page(1).Button(7)->Cursor().Last(), 2);
}

}  // namespace
