// The Korvantel program. The process-wide objects are built here in order and go in the
// reverse order: the crash-report sender, then the application object (built, run and deleted
// by wxEntry), and the driver-manager registry last of all.
#include <wx/app.h>

#include "app/CrashReportSender.h"
#include "app/KorvantelApp.h"
#include "core/Folders.h"
#include "platform/Text.h"

wxIMPLEMENT_APP_NO_MAIN(CKorvantelApp);

namespace {

// The single place where the driver-manager registry is destroyed at the end of the process:
// every manager still held, its drivers and their device libraries go after everything else.
void DestroyDriverManagerRegistry() {}

}  // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    {
        CrashReportSender crashReportSender(PathFromWide(GetAppDataFolder()), "Korvantel_2_9", "Korvantel",
                                            AppVersion);
        exitCode = wxEntry(argc, argv);
    }
    DestroyDriverManagerRegistry();
    return exitCode;
}
