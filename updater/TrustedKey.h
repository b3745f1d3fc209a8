// The maker's public key that every package must be signed with. The setting is the file
// "update-key.pub" (64 hex digits) in the program's folder; without it the key built into the
// program holds. The file counts only when neither it nor its folder can be changed by anyone
// but root or the user running the program: the elevated helper reads it too. Any thread.
#pragma once

#include <filesystem>

#include "updater/PackageManifest.h"

inline constexpr char kTrustedKeyFileName[] = "update-key.pub";

// The key built in at compile time.
PublicKey BuiltInPublicKey();

// The key of programFolder's key file when it is present and safe, else the built-in key.
PublicKey LoadTrustedKey(const std::filesystem::path& programFolder);
