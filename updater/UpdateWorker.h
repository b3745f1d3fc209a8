// What Updater does on its worker thread: downloads the signed manifest and the package of the
// requested version over https into a private temporary folder, verifies the manifest's
// signature and version and the package's size and hash, installs the package (directly, or
// through the helper under pkexec when the installation is not writable by the user), starts
// the main program again and removes the temporary folder on every path. The view's calls come
// from the worker thread; cancel may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Folders.h"
#include "updater/PackageManifest.h"
#include "updater/VersionText.h"

inline constexpr wchar_t kDownloadFailedText[] =
    L"Unable to download the new installer.\r\n\r\nTry again later or report this propblem to Ostrel Kamb.";
inline constexpr wchar_t kInstallFailedText[] = L"Unable to run installer.";

inline constexpr char kHelperFileName[] = "UpdaterHelper";

// Reports of the worker, called on the worker thread.
class IUpdateView {
public:
    virtual ~IUpdateView() = default;
    // Package bytes received of total; called again only when the share has grown by 1/1000.
    virtual void OnDownloadProgress(uint64_t received, uint64_t total) = 0;
    // The package is downloaded and verified; installing starts now.
    virtual void OnInstalling() = 0;
};

struct UpdateSettings {
    std::string server;                          // "https://host[:port]" of the update server
    PublicKey key{};                             // the maker's key
    std::string caFile;                          // trusted CAs for the server; empty: the system's
    std::filesystem::path installRoot;           // empty: not installed in the version layout
    std::filesystem::path helper;                // absolute path of UpdaterHelper
    std::string pkexec = "pkexec";               // the elevation program, looked up on PATH
    std::function<bool(const std::filesystem::path&)> canWrite;  // empty: access(W_OK)
    long lowSpeedSeconds = 30;                   // a stalled download fails after this
    std::string runningVersion = AppVersion;     // only a newer version is installed
};

enum class UpdateOutcome {
    Done,            // installed; the main program was started again
    DownloadFailed,  // download, signature, version, size or hash failed: kDownloadFailedText
    NotNewer,        // not newer than the running version, nothing fetched: kInstallFailedText
    InstallFailed,   // no installation, elevation refused or cancelled, install failed:
                     // kInstallFailedText
    Cancelled,       // cancel was set; nothing further was started
};

// The package's and manifest's file names on the server, in its folder "documents".
std::string PackageFileName(const std::string& version);
std::string ManifestFileName(const std::string& version);

UpdateOutcome DownloadAndInstall(const UpdaterArguments& arguments, const UpdateSettings& settings,
                                 IUpdateView& view, const std::atomic<bool>& cancel);

// The text the user sees for an outcome; empty when there is none.
std::wstring OutcomeMessage(UpdateOutcome outcome);
// What the window reads while an outcome's message is shown, in place of the step that ended:
// what became of version (the running one being runningVersion); empty when there is no message.
std::wstring OutcomeStatus(UpdateOutcome outcome, const std::string& version, const std::string& runningVersion);
