// Conversions between the program's wide text and the encodings at its boundaries:
// UTF-8 (files, XML, paths, sockets, libraries) and UTF-16 code units (binary files).
// Malformed input never fails: each bad UTF-8 sequence becomes U+FFFD; a lone UTF-16 surrogate
// is kept as its code unit, so UTF-16 text goes back unit for unit (in UTF-8 it becomes
// U+FFFD). Pure functions, any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

std::wstring Utf16ToWide(std::u16string_view utf16);
std::u16string WideToUtf16(std::wstring_view wide);

// Paths are built from UTF-8, never from a wide string implicitly.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::filesystem::path PathFromWide(std::wstring_view wide);
std::string PathToUtf8(const std::filesystem::path& path);
std::wstring PathToWide(const std::filesystem::path& path);

// ASCII-only case folding; enough for file extensions and names compared case-insensitively.
std::wstring AsciiLower(std::wstring_view text);
