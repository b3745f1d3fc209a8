#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <cstring>

namespace {

void WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileError::Kind::Write, SystemErrorText(errno));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace

std::string SystemErrorText(int error)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("Unknown error");
}

InputFile::InputFile(const std::filesystem::path& path)
{
    // Checked before the open too, so that a device is not even opened (opening some has effects).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw FileError(FileError::Kind::Open, SystemErrorText(errno));
    const auto refuse = [](const struct stat& s) {
        throw FileError(FileError::Kind::Open, SystemErrorText(S_ISDIR(s.st_mode) ? EISDIR : EINVAL));
    };
    if (!S_ISREG(st.st_mode)) refuse(st);
    // Without waiting: the name may have become a pipe since.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) throw FileError(FileError::Kind::Open, SystemErrorText(errno));
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        const struct stat seen = st;
        ::close(m_fd);
        m_fd = -1;
        if (S_ISREG(seen.st_mode)) throw FileError(FileError::Kind::Open, SystemErrorText(error));
        refuse(seen);
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    m_size = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

size_t InputFile::Read(uint8_t* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(m_fd, out + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileError::Kind::Read, SystemErrorText(errno));
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes)
{
    InputFile file(path);
    if (file.Size() > maxBytes) throw FileError(FileError::Kind::Read, "File too large.");
    std::vector<uint8_t> out(static_cast<size_t>(file.Size()));
    out.resize(file.Read(out.data(), out.size()));
    // A file that grew since it was opened is read to its end all the same, within the limit.
    uint8_t more[65536];
    while (const size_t n = file.Read(more, sizeof more)) {
        if (out.size() + n > maxBytes) throw FileError(FileError::Kind::Read, "File too large.");
        out.insert(out.end(), more, more + n);
    }
    return out;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target) : m_target(target)
{
    // O_EXCL with 0666 lets the umask decide the mode of a new file, as for any other file.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.%08x.tmp", static_cast<int>(::getpid()),
                      counter.fetch_add(1), static_cast<unsigned>(random()));
        m_temp = target.native() + suffix;
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) throw FileError(FileError::Kind::Open, SystemErrorText(errno));
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) ::fchmod(m_fd, st.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
}

void AtomicFileWriter::Write(std::span<const uint8_t> bytes)
{
    if (m_fd < 0) throw FileError(FileError::Kind::Write, "The file is already closed.");
    WriteAll(m_fd, bytes.data(), bytes.size());
}

void AtomicFileWriter::Write(std::string_view text)
{
    Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void AtomicFileWriter::Commit()
{
    if (m_fd < 0) throw FileError(FileError::Kind::Close, "The file is already closed.");
    if (::fsync(m_fd) != 0) throw FileError(FileError::Kind::Write, SystemErrorText(errno));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(m_temp.c_str());
        throw FileError(FileError::Kind::Close, SystemErrorText(error));
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_temp.c_str());
        throw FileError(FileError::Kind::Close, SystemErrorText(error));
    }
}

void WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes)
{
    AtomicFileWriter writer(target);
    writer.Write(bytes);
    writer.Commit();
}

OutputFile::OutputFile(const std::filesystem::path& path)
{
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) throw FileError(FileError::Kind::Open, SystemErrorText(errno));
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

void OutputFile::Write(std::span<const uint8_t> bytes)
{
    if (m_fd < 0) throw FileError(FileError::Kind::Write, SystemErrorText(EBADF));
    WriteAll(m_fd, bytes.data(), bytes.size());
}

void OutputFile::Close()
{
    if (m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) throw FileError(FileError::Kind::Close, SystemErrorText(errno));
}

bool IsPlainFileName(std::wstring_view name)
{
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c == L'\0') return false;
    return true;
}
