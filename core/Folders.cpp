/*
 * Gives folder and file-name text built on the platform's paths, plus new identifiers.
 */
#include "core/Folders.h"

#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

std::wstring GetProgramFolder(bool wholePath)
{
    const std::wstring path = PathToWide(ProgramFilePath());
    if (wholePath) return path;
    const size_t slash = path.find_last_of(L'/');
    // The slash is kept, so "/opt/app/run" gives "/opt/app/".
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
    // Skips a drive prefix as well as folders of either slash style: "C:a.dmx" and "C:\x\a.dmx"
    // both give "a.dmx", and a trailing slash gives an empty name.
    size_t start = 0;
    if (path.size() >= 2 && path[1] == L':' &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')))
        start = 2;
    const size_t slash = path.find_last_of(L"/\\");
    if (slash != std::wstring::npos && slash + 1 > start) start = slash + 1;
    return path.substr(start);
}

std::wstring NewGuidString() { return NewUuidText(); }
