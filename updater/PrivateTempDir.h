// A private folder for what Updater downloads: made with mode 0700 below the temporary folder
// ($TMPDIR, else /tmp), its files created exclusively (never an existing file, never through a
// symbolic link) with mode 0600, and removed with everything in it when the object goes, on
// every path. One thread at a time.
#pragma once

#include <filesystem>
#include <string>

// An open file descriptor, closed when the holder goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release();

private:
    int m_fd = -1;
};

class PrivateTempDir {
public:
    // Throws std::system_error when the folder cannot be made.
    explicit PrivateTempDir(const std::string& prefix);
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path PathOf(const std::string& name) const { return m_path / name; }

    // A new file named name (one plain component) open for reading and writing. Throws
    // std::system_error when it exists already or cannot be made.
    UniqueFd CreateFile(const std::string& name);

private:
    std::filesystem::path m_path;
    UniqueFd m_dir;
};

// Opens an existing regular file for reading; an invalid holder when the last component is a
// symbolic link or the file is not a regular file. Nothing else (a device, a pipe) is ever
// opened, so a path from someone else is safe to give even to the elevated helper.
UniqueFd OpenRegularFileForReading(const std::filesystem::path& path);
