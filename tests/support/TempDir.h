// A unique temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // The path of name inside the folder as the program's wide text.
    std::wstring Wide(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

// The folder of the test support files in the source tree, wherever the test runs from and
// however the compiler was handed the source's path.
std::filesystem::path TestSupportFolder();

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
