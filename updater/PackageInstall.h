// Installs a verified package as one version folder of an installation:
//   <root>/versions/<version>/   the unpacked package (the programs and their data)
//   <root>/current               relative symbolic link to versions/<version>, swapped atomically
// The programs are started through <root>/current, so a swap makes the next start use the new
// version while a running one keeps its files. Blocking; the worker or the helper thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

inline constexpr char kVersionsFolder[] = "versions";
inline constexpr char kCurrentLink[] = "current";

class InstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UnpackLimits {
    uint64_t maxBytes = uint64_t(4) << 30;  // all file contents together
    size_t maxEntries = 100000;
};

// Unpacks the gzip-compressed tar archive in fd into the existing folder dest. Entries are
// refused (InstallError; what was written stays for the caller to remove) when their name is
// absolute, empty or has a ".." component, when they are anything but files, folders and
// symbolic links (hard links, devices, pipes), when a file name repeats, when a symbolic link's
// target is absolute or has a ".." component (so it can only point below its own folder), or
// when the limits are passed. Set-user-id, set-group-id and sticky bits and write bits for
// group and others are dropped; owners are not restored. Cancel ends with InstallError.
void UnpackPackage(int fd, const std::filesystem::path& dest, const UnpackLimits& limits,
                   const std::atomic<bool>& cancel);

// The installation root of a program file at <root>/versions/<version>/<file>; nullopt when the
// file does not sit in such a layout.
std::optional<std::filesystem::path> InstallRootOf(const std::filesystem::path& programFile);

// Unpacks into a new folder beside the installed versions, moves it to versions/<version> and
// swaps current to it. An existing versions/<version> that current does not point at is
// replaced; when current already points at it, nothing changes. Throws InstallError; on
// failure current is untouched and no partial folder stays.
void InstallVersion(const std::filesystem::path& root, const std::string& version, int packageFd,
                    const std::atomic<bool>& cancel, const UnpackLimits& limits = {});

// Makes root/current point at versions/<version> with one rename, so that every moment sees
// either the old or the new target.
void SwapCurrentLink(const std::filesystem::path& root, const std::string& version);

