// The program's one top-level window. It shows exactly one document frame (the current frame)
// in its centre, with the menu bar, one toolbar per document kind and a status bar whose second
// pane shows the play time. Commands reach the current frame first and this window after it;
// a command nobody handles is disabled. It owns the start-up thread, which closes the splash and
// runs the update check, and joins it before it goes. UI thread only, but for the start-up
// thread's CallAfter hand-overs.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/config.h>
#include <wx/aui/framemanager.h>
#include <wx/dialog.h>
#include <wx/filehistory.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "app/SplashDlg.h"
#include "app/UpdateCheck.h"
#include "app/WindowLook.h"
#include "ui/FramePanes.h"
#include "ui/MediaLengthProgress.h"
#include "vision/ui/VisionFrame.h"

#include <atomic>
#include <exception>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

class CBrowserFrame;
class CProject;
class CDocumentKinds;
class CMainToolbars;
class CDrawing;
class CShowFile;
class CVisionFile;
class CKorvantelFrame;
class CPlaylist;

class IDisplaySource;
class IShellPrompts;

struct MainFrameOptions {
    std::string updateServer;          // scheme, host and port of the update server; empty: no check
    std::chrono::seconds updateCheckLimit = kUpdateCheckLimit;  // the check's whole time limit
    std::wstring releaseNotesAddress;  // the page the Upgrade Available dialog links to
    bool showSplash = true;
    std::wstring programFolder;        // where Updater lives, ending with a separator
    int appLook = 219;                 // visual style from the profile
    std::function<VisionSources()> visionSources;  // the vision frames' sources; null: camera, desktop, video files
    std::function<void()> loadVisionModule;        // throws VisionModuleError; null: VisionModule()
    MediaLengthFinder findMediaLength;             // measures music on a worker thread; null: FindMediaLength
};

class CMainFrame : public wxFrame {
public:
    CMainFrame(IShellPrompts& prompts, const IDisplaySource& displays, MainFrameOptions options);
    ~CMainFrame() override;

    CKorvantelFrame* CurrentFrame() const { return m_currentFrame; }

    // Pane 1 of the status bar: "Show Time: " + current + " / " + total.
    void ShowTime(int32_t currentMs, int32_t totalMs);

    // Destroys the current frame and shows a fresh browser frame with its toolbar and title.
    void RestoreBrowserFrame();
    // Destroys the current frame, makes the frame that make builds current, shows only the
    // toolbar of its kind and sets the title; the play-time pane is emptied.
    void ShowFrame(const std::function<CKorvantelFrame*(wxWindow* parent)>& make, const wxString& title);

    // The kinds of document files the program opens; set once before the first OpenFile.
    void SetDocumentKinds(const CDocumentKinds* kinds) { m_documentKinds = kinds; }
    // Reads the document of the path and shows it in a frame of its kind. Throws
    // std::runtime_error with the reason; the current frame stays when the file cannot be read.
    // A kind without a frame yet throws FrameNotBuiltError before the current frame is touched.
    void OpenFile(const std::wstring& path);
    // Tells why OpenFile failed as File > Open does, the file called name: a kind without a
    // frame by its module's reason, anything else as a file that could not be loaded, after
    // which a fresh browser frame is shown.
    void TellOpenFailure(const std::wstring& name, const std::exception& e);
    void OpenRecentFile(int menuId);  // the recent-file item's menu id
    // Makes a project frame over the project (opened or made new, to be saved at path) the
    // current frame with the title and assigns the project's devices.
    void ShowProject(std::unique_ptr<CProject> project, const std::wstring& path, const wxString& title);

    // The recent-file list: read from the profile at start-up, shown in the File menu in place
    // of its "Recent File" item, and written back to the profile whenever it changes.
    void LoadRecentFiles(wxConfigBase& profile);

    wxAuiToolBar* Toolbar(int resourceId) const;
    bool IsToolbarShown(int resourceId) const;
    wxFileHistory& FileHistory() { return m_fileHistory; }
    int AppLook() const { return m_appLook; }
    wxAuiManager& AuiManager() { return m_aui; }
    CMainToolbars& Toolbars() { return *m_mainToolbars; }
    // The modeless toolbar customisation dialog while it is open.
    wxDialog* CustomizeDialog() const { return m_customizeDlg; }

    // Rebuilds the Video Output submenu when the popup is the Settings menu.
    void OnMenuOpen(wxMenuEvent& event);

