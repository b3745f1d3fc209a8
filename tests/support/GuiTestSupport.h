// The wx application of a GUI test process: started once with a private home, configuration
// and data folder in a temporary directory, every test starting from a clean configuration and
// profile, plus fakes of the message boxes, file choosers and display list, and a helper that
// pumps events until a condition holds.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Waits.h"
#include "ui/Displays.h"
#include "ui/ShellPrompts.h"

class CKorvantelApp;
class wxUIActionSimulator;

struct ShownMessage {
    std::wstring text;
    std::wstring caption;
    MessageIcon icon;
    wxWindow* owner = nullptr;
};

class FakePrompts : public IShellPrompts {
public:
    std::vector<ShownMessage> messages;
    std::vector<ShownMessage> questions;  // icon Question
    bool answer = true;                   // to every question
    QuestionAnswer threeWayAnswer = QuestionAnswer::Cancel;  // to every Yes/No/Cancel question
    std::vector<std::wstring> filesToOpen;
    std::vector<std::wstring> openFilters;  // the filter each open dialog was given
    std::optional<std::wstring> fileToSave;
    std::optional<std::wstring> folder;
    std::vector<std::wstring> folderTitles;
    std::vector<std::wstring> suggestedSavePaths;  // what each save dialog was to start at
    int modalResult = wxID_OK;
    std::function<void(wxDialog&)> onModal;
    std::vector<std::wstring> modalTitles;

    void ShowMessage(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) override
    {
        messages.push_back({text, caption, icon, owner});
    }
    bool AskQuestion(wxWindow* owner, const std::wstring& text, const std::wstring& caption) override
    {
        questions.push_back({text, caption, MessageIcon::Question, owner});
        return answer;
    }
    QuestionAnswer AskYesNoCancel(wxWindow* owner, const std::wstring& text, const std::wstring& caption) override
    {
        questions.push_back({text, caption, MessageIcon::Question, owner});
        return threeWayAnswer;
    }
    int RunModal(wxDialog& dialog) override
    {
        modalTitles.push_back(dialog.GetTitle().ToStdWstring());
        if (onModal) onModal(dialog);
        return modalResult;
    }
    std::vector<std::wstring> ChooseFilesToOpen(wxWindow*, const std::wstring&, const std::wstring& filter,
                                                const std::wstring&) override
    {
        openFilters.push_back(filter);
        return filesToOpen;
    }
    std::optional<std::wstring> ChooseFileToSave(wxWindow*, const std::wstring&, const std::wstring&,
                                                 const std::wstring&, const std::wstring& suggestedPath = {}) override
    {
        suggestedSavePaths.push_back(suggestedPath);
        return fileToSave;
    }
    std::optional<std::wstring> ChooseFolder(wxWindow*, const std::wstring& title) override
    {
        folderTitles.push_back(title);
        return folder;
    }
};

class FakeDisplays : public IDisplaySource {
public:
    std::vector<wxRect> rects{wxRect(0, 0, 800, 600)};
    std::vector<wxRect> Displays() const override { return rects; }
};

// The private folders of this test process.
const std::filesystem::path& TestRoot();
CKorvantelApp& TestApp();

// Back to the state of a fresh start: no windows, no configuration or profile in memory or on
// disk, an empty log, fresh fakes as the application's prompts and display list. Runs before
// every test of the process.
void StartFromCleanState();

// The program's settings loaded as its start-up loads them, with the test's fakes as the
// application's prompts and display list and no update server (no check leaves the machine):
// the profile, then beforeConfiguration (profile entries of the test's own), then the
// configuration.
void LoadProgramSettings(FakePrompts& prompts, FakeDisplays& displays,
                         const std::function<void()>& beforeConfiguration = {});

// Pumps wx events until done() holds or the time is up; true when it held. The limit is only
// for a test that fails: a short one is for letting things settle where no event can be awaited.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kEventLimit);
// Pumps whatever is pending now.
void PumpPending();

// Moves the real pointer onto window, to the screen point that screenPoint gives, and waits until
// the window itself sees it there. Just after a window was shown, moved or resized the toolkit
// may still send the pointer's events by the old layout, and a window's layout may still change
// (a window made smaller than the toolkit allows grows back), so a click made at once goes to
// whatever was there; the point is asked for again at every move. False when the window never
// sees the pointer there; else where the display's input goes. The window's top-level gets the X
// input focus first (ReadyForInput), whatever an earlier test left on the display.
::testing::AssertionResult MovePointerOnto(wxUIActionSimulator& pointer, wxWindow& window,
                                           const std::function<wxPoint()>& screenPoint);

// True when the whole row of item lies inside the tree's client area (wxTreeCtrl::IsVisible
// counts a row with one pixel showing).
bool TreeRowFullyShown(const wxTreeCtrl& tree, const wxTreeItemId& item);

// With KORVANTEL_SCREENSHOT_DIR set, the window as it shows on the screen is saved as
// <dir>/<name>.png, for a look by eye; nothing otherwise.
void SaveScreenshot(wxWindow& window, const std::string& name);
