// Writes the seed corpora of the update fuzzers: signed manifests (signed with the fuzz key,
// whose private half is the bytes 1 to 32) and small packages, good and hostile.
#include <openssl/evp.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/FileIo.h"
#include "tests/updater/UpdaterFixtures.h"

namespace fs = std::filesystem;
using Kind = TarEntry::Kind;

namespace {

// Builds each seed in memory and writes it through Write into one of two folders under the path
// given on the command line, one for manifests and one for packages. A manifest body gets its last
// line from SignWithFuzzKey, except in the unsigned seed. Packages are lists of tar entries packed
// by TarGz, and what makes one hostile is the path or link in its entries.
void Write(const fs::path& path, const std::string& bytes)
{
    WriteFileAtomically(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The signature covers the body byte for byte, its last newline included, so the signature line
// must be appended after signing.
std::string SignWithFuzzKey(const std::string& body)
{
    uint8_t secret[32];
    for (int i = 0; i < 32; ++i) secret[i] = static_cast<uint8_t>(i + 1);
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret, sizeof secret);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::vector<uint8_t> signature(64);
    size_t length = signature.size();
    // Ed25519 does its own hashing, so OpenSSL wants a null digest here and the whole message in
    // one EVP_DigestSign call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return body + "signature " + Base64(signature) + "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeUpdaterSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path manifests = fs::path(argv[1]) / "update_manifest";
    const fs::path packages = fs::path(argv[1]) / "update_package";
    fs::create_directories(manifests);
    fs::create_directories(packages);

    // The hashed text has 7 bytes, which is the size the good manifest states.
    const std::string hash = Hex(Sha256Of("package"));
    Write(manifests / "good", SignWithFuzzKey("version 3.0.0.0\nsize 7\nsha256 " + hash + "\n"));
    Write(manifests / "big", SignWithFuzzKey("version 999999999.1.2.3\nsize 1073741824\nsha256 " + hash + "\n"));
    Write(manifests / "unsigned", "version 3.0.0.0\nsize 7\nsha256 " + hash + "\n");

    Write(packages / "good", TarGz({{"Korvantel", Kind::File, "#!/bin/sh\n", "", 0755},
                                    {"share/", Kind::Folder},
                                    {"share/a.txt", Kind::File, "a"},
                                    {"share/b.txt", Kind::Link, "", "a.txt"}}));
    Write(packages / "dotdot", TarGz({{"../x", Kind::File, "x"}}));
    Write(packages / "absolute", TarGz({{"/tmp/x", Kind::File, "x"}}));
    // The link comes before the file, so an unpacker that follows it would write l/x as /etc/x.
    Write(packages / "link_out", TarGz({{"l", Kind::Link, "", "/etc"}, {"l/x", Kind::File, "x"}}));
    Write(packages / "hardlink", TarGz({{"f", Kind::File, "x"}, {"g", Kind::HardLink, "", "f"}}));
    return 0;
}
