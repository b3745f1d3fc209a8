#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/NewProjectDlg.h"
#include "model/CurrentProject.h"
#include "model/MediaDurationProbe.h"
#include "model/Project.h"
#include "platform/Text.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TempDir.h"
#include "ui/CustomControls.h"

namespace fs = std::filesystem;

namespace {

class FakeProbe : public IMediaDurationProbe {
public:
    std::optional<int32_t> duration = 120000;
    std::optional<int32_t> Probe(const fs::path&) override { return duration; }
};

template <typename T>
T* Control(wxWindow& dialog, int id)
{
    auto* control = dynamic_cast<T*>(dialog.FindWindow(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

void Click(wxWindow* control)
{
    wxCommandEvent event(dynamic_cast<wxRadioButton*>(control) ? wxEVT_RADIOBUTTON : wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    event.SetInt(1);
    control->GetEventHandler()->ProcessEvent(event);
}

class NewProjectDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedProject = g_currentProject.load();
        m_savedPeriod = g_framePeriodMs.load();
        WriteBytes(dir / "song.mp3", {1, 2, 3});
        prompts.folder = PathToWide(dir.Path());
        prompts.filesToOpen = {dir.Wide("song.mp3")};
    }
    void TearDown() override
    {
        g_currentProject.store(m_savedProject);
        g_framePeriodMs.store(m_savedPeriod);
    }

    // Fills the dialog the way a user does: a name, both Browse buttons, the frame rate and the
    // comments.
    static void Fill(wxDialog& dialog, const wxString& name)
    {
        Control<wxTextCtrl>(dialog, CNewProjectDlg::kNameId)->SetValue(name);
        Click(Control<wxButton>(dialog, CNewProjectDlg::kBrowseLocationId));
        Click(Control<wxButton>(dialog, CNewProjectDlg::kBrowseMediaId));
        Control<CNumUpDown>(dialog, CNewProjectDlg::kFrameRateId)->Edit()->SetValue("75");
        Control<wxTextCtrl>(dialog, CNewProjectDlg::kCommentsId)->SetValue("Opening act\n\nby night\n");
    }
    std::unique_ptr<CProject> Run(std::function<void(wxDialog&)> drive)
    {
        prompts.onModal = std::move(drive);
        return RunNewProjectDialog(nullptr, prompts, probe);
    }

    TempDir dir;
    FakePrompts prompts;
    FakeProbe probe;

private:
    CProject* m_savedProject = nullptr;
    float m_savedPeriod = 0;
};

}  // namespace

TEST_F(NewProjectDialogTest, OkBuildsTheProjectFromTheControls)
{
    const auto project = Run([&](wxDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "New Project");
        EXPECT_EQ(Control<CNumUpDown>(dialog, CNewProjectDlg::kFrameRateId)->Edit()->GetValue(), "30");
        EXPECT_TRUE(Control<wxRadioButton>(dialog, CNewProjectDlg::kMediaPlayerId)->GetValue());
        Fill(dialog, "  Night Show ");
        EXPECT_EQ(Control<wxTextCtrl>(dialog, CNewProjectDlg::kLocationId)->GetValue(), PathToWide(dir.Path()));
        EXPECT_EQ(Control<wxTextCtrl>(dialog, CNewProjectDlg::kMediaPathId)->GetValue(), dir.Wide("song.mp3"));
        SaveScreenshot(dialog, "new-project-dialog");
        Click(Control<wxButton>(dialog, wxID_OK));
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    });
    ASSERT_TRUE(project);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(prompts.folderTitles, (std::vector<std::wstring>{L"Project Location"}));
    EXPECT_EQ(project->name, L"Night Show");
    EXPECT_EQ(project->frameRate, 60);
    EXPECT_EQ(project->comments, (std::vector<std::wstring>{L"Opening act", L"", L"by night"}));
    EXPECT_EQ(project->filePath, PathToWide(dir / "Night Show" / "Night Show.kvlp"));
    EXPECT_EQ(project->audioFile, L"song.mp3");
    EXPECT_EQ(project->duration, 120000);
    EXPECT_TRUE(fs::is_directory(dir / "Night Show" / "ILDA"));
    EXPECT_TRUE(fs::is_regular_file(dir / "Night Show" / "song.mp3"));
}

TEST_F(NewProjectDialogTest, EachInvalidFieldWarnsAndKeepsTheDialogOpen)
{
    struct Case {
        const char* what;
        std::function<void(wxDialog&)> spoil;
        std::wstring text;
        std::wstring caption;
    };
    const std::vector<Case> cases = {
        {"blank name", [](wxDialog& d) { Control<wxTextCtrl>(d, CNewProjectDlg::kNameId)->SetValue("   "); },
         L"A project name must be specified.", L"Invalid Project Name"},
        {"name with a colon", [](wxDialog& d) { Control<wxTextCtrl>(d, CNewProjectDlg::kNameId)->SetValue("a:b"); },
         L"The specified project name contains invalid characters.", L"Invalid Project Name"},
        {"no location", [](wxDialog& d) { Control<wxTextCtrl>(d, CNewProjectDlg::kLocationId)->SetValue(""); },
         L"The specified project location does not exist.", L"Invalid Project Path"},
        {"no media file", [](wxDialog& d) { Control<wxTextCtrl>(d, CNewProjectDlg::kMediaPathId)->SetValue(""); },
         L"The specified audio file does not exist.", L"Invalid Audio File"},
        {"unplayable media", [this](wxDialog&) { probe.duration = 0; },
         L"Unable to play the specified audio file.", L"Invalid Audio File"},
    };
    for (const Case& c : cases) {
        prompts.messages.clear();
        probe.duration = 120000;
        prompts.modalResult = wxID_CANCEL;  // the user gives up after the warning
        const auto project = Run([&](wxDialog& dialog) {
            Fill(dialog, "Show");
            c.spoil(dialog);
            Click(Control<wxButton>(dialog, wxID_OK));
            EXPECT_NE(dialog.GetReturnCode(), wxID_OK) << c.what;
        });
        EXPECT_FALSE(project) << c.what;
        ASSERT_EQ(prompts.messages.size(), 1u) << c.what;
        EXPECT_EQ(prompts.messages[0].text, c.text) << c.what;
        EXPECT_EQ(prompts.messages[0].caption, c.caption) << c.what;
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning) << c.what;
        EXPECT_NE(prompts.messages[0].owner, nullptr) << c.what;
        EXPECT_FALSE(fs::exists(dir / "Show")) << c.what;
    }
}

