/*
 * Holds the shell's settings in one process-wide object that exists from Load to Unload. The
 * getters and setters reach it through Get, which throws while nothing is loaded, so Load has to
 * come first.
 */
#include "app/ShellConfiguration.h"

#include <memory>
#include <stdexcept>

// Stand-in until the configuration object joins the build: values in memory only.
namespace {

struct Values {
    std::wstring ildaFolder;
    bool screenBlackOut = false;
    bool repeatShows = false;
    std::wstring videoDisplay;
};

std::unique_ptr<Values> g_values;

Values& Get()
{
    if (!g_values) throw std::runtime_error("Instance not set.");
    return *g_values;
}

}  // namespace

namespace shellconfig {

// A second Load replaces the object: values set before it go back to empty and false.
void Load() { g_values = std::make_unique<Values>(); }
void Unload() { g_values.reset(); }
bool IsLoaded() { return g_values != nullptr; }
std::wstring IldaFolder() { return Get().ildaFolder; }
void SetIldaFolder(const std::wstring& folder) { Get().ildaFolder = folder; }
bool ScreenBlackOut() { return Get().screenBlackOut; }
void SetScreenBlackOut(bool on) { Get().screenBlackOut = on; }
bool RepeatShows() { return Get().repeatShows; }
void SetRepeatShows(bool on) { Get().repeatShows = on; }
std::wstring VideoDisplay() { return Get().videoDisplay; }
void SetVideoDisplay(const std::wstring& name) { Get().videoDisplay = name; }
// Get is called here just for its throw; with a configuration loaded the list is empty.
std::vector<std::wstring> ProjectorNames() { Get(); return {}; }
void Save() { Get(); }

}  // namespace shellconfig
