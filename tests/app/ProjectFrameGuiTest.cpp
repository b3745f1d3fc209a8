#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/dcmemory.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <fstream>

#include "app/CompileShowDlg.h"
#include "app/ConfigurationPane.h"
#include "app/KorvantelApp.h"
#include "app/MainFrame.h"
#include "app/NewProjectDlg.h"
#include "app/ProjectFrame.h"
#include "app/ShowFrame.h"
#include "core/AppConfiguration.h"
#include "core/IldaFile.h"
#include "model/CurrentProject.h"
#include "model/DocumentFactory.h"
#include "model/IldaSource.h"
#include "model/KorvantelFile.h"
#include "model/ModelDocumentKinds.h"
#include "model/Project.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/ProjectPlayer.h"
#include "playback/ShowPlayer.h"
#include "resources/CommandIds.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "timeline/TimelineController.h"
#include "timeline/ui/Timeline.h"
#include "timeline/ui/TimelineContainer.h"
#include "ui/IldaBrowserPane.h"
#include "ui/IldaChooserPane.h"
#include "ui/DxViewer.h"
#include "ui/IldaControl.h"
#include "ui/Viewer.h"

namespace projectframeguitest {

namespace {

using Kind = FakeDriverCall::Kind;

void WriteIlda(const std::filesystem::path& path, int frames, int16_t shift)
{
    CIldaFileWriter writer(PathToWide(path), 5, frames);
    for (int i = 0; i < frames; ++i) {
        LaserFrame f;
        f.isEmpty = false;
        const auto x = static_cast<int16_t>(shift + i * 100);
        f.points = {{x, -8000, 0, 0}, {x, 8000, 0, 0x0000FF}, {static_cast<int16_t>(x + 6000), 8000, 0, 0x00FF00},
                    {static_cast<int16_t>(x + 6000), -8000, 0, 0xFF0000}, {x, -8000, 0, 0xFFFFFF}};
        writer.WriteFrame(f);
    }
    writer.Close();
}

const CDocumentKinds& ProgramKinds()
{
    static const CDocumentKinds kinds = [] {
        CDocumentKinds all;
        RegisterModelDocumentKinds(all);
        RegisterPlaybackDocumentKinds(all);
        return all;
    }();
    return kinds;
}

// A project "Show", saved as "show.kvlp" in a folder of its own: its three layers for "Main Projector", two
// animations of "a.ild" on the first and one on the second (a minute long, so that a slow machine
// cannot play past what a test looks for), and a folder "src" with "b.ild" and "adverb1.ild" to
// add. The configuration has projector "Laser 1" on a fake family of the
// test's own; the project's "Main Projector" is assigned to it when the project opens.
class ProjectFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "ILDA");
        std::filesystem::create_directories(dir / "src");
        WriteIlda(dir / "ILDA" / "a.ild", 8, -20000);
        WriteIlda(dir / "src" / "b.ild", 4, 0);
        WriteIlda(dir / "src" / "adverb1.ild", 3, 5000);
        {
            CProject project(L"Show", 30, dir.Wide("show.kvlp"), PathToWide(dir.Path()));
            project.ildaCache.Store(L"a.ild", ReadIldaFile(dir.Wide("ILDA/a.ild")));
            const auto& layers = project.layersByType.at(LayerType::Animation);
            for (auto [layer, start, end] : {std::tuple{0, 0, 2000}, std::tuple{0, 3000, 4500}, std::tuple{1, 1000, 60000}}) {
                auto element = MakeAnimation(start, layers[size_t(layer)].get());
                element->endTime = end;
                auto source = std::make_unique<CIldaSource>();
                source->SetIldaFile(*project.ildaCache.Find(L"a.ild"));
                element->frameSource = std::move(source);
                layers[size_t(layer)]->InsertElement(element);
            }
            SaveDocument(project, dir.Wide("show.kvlp"));
        }

