// Copies of a user's files (music, ILDA files) into the program's folders, in chunks, so that
// another thread can watch how far a copy got and stop it between two chunks. A copy is
// written under a temporary name in the target's folder, flushed, and renamed over the target
// only when whole: a cancel or a failure leaves no partial file under the target's name, no
// temporary file, and a target that existed as it was. Failures throw FileError with the
// system's text. Any thread; a FileCopyWatch may be shared by the copying thread and watchers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

// The bytes read and written between two looks at the step (and at a cancel).
inline constexpr size_t kFileCopyChunkBytes = size_t{1} << 20;

// Told on the copying thread before the first chunk and after each one: bytes copied so far
// and the source's size when it was opened. False stops the copy.
using FileCopyStep = std::function<bool(uint64_t copied, uint64_t total)>;

// Copies source (a regular file, as InputFile takes it) over target as described above; the
// new file's mode is the old target's, else the one the umask gives. True when copied; false
// when step stopped it.
bool CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target, const FileCopyStep& step = {});

// Copies source into destination (made, or truncated) and flushes it, for a caller that renames
// its own temporary files into place. True when copied; false when step stopped it. Whenever it
// does not return true, destination is removed again.
bool CopyFileInto(const std::filesystem::path& source, const std::filesystem::path& destination, const FileCopyStep& step = {});

// One copy as the thread that runs it and the threads that watch it share it. Every member is
// safe from any thread.
class FileCopyWatch {
public:
    void Cancel() { m_cancelled.store(true); }
    bool Cancelled() const { return m_cancelled.load(); }
    uint64_t Copied() const { return m_copied.load(); }
    uint64_t Total() const { return m_total.load(); }
    // For the copy: records where it is; false once cancelled.
    bool Step(uint64_t copied, uint64_t total)
    {
        m_total.store(total);
        m_copied.store(copied);
        return !m_cancelled.load();
    }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<uint64_t> m_copied{0};
    std::atomic<uint64_t> m_total{0};
};

// How an operation copies a user's file over a target (CopyFileReplacing): the windows' copier
// runs it on a worker with a progress window and Cancel; DirectFileCopier copies at once.
class IFileCopier {
public:
    virtual ~IFileCopier() = default;
    // True when copied; false when the user cancelled (nothing changed). Throws FileError.
    virtual bool Copy(const std::filesystem::path& source, const std::filesystem::path& target) = 0;
};

// Copies on the calling thread, with no way to cancel.
class DirectFileCopier final : public IFileCopier {
public:
    bool Copy(const std::filesystem::path& source, const std::filesystem::path& target) override
    {
        return CopyFileReplacing(source, target);
    }
};
