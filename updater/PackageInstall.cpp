/*
 * Unpacks a package into a staging folder beside the installed versions, renames it to its version
 * name and then points the current link at it. InstallVersion runs these steps in that order, so
 * current changes only after the complete folder is in place. UnpackPackage checks the entries
 * itself before libarchive writes them, and SwapCurrentLink replaces the link by a rename. Errors
 * travel as InstallError, and StagingFolder removes the unfinished folder while the exception
 * unwinds.
 */
#include "updater/PackageInstall.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "updater/VersionText.h"

namespace fs = std::filesystem;

namespace {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Keeps empty parts: "a//b/" gives "a", "", "b" and "", the last because the loop also runs with
// start at the end of the name. The parts are views into name, so its text must outlive them.
std::vector<std::string_view> Components(std::string_view name)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The entry's name relative to the package root without "." and empty parts; nullopt when it
// is absolute, empty or climbs with "..".
std::optional<std::string> CleanEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::string clean;
    for (const std::string_view part : Components(name)) {
        // Dropping these parts gives each path one spelling, so "a/./b" and "a//b" both become
        // "a/b" and count as a repeat in UnpackPackage.
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (!clean.empty()) clean += '/';
        clean += part;
    }
    // A name such as "./" has nothing left and is refused, so an archive may not carry an entry
    // for its own root.
    if (clean.empty()) return std::nullopt;
    return clean;
}

// A link may only lead below its own folder: relative and without "..". Checking ".." by text
// alone is not enough once links chain (a link to ".." inside a folder reached through another
// link), so no ".." is taken at all.
bool IsSafeLinkTarget(std::string_view target)
{
    if (target.empty() || target.front() == '/') return false;
    for (const std::string_view part : Components(target))
        if (part == "..") return false;
    return true;
}

// For content that breaks a rule of this code; Fail is for errors that libarchive reports.
[[noreturn]] void Refuse(const std::string& what, std::string_view name)
{
    throw InstallError("The package was refused: " + what + " (" + std::string(name) + ")");
}

[[noreturn]] void Fail(const std::string& what, archive* a)
{
    // libarchive owns this text and may have none. It is copied into the exception, because
    // unwinding frees the archive handle.
    const char* detail = a ? archive_error_string(a) : nullptr;
    throw InstallError(what + (detail ? std::string(": ") + detail : std::string()));
}

std::string CurrentLinkTarget(const std::string& version)
{
    // Relative to the folder that holds the link, so the link still resolves when the whole
    // installation is moved.
    return std::string(kVersionsFolder) + "/" + version;
}

bool CurrentPointsAt(const fs::path& root, const std::string& version)
{
    std::error_code ec;
    // Compares the files behind both paths, following links. A missing current or version folder
    // gives false, so a first install goes ahead.
    return fs::equivalent(root / kCurrentLink, root / kVersionsFolder / version, ec) && !ec;
}

// Flushes the folder's own entries, so that a rename made in it can outlast a power cut. This is
// best effort: no failure is reported.
void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Removes a folder that an unfinished install left, unless it was handed on.
class StagingFolder {
public:
    explicit StagingFolder(fs::path path) : m_path(std::move(path)) {}
    ~StagingFolder()
    {
        if (m_path.empty()) return;
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Two holders of one path would both remove the folder, even after one of them was released.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& Path() const { return m_path; }
    // To be called once the folder has been renamed; the empty path tells the destructor to leave
    // the disk alone.
    void Release() { m_path.clear(); }

private:
    fs::path m_path;
};

}  // namespace

void UnpackPackage(int fd, const fs::path& dest, const UnpackLimits& limits, const std::atomic<bool>& cancel)
{
    // libarchive reads from the current position, and a descriptor that was just written through
    // stands at its end. A pipe cannot seek and fails here.
    if (::lseek(fd, 0, SEEK_SET) != 0) throw InstallError("The package cannot be read.");
    std::error_code ec;
    // Secure extraction refuses any symbolic link on the way, so the folder is named by its
    // real path.
    const fs::path root = fs::canonical(dest, ec);
    if (ec || !fs::is_directory(root)) throw InstallError("The package folder is missing.");

    std::unique_ptr<archive, ReadFree> in(archive_read_new());
    std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
    if (!in || !out) throw InstallError("Out of memory.");
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // PERM applies the modes set below exactly, whatever the umask is. The two SECURE options
    // check again at the time of writing: with a link "a" already unpacked, an entry "a/x" is not
    // written through it.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    // Reads in blocks of 64 KiB. libarchive does not close a descriptor opened this way, so fd
    // stays the caller's.
    if (archive_read_open_fd(in.get(), fd, 1 << 16) != ARCHIVE_OK) Fail("The package is not an archive", in.get());

    std::map<std::string, bool> seen;  // name -> is a folder
    // Sum of the block lengths accepted so far. It never passes limits.maxBytes, so
    // limits.maxBytes - bytes below cannot wrap around.
    uint64_t bytes = 0;
    size_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // Anything but a clean header ends the install, libarchive's warnings included.
        if (r != ARCHIVE_OK) Fail("The package is damaged", in.get());
        if (cancel) throw InstallError("Cancelled.");
        if (++entries > limits.maxEntries) Refuse("too many entries", "");

        const char* rawName = archive_entry_pathname(entry);
        if (!rawName) Refuse("unreadable name", "");
        const auto name = CleanEntryName(rawName);
        if (!name) Refuse("name outside the package", rawName);
        if (archive_entry_hardlink(entry)) Refuse("hard link", rawName);

        const auto type = archive_entry_filetype(entry);
        const bool isFolder = type == AE_IFDIR;
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) Refuse("special file", rawName);
        // Archives may list a folder more than once, so only folder after folder is let through. A
        // second file or link of the same name, or a file where a folder was, is refused.
        if (const auto [it, added] = seen.emplace(*name, isFolder); !added && !(isFolder && it->second))
            Refuse("repeated name", rawName);

        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !IsSafeLinkTarget(target)) Refuse("link out of its folder", rawName);
        }
        if (type == AE_IFREG) {
            const la_int64_t size = archive_entry_size(entry);
            // Tests the declared size before the file is created: with a limit of 100 and 70 bytes
            // used, a file of 31 is refused. The blocks are counted again as they arrive.
            if (size < 0 || static_cast<uint64_t>(size) > limits.maxBytes - bytes) Refuse("too large", rawName);
        }

        // Plain modes: no set-id or sticky bits, nobody but the owner writes.
        const mode_t perm = archive_entry_perm(entry);
        // Any execute bit makes a file 0755, otherwise it is 0644: 04711 becomes 0755 and 0600
        // becomes 0644.
        archive_entry_set_perm(entry, isFolder || (perm & 0111) ? 0755 : 0644);
        archive_entry_set_pathname(entry, (root / *name).c_str());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK) Fail("The package cannot be unpacked", out.get());

        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int d = archive_read_data_block(in.get(), &block, &length, &offset);
                if (d == ARCHIVE_EOF) break;
                if (d != ARCHIVE_OK) Fail("The package is damaged", in.get());
                if (cancel) throw InstallError("Cancelled.");
                if (length > limits.maxBytes - bytes) Refuse("too large", rawName);
                bytes += length;
                if (archive_write_data_block(out.get(), block, length, offset) != ARCHIVE_OK)
                    Fail("The package cannot be unpacked", out.get());
            }
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) Fail("The package cannot be unpacked", out.get());
    }
    if (entries == 0) Refuse("empty", "");
    // libarchive sets the final times and modes of folders only on close, so an error there shows
    // up only here.
    if (archive_write_close(out.get()) != ARCHIVE_OK) Fail("The package cannot be unpacked", out.get());
}

