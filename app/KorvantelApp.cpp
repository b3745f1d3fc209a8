#include "app/KorvantelApp.h"

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/mstream.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <filesystem>
#include <system_error>

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/ShellRules.h"
#include "app/UpdateCheck.h"
#include "drawing/Drawing.h"
#include "model/ModelDocumentKinds.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/PlaybackDocumentKinds.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "vision/VisionFile.h"
#include "ui/rules/ShellConfiguration.h"

wxBEGIN_EVENT_TABLE(CKorvantelApp, wxApp)
    EVT_MENU(cmd::WxId(cmd::AppAbout), CKorvantelApp::OnAppAbout)
    EVT_UPDATE_UI(cmd::WxId(cmd::AppAbout), CKorvantelApp::OnUpdateAbout)
wxEND_EVENT_TABLE()

CKorvantelApp::CKorvantelApp()
{
    SetVendorName("Ostrel Kamb");
    SetAppName("Korvantel");
    SetAppDisplayName("Korvantel Laser Show");
}

CKorvantelApp::~CKorvantelApp() = default;

bool CKorvantelApp::Initialize(int& argc, wxChar** argv)
{
    // GDK loads the OpenGL driver when it opens the display, for GTK's own GL widgets, which the
    // program has none of: the preview canvases use GLX themselves, and load the driver when a
    // preview first shows. A GDK_GL the user set is kept.
    ::setenv("GDK_GL", "disable", 0);
    return wxApp::Initialize(argc, argv);
}

bool CKorvantelApp::OnInit()
{
    StartLogging();
    LoadProfile();
    LoadConfiguration();
    CheckIldaFolder();
    RegisterDocumentKinds();
    CreateMainFrame();
    OpenCommandLineFile();
    return true;
}

void CKorvantelApp::StartLogging()
{
    ConfigureLogFile(PathFromWide(GetAppDataFolder()) / "korvantel.log");
}

void CKorvantelApp::LoadProfile()
{
    const std::filesystem::path file = ProfileFilePath();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    wxFileConfig* profile = nullptr;
    const bool regular = std::filesystem::is_regular_file(status);
    if (regular && std::filesystem::file_size(file, ec) > kMaxProfileBytes && !ec) {
        // Set aside as an unreadable configuration is: the next save starts a new profile, and
        // the file stays for whoever wants to look at it.
        std::filesystem::path aside = file;
        aside += ".bad";
        const std::string size = std::to_string(std::filesystem::file_size(file, ec));
        std::filesystem::rename(file, aside, ec);
        const std::string reason = "Settings file " + PathToUtf8(file) + " is " + size + " bytes, more than settings take";
        if (ec) {
            LogWarning(reason + "; moving it to " + PathToUtf8(aside) + " failed: " + ec.message() +
                       "; the settings are not kept.");
            wxMemoryInputStream nothing(nullptr, 0);
            delete wxConfigBase::Set(new wxFileConfig(nothing));
            return;
        }
        LogWarning(reason + "; moved to " + PathToUtf8(aside) + ", using defaults.");
    }
    if (regular || status.type() == std::filesystem::file_type::not_found) {
        profile = new wxFileConfig(GetAppName(), GetVendorName(), wxString(PathToWide(file)), wxEmptyString,
                                   wxCONFIG_USE_LOCAL_FILE);
    } else {
        // A pipe, a device or a folder is no settings file: the toolkit would write its own beside
        // it and rename it over the name with the device's mode (rw-rw-rw- for /dev/zero). The
        // settings then live in memory only.
        LogWarning("Settings file " + PathToUtf8(file) + " cannot be used: " +
                   (ec ? ec.message() : std::string("not a regular file")) + "; the settings are not kept.");
        wxMemoryInputStream nothing(nullptr, 0);
        profile = new wxFileConfig(nothing);
    }
    delete wxConfigBase::Set(profile);
}

// Each document library adds its kinds here, once, through the registration call it exposes.
void CKorvantelApp::RegisterDocumentKinds()
{
    m_documentKinds = CDocumentKinds();
    RegisterModelDocumentKinds(m_documentKinds);
    RegisterPlaybackDocumentKinds(m_documentKinds);
    RegisterDrawingDocumentKinds(m_documentKinds);
    RegisterVisionDocumentKinds(m_documentKinds);
}

