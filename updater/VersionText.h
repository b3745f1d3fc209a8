// The version text that Updater is asked to install and the arguments it is started with.
// A version text is four runs of one to nine decimal digits joined by three dots, nothing else:
// it becomes part of a download address and of a folder name, so nothing looser is accepted.
// Pure functions; any thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

using UpdateVersion = std::array<unsigned, 4>;  // major, minor, build, revision

// The four numbers of a valid version text; nullopt for anything else.
std::optional<UpdateVersion> ParseUpdateVersion(std::string_view text);

// True when both texts are valid and a is greater than b in lexicographic order.
bool IsNewerUpdateVersion(std::string_view a, std::string_view b);

struct UpdaterArguments {
    std::string version;                 // valid version text
    std::filesystem::path programPath;   // the main program to start again, absolute
};

// The two arguments after the program name: the version text and the absolute path of the
// main program. nullopt when there are not exactly two or either is unacceptable; the program
// then ends at once with exit code 0, before any window or network access.
std::optional<UpdaterArguments> ParseUpdaterArguments(int argc, const char* const* argv);
