// Run-time loading of shared libraries (dlopen). A vendor library lib<name>.so is looked for in
// the program folder by absolute path first, then on the loader's search path; a copy found
// through a relative path (the working directory) is refused. A missing library or symbol is a
// failure value, never an exception. Load and unload from one thread; Symbol from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Unload(); }
    DynamicLibrary(DynamicLibrary&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // "ftd2xx" loads libftd2xx.so. Not loaded when it is found nowhere or cannot be loaded.
    static DynamicLibrary Load(std::string_view name);
    // One absolute path and nothing else; a relative path is refused, and so is a name that is no
    // regular file (a named pipe, a device), with a warning in the log. whyNot, when given,
    // receives the reason for a failure.
    static DynamicLibrary LoadFile(const std::filesystem::path& absolutePath, std::string* whyNot = nullptr);

    bool IsLoaded() const { return m_handle != nullptr; }
    // The address of an exported name, nullptr when the library or the name is missing.
    void* Symbol(const char* name) const;
    template <typename F>
    F Function(const char* name) const
    {
        return reinterpret_cast<F>(Symbol(name));
    }
    void Unload();

private:
    explicit DynamicLibrary(void* handle) : m_handle(handle) {}
    static DynamicLibrary Open(const std::string& file, std::string* whyNot = nullptr);

    void* m_handle = nullptr;
};
