// The program's own folder and the per-machine application-data folder, file-name parts of
// paths, new identifiers and the version text. Any thread.
#pragma once

#include <string>

// The program's version text.
inline constexpr char AppVersion[] = "2.9.1.0";

// The program's folder ending with a separator, or with wholePath the program file's path.
std::wstring GetProgramFolder(bool wholePath);

// The application-data folder, without a trailing separator.
std::wstring GetAppDataFolder();

// The text after the last '/' or '\' (a drive prefix "C:" counts as a root); empty when the
// path ends with a separator.
std::wstring GetFileName(const std::wstring& path);

// A new GUID as 36 upper-case characters without braces.
std::wstring NewGuidString();
