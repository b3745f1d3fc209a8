// The program's log, written through easylogging++. Until ConfigureLogFile is called records
// go to standard output only. Any thread; never call from a real-time output loop.
#pragma once

#include <filesystem>
#include <string_view>

// Appends records "%datetime %level %msg" (for example "2024-05-01 18:07:33,123 WARNING ...")
// to the file, starting with the record "INFO Log initialized.". Creates the folder when it is
// missing.
void ConfigureLogFile(const std::filesystem::path& file);

void LogInfo(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void LogDebug(std::string_view message);
