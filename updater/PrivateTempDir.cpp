#include "updater/PrivateTempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0) ::close(m_fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

int UniqueFd::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

PrivateTempDir::PrivateTempDir(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp makes the folder with mode 0700 and a name nobody could have taken before.
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
    m_dir = UniqueFd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_dir.IsOpen()) {
        const int error = errno;
        ::rmdir(pattern.c_str());
        throw std::system_error(error, std::generic_category(), "open temporary folder");
    }
}

PrivateTempDir::~PrivateTempDir()
{
    // Only plain files are ever made here; remove_all also copes with anything else and never
    // follows a symbolic link out of the folder.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

UniqueFd PrivateTempDir::CreateFile(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw std::system_error(EINVAL, std::generic_category(), "temporary file name");
    UniqueFd fd(::openat(m_dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) throw std::system_error(errno, std::generic_category(), "create temporary file");
    return fd;
}

UniqueFd OpenRegularFileForReading(const std::filesystem::path& path)
{
    // A path handle opens nothing yet (no device or pipe is ever opened, even when a folder on
    // the way is swapped meanwhile); the file itself is opened only once it is known to be a
    // regular file, through that very handle.
    UniqueFd handle(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.IsOpen()) return {};
    struct stat info {};
    if (::fstat(handle.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const std::string reopen = "/proc/self/fd/" + std::to_string(handle.Get());
    return UniqueFd(::open(reopen.c_str(), O_RDONLY | O_CLOEXEC));
}
