// What headless code asks of the user: a message, a yes/no question, files to open or a file to
// save, without any toolkit type. The window side implements it (CWindowPrompts over the shell's
// prompts, bound to the window that asks); tests pass a fake. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class MessageIcon { Error, Warning, Information, Question };

class IPrompts {
public:
    virtual ~IPrompts() = default;

    // A message with an OK button.
    virtual void ShowMessage(const std::wstring& text, const std::wstring& caption, MessageIcon icon) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool AskQuestion(const std::wstring& text, const std::wstring& caption) = 0;
    // Existing files to open (several allowed); empty when cancelled. The filter is
    // "description|pattern|..." pairs.
    virtual std::vector<std::wstring> ChooseFilesToOpen(const std::wstring& title, const std::wstring& filter,
                                                        const std::wstring& defaultExtension) = 0;
    // A file to write; nullopt when cancelled. defaultExtension is added to a name without one.
    virtual std::optional<std::wstring> ChooseFileToSave(const std::wstring& title, const std::wstring& filter,
                                                         const std::wstring& defaultExtension) = 0;
};
