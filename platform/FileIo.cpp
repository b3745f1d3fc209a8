#include "platform/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <cstring>
#include <optional>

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

namespace {

// Reads until n bytes came or the file ended, through read (from the file's offset) or pread (from
// offset when one is given); a signal does not cut it short.
size_t ReadWhole(int fd, uint8_t* out, size_t n, std::optional<uint64_t> offset)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = offset ? ::pread(fd, out + got, n - got, static_cast<off_t>(*offset + got))
                                 : ::read(fd, out + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileError::Kind::Read, SystemErrorText(errno));
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

}  // namespace

size_t InputFile::Read(uint8_t* out, size_t n) { return ReadWhole(m_fd, out, n, std::nullopt); }

size_t InputFile::ReadAt(uint64_t offset, uint8_t* out, size_t n) { return ReadWhole(m_fd, out, n, offset); }

std::optional<FileStamp> StampOfFile(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                     ns(st.st_mtim), ns(st.st_ctim)};
}

void CheckRegularFile(const std::filesystem::path& path) { InputFile checked(path); }

std::string RegularFileProblem(const std::filesystem::path& path)
{
    constexpr char kNotRegular[] = "not a regular file";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return SystemErrorText(errno);
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SystemErrorText(errno);
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? std::string() : kNotRegular;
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
    // Only a regular file's mode is the user's choice: a device or a pipe under the name (or behind
    // a link) says nothing about who may read a document, and a device's rw-rw-rw- would leave the
    // new file open to anyone.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(m_fd, st.st_mode & 07777);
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

void AtomicFileWriter::Sync()
{
    if (m_fd < 0) throw FileError(FileError::Kind::Write, "The file is already closed.");
    if (::fsync(m_fd) != 0) throw FileError(FileError::Kind::Write, SystemErrorText(errno));
}

void AtomicFileWriter::Commit()
{
    if (m_fd < 0) throw FileError(FileError::Kind::Close, "The file is already closed.");
    Sync();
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
    RemoveStaleTemporaries();
}

namespace {

// The process id of a temporary file name of target's: the target's name, then
// ".<process id>.<counter>.<8 hex digits>.tmp" as the writer makes them; 0 for any other name.
pid_t TemporaryOwner(std::string_view name, std::string_view target)
{
    if (name.size() <= target.size() + 1 || name.substr(0, target.size()) != target || name[target.size()] != '.') return 0;
    std::string_view rest = name.substr(target.size() + 1);
    const auto number = [&rest](size_t maxDigits, uint64_t& value) {
        size_t n = 0;
        value = 0;
        while (n < rest.size() && n < maxDigits && rest[n] >= '0' && rest[n] <= '9') value = value * 10 + uint64_t(rest[n++] - '0');
        if (n == 0 || n >= rest.size() || rest[n] != '.') return false;
        rest.remove_prefix(n + 1);
        return true;
    };
    uint64_t pid = 0, counter = 0;
    if (!number(10, pid) || !number(10, counter) || pid == 0 || pid > uint64_t(INT32_MAX)) return 0;
    if (rest.size() != 12 || rest.substr(8) != ".tmp") return 0;
    for (char c : rest.substr(0, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    return static_cast<pid_t>(pid);
}

}  // namespace

void AtomicFileWriter::RemoveStaleTemporaries() const
{
    // A save killed at its write, sync or rename leaves its full-size temporary beside the file;
    // the next save removes those of this file whose process is gone (a running one may still be
    // saving). Nothing else in the folder is touched, and failures here change nothing saved.
    const std::string target = m_target.filename().native();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_target.parent_path().empty() ? "." : m_target.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const pid_t owner = TemporaryOwner(it->path().filename().native(), target);
        if (owner == 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        std::error_code kind;
        if (it->is_regular_file(kind) && !it->is_symlink(kind)) ::unlink(it->path().c_str());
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
