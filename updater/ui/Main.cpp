// The Updater program: "Updater <version> <path of the main program>". Wrong arguments end it
// at once with exit code 0, before any window or network access. Otherwise it shows its window,
// which downloads, verifies and installs that version and starts the main program again.
// Settings: the update server is the main program's "UpdateServer" profile entry; the maker's
// key is the one beside the program or built in.
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/msgdlg.h>

#include <cstdlib>

#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "updater/PackageInstall.h"
#include "updater/TrustedKey.h"
#include "updater/ui/UpdaterDialog.h"
#include "updater/VersionText.h"

namespace {

constexpr char kUpdateServerKey[] = "UpdateServer";
constexpr char kDefaultUpdateServer[] = "https://www.ostrelkamb.com";

UpdaterArguments g_arguments;

// The main program's per-user profile: $XDG_CONFIG_HOME (default ~/.config) + "/Ostrel Kamb/Korvantel.conf".
std::filesystem::path ProfileFile()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return PathFromUtf8(config) / "Ostrel Kamb" / "Korvantel.conf";
    const char* home = std::getenv("HOME");
    return PathFromUtf8(home && *home ? home : "/") / ".config" / "Ostrel Kamb" / "Korvantel.conf";
}

UpdateSettings LoadSettings()
{
    UpdateSettings settings;
    wxFileConfig profile("Korvantel", "Ostrel Kamb", wxString(PathToWide(ProfileFile())), wxEmptyString,
                         wxCONFIG_USE_LOCAL_FILE);
    settings.server = profile.Read(kUpdateServerKey, kDefaultUpdateServer).ToStdString(wxConvUTF8);
    const std::filesystem::path self = ProgramFilePath();
    settings.key = LoadTrustedKey(self.parent_path());
    settings.installRoot = InstallRootOf(self).value_or(std::filesystem::path());
    settings.helper = self.parent_path() / kHelperFileName;
    return settings;
}

}  // namespace

class CUpdaterApp : public wxApp {
public:
    bool OnInit() override
    {
        SetVendorName("Ostrel Kamb");
        SetAppName("Korvantel");
        ConfigureLogFile(AppDataDirectory() / "updater.log");
        auto* dialog = new CUpdaterDialog(g_arguments, LoadSettings(), [](wxWindow* owner, const std::wstring& text) {
            wxMessageBox(wxString(text), wxEmptyString, wxOK | wxICON_WARNING, owner);
        });
        SetTopWindow(dialog);
        dialog->Show();
        dialog->Raise();
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(CUpdaterApp);

int main(int argc, char** argv)
{
    const auto arguments = ParseUpdaterArguments(argc, argv);
    if (!arguments) return 0;
    g_arguments = *arguments;
    return wxEntry(argc, argv);
}
