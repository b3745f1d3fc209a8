/*
 * Turns environment variables, a display count or a list of files into plain values for the shell.
 * The functions share no state and need no order of calls. Both per-user locations fall back on
 * HomeFolder when their own variable is unset or empty.
 */
#include "app/ShellRules.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/IldaFile.h"
#include "platform/Text.h"

namespace {

std::filesystem::path HomeFolder()
{
    const char* home = std::getenv("HOME");
    return PathFromUtf8(home && *home ? home : "/");
}

}  // namespace

FolderState CheckFolder(const std::wstring& path)
{
    if (path.empty()) return FolderState::Missing;
    std::error_code ec;
    const auto status = std::filesystem::status(PathFromWide(path), ec);
    // A path that does not exist can set ec as well, so the type is tested too; otherwise a plain
    // missing folder would count as Unknown.
    if (ec && status.type() != std::filesystem::file_type::not_found) return FolderState::Unknown;
    return status.type() == std::filesystem::file_type::directory ? FolderState::Directory
                                                                  : FolderState::Missing;
}

std::vector<MonitorItem> BuildMonitorItems(int displayCount, const std::wstring& videoDisplay)
{
    std::vector<MonitorItem> items;
    // Seven displays still give five items, with ids 40109 to 40113; a count of zero or less gives
    // an empty list.
    for (int n = 1; n <= std::min(displayCount, kMaxVideoMonitors); ++n) {
        std::wstring name = L"Monitor " + std::to_wstring(n);
        // Compared before name is moved into the item.
        const bool checked = name == videoDisplay;
        items.push_back({40108 + n, std::move(name), checked});
    }
    return items;
}

std::wstring ToggleVideoDisplay(const std::wstring& videoDisplay, const std::wstring& chosen)
{
    return chosen == videoDisplay ? std::wstring() : chosen;
}

std::vector<LaserFrame> ReadMergedIldaFrames(std::vector<std::wstring> paths)
{
    // Sorts the function's own copy, so the caller's order stays.
    std::sort(paths.begin(), paths.end());
    std::vector<LaserFrame> merged;
    for (const std::wstring& path : paths) {
        IldaFile file = ReadIldaFile(path);
        for (LaserFrame& frame : file.frames) merged.push_back(std::move(frame));
    }
    return merged;
}

void WriteIldaFrames(const std::wstring& path, const std::vector<LaserFrame>& frames)
{
    CIldaFileWriter writer(path, 4, static_cast<int>(frames.size()));
    for (const LaserFrame& frame : frames) writer.WriteFrame(frame);
    writer.Close();
}

std::filesystem::path ProfileFilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path base =
        config && *config ? PathFromUtf8(config) : HomeFolder() / ".config";
    return base / "Ostrel Kamb" / "Korvantel.conf";
}

std::wstring DocumentsFolder()
{
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents)
        return Utf8ToWide(documents);
    const std::filesystem::path home = HomeFolder();
    std::error_code ec;
    // With ec passed, a folder that cannot be examined counts as absent instead of throwing.
    if (std::filesystem::is_directory(home / "Documents", ec)) return PathToWide(home / "Documents");
    return PathToWide(home);
}