TEST_F(NewProjectDialogTest, FolderAndCopyErrorsKeepTheDialogOpenUntilOkSucceeds)
{
    fs::create_directories(dir / "Taken" / "ILDA");
    fs::create_directories(dir / "Blocked" / "song.mp3");  // the copy cannot replace a folder
    const auto project = Run([&](wxDialog& dialog) {
        Fill(dialog, "Taken");
        Click(Control<wxButton>(dialog, wxID_OK));
        EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(g_currentProject.load(), nullptr);

        Control<wxTextCtrl>(dialog, CNewProjectDlg::kNameId)->SetValue("Blocked");
        Click(Control<wxButton>(dialog, wxID_OK));
        EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(g_currentProject.load(), nullptr);

        Control<wxTextCtrl>(dialog, CNewProjectDlg::kNameId)->SetValue("Fresh");
        Click(Control<wxButton>(dialog, wxID_OK));
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    });
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, L"Unable to create the project directory.  It may already exist.");
    // The reason the copy failed follows the message, as the system words it.
    const std::wstring copyFailed = L"Unable to copy the audio file to the project directory.\r\n\r\n";
    EXPECT_EQ(prompts.messages[1].text.substr(0, copyFailed.size()), copyFailed);
    EXPECT_GT(prompts.messages[1].text.size(), copyFailed.size());
    EXPECT_EQ(prompts.messages[1].caption, L"Korvantel Laser Show");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, L"Fresh");
    EXPECT_EQ(g_currentProject.load(), project.get());
}