        auto configuration = std::make_unique<CAppConfiguration>();
        configuration->path = dir.Wide("Korvantel.Configuration");
        CProjectorConfiguration projector;
        projector.Name = L"Laser 1";
        projector.Controller = std::make_unique<CProjectorController>();
        projector.Controller->name = FamilyName();
        projector.Controller->instanceNumber = 1;
        configuration->ProjectorConfigs.push_back(std::move(projector));
        CAppConfiguration::SetInstance(std::move(configuration));
        fake = &RegisterFakeDriverFamily(FamilyName(), 1);
        fake->log.Clear();

        MainFrameOptions options;
        options.showSplash = false;
        TestApp().SetPrompts(&prompts);
        main = new CMainFrame(prompts, displays, options);
        main->SetDocumentKinds(&ProgramKinds());
        main->SetSize(1400, 1000);
        main->Show();
        PumpPending();
    }
    void TearDown() override
    {
        main->Destroy();
        PumpPending();
        CAppConfiguration::SetInstance(nullptr);
    }

    static std::wstring FamilyName()
    {
        return L"FakeProjectFrame." + Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    CProjectFrame* Open()
    {
        main->OpenFile(dir.Wide("show.kvlp"));
        auto* frame = dynamic_cast<CProjectFrame*>(main->CurrentFrame());
        if (frame) PumpUntil([&] { return frame->IsShownOnScreen(); });
        return frame;
    }

    void Command(int command)
    {
        wxCommandEvent event(wxEVT_MENU, cmd::WxId(command));
        event.SetEventObject(main);
        main->ProcessWindowEvent(event);
    }

    bool Checked(int command)
    {
        wxUpdateUIEvent event(cmd::WxId(command));
        event.SetEventObject(main->GetMenuBar()->GetMenu(3));
        main->ProcessWindowEvent(event);
        return event.GetSetChecked() && event.GetChecked();
    }

    bool Enabled(int command)
    {
        wxUpdateUIEvent event(cmd::WxId(command));
        wxMenu* owner = nullptr;
        main->GetMenuBar()->FindItem(cmd::WxId(command), &owner);
        event.SetEventObject(owner ? static_cast<wxObject*>(owner) : main);
        main->ProcessWindowEvent(event);
        return event.GetEnabled();
    }

    void PressSpace(CProjectFrame* frame)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_SPACE;
        key.SetEventObject(frame->Timeline());
        frame->Timeline()->GetEventHandler()->ProcessEvent(key);
    }

    // The cues of a project file, read without taking the open project's place as the current one.
    std::map<int32_t, uint32_t> CuesInFile(const std::string& name)
    {
        CProject* current = g_currentProject.load();
        const float period = g_framePeriodMs.load();
        std::map<int32_t, uint32_t> cues = dynamic_cast<CProject&>(*CreateDocumentFromFile(dir.Wide(name), ProgramKinds())).cueTimes;
        g_currentProject.store(current);
        g_framePeriodMs.store(period);
        return cues;
    }

    // Waits, without running the window's events, until the play time reaches timeMs; false when
    // it does not within the usual limit. The laser's frames come every projector pass, so each
    // is a moment to look at the time.
    bool PlayReachesWithoutTheWindow(CProjectFrame& frame, int32_t timeMs)
    {
        return fake->log.WaitUntil([&] { return frame.Player().CurrentTime() >= timeMs; });
    }

    size_t ElementCount(const CProject& project, size_t layer) const { return project.layers[layer]->elements.size(); }

    TempDir dir;
    FakePrompts prompts;
    FakeDisplays displays;
    CFakeDriverManager* fake = nullptr;
    CMainFrame* main = nullptr;
};

}  // namespace

