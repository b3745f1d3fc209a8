// Folder search by wildcard and the lower-case copy used to compare names. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Every entry of folder (files and directories, "." and ".." never) whose name matches pattern
// ('*' any run, '?' one character), compared case-insensitively, as folder + '/' + name.
// Sorted case-insensitively (then by exact name) so that "the first match" is the same on every
// machine. Empty when the folder is missing or nothing matches.
std::vector<std::wstring> FindFiles(const std::wstring& folder, const std::wstring& pattern);
// The same search, keeping each entry's path as the system gave it: a name that is not valid
// UTF-8 is matched by its lossy wide form but its path still opens the file.
std::vector<std::filesystem::path> FindFilePaths(const std::filesystem::path& folder, const std::wstring& pattern);

// A copy with every character passed through towlower (ASCII in the program's "C" locale).
std::wstring ToLower(const std::wstring& text);
