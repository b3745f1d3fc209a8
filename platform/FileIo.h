// Whole-file reads, atomic replacement of a user's file, and a plain output file whose
// every failure is reported. Errors throw FileError carrying the system's text
// (strerror of the failing call). Objects belong to one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class FileError : public std::runtime_error {
public:
    enum class Kind {
        Open,   // the file could not be opened or created
        Read,   // reading failed
        Write,  // writing or flushing failed
        Close,  // closing or renaming into place failed
    };
    FileError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The text of the current errno, as strerror gives it.
std::string SystemErrorText(int error);

// A file open for reading, taken only when it is a regular file: a named pipe would block the
// open or the reads for ever and a device could be read without end, so anything else (pipe,
// device, socket, folder) fails as an open does, with FileError(Open) and the text of EISDIR for
// a folder, EINVAL otherwise. The file is opened without waiting, then checked, then read with
// ordinary blocking reads.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The size when the file was opened.
    uint64_t Size() const { return m_size; }
    // Reads up to n bytes, fewer only at the end of the file; FileError(Read) on failure.
    size_t Read(uint8_t* out, size_t n);
    // Reads up to n bytes at offset, fewer only at the end of the file, without moving the
    // position Read reads from; FileError(Read) on failure.
    size_t ReadAt(uint64_t offset, uint8_t* out, size_t n);

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// What tells a file's contents apart from what the same name held before or holds later, as
// far as the system keeps it: the file (device and inode), its size and its times of last change
// (of the data and of the file itself, the latter set by the system only).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file path names (links followed); none when it cannot be read.
std::optional<FileStamp> StampOfFile(const std::filesystem::path& path);

// Refuses, as InputFile does, a name that is not a regular file readable now, for a name handed
// to a library that opens the file itself (OpenCV, GStreamer): a named pipe would block its open
// for ever and a device would be read without end. Throws FileError(Open) with InputFile's texts.
// The file is opened without waiting and closed again; the library opens the name anew.
void CheckRegularFile(const std::filesystem::path& path);

// Why a name cannot be handed to a library that opens it itself: empty for a regular file that
// can be opened for reading now (checked as CheckRegularFile does), "not a regular file" for a
// named pipe, device, socket or folder, the system's text otherwise (missing, a loop of links, no
// permission).
std::string RegularFileProblem(const std::filesystem::path& path);

// Reads a whole regular file (see InputFile); a file larger than maxBytes fails with
// FileError(Read, "File too large.").
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes = uint64_t(1) << 31);

// Writes to a temporary file in the target's folder; Commit flushes it to disk and renames it
// over the target. Until Commit succeeds the old file is untouched; a writer destroyed without
// Commit removes its temporary file. The new file keeps the old file's permission bits when that
// is a regular file (a device's or a pipe's never: the new file is made as any other). A
// successful Commit also removes the temporary files of the same target that saves killed
// before their end left behind (those whose process is no longer running).
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::span<const uint8_t> bytes);
    void Write(std::string_view text);
    // Flushes what is written to the disk without renaming it: Commit after it is quick.
    void Sync();
    void Commit();

private:
    void RemoveStaleTemporaries() const;

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
};

void WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// A file created or truncated for writing, byte for byte; writes go straight to the system so
// that a failure surfaces at the call that caused it. The destructor closes without reporting.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::span<const uint8_t> bytes);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// True for one plain file-name component: not empty, no separator or NUL, not "." or "..".
// Names taken from documents must pass this before they become part of a path.
bool IsPlainFileName(std::wstring_view name);