TEST_F(ProjectFrameTest, AProjectOpensEditsSavesAndReopensWithItsChanges)
{
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->ResourceId(), res::ProjectFrame);
    EXPECT_EQ(main->GetTitle(), "show - Korvantel Project") << "the file's name, as after a save";
    EXPECT_NE(main->GetMenuBar()->FindItem(cmd::WxId(cmd::FileSave)), nullptr);
    EXPECT_TRUE(main->IsToolbarShown(res::ProjectFrame));
    CProject& project = frame->Project();
    EXPECT_EQ(ElementCount(project, 0), 2u);
    EXPECT_EQ(frame->Timeline()->Controller().Panels().size(), project.layers.size());
    ASSERT_EQ(frame->ChooserPane()->Buttons().size(), 1u);
    EXPECT_FALSE(project.modified);
    EXPECT_FALSE(Enabled(cmd::EditUndo));

    // Edits through the timeline are undoable actions.
    TimelineController& timeline = frame->Timeline()->Controller();
    timeline.InsertCue(600, 0x00FF00);
    timeline.InsertCue(900, 0x0000FF);
    EXPECT_TRUE(project.modified);
    EXPECT_TRUE(Enabled(cmd::EditUndo));
    Command(cmd::EditUndo);
    EXPECT_EQ(project.cueTimes, (std::map<int32_t, uint32_t>{{600, 0x00FF00}}));
    EXPECT_EQ(project.undoStack.size(), 1u);

    Command(cmd::FileSave);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(project.modified);

    // Reopened: nothing to ask, the saved cue and elements are there.
    frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(frame->Project().cueTimes, (std::map<int32_t, uint32_t>{{600, 0x00FF00}}));
    EXPECT_EQ(ElementCount(frame->Project(), 0), 2u);
    EXPECT_EQ(ElementCount(frame->Project(), 1), 1u);
    EXPECT_EQ(frame->Project().GetIldaFilePaths(), (std::vector<std::wstring>{L"a.ild"}));
    EXPECT_EQ(frame->Project().name, L"Show") << "the name typed for the project survives opening and saving";

    if (const char* shot = std::getenv("KORVANTEL_PROJECT_SCREENSHOT")) {
        frame->ChooserPane()->Buttons().front()->SetFocus();
        frame->OnChooserControlChosen(frame->ChooserPane()->Buttons().front());
        PumpUntil([] { return false; }, std::chrono::milliseconds(1500));
        const wxSize size = main->GetSize();
        wxBitmap bitmap(size);
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, main->GetScreenPosition().x, main->GetScreenPosition().y);
        memory.SelectObject(wxNullBitmap);
        bitmap.SaveFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG);
    }
}

