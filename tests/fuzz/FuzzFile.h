// Gives fuzz input a file path without touching the disk: an in-memory file reached through
// /proc/self/fd, as the readers under test open files by path.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size)
    {
        m_fd = ::memfd_create("fuzz", MFD_CLOEXEC);
        if (m_fd < 0) return;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        m_path = L"/proc/self/fd/" + std::to_wstring(m_fd);
    }
    ~FuzzFile()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    const std::wstring& path() const { return m_path; }

private:
    int m_fd = -1;
    std::wstring m_path;
};
