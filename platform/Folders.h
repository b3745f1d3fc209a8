// Where the program and its data live on this machine, the file-name part of a path, new
// identifiers and the version text.
// Application data: $KORVANTEL_DATA_DIR when set, else $XDG_DATA_HOME (default
// ~/.local/share) + "/Ostrel Kamb/Korvantel". The program folder is that of /proc/self/exe.
// Reads the environment on every call; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The program's version text: the project version of the build (CMakeLists.txt).
inline constexpr char AppVersion[] = KORVANTEL_VERSION;

// The per-user settings profile holds a few kilobytes. A file far larger is none of ours (written
// over, a damaged disk), and the toolkit's reader converts all of it before the window shows.
inline constexpr std::uintmax_t kMaxProfileBytes = std::uintmax_t{4} << 20;

std::filesystem::path ProgramFilePath();
std::filesystem::path ProgramDirectory();
std::filesystem::path AppDataDirectory();

// The program's folder ending with a separator, or with wholePath the program file's path.
std::wstring GetProgramFolder(bool wholePath);

// The application-data folder, without a trailing separator.
std::wstring GetAppDataFolder();

// The text after the last '/' or '\' (a drive prefix "C:" counts as a root); empty when the
// path ends with a separator.
std::wstring GetFileName(const std::wstring& path);

// A new GUID as 36 upper-case characters without braces.
std::wstring NewGuidString();
