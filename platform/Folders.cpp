/*
 * Works out the program's and the data folder's location as filesystem paths, then derives the
 * wide-string forms from those, so both forms name the same place. Nothing is created or cached
 * here. GetFileName works on the text alone, without asking the file system.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/Text.h"
#include "platform/Uuid.h"

std::filesystem::path ProgramFilePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::filesystem::path ProgramDirectory() { return ProgramFilePath().parent_path(); }

std::filesystem::path AppDataDirectory()
{
    // The override is used as it stands, without the two folder names added at the end.
    if (const char* dir = std::getenv("KORVANTEL_DATA_DIR"); dir && *dir) return dir;
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is ignored, as the folder would then depend on the current
    // directory.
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

std::wstring GetProgramFolder(bool wholePath)
{
    const std::wstring path = PathToWide(ProgramFilePath());
    if (wholePath) return path;
    const size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? std::wstring(L"./") : path.substr(0, slash + 1);
}

std::wstring GetAppDataFolder()
{
    std::wstring folder = PathToWide(AppDataDirectory());
    while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    return folder;
}

std::wstring GetFileName(const std::wstring& path)
{
    size_t start = 0;
    // A drive prefix is skipped even without a slash behind it: "C:report.txt" gives "report.txt".
    if (path.size() >= 2 && path[1] == L':' &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')))
        start = 2;
    const size_t slash = path.find_last_of(L"/\\");
    if (slash != std::wstring::npos && slash + 1 > start) start = slash + 1;
    return path.substr(start);
}

std::wstring NewGuidString() { return NewUuidText(); }