void CKorvantelApp::LoadConfiguration()
{
    const std::wstring keptAside = shellconfig::Load();
    if (keptAside.empty()) return;
    // Otherwise the user finds the set-up gone with nothing but a log line to say why.
    m_prompts->ShowMessage(nullptr,
                           L"Unable to load configuration. The file was kept as\r\n\r\n" + keptAside +
                               L"\r\n\r\nand the default settings are used.",
                           LoadStringResource(str::ProductName), MessageIcon::Warning);
}

void CKorvantelApp::CheckIldaFolder()
{
    // A folder whose status cannot be read is kept: it may come back (a network share).
    if (CheckFolder(shellconfig::IldaFolder()) != FolderState::Missing) return;
    shellconfig::SetIldaFolder(DocumentsFolder());
    try {
        shellconfig::Save();
    } catch (const std::exception& e) {
        m_prompts->ShowMessage(nullptr, L"Unable to save configuration.\r\n\r\n" + Utf8ToWide(e.what()),
                               LoadStringResource(str::ProductName), MessageIcon::Error);
    }
}

void CKorvantelApp::CreateMainFrame()
{
    MainFrameOptions options;
    wxConfigBase* profile = wxConfigBase::Get();
    options.appLook = profile->ReadLong("ApplicationLook", cmd::AppLookDefault);
    options.updateServer = profile->Read(kUpdateServerKey, kDefaultUpdateServer).ToStdString(wxConvUTF8);
    options.releaseNotesAddress = profile->Read(kReleaseNotesKey, kDefaultReleaseNotes).ToStdWstring();

    // Updater is started through the current link when the program is installed with one.
    options.programFolder = PathToWide(LaunchPath(PathFromWide(GetProgramFolder(true))).parent_path()) + L"/";
    m_mainFrame = new CMainFrame(*m_prompts, *m_displays, std::move(options));
    m_mainFrame->SetDocumentKinds(&m_documentKinds);
    m_mainFrame->LoadRecentFiles(*profile);
    SetTopWindow(m_mainFrame);
    m_mainFrame->Show();
    m_mainFrame->Maximize();
}

void CKorvantelApp::OpenCommandLineFile()
{
    wxCmdLineParser parser(argc, argv);
    parser.AddParam("file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    if (parser.Parse(false) != 0 || parser.GetParamCount() == 0) return;
    const std::wstring path = parser.GetParam(0).ToStdWstring();
    try {
        m_mainFrame->OpenFile(path);
    } catch (const std::exception& e) {
        LogInfo(std::string("The file of the command line was not opened: ") + e.what());
        // Over the main window, which is up by now: a file that did not open is never just gone.
        m_mainFrame->TellOpenFailure(GetFileName(path), e);
    }
    if (!m_mainFrame->CurrentFrame()) m_mainFrame->RestoreBrowserFrame();
}

int CKorvantelApp::OnExit()
{
    if (wxConfigBase* profile = wxConfigBase::Get(false)) profile->Flush();
    delete wxConfigBase::Set(nullptr);
    shellconfig::Unload();
    return wxApp::OnExit();
}

bool CKorvantelApp::OnExceptionInMainLoop()
{
    std::wstring text = L"An unexpected error occurred.";
    try {
        throw;
    } catch (const std::exception& e) {
        text = Utf8ToWide(e.what());
    } catch (...) {
    }
    LogError("Unhandled exception: " + WideToUtf8(text));
    m_prompts->ShowMessage(m_mainFrame, text, LoadStringResource(str::ProductName), MessageIcon::Error);
    return true;
}

void CKorvantelApp::OnUnhandledException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        LogError(std::string("Unhandled exception: ") + e.what());
    } catch (...) {
        LogError("Unhandled exception.");
    }
}

void CKorvantelApp::OnAppAbout(wxCommandEvent&)
{
    CAboutDlg dialog(m_mainFrame);
    m_prompts->RunModal(dialog);
}

void CKorvantelApp::OnUpdateAbout(wxUpdateUIEvent& event) { event.Enable(true); }
