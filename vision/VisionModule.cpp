/*
 * Loads the vision library at first use and hands out its checked table of functions. VisionModule
 * looks for the file beside the program, has OpenVisionModule load and check it, and publishes the
 * table in an atomic pointer that later calls read without a lock. A failure leaves that pointer
 * null, so the next call starts again from the file.
 */
#include "vision/VisionModule.h"

#include <atomic>
#include <mutex>
#include <system_error>

#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"
#include "platform/Log.h"

const VisionModuleFunctions& OpenVisionModule(const std::filesystem::path& file, DynamicLibrary& library)
{
    // With an error_code, a path that cannot be examined counts as not found instead of throwing
    // filesystem_error.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw VisionModuleError("The vision module " + file.string() + " was not found. Reinstall Korvantel.");
    std::string whyNot;
    library = DynamicLibrary::LoadFile(file, &whyNot);
    if (!library.IsLoaded())
        throw VisionModuleError("The vision module " + file.string() + " could not be loaded: " + whyNot);
    using Entry = const VisionModuleFunctions* (*)();
    const auto entry = library.Function<Entry>(kVisionModuleEntry);
    const VisionModuleFunctions* functions = entry ? entry() : nullptr;
    // The interface number is compared before the pointers after it, because their layout holds
    // just for that number.
    if (!functions || functions->interface != kVisionModuleInterface || !functions->openCamera || !functions->openVideoFile ||
        !functions->thin) {
        // The table lies inside the library, so functions must not be used after this.
        library.Unload();
        throw VisionModuleError("The vision module " + file.string() + " does not belong to this version of Korvantel. Reinstall Korvantel.");
    }
    return *functions;
}

const VisionModuleFunctions& VisionModule()
{
    static std::atomic<const VisionModuleFunctions*> loaded{nullptr};
    static std::mutex loading;
    // Never unloaded, not even at exit: sources the module made may live as long as the process.
    static DynamicLibrary* const library = new DynamicLibrary;
    if (const VisionModuleFunctions* functions = loaded.load(std::memory_order_acquire)) return *functions;
    std::lock_guard lock(loading);
    // Another thread may have finished loading while this one waited for the lock. The mutex
    // already orders the two, so a relaxed load is enough.
    if (const VisionModuleFunctions* functions = loaded.load(std::memory_order_relaxed)) return *functions;
    try {
        const VisionModuleFunctions& functions = OpenVisionModule(ProgramDirectory() / kVisionModuleFile, *library);
        // The release pairs with the acquire above: a thread that sees the pointer also sees the
        // loaded table.
        loaded.store(&functions, std::memory_order_release);
        return functions;
    } catch (const VisionModuleError& e) {
        LogError(e.what());
        throw;
    }
}
