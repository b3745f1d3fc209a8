/*
 * Carries one update from a version text to a restarted main program. DownloadAndInstall rejects
 * bad or not newer versions first, then fetches the signed manifest, whose version and size govern
 * the package download that follows. Only a package that matches its manifest reaches Install,
 * which either writes the version itself or runs the helper and judges it by its exit code. Cancel
 * is looked at between the steps and passed into the downloads and the direct install. The outcome
 * is later turned into user texts by OutcomeMessage and OutcomeStatus.
 */
#include "updater/UpdateWorker.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <vector>

#include "platform/Log.h"
#include "platform/Text.h"
#include "updater/PackageDownload.h"
#include "updater/PackageInstall.h"
#include "updater/PrivateTempDir.h"
#include "updater/ProcessStart.h"

namespace fs = std::filesystem;

namespace {

// Trailing slashes are dropped first, so a server setting with or without them gives the same
// address.
std::string DocumentAddress(std::string server, const std::string& file)
{
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/documents/" + file;
}

// A canWrite callback in the settings replaces the real check entirely. access() also fails for a
// path that does not exist.
bool CanWrite(const UpdateSettings& settings, const fs::path& path)
{
    if (settings.canWrite) return settings.canWrite(path);
    return ::access(path.c_str(), W_OK) == 0;
}

// Reads from offset 0 with pread, so it does not matter where writing left the file position.
// Short reads are continued; end of file or an error ends the loop, and the result is cut to the
// bytes really read.
std::vector<uint8_t> ReadAll(int fd, size_t limit)
{
    std::vector<uint8_t> bytes(limit);
    size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::pread(fd, bytes.data() + done, limit - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// Passes progress on only when the share has grown by at least 1/1000, or at the end.
class ProgressThrottle {
public:
    explicit ProgressThrottle(IUpdateView& view) : m_view(view) {}
    void operator()(uint64_t received, uint64_t total)
    {
        // The added 1 keeps the step above zero for small totals: 5,000,000 bytes give a step of
        // 5001, 500 bytes a step of 1.
        const uint64_t step = total / 1000 + 1;
        if (received < m_last + step && received != total) return;
        // Stops the final value from being reported twice, yet lets a first report of 0 through
        // when total is 0 as well.
        if (received == m_last && m_reported) return;
        m_last = received;
        m_reported = true;
        m_view.OnDownloadProgress(received, total);
    }

private:
    IUpdateView& m_view;
    uint64_t m_last = 0;
    bool m_reported = false;
};

// An InstallError ends here as an outcome; other exceptions pass to DownloadAndInstall, which by
// then counts them as a failed install.
UpdateOutcome Install(const UpdaterArguments& arguments, const UpdateSettings& settings, int packageFd,
                      const fs::path& packagePath, const fs::path& manifestPath, const std::atomic<bool>& cancel)
{
    const fs::path& root = settings.installRoot;
    if (root.empty()) {
        LogWarning("Updater is not installed in a version folder; nothing can be installed.");
        return UpdateOutcome::InstallFailed;
    }
    std::error_code ec;
    const fs::path versions = root / kVersionsFolder;
    // On a first install the versions folder does not exist yet and CanWrite would refuse it, so
    // then the root alone decides.
    const bool direct = CanWrite(settings, root) && (!fs::exists(versions, ec) || CanWrite(settings, versions));
    if (direct) {
        try {
            InstallVersion(root, arguments.version, packageFd, cancel);
        } catch (const InstallError& e) {
            // A cancelled install can also surface as an InstallError, so the flag is asked before
            // the failure is logged.
            if (cancel) return UpdateOutcome::Cancelled;
            LogWarning(std::string("The new version was not installed: ") + e.what());
            return UpdateOutcome::InstallFailed;
        }
    } else {
        if (!fs::is_regular_file(settings.helper, ec)) {
            LogWarning("The install helper is missing: " + settings.helper.string());
            return UpdateOutcome::InstallFailed;
        }
        // The helper runs as root: it takes only these paths and verifies everything again.
        const auto status = RunAndWait(settings.pkexec, {settings.helper.string(), arguments.version,
                                                         packagePath.string(), manifestPath.string()});
        // No status means the elevation program did not start or did not exit normally. RunAndWait
        // blocks and knows nothing of cancel, so a cancel during the elevated install is noticed
        // only after it.
        if (!status || *status != 0) {
            LogWarning("The elevated install did not succeed (status " +
                       (status ? std::to_string(*status) : std::string("none")) + ").");
            return UpdateOutcome::InstallFailed;
        }
    }
    // A cancel that came during a successful install still gives Cancelled, which keeps the caller
    // from starting the main program.
    return cancel ? UpdateOutcome::Cancelled : UpdateOutcome::Done;
}

}  // namespace

std::string PackageFileName(const std::string& version) { return "KorvantelInstaller_" + version + ".tar.gz"; }
std::string ManifestFileName(const std::string& version) { return "KorvantelInstaller_" + version + ".manifest"; }

UpdateOutcome DownloadAndInstall(const UpdaterArguments& arguments, const UpdateSettings& settings,
                                 IUpdateView& view, const std::atomic<bool>& cancel)
{
    // Checked before the text goes into file names and addresses.
    if (!ParseUpdateVersion(arguments.version)) return UpdateOutcome::DownloadFailed;
    // Whether installed directly or through the helper (which checks again): nothing is fetched
    // for the running version or an older one.
    if (!IsNewerUpdateVersion(arguments.version, settings.runningVersion)) {
        LogWarning("Only a newer version than " + settings.runningVersion + " is installed, not " + arguments.version + ".");
        return UpdateOutcome::NotNewer;
    }
    // Tells the catch block which half failed: an exception before the install starts is a
    // download failure, a later one an install failure.
    bool installing = false;
    try {
        // Lives inside the try block, so it is destroyed before the main program is started and
        // before the catch block runs. The descriptors are declared after it and therefore go
        // first.
        PrivateTempDir temp("korvantel-update");
        const std::string manifestName = ManifestFileName(arguments.version);
        const std::string packageName = PackageFileName(arguments.version);

        DownloadOptions options;
        options.caFile = settings.caFile;
        options.lowSpeedSeconds = settings.lowSpeedSeconds;
        options.maxBytes = kMaxManifestBytes;
        UniqueFd manifestFd = temp.CreateFile(manifestName);
        DownloadResult result = DownloadToFile(DocumentAddress(settings.server, manifestName), manifestFd.Get(),
                                               options, {}, cancel);
        if (result == DownloadResult::Cancelled) return UpdateOutcome::Cancelled;
        if (result != DownloadResult::Done) return UpdateOutcome::DownloadFailed;

        // Reading one byte past the limit keeps an oversized file from looking like one that just
        // fits.
        const auto manifest = ReadSignedManifest(ReadAll(manifestFd.Get(), kMaxManifestBytes + 1), settings.key);
        // A valid signature alone does not show that this is the requested version: a signed
        // manifest of another version could lie under this name.
        if (!manifest || manifest->version != arguments.version) {
            LogWarning("The manifest of version " + arguments.version + " was refused.");
            return UpdateOutcome::DownloadFailed;
        }

        // The manifest's size is the most that is accepted of the package.
        options.maxBytes = manifest->size;
        UniqueFd packageFd = temp.CreateFile(packageName);
        ProgressThrottle throttle(view);
        // Progress is measured against the signed size; the total reported by the transfer is
        // ignored.
        result = DownloadToFile(
            DocumentAddress(settings.server, packageName), packageFd.Get(), options,
            [&](uint64_t received, uint64_t) { throttle(received, manifest->size); }, cancel);
        if (result == DownloadResult::Cancelled) return UpdateOutcome::Cancelled;
        if (result != DownloadResult::Done) return UpdateOutcome::DownloadFailed;
        if (!PackageMatchesManifest(packageFd.Get(), *manifest)) {
            LogWarning("The package of version " + arguments.version + " does not match its manifest.");
            return UpdateOutcome::DownloadFailed;
        }
        if (cancel) return UpdateOutcome::Cancelled;

        installing = true;
        view.OnInstalling();
        // The direct install uses the open descriptor, while the helper is a separate process and
        // gets the paths.
        const UpdateOutcome outcome = Install(arguments, settings, packageFd.Get(), temp.PathOf(packageName),
                                              temp.PathOf(manifestName), cancel);
        if (outcome != UpdateOutcome::Done) return outcome;
    } catch (const std::exception& e) {
        LogWarning(std::string("The update failed: ") + e.what());
        if (cancel) return UpdateOutcome::Cancelled;
        return installing ? UpdateOutcome::InstallFailed : UpdateOutcome::DownloadFailed;
    }
    // Started by its path, which leads through the current link to the new version.
    StartProgram(arguments.programPath, {});
    return UpdateOutcome::Done;
}

// An empty text tells the dialog to close without a message box. NotNewer shares the install text
// here; OutcomeStatus tells the two apart.
std::wstring OutcomeMessage(UpdateOutcome outcome)
{
    switch (outcome) {
    case UpdateOutcome::DownloadFailed:
        return kDownloadFailedText;
    case UpdateOutcome::NotNewer:
    case UpdateOutcome::InstallFailed:
        return kInstallFailedText;
    case UpdateOutcome::Done:
    case UpdateOutcome::Cancelled:
        break;
    }
    return {};
}

std::wstring OutcomeStatus(UpdateOutcome outcome, const std::string& version, const std::string& runningVersion)
{
    const std::wstring asked = Utf8ToWide(version);
    switch (outcome) {
    case UpdateOutcome::DownloadFailed:
        return L"Version " + asked + L" could not be downloaded.";
    case UpdateOutcome::NotNewer:
        return L"Version " + asked + L" is not newer than the installed version " + Utf8ToWide(runningVersion) + L".";
    case UpdateOutcome::InstallFailed:
        return L"Version " + asked + L" could not be installed.";
    case UpdateOutcome::Done:
    case UpdateOutcome::Cancelled:
        break;
    }
    return {};
}
