/*
 * Puts the program's prompts on screen as modal wxWidgets dialogs and turns their results into
 * standard C++ types. A call from toolkit-free code enters through CWindowPrompts, which adds its
 * owner window and passes it to an IShellPrompts; WxShellPrompts then converts the strings, blocks
 * until the user answers and returns the choice. A cancelled file or folder dialog comes back as
 * an empty list or nullopt, never as an empty path.
 */
#include "ui/ShellPrompts.h"

#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace {

long IconStyle(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error: return wxICON_ERROR;
    case MessageIcon::Warning: return wxICON_WARNING;
    case MessageIcon::Information: return wxICON_INFORMATION;
    case MessageIcon::Question: return wxICON_QUESTION;
    }
    // A value without a case above still gets a valid icon.
    return wxICON_INFORMATION;
}

// Windows dialogs separate their filter's parts with '|' and may pad them with spaces and end
// the list with "||"; wx wants "description|pattern" pairs without the padding or empty tail.
wxString CleanFilter(const std::wstring& filter)
{
    // The '\0' switches off wxSplit's escape character, so a backslash in the filter is kept as it
    // is.
    wxArrayString parts = wxSplit(wxString(filter), '|', '\0');
    wxString cleaned;
    // Takes the parts two at a time; a last part without a partner is dropped. "Text | *.txt ||"
    // splits into "Text ", " *.txt " and two empty parts: the first pair becomes "Text|*.txt" and
    // the second ends the loop.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const wxString description = parts[i].Strip(wxString::both);
        const wxString pattern = parts[i + 1].Strip(wxString::both);
        if (description.empty() && pattern.empty()) break;
        if (!cleaned.empty()) cleaned += "|";
        cleaned += description + "|" + pattern;
    }
    return cleaned;
}

}  // namespace

void WxShellPrompts::ShowMessage(wxWindow* owner, const std::wstring& text, const std::wstring& caption,
                                 MessageIcon icon)
{
    wxMessageBox(wxString(text), wxString(caption), wxOK | IconStyle(icon), owner);
}

// Any result other than Yes counts as a no, so callers should word the question so that false is
// the harmless answer.
bool WxShellPrompts::AskQuestion(wxWindow* owner, const std::wstring& text, const std::wstring& caption)
{
    return wxMessageBox(wxString(text), wxString(caption), wxYES_NO | wxICON_QUESTION, owner) == wxYES;
}

// The one prompt with a body in the interface. WxShellPrompts does not override it, and another
// implementation that doesn't will show a real box here.
QuestionAnswer IShellPrompts::AskYesNoCancel(wxWindow* owner, const std::wstring& text, const std::wstring& caption)
{
    const int answer = wxMessageBox(wxString(text), wxString(caption), wxYES_NO | wxCANCEL | wxICON_QUESTION, owner);
    return answer == wxYES ? QuestionAnswer::Yes : answer == wxNO ? QuestionAnswer::No : QuestionAnswer::Cancel;
}

// Blocks until the dialog ends. The dialog stays the caller's, who can still read its controls
// afterwards and has to destroy it.
int WxShellPrompts::RunModal(wxDialog& dialog) { return dialog.ShowModal(); }

namespace {

// An untitled file dialog gets the title the system's own file dialogs show by default; GTK
// leaves the title bar empty.
wxString FileDialogTitle(const std::wstring& title, const wchar_t* standard)
{
    return title.empty() ? wxString(standard) : wxString(title);
}

}  // namespace

std::vector<std::wstring> WxShellPrompts::ChooseFilesToOpen(wxWindow* owner, const std::wstring& title,
                                                            const std::wstring& filter,
                                                            const std::wstring&)
{
    wxFileDialog dialog(owner, FileDialogTitle(title, L"Open"), wxEmptyString, wxEmptyString, CleanFilter(filter),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return {};
    wxArrayString paths;
    dialog.GetPaths(paths);
    std::vector<std::wstring> result;
    for (const wxString& path : paths) result.push_back(path.ToStdWstring());
    return result;
}

std::optional<std::wstring> WxShellPrompts::ChooseFileToSave(wxWindow* owner, const std::wstring& title,
                                                             const std::wstring& filter,
                                                             const std::wstring& defaultExtension,
                                                             const std::wstring& suggestedPath)
{
    // The path is split because wxFileDialog takes folder and name separately: "/shows/intro.txt"
    // gives "/shows" and "intro.txt". With no suggestion both are empty and the toolkit picks the
    // starting folder.
    const wxFileName suggested(suggestedPath);
    wxFileDialog dialog(owner, FileDialogTitle(title, L"Save As"), suggested.GetPath(), suggested.GetFullName(), CleanFilter(filter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    wxString path = dialog.GetPath();
    // Only the part after the last slash is searched, so a dot in a folder name does not count as
    // an extension: "/shows.old/intro" with the default "txt" becomes "/shows.old/intro.txt". The
    // default extension is given without its dot.
    if (!defaultExtension.empty() && path.AfterLast('/').Find('.') == wxNOT_FOUND)
        path += "." + wxString(defaultExtension);
    return path.ToStdWstring();
}

std::optional<std::wstring> WxShellPrompts::ChooseFolder(wxWindow* owner, const std::wstring& title)
{
    // Opened at a folder, not at GTK's list of recent places: from there GTK reveals its location
    // bar only on the next frame, and keys typed before then are lost, each with a Gtk-CRITICAL.
    wxDirDialog dialog(owner, wxString(title), wxGetHomeDir(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPath().ToStdWstring();
}

// Like the forwarders below, this adds only the owner. The prompts are held by reference and the
// owner as a plain pointer, so both have to outlive the calls made here.
void CWindowPrompts::ShowMessage(const std::wstring& text, const std::wstring& caption, MessageIcon icon)
{
    m_prompts.ShowMessage(m_owner, text, caption, icon);
}

bool CWindowPrompts::AskQuestion(const std::wstring& text, const std::wstring& caption)
{
    return m_prompts.AskQuestion(m_owner, text, caption);
}

std::vector<std::wstring> CWindowPrompts::ChooseFilesToOpen(const std::wstring& title, const std::wstring& filter,
                                                            const std::wstring& defaultExtension)
{
    return m_prompts.ChooseFilesToOpen(m_owner, title, filter, defaultExtension);
}

std::optional<std::wstring> CWindowPrompts::ChooseFileToSave(const std::wstring& title, const std::wstring& filter,
                                                             const std::wstring& defaultExtension)
{
    // No path is suggested, so the empty default declared in IShellPrompts applies.
    return m_prompts.ChooseFileToSave(m_owner, title, filter, defaultExtension);
}
