// Update packages: a hostile gzip tar is unpacked into a scratch folder; whatever it holds, no
// file may appear outside that folder and every refusal is an InstallError.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "updater/PackageInstall.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch()
{
    static const fs::path root = [] {
        char pattern[] = "/tmp/korvantel-fuzz-unpack-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) __builtin_trap();
        fs::create_directory(fs::path(made) / "out");
        return fs::path(made);
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("package", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const std::atomic<bool> cancel{false};
    try {
        UnpackPackage(fd, Scratch() / "out", {1 << 20, 256}, cancel);
    } catch (const InstallError&) {
    }
    ::close(fd);
    // Only the output folder may exist beside nothing else.
    for (const auto& entry : fs::directory_iterator(Scratch()))
        if (entry.path().filename() != "out") __builtin_trap();
    for (const auto& entry : fs::directory_iterator(Scratch() / "out")) fs::remove_all(entry.path());
    return 0;
}