TEST_F(ProjectFrameTest, PlayPausePlayStartsOnceAndSpaceStopsAndGivesTheTimelineBack)
{
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);

    // Laser output off: the frames of the viewer's projector show in the viewer.
    EXPECT_TRUE(frame->Viewer()->Preview()->Points().empty());
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return !frame->Viewer()->Preview()->Points().empty(); }))
        << "state " << int(frame->PlayControl().PlayState()) << ", playing " << frame->Player().IsPlaying() << ", time "
        << frame->ShownTime() << ", viewer '" << WideToUtf8(frame->Viewer()->ProjectorName()) << "', configured '"
        << (frame->Player().ConfiguredProjectorNames().empty() ? std::string("-") : WideToUtf8(frame->Player().ConfiguredProjectorNames()[0]))
        << "', messages " << prompts.messages.size();
    EXPECT_EQ(fake->log.Count(Kind::Frame), 0u);
    Command(cmd::Stop);
    EXPECT_EQ(frame->PlayControl().PlayState(), ProjectPlayControl::State::Stopped);

    EXPECT_FALSE(Checked(cmd::LaserOutput));
    Command(cmd::LaserOutput);
    EXPECT_TRUE(frame->LaserOutputOn());
    EXPECT_TRUE(Checked(cmd::LaserOutput));
    // Nothing plays: the viewer's projector shows the preview.
    EXPECT_EQ(frame->Viewer()->ProjectorName(), L"Laser 1");
    EXPECT_TRUE(frame->PreviewOutputRunning());
    EXPECT_TRUE(Enabled(cmd::Play));
    EXPECT_FALSE(Enabled(cmd::Pause));
    EXPECT_FALSE(Enabled(cmd::Stop));

    Command(cmd::Play);
    EXPECT_EQ(frame->PlayControl().PlayState(), ProjectPlayControl::State::Playing);
    EXPECT_TRUE(frame->Player().IsPlaying());
    EXPECT_FALSE(frame->TimelineContainer()->IsEnabled());
    EXPECT_FALSE(frame->ConfigurationPane()->IsEnabled());
    EXPECT_FALSE(Enabled(cmd::Play));
    EXPECT_FALSE(Enabled(cmd::EditUndo));
    EXPECT_FALSE(Enabled(cmd::FileSave));
    EXPECT_FALSE(Enabled(cmd::HardwareConfiguration));
    EXPECT_FALSE(frame->PreviewOutputRunning());
    const int drivers = fake->driversCreated;
    // Choosing a file while playing changes nothing.
    frame->OnChooserControlChosen(frame->ChooserPane()->Buttons().front());
    EXPECT_EQ(frame->Viewer()->Model().FrameCount(), 0);
    EXPECT_FALSE(Enabled(projectcmd::RemoveFromProject));
    ASSERT_TRUE(PumpUntil([&] { return fake->log.Count(Kind::Frame) > 0; }));

    Command(cmd::Pause);
    EXPECT_EQ(frame->PlayControl().PlayState(), ProjectPlayControl::State::Paused);
    EXPECT_FALSE(frame->TimelineContainer()->IsEnabled());
    Command(cmd::Play);
    EXPECT_EQ(frame->PlayControl().PlayState(), ProjectPlayControl::State::Playing);
    // Resumed: the same driver plays on, no second start.
    EXPECT_EQ(fake->driversCreated, drivers);
    EXPECT_TRUE(frame->Player().IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return frame->ShownTime() > 0; }));

    PressSpace(frame);
    EXPECT_EQ(frame->PlayControl().PlayState(), ProjectPlayControl::State::Stopped);
    EXPECT_FALSE(frame->Player().IsPlaying());
    EXPECT_TRUE(frame->TimelineContainer()->IsEnabled());
    EXPECT_TRUE(frame->ConfigurationPane()->IsEnabled());
    EXPECT_EQ(frame->ShownTime(), 0);
    // The preview output is back on the viewer's projector.
    EXPECT_TRUE(frame->PreviewOutputRunning());
    Command(cmd::LaserOutput);
    EXPECT_FALSE(Checked(cmd::LaserOutput));
    EXPECT_FALSE(frame->PreviewOutputRunning());
    // The output ended dark.
    const auto calls = fake->log.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().kind, Kind::Frame);
    EXPECT_TRUE(prompts.messages.empty());

    // While cues are tapped the space bar is not the frame's.
    frame->PlayControl().SetCueTapping(true);
    PressSpace(frame);
    EXPECT_EQ(frame->PlayControl().PlayState(), ProjectPlayControl::State::Stopped);
    EXPECT_FALSE(Enabled(cmd::Play));
    frame->PlayControl().SetCueTapping(false);
}