// Works on the path's text alone: /opt/x/versions/V/tool gives /opt/x when V parses as a version.
// No link is resolved.
std::optional<fs::path> InstallRootOf(const fs::path& programFile)
{
    const fs::path versionFolder = programFile.parent_path();
    const fs::path versions = versionFolder.parent_path();
    if (!ParseUpdateVersion(versionFolder.filename().string()) || versions.filename() != kVersionsFolder)
        return std::nullopt;
    return versions.parent_path();
}

void InstallVersion(const fs::path& root, const std::string& version, int packageFd,
                    const std::atomic<bool>& cancel, const UnpackLimits& limits)
{
    // The text becomes part of paths that are created and removed below, so it is checked before
    // any use.
    if (!ParseUpdateVersion(version)) throw InstallError("Not a version: " + version);
    // Must come before the removal below, which would otherwise delete the version that current
    // leads to.
    if (CurrentPointsAt(root, version)) return;

    const fs::path versions = root / kVersionsFolder;
    if (::mkdir(versions.c_str(), 0755) != 0 && errno != EEXIST)
        throw InstallError("Cannot make " + versions.string() + ": " + std::strerror(errno));

    // Made inside versions so that the later rename stays on one file system. mkdtemp replaces the
    // X characters in pattern, which then holds the real path.
    std::string pattern = (versions / (".incoming-" + version + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw InstallError("Cannot make a folder in " + versions.string());
    StagingFolder staging{fs::path(pattern)};

    // The folder keeps mkdtemp's mode 0700 while it fills and is opened to 0755 only when
    // complete.
    UnpackPackage(packageFd, staging.Path(), limits, cancel);
    // Last point where cancel is heeded; from here the install runs to its end or throws.
    if (cancel) throw InstallError("Cancelled.");
    ::chmod(staging.Path().c_str(), 0755);

    // A folder of that version that is not in use is a left-over of an earlier attempt.
    const fs::path target = versions / version;
    std::error_code ec;
    // symlink_status does not follow a link, so even a dangling link of that name is found, and
    // remove_all deletes the link, not what it leads to.
    if (fs::exists(fs::symlink_status(target, ec))) {
        fs::remove_all(target, ec);
        if (ec) throw InstallError("Cannot replace " + target.string() + ": " + ec.message());
    }
    if (::rename(staging.Path().c_str(), target.c_str()) != 0)
        throw InstallError("Cannot move the new version into place: " + std::string(std::strerror(errno)));
    staging.Release();
    // Flushed before the swap, so that current is not switched to a folder whose new name has yet
    // to be flushed.
    SyncFolder(versions);
    // If this throws, the complete version folder stays and the next attempt replaces it, while
    // current keeps its old target.
    SwapCurrentLink(root, version);
}

void SwapCurrentLink(const fs::path& root, const std::string& version)
{
    if (!ParseUpdateVersion(version)) throw InstallError("Not a version: " + version);
    const std::string target = CurrentLinkTarget(version);
    // The new link is made under a fresh name, then renamed over the old one in one step.
    fs::path temporary;
    // symlink never replaces an existing name, so a left-over from an earlier process with the
    // same id only moves the loop to the next number. It gives up after number 101 or on any other
    // error.
    for (int attempt = 0;; ++attempt) {
        temporary = root / (".current-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        if (::symlink(target.c_str(), temporary.c_str()) == 0) break;
        if (errno != EEXIST || attempt > 100)
            throw InstallError("Cannot make the link " + temporary.string() + ": " + std::strerror(errno));
    }
    // rename replaces the link itself and does not follow it. A real folder named current makes it
    // fail.
    if (::rename(temporary.c_str(), (root / kCurrentLink).c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw InstallError("Cannot swap the link " + (root / kCurrentLink).string() + ": " + std::strerror(error));
    }
    SyncFolder(root);
}