TEST_F(NewProjectDialogTest, SystemClockHidesTheMediaControlsAndMakesATenMinuteProject)
{
    prompts.filesToOpen.clear();
    const auto project = Run([&](wxDialog& dialog) {
        Fill(dialog, "Clocked");
        const std::vector<wxWindow*> media = {dialog.FindWindow(CNewProjectDlg::kMediaPathId),
                                              dialog.FindWindow(CNewProjectDlg::kMediaLabelId),
                                              dialog.FindWindow(CNewProjectDlg::kBrowseMediaId)};
        auto* clock = Control<wxRadioButton>(dialog, CNewProjectDlg::kSystemClockId);
        auto* player = Control<wxRadioButton>(dialog, CNewProjectDlg::kMediaPlayerId);
        clock->SetValue(true);
        Click(clock);
        for (wxWindow* w : media) EXPECT_FALSE(w->IsShown());
        player->SetValue(true);
        Click(player);
        for (wxWindow* w : media) EXPECT_TRUE(w->IsShown());
        clock->SetValue(true);
        Click(clock);
        Click(Control<wxButton>(dialog, wxID_OK));
    });
    ASSERT_TRUE(project);
    EXPECT_EQ(project->audioFile, L"");
    EXPECT_EQ(project->duration, 600000);
    EXPECT_FALSE(project->hasAudio);
}

TEST_F(NewProjectDialogTest, CancelMakesNothing)
{
    prompts.modalResult = wxID_CANCEL;
    const auto project = Run([&](wxDialog& dialog) { Fill(dialog, "Unwanted"); });
    EXPECT_FALSE(project);
    EXPECT_FALSE(fs::exists(dir / "Unwanted"));
    EXPECT_EQ(g_currentProject.load(), nullptr);
}

TEST_F(NewProjectDialogTest, AProjectsSettingsShowReadOnly)
{
    struct Case {
        std::wstring audio;
        std::wstring mediaText;
        bool clockSelected;
    };
    for (const Case& c : {Case{L"song.mp3", PathToWide(dir / "song.mp3"), false}, Case{L"", L"", true}}) {
        CProject project(L"Gala", 25, dir.Wide("Gala.kvlp"), PathToWide(dir.Path()));
        project.audioFile = c.audio;
        project.comments = {L"first", L"second"};
        prompts.onModal = [&](wxDialog& dialog) {
            EXPECT_EQ(dialog.GetTitle(), "Gala Settings");
            auto* name = Control<wxTextCtrl>(dialog, CNewProjectDlg::kNameId);
            EXPECT_EQ(name->GetValue(), "Gala");
            EXPECT_FALSE(name->IsEditable());
            EXPECT_EQ(Control<wxTextCtrl>(dialog, CNewProjectDlg::kLocationId)->GetValue(), PathToWide(dir.Path()));
            EXPECT_EQ(Control<wxTextCtrl>(dialog, CNewProjectDlg::kMediaPathId)->GetValue(), c.mediaText);
            EXPECT_EQ(Control<wxRadioButton>(dialog, CNewProjectDlg::kSystemClockId)->GetValue(), c.clockSelected);
            auto* rate = Control<CNumUpDown>(dialog, CNewProjectDlg::kFrameRateId);
            EXPECT_EQ(rate->Edit()->GetValue(), "25");
            EXPECT_FALSE(rate->IsEnabled());
            for (int id : {CNewProjectDlg::kBrowseLocationId, CNewProjectDlg::kMediaPathId, CNewProjectDlg::kSystemClockId,
                           CNewProjectDlg::kMediaPlayerId, CNewProjectDlg::kBrowseMediaId})
                EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;
            auto* comments = Control<wxTextCtrl>(dialog, CNewProjectDlg::kCommentsId);
            EXPECT_EQ(comments->GetValue(), "first\nsecond\n");
            EXPECT_FALSE(comments->IsEditable());
            EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsShown());
            EXPECT_EQ(Control<wxButton>(dialog, wxID_CANCEL)->GetLabel(), "Close");
        };
        prompts.modalTitles.clear();
        ShowProjectSettings(nullptr, prompts, project);
        EXPECT_EQ(prompts.modalTitles.size(), 1u);
        EXPECT_EQ(project.name, L"Gala");
    }
}

