// What the shell asks of the user: message boxes, modal dialogs and file choosers. Windows call
// these instead of showing them directly, so that tests pass a fake. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;

enum class MessageIcon { Error, Warning, Information, Question };

class IShellPrompts {
public:
    virtual ~IShellPrompts() = default;

    // A message box with an OK button; owner may be null.
    virtual void ShowMessage(wxWindow* owner, const std::wstring& text, const std::wstring& caption,
                             MessageIcon icon) = 0;
    // Runs the dialog modally; its result (wxID_OK, wxID_YES ...).
    virtual int RunModal(wxDialog& dialog) = 0;
    // Existing files to open (several allowed); empty when cancelled.
    virtual std::vector<std::wstring> ChooseFilesToOpen(wxWindow* owner, const std::wstring& title,
                                                        const std::wstring& filter,
                                                        const std::wstring& defaultExtension) = 0;
    // A file to write; nullopt when cancelled.
    virtual std::optional<std::wstring> ChooseFileToSave(wxWindow* owner, const std::wstring& title,
                                                         const std::wstring& filter,
                                                         const std::wstring& defaultExtension) = 0;
};

// The real dialogs of wxWidgets.
class WxShellPrompts : public IShellPrompts {
public:
    void ShowMessage(wxWindow* owner, const std::wstring& text, const std::wstring& caption,
                     MessageIcon icon) override;
    int RunModal(wxDialog& dialog) override;
    std::vector<std::wstring> ChooseFilesToOpen(wxWindow* owner, const std::wstring& title,
                                                const std::wstring& filter,
                                                const std::wstring& defaultExtension) override;
    std::optional<std::wstring> ChooseFileToSave(wxWindow* owner, const std::wstring& title,
                                                 const std::wstring& filter,
                                                 const std::wstring& defaultExtension) override;
};
