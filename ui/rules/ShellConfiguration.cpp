#include "ui/rules/ShellConfiguration.h"

#include "core/AppConfiguration.h"
#include "platform/Folders.h"

namespace shellconfig {

std::wstring ConfigurationFilePath() { return GetAppDataFolder() + L"/Korvantel.Configuration"; }

void Load() { CAppConfiguration::SetInstance(CAppConfiguration::Load(ConfigurationFilePath())); }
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

std::vector<std::wstring> ProjectorNames()
{
    std::vector<std::wstring> names;
    for (const auto& projector : CAppConfiguration::Instance()->ProjectorConfigs) names.push_back(projector.Name);
    return names;
}

void Save() { CAppConfiguration::Instance()->Save(); }

}  // namespace shellconfig