TEST_F(NewProjectDialogTest, TheProgramsProbeMeasuresTheChosenFile)
{
    ForceFakeMediaSinks("audio,video");
    WritePcmWav(dir / "tone.wav", 1500);
    // MP3s as GStreamer's encoder writes them: nothing in them tells their length.
    ASSERT_TRUE(WriteMp3(dir / "constant.mp3", 1500, false));
    ASSERT_TRUE(WriteMp3(dir / "variable.mp3", 1500, true));
    WriteBytes(dir / "noise.mp3", std::vector<uint8_t>(4096, 0x5A));
    int run = 0;
    for (const char* music : {"tone.wav", "constant.mp3", "variable.mp3"}) {
        SCOPED_TRACE(music);
        const int length = DecodedLengthMs(dir / music);
        ASSERT_GT(length, 1400);
        prompts.messages.clear();
        prompts.filesToOpen = {dir.Wide("noise.mp3")};
        prompts.onModal = [&](wxDialog& dialog) {
            Fill(dialog, "Measured " + std::to_string(++run));
            Click(Control<wxButton>(dialog, wxID_OK));
            EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
            Control<wxTextCtrl>(dialog, CNewProjectDlg::kMediaPathId)->SetValue(dir.Wide(music));
            Click(Control<wxButton>(dialog, wxID_OK));
        };
        const auto project = RunNewProjectDialog(nullptr, prompts);
        ASSERT_EQ(prompts.messages.size(), 1u);
        // Refused, with GStreamer's reason ("This appears to be a text file").
        const std::wstring refused = L"Unable to play the specified audio file.\r\n\r\n";
        EXPECT_EQ(prompts.messages[0].text.substr(0, refused.size()), refused);
        EXPECT_GT(prompts.messages[0].text.size(), refused.size() + 10) << "no reason given";
        ASSERT_TRUE(project);
        EXPECT_EQ(project->audioFile, Utf8ToWide(music));
        EXPECT_NEAR(project->duration, length, 3);
        EXPECT_TRUE(project->hasAudio);
    }
}

// The media chooser opens on an entry that shows every audio file the media player plays; the
// entries it always had follow it.
TEST_F(NewProjectDialogTest, TheMediaChooserFirstOffersTheAudioFormatsThePlayerPlays)
{
    prompts.modalResult = wxID_CANCEL;
    Run([&](wxDialog& dialog) { Click(Control<wxButton>(dialog, CNewProjectDlg::kBrowseMediaId)); });
    ASSERT_EQ(prompts.openFilters.size(), 1u);
    const std::wstring filter = prompts.openFilters[0];
    const wxArrayString parts = wxSplit(wxString(filter), '|', '\0');
    ASSERT_GE(parts.size(), 2u);
    const wxArrayString patterns = wxSplit(parts[1], ';', '\0');
    const auto shown = [&](const wxString& file) {
        return std::any_of(patterns.begin(), patterns.end(), [&](const wxString& pattern) { return wxMatchWild(pattern, file, false); });
    };
    for (const char* file : {"song.ogg", "song.oga", "song.opus", "song.wav", "song.flac", "song.mp3"})
        EXPECT_TRUE(shown(file)) << file;
    for (const char* file : {"notes.txt", "show.kvlp", "clip.mpg"}) EXPECT_FALSE(shown(file)) << file;
    for (const char* extension : {"ogg", "oga", "opus", "wav", "flac", "mp3"})
        EXPECT_NE(parts[0].Find(extension), wxNOT_FOUND) << "the entry's name lists " << extension;

    const size_t secondBar = filter.find(L'|', filter.find(L'|') + 1);
    EXPECT_EQ(filter.substr(secondBar + 1),
              L"Audio Files(*.mp3;*.wma)|*.mp3;*.wma|Video Files(*.mpg;*.wmv)|*.mpg;*.wmv|All files (*.*)|*.*||");
}