// A busy machine: the clock reports times faster than the window shows them. The window takes
// the newest when it gets to it instead of drawing the timeline again for every report, so it
// never falls behind the play (nor a Stop behind the reports).
TEST_F(ProjectFrameTest, PlayTimesThatComeFasterThanTheWindowTakesThemShowTheNewestOnce)
{
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The frames go to the laser: the only calls the player sends the window are the times.
    Command(cmd::LaserOutput);
    ASSERT_TRUE(frame->LaserOutputOn());
    Command(cmd::Play);
    ASSERT_TRUE(PumpUntil([&] { return frame->ShownTime() > 0; }));

    struct AsyncCalls : wxEventFilter {
        wxEvtHandler* target = nullptr;
        int count = 0;
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_ASYNC_METHOD_CALL && event.GetEventObject() == target) ++count;
            return Event_Skip;
        }
    } calls;
    calls.target = frame;
    // The window is busy while the play runs 3 s on, about 30 reports; then the play pauses, so
    // that no more come while the window catches up.
    ASSERT_TRUE(PlayReachesWithoutTheWindow(*frame, frame->Player().CurrentTime() + 3000));
    Command(cmd::Pause);
    wxEvtHandler::AddFilter(&calls);
    PumpPending();
    wxEvtHandler::RemoveFilter(&calls);
    EXPECT_GE(frame->ShownTime(), 2500);
    // One, and another if a report was on its way as the play paused.
    EXPECT_LE(calls.count, 2);

    // A report on its way at the stop does not move the play position from the start again.
    Command(cmd::Play);
    ASSERT_TRUE(PlayReachesWithoutTheWindow(*frame, frame->Player().CurrentTime() + 300));
    Command(cmd::Stop);
    EXPECT_EQ(frame->ShownTime(), 0);
    PumpPending();
    EXPECT_EQ(frame->ShownTime(), 0);
    Command(cmd::LaserOutput);
}

TEST_F(ProjectFrameTest, AModifiedProjectAsksBeforeItIsClosed)
{
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Unmodified: closes without a question.
    Command(cmd::FileClose);
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(main->CurrentFrame()->ResourceId(), res::BrowserFrame);

    frame = Open();
    frame->Timeline()->Controller().InsertCue(1000, 0xFF);
    prompts.threeWayAnswer = QuestionAnswer::Cancel;
    Command(cmd::FileClose);
    main->Close();  // Exit
    Command(cmd::NewDrawing);
    ASSERT_EQ(prompts.questions.size(), 3u);
    EXPECT_EQ(prompts.questions[0].text, L"Do you want to save changes to show.kvlp?");
    EXPECT_EQ(main->CurrentFrame(), frame);
    EXPECT_TRUE(frame->Project().modified);

    // No: discarded, the file keeps what it had.
    prompts.threeWayAnswer = QuestionAnswer::No;
    Command(cmd::FileClose);
    EXPECT_EQ(main->CurrentFrame()->ResourceId(), res::BrowserFrame);
    frame = Open();
    EXPECT_TRUE(frame->Project().cueTimes.empty());

    // Yes: saved before the open dialog; the dialog's cancel keeps the frame.
    frame->Timeline()->Controller().InsertCue(2000, 0xFF);
    prompts.threeWayAnswer = QuestionAnswer::Yes;
    Command(cmd::FileOpen);
    EXPECT_EQ(main->CurrentFrame(), frame);
    EXPECT_FALSE(frame->Project().modified);
    EXPECT_EQ(CuesInFile("show.kvlp"), (std::map<int32_t, uint32_t>{{2000, 0xFF}}));

    // Yes with a save that fails: the message, and the project stays open and modified.
    frame->Timeline()->Controller().InsertCue(3000, 0xFF);
    frame->Project().filePath = dir.Wide("missing/show.kvlp");
    Command(cmd::FileClose);
    ASSERT_EQ(main->CurrentFrame(), frame);
    EXPECT_TRUE(frame->Project().modified);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind(L"Unable to save the project.\r\n\r\n", 0), 0u);

    // A project without a file asks where to save it.
    frame->Project().filePath.clear();
    prompts.fileToSave = dir.Wide("copy.kvlp");
    Command(cmd::FileSave);
    EXPECT_FALSE(frame->Project().modified);
    EXPECT_EQ(frame->Project().filePath, dir.Wide("copy.kvlp"));
    EXPECT_EQ(CuesInFile("copy.kvlp"), (std::map<int32_t, uint32_t>{{2000, 0xFF}, {3000, 0xFF}}));
}

