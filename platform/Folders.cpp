#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

std::filesystem::path ProgramFilePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::filesystem::path ProgramDirectory() { return ProgramFilePath().parent_path(); }

std::filesystem::path AppDataDirectory()
{
    if (const char* dir = std::getenv("KORVANTEL_DATA_DIR"); dir && *dir) return dir;
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
        }
        base = std::filesystem::path(home ? home : "/tmp") / ".local" / "share";
    }
    return base / "Ostrel Kamb" / "Korvantel";
}
