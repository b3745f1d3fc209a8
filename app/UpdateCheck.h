// The update check: the version text that the maker's update server offers, parsed and compared
// with the running version, and the start of the Updater program. Fetching blocks (network, at
// most a few seconds with its time limits) and runs on the start-up thread; it can be cancelled
// from any thread through the flag it is given. Parsing and comparing are pure.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

using VersionNumbers = std::array<int, 4>;  // major, minor, build, revision

// The four numbers of a text that is exactly four runs of decimal digits joined by three dots;
// nullopt for anything else (signs, spaces, a line break, an empty part, a number beyond int32).
std::optional<VersionNumbers> ParseVersionText(std::wstring_view text);

// The running version, from AppVersion.
VersionNumbers RunningVersion();

// True when offered is greater than running in lexicographic order.
bool IsNewerVersion(const VersionNumbers& offered, const VersionNumbers& running);

inline constexpr char kUpdateRequestPath[] = "/documents/dversion.txt";
inline constexpr size_t kUpdateReplyLimit = 1024;

// GET serverAddress + "/documents/dversion.txt" (http or https only, no redirects, no proxy,
// connect and total time limits). The reply body up to kUpdateReplyLimit bytes and the first
// zero byte, each byte one character; nullopt on any failure, a non-2xx status or cancel.
// The whole fetch's time limit.
inline constexpr std::chrono::seconds kUpdateCheckLimit{20};

std::optional<std::wstring> FetchVersionText(const std::string& serverAddress, const std::atomic<bool>& cancel,
                                             std::chrono::seconds limit = kUpdateCheckLimit);

// The offered version text when the server offers a newer version than the running one.
std::optional<std::wstring> CheckForUpdate(const std::string& serverAddress, const std::atomic<bool>& cancel,
                                           std::chrono::seconds limit = kUpdateCheckLimit);

// The path by which an installed program is started: for a program file at
// <root>/versions/<version>/<name> beside the link <root>/current, <root>/current/<name>;
// otherwise the file's own path. Updater starts the program again by this path, so that it
// reaches the version that the link points at once the update is installed.
std::filesystem::path LaunchPath(const std::filesystem::path& programFile);

// Starts <programFolder>/Updater with the arguments (version, launch path of the running
// program) without a shell and without waiting for it. programFolder ends with a separator
// (the folder of the program's launch path in the program). False when it cannot be started.
bool StartUpdater(const std::wstring& offeredVersion, const std::wstring& programFolder);
