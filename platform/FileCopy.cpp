#include "platform/FileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <vector>

#include "platform/FileIo.h"

namespace {

// Reads source to its end in chunks into write, telling step before the first chunk and after
// each, then flushes it with sync and gives step its last look; false when step stopped it.
// A source that ends before or after the size it was opened with was written meanwhile: the
// copy would not be the file its caller measured, so it fails.
template <typename Write, typename Sync>
bool CopyChunks(InputFile& source, Write&& write, Sync&& sync, const FileCopyStep& step)
{
    const uint64_t total = source.Size();
    if (step && !step(0, total, false)) return false;
    std::vector<uint8_t> buffer(kFileCopyChunkBytes);
    uint64_t copied = 0;
    for (;;) {
        const size_t n = source.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        // Before the bytes go out: a file that keeps growing would otherwise be read for ever.
        if (n > total - copied) throw FileError(FileError::Kind::Read, kFileCopyGrew);
        write(std::span<const uint8_t>(buffer.data(), n));
        copied += n;
        if (step && !step(copied, total, false)) return false;
    }
    if (copied != total) throw FileError(FileError::Kind::Read, kFileCopyShrank);
    // Flushing a large file takes seconds: a cancel meanwhile still stops the copy.
    sync();
    return !step || step(copied, total, true);
}

class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    ~OwnedDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int Get() const { return m_fd; }
    void Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) throw FileError(FileError::Kind::Close, SystemErrorText(errno));
    }

private:
    int m_fd;
};

void WriteWhole(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileError::Kind::Write, SystemErrorText(errno));
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
}

}  // namespace

bool CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target, const FileCopyStep& step)
{
    InputFile input(source);
    AtomicFileWriter output(target);
    if (!CopyChunks(input, [&](std::span<const uint8_t> bytes) { output.Write(bytes); }, [&] { output.Sync(); }, step)) return false;
    output.Commit();
    return true;
}

bool CopyFileInto(const std::filesystem::path& source, const std::filesystem::path& destination, const FileCopyStep& step)
{
    InputFile input(source);
    bool copied = false;
    OwnedDescriptor output(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (output.Get() < 0) throw FileError(FileError::Kind::Open, SystemErrorText(errno));
    struct RemovedUnlessCopied {
        const std::filesystem::path& path;
        const bool& copied;
        ~RemovedUnlessCopied()
        {
            if (!copied) ::unlink(path.c_str());
        }
    } removed{destination, copied};
    const auto sync = [&] {
        if (::fsync(output.Get()) != 0) throw FileError(FileError::Kind::Write, SystemErrorText(errno));
    };
    if (!CopyChunks(input, [&](std::span<const uint8_t> bytes) { WriteWhole(output.Get(), bytes); }, sync, step)) return false;
    output.Close();
    copied = true;
    return true;
}
