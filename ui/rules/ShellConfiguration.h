// The configuration values that the shell reads and switches, over the process-wide
// configuration object. Every accessor throws std::runtime_error("Instance not set.") while
// there is no configuration. UI thread.
#pragma once

#include <string>
#include <vector>

namespace shellconfig {

// The configuration file: the application-data folder + "/Korvantel.Configuration".
std::wstring ConfigurationFilePath();

// Reads the configuration file of the application-data folder (defaults when it is missing or
// unreadable) and makes it the process-wide configuration. Returns the path the unreadable file
// was moved aside to ("Korvantel.Configuration.bad"), empty when nothing was moved.
std::wstring Load();
// Deletes the process-wide configuration.
void Unload();
bool IsLoaded();

std::wstring IldaFolder();
void SetIldaFolder(const std::wstring& folder);
bool ScreenBlackOut();
void SetScreenBlackOut(bool on);
bool RepeatShows();
void SetRepeatShows(bool on);
std::wstring VideoDisplay();
void SetVideoDisplay(const std::wstring& name);
std::vector<std::wstring> ProjectorNames();  // in configuration order

// Writes the configuration file; throws std::exception with the reason on failure.
void Save();

}  // namespace shellconfig
