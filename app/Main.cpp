// The Korvantel program. The process-wide objects are built here in order and go in the
// reverse order: the crash-report sender, then the application object (built, run and deleted
// by wxEntry). The driver-manager registry is a static of the output library made on first use;
// it goes after main returns, last of all, with every manager, driver and device library.
#include <wx/app.h>

#include "app/CrashReportSender.h"
#include "app/KorvantelApp.h"
#include "platform/Folders.h"
#include "platform/MemoryReuse.h"
#include "platform/Text.h"

wxIMPLEMENT_APP_NO_MAIN(CKorvantelApp);

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    int exitCode = 0;
    {
        CrashReportSender crashReportSender(PathFromWide(GetAppDataFolder()), "Korvantel_2_9", "Korvantel",
                                            AppVersion);
        exitCode = wxEntry(argc, argv);
    }
    return exitCode;
}