TEST_F(ProjectFrameTest, FilesAreAddedAndRemovedOnlyWhenNoElementUsesThem)
{
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CIldaControl* a = frame->ChooserPane()->Buttons().front();
    frame->OnChooserControlChosen(a);
    EXPECT_EQ(frame->Viewer()->Model().FrameCount(), 8);
    ASSERT_TRUE(Enabled(projectcmd::RemoveFromProject));
    Command(projectcmd::RemoveFromProject);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"\"a.ild\" cannot be removed from the project: 3 elements use it.");
    EXPECT_EQ(frame->ChooserPane()->Buttons().size(), 1u);
    EXPECT_FALSE(frame->Project().modified);

    // A file that cannot be read says so, as the browser does, and the viewer empties.
    WriteBytes(dir / "src" / "broken.ild", {'I', 'L', 'D', 'A', 0, 0, 0, 9});
    frame->OnIldaFileChosen(dir / "src" / "broken.ild");
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text.rfind(L"Unable to load file:  broken.ild\r\n", 0), 0u);
    EXPECT_EQ(frame->Viewer()->Model().FrameCount(), 0);
    std::filesystem::remove(dir / "src" / "broken.ild");
    prompts.messages.clear();

    // The hardware dialog opens from this frame too.
    Command(cmd::HardwareConfiguration);
    EXPECT_EQ(prompts.modalTitles.size(), 1u);

    // b.ild from the browser: copied into the project's ILDA folder and offered in the chooser.
    frame->BrowserPane()->SelectFolder(dir.Wide("src"));
    PumpPending();
    auto* thumbnails = frame->BrowserPane()->ThumbnailsView();
    ASSERT_EQ(thumbnails->Files().size(), 2u);
    thumbnails->Press(wxPoint(thumbnails->ColumnCount() > 1 ? 85 : 30, thumbnails->ColumnCount() > 1 ? 30 : 85));
    ASSERT_EQ(frame->BrowserPane()->SelectedFile(), dir / "src" / "b.ild");
    EXPECT_EQ(frame->Viewer()->Model().FrameCount(), 4);
    ASSERT_TRUE(Enabled(projectcmd::AddToProject));
    Command(projectcmd::AddToProject);
    EXPECT_TRUE(std::filesystem::exists(dir / "ILDA" / "b.ild"));
    EXPECT_EQ(frame->Project().GetIldaFilePaths(), (std::vector<std::wstring>{L"a.ild", L"b.ild"}));
    EXPECT_TRUE(frame->Project().modified);
    ASSERT_EQ(frame->ChooserPane()->Buttons().size(), 2u);
    EXPECT_FALSE(Enabled(projectcmd::AddToProject));  // already in the project

    // b.ild is used by nothing: it goes.
    frame->OnChooserControlChosen(frame->ChooserPane()->Buttons()[1]);
    Command(projectcmd::RemoveFromProject);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(frame->Project().GetIldaFilePaths(), (std::vector<std::wstring>{L"a.ild"}));
    EXPECT_EQ(frame->ChooserPane()->Buttons().size(), 1u);
    EXPECT_FALSE(Enabled(projectcmd::RemoveFromProject));
}

TEST_F(ProjectFrameTest, ARhythmChartNeedsAdverbAndThenPlacesItsNotes)
{
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    {
        std::ofstream(dir / "song.sm", std::ios::binary) << "#BPMS:0=120.000;\r\nhard:\r\n\r\n\r\n1000\r\n0000\r\n,\r\n0100\r\n";
    }
    prompts.filesToOpen = {dir.Wide("song.sm")};
    Command(projectcmd::ImportRhythmChart);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to import the rhythm chart.\r\n\r\nThe project has no ILDA file \"adverb1.ild\".");
    EXPECT_EQ(ElementCount(frame->Project(), 0), 2u);
    EXPECT_FALSE(frame->Project().modified);

    frame->BrowserPane()->SelectFolder(dir.Wide("src"));
    PumpPending();
    frame->BrowserPane()->ThumbnailsView()->Press(wxPoint(30, 30));
    ASSERT_EQ(frame->BrowserPane()->SelectedFile(), dir / "src" / "adverb1.ild");
    Command(projectcmd::AddToProject);

    Command(projectcmd::ImportRhythmChart);
    EXPECT_EQ(prompts.messages.size(), 1u);
    const auto& elements = frame->Project().layers[0]->elements;
    // 0 and 3000 were there; the chart adds 0 (replacing it) and 500.
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements.at(500)->endTime, 600);
    EXPECT_EQ(elements.at(0)->endTime, 100);
    EXPECT_TRUE(frame->Project().undoStack.empty());
}

