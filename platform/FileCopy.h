// Copies of a user's files (music, ILDA files) into the program's folders, in chunks, so that
// another thread can watch how far a copy got and stop it between two chunks, or while the
// whole file is flushed to the disk. A copy is written under a temporary name in the target's
// folder, flushed, and renamed over the target only when whole: a cancel or a failure leaves no
// partial file under the target's name, no temporary file, and a target that existed as it was.
// Failures throw FileError with the system's text; a source whose size changes during the copy
// (another program writes it) fails with FileError(Read) and one of the texts below, while one
// deleted meanwhile is read on to its end. Any thread; a FileCopyWatch may be shared by the
// copying thread and watchers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

// The bytes read and written between two looks at the step (and at a cancel).
inline constexpr size_t kFileCopyChunkBytes = size_t{1} << 20;

// Why a copy failed whose source ended short of, or went past, the size it had when opened.
inline constexpr char kFileCopyShrank[] = "The file became shorter while it was copied.";
inline constexpr char kFileCopyGrew[] = "The file grew while it was copied.";

// Told on the copying thread before the first chunk, after each one, and a last time with
// finishing set once every byte is written and flushed, just before the copy takes its place:
// bytes copied so far and the source's size when it was opened. False stops the copy, at the
// last look too; once that one said true, the copy ends whole (or fails).
using FileCopyStep = std::function<bool(uint64_t copied, uint64_t total, bool finishing)>;

// Copies source (a regular file, as InputFile takes it) over target as described above; the
// new file's mode is the old target's, else the one the umask gives. True when copied; false
// when step stopped it.
bool CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target, const FileCopyStep& step = {});

// Copies source into destination (made, or truncated) and flushes it, for a caller that renames
// its own temporary files into place. True when copied; false when step stopped it. Whenever it
// does not return true, destination is removed again.
bool CopyFileInto(const std::filesystem::path& source, const std::filesystem::path& destination, const FileCopyStep& step = {});

// One copy as the thread that runs it and the threads that watch it share it. A cancel and the
// copy's last look decide once between them whether the copy stops or ends whole. Every member
// is safe from any thread.
class FileCopyWatch {
public:
    // Asks the copy to stop; false when that came too late: the copy had passed its last look
    // and ends whole.
    bool Cancel()
    {
        State expected = State::Copying;
        return m_state.compare_exchange_strong(expected, State::Cancelled) || expected == State::Cancelled;
    }
    bool Cancelled() const { return m_state.load() == State::Cancelled; }
    // Whether the copy passed its last look, after which no cancel stops it.
    bool Finishing() const { return m_state.load() == State::Finishing; }
    uint64_t Copied() const { return m_copied.load(); }
    uint64_t Total() const { return m_total.load(); }
    // For the copy (a FileCopyStep): records where it is; false once cancelled.
    bool Step(uint64_t copied, uint64_t total, bool finishing)
    {
        m_total.store(total);
        m_copied.store(copied);
        if (!finishing) return m_state.load() != State::Cancelled;
        State expected = State::Copying;
        return m_state.compare_exchange_strong(expected, State::Finishing) || expected == State::Finishing;
    }

private:
    enum class State {
        Copying,    // a cancel still stops the copy
        Cancelled,  // the copy stops at its next look
        Finishing,  // past the last look: the copy ends whole
    };
    std::atomic<State> m_state{State::Copying};
    std::atomic<uint64_t> m_copied{0};
    std::atomic<uint64_t> m_total{0};
};

// How an operation copies a user's file over a target (CopyFileReplacing): the windows' copier
// runs it on a worker with a progress window and Cancel; DirectFileCopier copies at once.
class IFileCopier {
public:
    virtual ~IFileCopier() = default;
    // True when copied; false when the user cancelled (nothing changed). A cancel after the
    // copy's last look is refused and the copy ends whole. Throws FileError.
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
