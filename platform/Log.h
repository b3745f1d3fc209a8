// The program's log, written through easylogging++. Until ConfigureLogFile is called records
// go to standard output only. Any thread; never call from a real-time output loop.
#pragma once

#include <filesystem>
#include <string_view>

// Info records "%datetime %level %msg" into the file, the record "INFO Log initialized.", then
// "%date %msg" for every level. Creates the folder when it is missing.
void ConfigureLogFile(const std::filesystem::path& file);

void LogInfo(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void LogDebug(std::string_view message);