TEST_F(ProjectFrameTest, ARhythmChartThatIsAPipeOrADeviceCannotBeOpened)
{
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "named pipe" : "/dev/zero");
        const std::filesystem::path named = dir / (pipe ? "pipe.sm" : "zero.sm");
        if (pipe) MakeNamedPipe(named);
        else std::filesystem::create_symlink("/dev/zero", named);
        prompts.messages.clear();
        prompts.filesToOpen = {PathToWide(named)};
        {
            PipeGuard guard(named);
            Command(projectcmd::ImportRhythmChart);
        }
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, L"Unable to import the rhythm chart.\r\n\r\nUnable to open file.");
        EXPECT_FALSE(frame->Project().modified);
    }
}

// MP3s as GStreamer's encoder writes them: nothing in them tells their length.
TEST_F(ProjectFrameTest, AProjectWhoseMusicIsAnMp3OpensWithItsLengthAndPlaysIt)
{
    ForceFakeMediaSinks("audio,video");
    for (const bool variable : {false, true}) {
        SCOPED_TRACE(variable ? "variable bitrate" : "constant bitrate");
        ASSERT_TRUE(WriteMp3(dir / "song.mp3", 2000, variable));
        const int length = DecodedLengthMs(dir / "song.mp3");
        ASSERT_GT(length, 1900);
        {
            auto document = CreateDocumentFromFile(dir.Wide("show.kvlp"), ProgramKinds());
            document->name = L"show.kvlp";
            dynamic_cast<CProject&>(*document).audioFile = L"song.mp3";
            SaveDocument(*document, dir.Wide("show.kvlp"));
        }
        prompts.questions.clear();
        CProjectFrame* frame = Open();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(prompts.questions.empty()) << (prompts.questions.empty() ? L"" : prompts.questions[0].text);
        EXPECT_TRUE(frame->Project().hasAudio);
        EXPECT_NEAR(frame->Project().duration, length, 3);
        // The music plays: cues are tapped along with it until its end.
        frame->StartCueTapping();
        EXPECT_TRUE(PumpUntil([&] { return frame->CueTapPosition() >= 300; }));
        EXPECT_TRUE(PumpUntil([&] { return !frame->PlayControl().CueTapping(); })) << "the music's end ends the tapping";
        EXPECT_TRUE(prompts.messages.empty());
    }
}

TEST_F(ProjectFrameTest, CuesAreTappedAlongWithTheMusicWhileTheTimelineWaits)
{
    ForceFakeMediaSinks("audio,video");
    WritePcmWav(dir / "song.wav", 3000);
    {
        // The project gets its music.
        auto document = CreateDocumentFromFile(dir.Wide("show.kvlp"), ProgramKinds());
        document->name = L"show.kvlp";
        dynamic_cast<CProject&>(*document).audioFile = L"song.wav";
        SaveDocument(*document, dir.Wide("show.kvlp"));
    }
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Project().hasAudio);
    EXPECT_EQ(frame->Project().duration, 3000);

    frame->StartCueTapping();
    EXPECT_TRUE(frame->PlayControl().CueTapping());
    EXPECT_FALSE(frame->TimelineContainer()->IsEnabled());
    EXPECT_FALSE(Enabled(cmd::Play));
    PressSpace(frame);
    EXPECT_EQ(frame->PlayControl().PlayState(), ProjectPlayControl::State::Stopped);
    ASSERT_TRUE(PumpUntil([&] { return frame->CueTapPosition() >= 300; }));
    const int32_t tapped = frame->CueTapPosition();
    frame->InsertCue(tapped, 0x00FF00);
    EXPECT_EQ(frame->Project().cueTimes.count(tapped), 1u);

    frame->StopCueTapping();
    EXPECT_FALSE(frame->PlayControl().CueTapping());
    EXPECT_TRUE(frame->TimelineContainer()->IsEnabled());
    EXPECT_TRUE(Enabled(cmd::Play));

    // The end of the music ends the tapping too.
    frame->StartCueTapping();
    ASSERT_TRUE(PumpUntil([&] { return !frame->PlayControl().CueTapping(); }));
    EXPECT_TRUE(frame->TimelineContainer()->IsEnabled());
    EXPECT_TRUE(prompts.messages.empty());
}

