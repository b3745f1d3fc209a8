// The application object: start-up (logging, per-user profile, configuration with the ILDA
// folder check, the document kinds of every document library, main window, a file named on the command line) and shut-down (configuration
// deleted after the main window is gone). UI thread only.
#pragma once

#include <wx/app.h>
#include <wx/weakref.h>

#include <memory>

#include "model/DocumentFactory.h"
#include "ui/Displays.h"
#include "ui/ShellPrompts.h"

class CMainFrame;

class CKorvantelApp : public wxApp {
public:
    CKorvantelApp();
    ~CKorvantelApp() override;

    // Starts the toolkit; GTK's own OpenGL is switched off first (see the definition).
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    // Seams for tests: set before OnInit.
    void SetPrompts(IShellPrompts* prompts) { m_prompts = prompts; }
    void SetDisplays(const IDisplaySource* displays) { m_displays = displays; }

    IShellPrompts& Prompts() { return *m_prompts; }
    CMainFrame* MainFrame() const { return m_mainFrame; }
    const CDocumentKinds& DocumentKinds() const { return m_documentKinds; }

    // The start-up steps, in order; OnInit runs them all.
    void StartLogging();
    void LoadProfile();
    void LoadConfiguration();
    void CheckIldaFolder();
    void RegisterDocumentKinds();
    void CreateMainFrame();
    void OpenCommandLineFile();

private:
    void OnAppAbout(wxCommandEvent& event);
    void OnUpdateAbout(wxUpdateUIEvent& event);

    WxShellPrompts m_wxPrompts;
    WxDisplaySource m_wxDisplays;
    IShellPrompts* m_prompts = &m_wxPrompts;
    const IDisplaySource* m_displays = &m_wxDisplays;
    CDocumentKinds m_documentKinds;
    // Not owned: the window deletes itself when it closes, and the application lives on past it.
    wxWeakRef<CMainFrame> m_mainFrame;

    wxDECLARE_EVENT_TABLE();
};



// The profile keys of the update check.
inline constexpr char kUpdateServerKey[] = "UpdateServer";
inline constexpr char kReleaseNotesKey[] = "ReleaseNotesAddress";
inline constexpr char kDefaultUpdateServer[] = "https://www.ostrelkamb.com";
inline constexpr char kDefaultReleaseNotes[] = "https://www.ostrelkamb.com/documents/releasenotes.html";
