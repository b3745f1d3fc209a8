/*
 * Chooses the public key for checking updates: a key file beside the program wins if it opens,
 * passes the ownership and permission checks and parses, and otherwise the compiled-in key is
 * used.
 */
#include "updater/TrustedKey.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Log.h"
#include "updater/PrivateTempDir.h"

#ifndef KORVANTEL_UPDATE_PUBLIC_KEY
#error "KORVANTEL_UPDATE_PUBLIC_KEY must name the maker's Ed25519 public key"
#endif

namespace {

// Owned by root or by whoever runs us, and writable by nobody else.
bool IsGuarded(const struct stat& info)
{
    // Under root geteuid() is 0, so a file owned by an ordinary user then fails the test.
    return (info.st_uid == 0 || info.st_uid == ::geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

PublicKey BuiltInPublicKey()
{
    static const PublicKey key = [] {
        const auto parsed = ParsePublicKeyText(KORVANTEL_UPDATE_PUBLIC_KEY);
        return parsed ? *parsed : PublicKey{};
    }();
    return key;
}

PublicKey LoadTrustedKey(const std::filesystem::path& programFolder)
{
    const std::filesystem::path file = programFolder / kTrustedKeyFileName;
    UniqueFd fd = OpenRegularFileForReading(file);
    if (!fd.IsOpen()) return BuiltInPublicKey();
    struct stat fileInfo {};
    struct stat folderInfo {};
    // The open descriptor is examined rather than the path, so the file checked is the one read
    // below. The folder counts too, because whoever can write there could replace the file.
    if (::fstat(fd.Get(), &fileInfo) != 0 || ::stat(programFolder.c_str(), &folderInfo) != 0 ||
        !IsGuarded(fileInfo) || !IsGuarded(folderInfo)) {
        LogWarning("The update key file is not protected and is ignored: " + file.string());
        return BuiltInPublicKey();
    }
    char text[256];
    // A single read of at most 256 bytes; an empty file or a failed read gives no key.
    const ssize_t n = ::read(fd.Get(), text, sizeof text);
    const auto key = n > 0 ? ParsePublicKeyText(std::string_view(text, static_cast<size_t>(n))) : std::nullopt;
    if (!key) {
        LogWarning("The update key file does not hold a key and is ignored: " + file.string());
        return BuiltInPublicKey();
    }
    return *key;
}
