/*
 * Checks the way from a compressed tar archive to an installed version, with real files in
 * temporary folders. Archives are built in memory from entry lists, written to disk and handed
 * over as open descriptors. The first tests unpack into a plain folder and look at modes, refused
 * entries and limits. The later ones install into a root that holds a versions folder and a link
 * named current, where a new version must be complete before the link moves to it. Refusals are
 * expected as InstallError.
 */
#include "updater/PackageInstall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/TempDir.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/PrivateTempDir.h"

namespace fs = std::filesystem;
using Kind = TarEntry::Kind;

namespace {

// Writes the archive under a fixed name and returns a read-only descriptor that closes itself. A
// second call with the same folder replaces the file, so the tests keep each descriptor in its own
// scope.
UniqueFd PackageFile(const TempDir& dir, const std::string& bytes)
{
    WriteBytes(dir / "package.tar.gz", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return UniqueFd(::open((dir / "package.tar.gz").c_str(), O_RDONLY | O_CLOEXEC));
}

// A file that can't be opened reads as an empty string, so a comparison with expected text fails
// rather than the helper.
std::string Contents(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An entry holds name, kind, contents, link target and mode. The modes are wider than what may
// remain after unpacking, one name starts with "./", and share/korvantel has no entry of its own,
// so unpacking has to make that folder for the files in it.
std::vector<TarEntry> GoodPackage(const std::string& version)
{
    return {{"Korvantel", Kind::File, ProgramStub(version), "", 04755},
            {"./share/", Kind::Folder, "", "", 0777},
            {"share/korvantel/readme.txt", Kind::File, "hello", "", 0666},
            {"share/korvantel/latest.txt", Kind::Link, "", "readme.txt", 0777}};
}

// For the runs that are not meant to be cancelled.
const std::atomic<bool> kNoCancel{false};

TEST(PackageInstall, UnpacksFilesFoldersAndLinksWithPlainModes)
{
    TempDir dir;
    fs::create_directory(dir / "out");
    const UniqueFd fd = PackageFile(dir, TarGz(GoodPackage("3.0.0.0")));
    UnpackPackage(fd.Get(), dir / "out", {}, kNoCancel);

    EXPECT_EQ(Contents(dir / "out/share/korvantel/readme.txt"), "hello");
    EXPECT_EQ(fs::read_symlink(dir / "out/share/korvantel/latest.txt"), "readme.txt");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out/Korvantel").c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits too; 0777 would hide a set-user-id bit
    // that was kept.
    EXPECT_EQ(info.st_mode & 07777, 0755u);  // set-user-id dropped
    ASSERT_EQ(::stat((dir / "out/share/korvantel/readme.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);  // nobody else writes
    ASSERT_EQ(::stat((dir / "out/share").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST(PackageInstall, HostileEntriesAreRefusedAndNothingLandsOutside)
{
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
    };
    // The entries after the first matter as much as the first: the repeated names, the hard link
    // and the write through a link are harmless until a later entry meets an earlier one. In
    // "write through a link" the target share lies inside the folder, yet lib/x is refused because
    // its path passes through the link.
    const Case cases[] = {
        {"dot-dot", {{"../escaped", Kind::File, "x"}}},
        {"dot-dot inside", {{"share/../../escaped", Kind::File, "x"}}},
        {"absolute", {{"/tmp/korvantel-escaped", Kind::File, "x"}}},
        {"absolute link", {{"lib", Kind::Link, "", "/etc"}}},
        {"link up", {{"lib", Kind::Link, "", "../escaped"}}},
        {"link up through a folder", {{"a/", Kind::Folder}, {"a/up", Kind::Link, "", "x/../.."}}},
        {"write through a link",
         {{"lib", Kind::Link, "", "share"}, {"share/", Kind::Folder}, {"lib/x", Kind::File, "x"}}},
        {"hard link", {{"f", Kind::File, "x"}, {"g", Kind::HardLink, "", "f"}}},
        {"fifo", {{"pipe", Kind::Fifo}}},
        {"repeated file", {{"f", Kind::File, "x"}, {"f", Kind::File, "y"}}},
        {"file replaced by a link", {{"f", Kind::File, "x"}, {"f", Kind::Link, "", "g"}}},
        {"no entries", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The target lies two levels down, so a path that climbs one or two levels still ends
        // inside the temporary folder, where the checks below can see it. A fresh folder for each
        // case keeps leftovers of one case out of the next.
        fs::create_directories(dir / "sub/out");
        const UniqueFd fd = PackageFile(dir, TarGz(c.entries));
        EXPECT_THROW(UnpackPackage(fd.Get(), dir / "sub/out", {}, kNoCancel), InstallError) << c.what;
        EXPECT_FALSE(fs::exists(dir / "escaped")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "sub/escaped")) << c.what;
        // The lookup follows links, so it would also find a file that had landed in share/x by way
        // of lib.
        EXPECT_FALSE(fs::exists(dir / "sub/out/lib/x")) << c.what;
    }
    // This path lies outside the temporary folders and so is looked at separately.
    EXPECT_FALSE(fs::exists("/tmp/korvantel-escaped"));
}

TEST(PackageInstall, LimitsAndDamageAreRefused)
{
    TempDir dir;
    fs::create_directory(dir / "out");
    // Two entries with 5001 bytes in all; the limits below are chosen so that one of them is
    // passed at a time.
    const std::string package = TarGz({{"big", Kind::File, std::string(5000, 'b')}, {"small", Kind::File, "s"}});
    {
        const UniqueFd fd = PackageFile(dir, package);
        // The limits are bytes first, then entries: 5000 bytes pass 4096, while 2 entries stay
        // well below 100.
        EXPECT_THROW(UnpackPackage(fd.Get(), dir / "out", {4096, 100}, kNoCancel), InstallError);
    }
    {
        const UniqueFd fd = PackageFile(dir, package);
        EXPECT_THROW(UnpackPackage(fd.Get(), dir / "out2", {}, kNoCancel), InstallError);  // no folder
    }
    // Start from an empty folder again, so that files left by an earlier attempt can't be the
    // cause of the next refusal.
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    {
        const UniqueFd fd = PackageFile(dir, package);
        // Now the bytes fit into 1 << 20 and the second entry passes the limit of 1.
        EXPECT_THROW(UnpackPackage(fd.Get(), dir / "out", {1 << 20, 1}, kNoCancel), InstallError);
    }
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    {
        // Half of the file still begins like a proper archive, so the damage shows only once the
        // data runs out.
        const UniqueFd fd = PackageFile(dir, package.substr(0, package.size() / 2));
        EXPECT_THROW(UnpackPackage(fd.Get(), dir / "out", {}, kNoCancel), InstallError);
    }
    {
        const UniqueFd fd = PackageFile(dir, "not an archive at all");
        EXPECT_THROW(UnpackPackage(fd.Get(), dir / "out", {}, kNoCancel), InstallError);
    }
    {
        // The flag is set before the call. Stopping on request ends in the same exception type as
        // a damaged archive.
        const std::atomic<bool> cancel{true};
        const UniqueFd fd = PackageFile(dir, package);
        EXPECT_THROW(UnpackPackage(fd.Get(), dir / "out", {}, cancel), InstallError);
    }
}

TEST(PackageInstall, InstallsBesideTheOldVersionAndSwapsTheCurrentLink)
{
    TempDir dir;
    TestInstallation installation(dir / "inst", "2.9.1.0");
    const UniqueFd fd = PackageFile(dir, TarGz(GoodPackage("3.0.0.0")));
    InstallVersion(installation.root, "3.0.0.0", fd.Get(), kNoCancel);

    // The link target is relative to the root, so it holds no trace of where the installation
    // lies.
    EXPECT_EQ(fs::read_symlink(installation.root / "current"), "versions/3.0.0.0");
    EXPECT_EQ(Contents(installation.LaunchPath()), ProgramStub("3.0.0.0"));
    // The old version must stay whole, since the link can be swapped back to it as done below.
    EXPECT_EQ(Contents(installation.VersionFolder("2.9.1.0") / "Korvantel"), ProgramStub("2.9.1.0"));
    // Nothing of the work is left: no incoming folder, no spare link.
    EXPECT_EQ(FolderEntries(installation.root), (std::vector<std::string>{"current", "versions"}));
    EXPECT_EQ(FolderEntries(installation.root / "versions"), (std::vector<std::string>{"2.9.1.0", "3.0.0.0"}));
    struct stat info {};
    ASSERT_EQ(::stat(installation.VersionFolder("3.0.0.0").c_str(), &info), 0);
    // Other users have to be able to enter the version folder to start the program.
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    // Back and forth: the link follows, the folders stay.
    SwapCurrentLink(installation.root, "2.9.1.0");
    EXPECT_EQ(Contents(installation.LaunchPath()), ProgramStub("2.9.1.0"));
    EXPECT_EQ(FolderEntries(installation.root), (std::vector<std::string>{"current", "versions"}));
    // The name becomes part of the link target, so text that is not a version is refused.
    EXPECT_THROW(SwapCurrentLink(installation.root, "../x"), InstallError);
}

TEST(PackageInstall, AFailedInstallLeavesTheCurrentVersionAndNoPartialFolder)
{
    TempDir dir;
    TestInstallation installation(dir / "inst", "2.9.1.0");
    // The first entry is good and the second is not, so the failure comes when there may already
    // be unpacked files to clear away. From a folder directly inside the root, "../../escaped"
    // leads to dir / "escaped", which is checked below.
    const UniqueFd fd = PackageFile(dir, TarGz({{"Korvantel", Kind::File, "new"}, {"../../escaped", Kind::File, "x"}}));
    EXPECT_THROW(InstallVersion(installation.root, "3.0.0.0", fd.Get(), kNoCancel), InstallError);
    EXPECT_EQ(fs::read_symlink(installation.root / "current"), "versions/2.9.1.0");
    EXPECT_EQ(FolderEntries(installation.root / "versions"), (std::vector<std::string>{"2.9.1.0"}));
    EXPECT_FALSE(fs::exists(dir / "escaped"));
}

TEST(PackageInstall, ALeftOverFolderOfTheVersionIsReplacedButTheCurrentOneIsKept)
{
    TempDir dir;
    TestInstallation installation(dir / "inst", "2.9.1.0");
    // Stands for an earlier attempt that left a folder behind; the extra entry shows whether the
    // folder was replaced or merely filled up.
    fs::create_directories(installation.VersionFolder("3.0.0.0") / "stale");
    {
        const UniqueFd fd = PackageFile(dir, TarGz(GoodPackage("3.0.0.0")));
        InstallVersion(installation.root, "3.0.0.0", fd.Get(), kNoCancel);
    }
    EXPECT_FALSE(fs::exists(installation.VersionFolder("3.0.0.0") / "stale"));
    EXPECT_EQ(fs::read_symlink(installation.root / "current"), "versions/3.0.0.0");

    // The version that current points at is never replaced under a running program, however
    // the link names it.
    fs::remove(installation.root / "current");
    fs::create_directory_symlink(installation.VersionFolder("3.0.0.0"), installation.root / "current");
    {
        const UniqueFd fd = PackageFile(dir, TarGz({{"Korvantel", Kind::File, "other"}}));
        // Must return without an exception: a version that is already current counts as installed,
        // and the differing package is not put in its place.
        InstallVersion(installation.root, "3.0.0.0", fd.Get(), kNoCancel);
    }
    EXPECT_EQ(Contents(installation.LaunchPath()), ProgramStub("3.0.0.0"));
}

TEST(PackageInstall, InstallRootIsFoundOnlyInTheVersionLayout)
{
    // The path has to read root/versions/number/program. The cases break one part at a time: no
    // versions folder, a name that is no version number, and a wrong folder name above a proper
    // number.
    EXPECT_EQ(InstallRootOf("/opt/k/versions/2.9.1.0/Updater"), std::optional<fs::path>("/opt/k"));
    EXPECT_FALSE(InstallRootOf("/opt/k/bin/Updater").has_value());
    EXPECT_FALSE(InstallRootOf("/opt/k/versions/latest/Updater").has_value());
    EXPECT_FALSE(InstallRootOf("/opt/k/other/2.9.1.0/Updater").has_value());
}

}  // namespace
