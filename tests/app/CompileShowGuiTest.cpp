/*
 * Compiles a small in-memory project to a show through RunCompileWithProgress and checks the
 * files, dialogs and messages that result. MakeProject builds the project, and Run answers the
 * save chooser and installs a hook that acts on the progress dialog while it is modal. The compile
 * goes on in a worker, so the tests pump events until the dialog reports Finished. The cases cover
 * a show that reads back, a frame with too many points, three ways to cancel, and a chooser left
 * without a path.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/CompileShowDlg.h"
#include "model/DocumentFactory.h"
#include "model/IldaSource.h"
#include "model/ModelDocumentKinds.h"
#include "model/Project.h"
#include "model/ShowFile.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

// A project whose projector "Laser" shows one ILDA frame of the given points for its duration.
std::unique_ptr<CProject> MakeProject(int points, int32_t duration)
{
    g_timelineZoom.store(INT32_MAX);  // no strips
    auto project = std::make_unique<CProject>(L"Gui", 30, L"", L"");
    project->duration = duration;
    CLayer& layer = *project->layers[0];
    layer.instanceName = L"Laser";
    IldaFile ilda;
    ilda.path = L"/test/ILDA/one.ild";
    LaserFrame frame;
    frame.isEmpty = false;
    // The modulo keeps x in 0..29999 and y in -19999..0 however many points are asked for, so
    // coordinates fit signed 16 bits even at 70000 points. Point 25000, for example, lands at x
    // 25000, y -5000.
    for (int i = 0; i < points; ++i) frame.points.push_back(P(i % 30000, -(i % 20000), 0, 0x00FF00u));
    ilda.frames.push_back(frame);
    ilda.frameCount = 1;
    // The cache key must equal the source's ildaFileName below, as that name is what ties the
    // animation to this frame.
    project->ildaCache.Store(L"one.ild", ilda);
    auto animation = MakeAnimation(1000, &layer);
    // The element begins at 1000 and ends at the project's end, so a duration of 3000 leaves the
    // first second dark. The failure test relies on this start when it expects the time
    // 00:00:01.00.
    animation->endTime = duration;
    auto source = std::make_unique<CIldaSource>();
    source->ildaFileName = L"one.ild";
    animation->frameSource = std::move(source);
    layer.elements[1000] = animation;
    // Bind comes last, once the layer, its element and the cached frame are all in place.
    project->Bind();
    return project;
}

// Gives each test its own empty folder, scripted prompts and a visible owner frame. Tests that
// expect no output can therefore check that the whole folder is empty.
class CompileShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartFromCleanState();
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxDefaultPosition, wxSize(800, 600));
        owner->Show();
    }
    void TearDown() override { owner->Destroy(); }

    // The dialog the runner shows, driven by onModal while it runs.
    bool Run(CProject& project, const std::function<void(CCompileShowDlg&)>& drive)
    {
        // The chooser's answer is fixed here, so a test that needs another answer has to call
        // RunCompileWithProgress itself.
        prompts.fileToSave = dir.Wide("Gui.kvls");
        // The hook runs inside the modal call and blocks there until the worker ends, so a drive
        // that does nothing still lets the compile finish. The reference cast throws if some other
        // dialog is shown modally.
        prompts.onModal = [&](wxDialog& dialog) {
            auto& compile = dynamic_cast<CCompileShowDlg&>(dialog);
            drive(compile);
            EXPECT_TRUE(PumpUntil([&] { return compile.Finished(); })) << "the worker ends";
        };
        return RunCompileWithProgress(owner, prompts, project);
    }

    TempDir dir;
    FakePrompts prompts;
    wxFrame* owner = nullptr;
};

TEST_F(CompileShowTest, TheShowIsWrittenWithTheGaugeFullAndReadsBack)
{
    auto project = MakeProject(50, 3000);
    project->filePath = dir.Wide("Gui song.kvlp");
    // Starts at -1, a value the final check cannot accept, so a hook that never ran shows up as a
    // failure.
    int gauge = -1;
    EXPECT_TRUE(Run(*project, [&](CCompileShowDlg& dialog) {
        EXPECT_TRUE(PumpUntil([&] { return dialog.Finished(); }));
        // Read while the dialog is still up, because the gauge belongs to it and cannot be asked
        // once Run has returned.
        gauge = dialog.Gauge()->GetValue();
        // Optional: the variable holds the path of the PNG to write, and without it this block is
        // skipped.
        if (const char* shot = std::getenv("KORVANTEL_SCREENSHOT")) {
            // The dialog as the user sees it, for a look by eye.
            dialog.Show();
            // The condition is never true, so this pumps for the full 300 ms and gives the dialog
            // time to paint before the screen is copied.
            PumpUntil([] { return false; }, std::chrono::milliseconds(300));
            const wxRect rect = dialog.GetScreenRect();
            wxBitmap bitmap(rect.width, rect.height);
            wxMemoryDC memory(bitmap);
            wxScreenDC screen;
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
            // The bitmap has to be released from the memory DC before it is saved.
            memory.SelectObject(wxNullBitmap);
            wxImage::AddHandler(new wxPNGHandler);
            bitmap.SaveFile(shot, wxBITMAP_TYPE_PNG);
            dialog.Hide();
        }
    }));
    EXPECT_EQ(prompts.modalTitles, std::vector<std::wstring>{L"Save As Show"});
    // The suggestion takes the project's path and swaps the extension: "Gui song.kvlp" gives "Gui
    // song.kvls". The fake chooser then answers "Gui.kvls", which is why the written files carry
    // the shorter name.
    EXPECT_EQ(prompts.suggestedSavePaths, std::vector<std::wstring>{dir.Wide("Gui song.kvls")}) << "the chooser starts beside the project";
    EXPECT_EQ(gauge, CCompileShowDlg::kGaugeRange);
    EXPECT_TRUE(prompts.messages.empty());
    // Both sets of kinds are registered before the file is opened, as the factory picks the
    // document's type from this registry.
    CDocumentKinds kinds;
    RegisterModelDocumentKinds(kinds);
    RegisterPlaybackDocumentKinds(kinds);
    const auto document = CreateDocumentFromFile(dir.Wide("Gui.kvls"), kinds);
    const auto* show = dynamic_cast<const CShowFile*>(document.get());
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->ProjectorNames, (std::vector<std::wstring>{L"Laser", L"Main Projector"}));
    // The show refers to its frame file by bare name, without the folder.
    EXPECT_EQ(show->frameFile, L"Gui.kvlf");
    EXPECT_TRUE(fs::exists(dir / "Gui.kvlf"));
}

TEST_F(CompileShowTest, AFailureIsShownInTheProgramsMessageBoxAndWritesNothing)
{
    // 70000 points exceed the limit of 65535 a frame, so the compile fails at the first frame that
    // shows them, one second in.
    auto project = MakeProject(70000, 3000);
    EXPECT_FALSE(Run(*project, [](CCompileShowDlg&) {}));
    // An assertion rather than an expectation, since the checks below index the first message.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              L"The frame of projector \"Laser\" at 00:00:01.00 has 70000 points; a show stores at most 65535 points a frame.");
    EXPECT_EQ(prompts.messages[0].caption, L"Korvantel Laser Show");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(prompts.messages[0].owner, owner);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(CompileShowTest, CancelButtonEscapeAndCloseStopTheCompileAndWriteNothing)
{
    // Ten minutes of 3000-point frames: far longer than the cancel takes to arrive.
    auto project = MakeProject(3000, 600000);
    const std::pair<const char*, std::function<void(CCompileShowDlg&)>> ways[] = {
        {"Cancel button",
         [](CCompileShowDlg& dialog) {
             wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
             click.SetEventObject(dialog.CancelButton());
             dialog.CancelButton()->ProcessWindowEvent(click);
             // The button is disabled as soon as the click is handled, while the worker may still
             // be running, so a second click cannot ask again.
             EXPECT_FALSE(dialog.CancelButton()->IsEnabled()) << "one cancel";
         }},
        {"Escape",
         [](CCompileShowDlg& dialog) {
             wxKeyEvent escape(wxEVT_CHAR_HOOK);
             escape.m_keyCode = WXK_ESCAPE;
             escape.SetEventObject(&dialog);
             dialog.ProcessWindowEvent(escape);
         }},
        {"close box", [](CCompileShowDlg& dialog) { EXPECT_FALSE(dialog.Close()) << "vetoed until the worker ends"; }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const auto& drive = way.second;
        // The prompts, project and folder are shared by the three ways, so messages are cleared
        // before each one and the folder must be empty after each one.
        prompts.messages.clear();
        // Starts as true so that the check below fails if the hook never runs. It also fails if
        // the compile ended before the cancel, in which case nothing would have been cancelled.
        bool finishedBeforeCancel = true;
        EXPECT_FALSE(Run(*project, [&](CCompileShowDlg& dialog) {
            finishedBeforeCancel = dialog.Finished();
            drive(dialog);
        }));
        EXPECT_FALSE(finishedBeforeCancel);
        EXPECT_TRUE(prompts.messages.empty()) << "a cancel is no failure";
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
}

TEST_F(CompileShowTest, NoPathChosenCompilesNothing)
{
    auto project = MakeProject(10, 1000);
    // Calls the compile directly, because Run would set a path again. No path stands for a
    // dismissed chooser, and the progress dialog must then not appear at all.
    prompts.fileToSave = std::nullopt;
    EXPECT_FALSE(RunCompileWithProgress(owner, prompts, *project));
    EXPECT_TRUE(prompts.modalTitles.empty());
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
