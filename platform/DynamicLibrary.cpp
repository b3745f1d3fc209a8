#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Log.h"

namespace {

// Where the loader actually found the file; a relative name means the search path held a
// relative folder such as ".", which we do not trust.
bool LoadedFromAbsolutePath(void* handle)
{
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    return map->l_name[0] == '/';
}

}  // namespace

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Unload();
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

DynamicLibrary DynamicLibrary::Open(const std::string& file, std::string* whyNot)
{
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (whyNot) {
            const char* error = ::dlerror();
            *whyNot = error ? error : "unknown error";
        }
        return {};
    }
    if (!LoadedFromAbsolutePath(handle)) {
        ::dlclose(handle);
        if (whyNot) *whyNot = "found through a relative path";
        return {};
    }
    return DynamicLibrary(handle);
}

DynamicLibrary DynamicLibrary::Load(std::string_view name)
{
    const std::string file = "lib" + std::string(name) + ".so";
    if (file.find('/') != std::string::npos) return {};
    const std::filesystem::path folder = ProgramDirectory();
    if (!folder.empty()) {
        std::error_code ec;
        const std::filesystem::path beside = folder / file;
        if (std::filesystem::exists(beside, ec)) {
            // A named pipe or a device here is skipped, as the loader would wait on the one for ever.
            if (const std::string problem = RegularFileProblem(beside); !problem.empty()) {
                LogWarning("Library " + beside.string() + " not loaded: " + problem);
            } else {
                DynamicLibrary library = Open(beside.string());
                if (library.IsLoaded()) return library;
            }
        }
    }
    // No slash: the loader's own search (run path, LD_LIBRARY_PATH, cache, system folders).
    return Open(file);
}

DynamicLibrary DynamicLibrary::LoadFile(const std::filesystem::path& absolutePath, std::string* whyNot)
{
    if (!absolutePath.is_absolute()) {
        if (whyNot) *whyNot = "not an absolute path";
        return {};
    }
    // The loader would wait for ever on a named pipe (and with it whoever waits for this load,
    // such as every device open behind the driver registry's lock); a device is no library.
    if (std::string problem = RegularFileProblem(absolutePath); !problem.empty()) {
        LogWarning("Library " + absolutePath.string() + " not loaded: " + problem);
        if (whyNot) *whyNot = std::move(problem);
        return {};
    }
    return Open(absolutePath.string(), whyNot);
}

void* DynamicLibrary::Symbol(const char* name) const
{
    if (!m_handle || !name) return nullptr;
    return ::dlsym(m_handle, name);
}

void DynamicLibrary::Unload()
{
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}
