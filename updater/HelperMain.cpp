// UpdaterHelper: installs a downloaded package into an installation that only root may change.
// Updater runs it through pkexec as "UpdaterHelper <version> <package> <manifest>". It trusts
// none of its arguments: the installation root is the one it is itself installed in, the key is
// its own, and the files are copied into a private folder and verified again there (manifest
// signature and version, package size and hash) before anything is unpacked. It installs only
// a version newer than its own. Exit code 0 when installed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "updater/PackageInstall.h"
#include "updater/PackageManifest.h"
#include "updater/PrivateTempDir.h"
#include "updater/TrustedKey.h"
#include "updater/VersionText.h"

namespace {

enum ExitCode : int {
    kInstalled = 0,
    kBadArguments = 1,
    kNotVerified = 2,
    kNotInstalled = 3,
};

// Copies at most limit bytes of source into a new file of the private folder; false when the
// source is not a readable regular file or is larger than limit.
bool CopyInto(const std::string& source, PrivateTempDir& temp, const std::string& name, uint64_t limit, UniqueFd& copy)
{
    UniqueFd in = OpenRegularFileForReading(source);
    if (!in.IsOpen()) return false;
    copy = temp.CreateFile(name);
    std::vector<char> buffer(1 << 16);
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        if (total > limit) return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(copy.Get(), buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
    return true;
}

std::vector<uint8_t> ReadCopy(int fd, size_t limit)
{
    std::vector<uint8_t> bytes(limit);
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

int Run(int argc, char** argv)
{
    if (argc != 4 || !ParseUpdateVersion(argv[1])) return kBadArguments;
    const std::string version = argv[1];
    if (!IsNewerUpdateVersion(version, AppVersion)) {
        LogWarning("Only a newer version than " + std::string(AppVersion) + " is installed.");
        return kNotVerified;
    }
    const std::filesystem::path self = ProgramFilePath();
    const auto root = InstallRootOf(self);
    if (!root) {
        LogWarning("The helper is not installed in a version folder.");
        return kNotInstalled;
    }
    const PublicKey key = LoadTrustedKey(self.parent_path());

    PrivateTempDir temp("korvantel-helper");
    UniqueFd manifestFd;
    if (!CopyInto(argv[3], temp, "manifest", kMaxManifestBytes, manifestFd)) return kNotVerified;
    const auto manifest = ReadSignedManifest(ReadCopy(manifestFd.Get(), kMaxManifestBytes), key);
    if (!manifest || manifest->version != version) return kNotVerified;
    UniqueFd packageFd;
    if (!CopyInto(argv[2], temp, "package", manifest->size, packageFd) ||
        !PackageMatchesManifest(packageFd.Get(), *manifest))
        return kNotVerified;

    const std::atomic<bool> never{false};
    try {
        InstallVersion(*root, version, packageFd.Get(), never);
    } catch (const InstallError& e) {
        LogWarning(e.what());
        return kNotInstalled;
    }
    return kInstalled;
}

}  // namespace

int main(int argc, char** argv)
{
    // Files made as root are readable and runnable by everyone and writable by root alone.
    ::umask(022);
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        LogError(std::string("The install helper failed: ") + e.what());
    }
    return kNotInstalled;
}