namespace {

template <typename T>
T* DialogControl(wxWindow& dialog, int id)
{
    auto* control = dynamic_cast<T*>(dialog.FindWindow(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

void ClickControl(wxWindow* control)
{
    wxCommandEvent event(dynamic_cast<wxRadioButton*>(control) ? wxEVT_RADIOBUTTON : wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    event.SetInt(1);
    control->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

// The main road through the main window's commands: a new project, the project compiled to a
// show, and the show played on the laser.
TEST_F(ProjectFrameTest, ANewProjectOpensAndAProjectCompiledToAShowPlaysOnTheLaser)
{
    // File > New > Project, on the system clock.
    prompts.folder = dir.Wide("made");
    std::filesystem::create_directories(dir / "made");
    prompts.onModal = [&](wxDialog& dialog) {
        DialogControl<wxTextCtrl>(dialog, CNewProjectDlg::kNameId)->SetValue("Fresh");
        ClickControl(DialogControl<wxButton>(dialog, CNewProjectDlg::kBrowseLocationId));
        auto* clock = DialogControl<wxRadioButton>(dialog, CNewProjectDlg::kSystemClockId);
        clock->SetValue(true);
        ClickControl(clock);
        ClickControl(DialogControl<wxButton>(dialog, wxID_OK));
    };
    Command(cmd::NewProject);
    auto* made = dynamic_cast<CProjectFrame*>(main->CurrentFrame());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Project().name, L"Fresh");
    EXPECT_EQ(g_currentProject.load(), &made->Project()) << "edits go to the new project";
    EXPECT_TRUE(std::filesystem::is_directory(dir / "made" / "Fresh" / "ILDA"));
    EXPECT_TRUE(prompts.messages.empty());

    // The fixture's project, compiled with Project > Save As Show.
    made->Project().modified = false;
    CProjectFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    prompts.fileToSave = dir.Wide("compiled.kvls");
    prompts.onModal = [&](wxDialog& dialog) {
        auto& compile = dynamic_cast<CCompileShowDlg&>(dialog);
        EXPECT_TRUE(PumpUntil([&] { return compile.Finished(); }));
    };
    EXPECT_TRUE(Enabled(projectcmd::SaveAsShow));
    Command(projectcmd::SaveAsShow);
    prompts.onModal = nullptr;
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "compiled.kvls"));
    EXPECT_TRUE(prompts.messages.empty());

    // Opened and played with laser output on: the compiled frames reach the projector.
    main->OpenFile(dir.Wide("compiled.kvls"));
    auto* show = dynamic_cast<CShowFrame*>(main->CurrentFrame());
    ASSERT_NE(show, nullptr);
    if (!show->Player().IsLaserOutputEnabled()) show->ToggleLaserOutput();
    show->OnPlay();
    EXPECT_EQ(show->PlayState(), ShowPlayControl::State::Playing);
    ASSERT_TRUE(PumpUntil([&] {
        for (const FakeDriverCall& call : fake->log.Calls(Kind::Frame))
            if (!call.points.empty()) return true;
        return false;
    }));
    show->OnStop();
    EXPECT_EQ(show->PlayState(), ShowPlayControl::State::Stopped);
    const auto calls = fake->log.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().kind, Kind::Frame) << "the output ends dark";
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace projectframeguitest
