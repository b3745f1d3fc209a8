// What the windows ask of the user: message boxes, questions, modal dialogs and file choosers.
// Windows call these instead of showing them directly, so that tests pass a fake; headless code
// gets the toolkit-free IPrompts through CWindowPrompts. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/rules/Prompts.h"

class wxDialog;
class wxWindow;

enum class QuestionAnswer { Yes, No, Cancel };

class IShellPrompts {
public:
    virtual ~IShellPrompts() = default;

    // A message box with an OK button; owner may be null.
    virtual void ShowMessage(wxWindow* owner, const std::wstring& text, const std::wstring& caption,
                             MessageIcon icon) = 0;
    // A question box with Yes and No buttons; true for Yes.
    virtual bool AskQuestion(wxWindow* owner, const std::wstring& text, const std::wstring& caption) = 0;
    // A question box with Yes, No and Cancel buttons (closing the box is Cancel).
    virtual QuestionAnswer AskYesNoCancel(wxWindow* owner, const std::wstring& text, const std::wstring& caption);
    // Runs the dialog modally; its result (wxID_OK, wxID_YES ...).
    virtual int RunModal(wxDialog& dialog) = 0;
    // Existing files to open (several allowed); empty when cancelled.
    virtual std::vector<std::wstring> ChooseFilesToOpen(wxWindow* owner, const std::wstring& title,
                                                        const std::wstring& filter,
                                                        const std::wstring& defaultExtension) = 0;
    // A file to write; nullopt when cancelled. The dialog starts at suggestedPath's folder with
    // its name filled in, when given.
    virtual std::optional<std::wstring> ChooseFileToSave(wxWindow* owner, const std::wstring& title,
                                                         const std::wstring& filter,
                                                         const std::wstring& defaultExtension,
                                                         const std::wstring& suggestedPath = {}) = 0;
    // An existing folder; nullopt when cancelled. The dialog starts at the user's home folder.
    virtual std::optional<std::wstring> ChooseFolder(wxWindow* owner, const std::wstring& title) = 0;
};

// The real dialogs of wxWidgets.
class WxShellPrompts : public IShellPrompts {
public:
    void ShowMessage(wxWindow* owner, const std::wstring& text, const std::wstring& caption,
                     MessageIcon icon) override;
    bool AskQuestion(wxWindow* owner, const std::wstring& text, const std::wstring& caption) override;
    int RunModal(wxDialog& dialog) override;
    std::vector<std::wstring> ChooseFilesToOpen(wxWindow* owner, const std::wstring& title,
                                                const std::wstring& filter,
                                                const std::wstring& defaultExtension) override;
    std::optional<std::wstring> ChooseFileToSave(wxWindow* owner, const std::wstring& title,
                                                 const std::wstring& filter, const std::wstring& defaultExtension,
                                                 const std::wstring& suggestedPath = {}) override;
    std::optional<std::wstring> ChooseFolder(wxWindow* owner, const std::wstring& title) override;
};

// The toolkit-free prompts of one window: everything it shows is owned by that window.
class CWindowPrompts : public IPrompts {
public:
    CWindowPrompts(IShellPrompts& prompts, wxWindow* owner) : m_prompts(prompts), m_owner(owner) {}

    void ShowMessage(const std::wstring& text, const std::wstring& caption, MessageIcon icon) override;
    bool AskQuestion(const std::wstring& text, const std::wstring& caption) override;
    std::vector<std::wstring> ChooseFilesToOpen(const std::wstring& title, const std::wstring& filter,
                                                const std::wstring& defaultExtension) override;
    std::optional<std::wstring> ChooseFileToSave(const std::wstring& title, const std::wstring& filter,
                                                 const std::wstring& defaultExtension) override;

private:
    IShellPrompts& m_prompts;
    wxWindow* m_owner;
};
