// The signed manifest that comes with every package on the update server, and the checks that
// a downloaded package must pass before anything of it is unpacked or run. The manifest is
// four lines of ASCII, each ending with "\n":
//   version <version text>
//   size <package size in bytes, decimal>
//   sha256 <SHA-256 of the package, 64 lower-case hex digits>
//   signature <Ed25519 signature of the first three lines' bytes, base64>
// Verified with OpenSSL 3 against the maker's public key (32 raw bytes). Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr size_t kMaxManifestBytes = 4096;
inline constexpr uint64_t kMaxPackageBytes = uint64_t(1) << 30;  // 1 GiB

using PublicKey = std::array<uint8_t, 32>;
using Sha256 = std::array<uint8_t, 32>;

struct PackageManifest {
    std::string version;   // valid version text
    uint64_t size = 0;     // bytes, 1 .. kMaxPackageBytes
    Sha256 sha256{};
};

// The manifest when its form is exact and its signature verifies with key; nullopt otherwise.
std::optional<PackageManifest> ReadSignedManifest(std::span<const uint8_t> bytes, const PublicKey& key);

// The 32 key bytes of 64 hex digits, white space around them allowed; nullopt otherwise.
std::optional<PublicKey> ParsePublicKeyText(std::string_view text);

// SHA-256 of everything in fd from offset 0, and the number of bytes read (stops after
// limit + 1 bytes so that an oversized file is seen without reading all of it).
struct FileDigest {
    Sha256 sha256{};
    uint64_t size = 0;
};
std::optional<FileDigest> DigestFile(int fd, uint64_t limit);

// True when the file in fd has exactly the manifest's size and hash.
bool PackageMatchesManifest(int fd, const PackageManifest& manifest);
