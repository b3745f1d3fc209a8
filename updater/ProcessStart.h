// Starting other programs without a shell: an argument vector through posix_spawn, with the
// caller's environment, as the calling user. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Starts program (an absolute path) with argv[0] its path and then args, in a session of its
// own, and does not wait for it. False when it cannot be started.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs file (looked up on PATH when it has no '/') with argv[0] file and then args and waits
// for it. Its exit code; nullopt when it could not be started or did not exit normally.
std::optional<int> RunAndWait(const std::string& file, const std::vector<std::string>& args);
