// The program's log, written through easylogging++. Until ConfigureLogFile is called records
// go to standard error only. Any thread; never call from a real-time output loop.
#pragma once

#include <exception>
#include <filesystem>
#include <string_view>

// Appends records "%datetime %level %msg" (for example "2024-05-01 18:07:33,123 WARNING ...")
// to the file, starting with the record "INFO Log initialized.". Creates the folder when it is
// missing. A name that is no regular file (a named pipe, a device, a folder, a loop of links) is
// never opened: the records go to standard error instead, after a warning that says why.
void ConfigureLogFile(const std::filesystem::path& file);

void LogInfo(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void LogDebug(std::string_view message);

// Logs "<what> failed: <reason>" as an error; never throws, so that it serves paths that must
// not (noexcept releases, the ends of threads).
void LogFailure(std::string_view what, std::string_view reason) noexcept;

// Runs step; whatever it throws is logged by LogFailure and goes no further.
template <typename Step>
void RunLoggingFailure(std::string_view what, Step&& step) noexcept
{
    try {
        step();
    } catch (const std::exception& e) {
        LogFailure(what, e.what());
    } catch (...) {
        LogFailure(what, "unknown error");
    }
}