    // Cancels the update check and waits for the start-up thread.
    void StopStartupThread();

protected:
    bool TryBefore(wxEvent& event) override;
    bool TryAfter(wxEvent& event) override;

private:
    CBrowserFrame* NewBrowserFrame();
    // The hardware configuration dialog over parent (a document frame's Hardware command).
    void RunHardwareDialog(wxWindow* parent);
    void CreateToolbars();
    void FillProjectorList();
    void ShowOnlyToolbar(int resourceId);
    void DestroyCurrentFrame();
    // The window is kept from going smaller than the current frame needs, with the toolbars' row.
    void KeepFrameUsable();
    void KeepMinimumSize();
    void StartStartupThread();
    void CloseSplash();
    void OfferUpgrade(const std::wstring& version);
    void SaveConfiguration();

    void OnClose(wxCloseEvent& event);
    void OnFileClose(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnNewDrawing(wxCommandEvent& event);
    // The message of a document kind without a frame; the current frame stays.
    void ShowNotBuilt(const std::exception& e);
    void OnNewVision(wxCommandEvent& event);
    void OnNewInteractiveDesk(wxCommandEvent& event);
    void OnNewPlaylist(wxCommandEvent& event);
    void OnNewProject(wxCommandEvent& event);
    CKorvantelFrame* MakePlaylistFrame(wxWindow* parent, std::unique_ptr<CPlaylist> playlist);
    void SetFrameMenuBar(wxMenuBar* menuBar);
    // The recent files changed: the profile and the File menu follow.
    void RecentFilesChanged();
    void FillRecentFileItems();
    void OnRecentFile(wxCommandEvent& event);
    void OnUpdateRecentFile(wxUpdateUIEvent& event);
    // The current frame wrote its document: the title names the file.
    void OnDocumentSaved(wxCommandEvent& event);
    CKorvantelFrame* MakeDrawFrame(wxWindow* parent, std::unique_ptr<CDrawing> drawing);
    CKorvantelFrame* MakeProjectFrame(wxWindow* parent, std::unique_ptr<CProject> project);
    CKorvantelFrame* MakeVisionFrame(wxWindow* parent, std::unique_ptr<CVisionFile> document);
    // The vision frame traces through the vision module, loaded here at its first use; without
    // it the frame is not built (FrameNotBuiltError with the module's error).
    void RequireVisionModule() const;
    // Prepares the show (conversion, missing files, audio, device assignments) and shows its
    // frame; false when the user declined or files are missing (the browser frame is shown).
    bool OpenShow(std::unique_ptr<CShowFile> show);
    CKorvantelFrame* MakeShowFrame(wxWindow* parent, std::unique_ptr<CShowFile> show);
    void OnExit(wxCommandEvent& event);
    void OnScreenBlackOut(wxCommandEvent& event);
    void OnRepeatShows(wxCommandEvent& event);
    void OnIdentify(wxCommandEvent& event);
    void OnVideoOutput(wxCommandEvent& event);
    void OnMergeIldaFiles(wxCommandEvent& event);
    void OnApplicationLook(wxCommandEvent& event);
    void OnProjectorSettings(wxCommandEvent& event);
    void OnDmxDeviceBuilder(wxCommandEvent& event);
    void OnUpdateProjectorSettings(wxUpdateUIEvent& event);
    void OnUpdateEnabled(wxUpdateUIEvent& event);
    void OnUpdateScreenBlackOut(wxUpdateUIEvent& event);
    void OnUpdateRepeatShows(wxUpdateUIEvent& event);
    void OnUpdateApplicationLook(wxUpdateUIEvent& event);
    void OnCustomize(wxCommandEvent& event);
    void OnWindowsDialog(wxCommandEvent& event);

    IShellPrompts& m_prompts;
    const CDocumentKinds* m_documentKinds = nullptr;
    const IDisplaySource& m_displays;
    MainFrameOptions m_options;
    CFramePanes m_aui;
    wxSize m_frameNeeds;                          // the current frame's smallest size
    int m_monitorCounter = 1;
    CKorvantelFrame* m_currentFrame = nullptr;
    std::map<int, std::wstring> m_monitorNames;   // video-output menu id -> "Monitor n"
    std::map<int, wxAuiToolBar*> m_toolbars;      // resource id -> toolbar
    wxAuiToolBar* m_drawingToolbar = nullptr;
    wxFileHistory m_fileHistory;
    int m_appLook = 219;
    bool m_routing = false;                       // a command is being offered to the current frame
    wxWeakRef<CSplashDlg> m_splash;
    std::thread m_startupThread;
    std::atomic<bool> m_stopStartup{false};
    std::unique_ptr<CMainToolbars> m_mainToolbars;  // the user's toolbar layouts
    wxWeakRef<wxDialog> m_customizeDlg;
    Office2007Colour m_office2007Colour = Office2007Colour::Blue;

    wxDECLARE_EVENT_TABLE();
};
