/*
 * Gives the shell plain functions over the single CAppConfiguration instance, so its callers need
 * not touch that class. Load installs the instance and Unload clears it; the getters, setters and
 * Save work on whichever instance is set, so Load comes first.
 */
#include "ui/rules/ShellConfiguration.h"

#include <filesystem>
#include <system_error>

#include "core/AppConfiguration.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace shellconfig {

std::wstring ConfigurationFilePath() { return GetAppDataFolder() + L"/Korvantel.Configuration"; }

std::wstring Load()
{
    const std::wstring path = ConfigurationFilePath();
    const std::filesystem::path file = PathFromWide(path);
    std::filesystem::path aside = file;
    aside += ".bad";
    std::error_code ec;
    // Has to be read before the load, since a move shows only as a file that was there and then is
    // not. A .bad file left by an earlier run therefore isn't reported by itself. The error_code
    // overload returns false on failure instead of throwing.
    const bool existed = std::filesystem::exists(file, ec);
    CAppConfiguration::SetInstance(CAppConfiguration::Load(path));
    // Loading only ever moves the file away when it could not read it.
    const bool movedAside = existed && !std::filesystem::exists(file, ec) && std::filesystem::exists(aside, ec);
    return movedAside ? PathToWide(aside) : std::wstring();
}
void Unload() { CAppConfiguration::SetInstance(nullptr); }
bool IsLoaded() { return CAppConfiguration::InstanceOrNull() != nullptr; }

std::wstring IldaFolder() { return CAppConfiguration::Instance()->ILDAPath; }
void SetIldaFolder(const std::wstring& folder) { CAppConfiguration::Edit([&](CAppConfiguration& c) { c.ILDAPath = folder; }); }
bool ScreenBlackOut() { return CAppConfiguration::Instance()->screenBlackOut; }
void SetScreenBlackOut(bool on) { CAppConfiguration::Edit([&](CAppConfiguration& c) { c.screenBlackOut = on; }); }
bool RepeatShows() { return CAppConfiguration::Instance()->repeatShows; }
void SetRepeatShows(bool on) { CAppConfiguration::Edit([&](CAppConfiguration& c) { c.repeatShows = on; }); }
std::wstring VideoDisplay() { return CAppConfiguration::Instance()->videoDisplay; }
void SetVideoDisplay(const std::wstring& name) { CAppConfiguration::Edit([&](CAppConfiguration& c) { c.videoDisplay = name; }); }

// Returns copies, so the list stays usable after the configuration is edited or unloaded.
std::vector<std::wstring> ProjectorNames()
{
    std::vector<std::wstring> names;
    for (const auto& projector : CAppConfiguration::Instance()->ProjectorConfigs) names.push_back(projector.Name);
    return names;
}

void Save() { CAppConfiguration::Instance()->Save(); }

}  // namespace shellconfig
