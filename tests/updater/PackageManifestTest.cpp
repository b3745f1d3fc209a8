/*
 * Checks the signed text that describes a package, and the choice of the key that it is checked
 * with. A manifest has the lines version, size, sha256 and signature in this order, and the
 * signature covers the text before its own line. The tests make fresh keys, sign good and bad
 * texts, and expect an empty result for whatever differs from the strict form. A manifest that was
 * read is then compared with package files by size and hash. The last test goes through the file
 * permissions under which a key file is accepted.
 */
#include "updater/PackageManifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/TempDir.h"
#include "tests/updater/UpdaterFixtures.h"
#include "updater/TrustedKey.h"

namespace {

// The span borrows the text. A temporary string lives until the end of the full expression, which
// is long enough for the calls below.
std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(PackageManifest, ASignedManifestIsRead)
{
    SigningKey key;
    const std::string package = "package bytes";
    const auto manifest = ReadSignedManifest(Bytes(SignedManifestFor(key, "3.0.0.0", package)), key.Public());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "3.0.0.0");
    EXPECT_EQ(manifest->size, package.size());
    EXPECT_EQ(manifest->sha256, Sha256Of(package));
}

TEST(PackageManifest, ChangedUnsignedOrMalformedManifestsAreRefused)
{
    SigningKey key;
    SigningKey other;
    const Sha256 hash = Sha256Of("x");
    const std::string good = SignedManifest(key, "3.0.0.0", 1, hash);
    const std::string body = "version 3.0.0.0\nsize 1\nsha256 " + Hex(hash) + "\n";
    // Signs with the right key, so a text made this way can be refused for its form alone and not
    // for its signature.
    const auto signedBy = [&](const std::string& text) { return text + "signature " + Base64(key.Sign(text)) + "\n"; };

    std::string flipped = good;
    // "version " takes 8 characters, so index 8 is the first digit of the number.
    flipped[8] = '4';  // version 3.0.0.0 -> 4.0.0.0 after signing
    std::string badSignature = good;
    // "signature " takes 10 characters, so this is the third character of the base64 text.
    // Choosing between 'A' and 'B' makes sure that it really changes.
    badSignature[body.size() + 12] = badSignature[body.size() + 12] == 'A' ? 'B' : 'A';

    // The size 1073741825 is 2^30 + 1. The short hash has 62 digits instead of 64, and the
    // upper-case one has the right length, so only its letters are wrong.
    const std::pair<const char*, std::string> cases[] = {
        {"changed after signing", flipped},
        {"signature changed", badSignature},
        {"signed by another key", SignedManifest(other, "3.0.0.0", 1, hash)},
        {"no signature", body},
        {"no final line break", good.substr(0, good.size() - 1)},
        {"trailing line", good + "extra 1\n"},
        {"lines in another order", signedBy("size 1\nversion 3.0.0.0\nsha256 " + Hex(hash) + "\n")},
        {"bad version", signedBy("version 3.0.0\nsize 1\nsha256 " + Hex(hash) + "\n")},
        {"zero size", signedBy("version 3.0.0.0\nsize 0\nsha256 " + Hex(hash) + "\n")},
        {"size beyond the limit", signedBy("version 3.0.0.0\nsize 1073741825\nsha256 " + Hex(hash) + "\n")},
        {"size with sign", signedBy("version 3.0.0.0\nsize +1\nsha256 " + Hex(hash) + "\n")},
        {"short hash", signedBy("version 3.0.0.0\nsize 1\nsha256 " + Hex(hash).substr(2) + "\n")},
        {"upper-case hash", signedBy("version 3.0.0.0\nsize 1\nsha256 " + std::string(64, 'A') + "\n")},
        {"carriage returns", signedBy("version 3.0.0.0\r\nsize 1\r\nsha256 " + Hex(hash) + "\r\n")},
        {"empty", ""},
        {"too long", good + std::string(kMaxManifestBytes, '\n')},
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE(ReadSignedManifest(Bytes(text), key.Public()).has_value()) << what;
    // The counterpart to the refusals: the text that the changed copies come from is accepted with
    // the same key.
    EXPECT_TRUE(ReadSignedManifest(Bytes(good), key.Public()).has_value());
}

TEST(PackageManifest, PackageMustHaveTheManifestsSizeAndHash)
{
    TempDir dir;
    SigningKey key;
    const std::string package = "the package contents";
    const auto manifest = ReadSignedManifest(Bytes(SignedManifestFor(key, "3.0.0.0", package)), key.Public());
    ASSERT_TRUE(manifest);
    // The tampered text has the same length as the original, so only the hash can tell them apart;
    // the other two differ in size as well.
    const std::pair<const char*, std::string> files[] = {
        {"same", package}, {"tampered", "the package c0ntents"}, {"longer", package + "!"}, {"shorter", package.substr(1)}};
    for (const auto& [what, contents] : files) {
        WriteBytes(dir / what, std::vector<uint8_t>(contents.begin(), contents.end()));
        const int fd = ::open((dir / what).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(PackageMatchesManifest(fd, *manifest), contents == package) << what;
        ::close(fd);
    }
}

TEST(PackageManifest, KeyFileBesideTheProgramReplacesTheBuiltInKeyOnlyWhenProtected)
{
    SigningKey key;
    // Space around the digits is ignored, but the number of digits must be exact: one digit less
    // or one byte more is refused.
    EXPECT_EQ(ParsePublicKeyText(" " + key.PublicHex() + "\n"), key.Public());
    EXPECT_FALSE(ParsePublicKeyText(key.PublicHex().substr(1)).has_value());
    EXPECT_FALSE(ParsePublicKeyText(key.PublicHex() + "00").has_value());

    TempDir dir;
    const std::filesystem::path folder = dir / "program";
    std::filesystem::create_directory(folder);
    // Set outright, because the mode of a new folder depends on the umask of the test run.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    EXPECT_EQ(LoadTrustedKey(folder), BuiltInPublicKey());  // no file

    const std::string text = key.PublicHex() + "\n";
    WriteBytes(folder / kTrustedKeyFileName, std::vector<uint8_t>(text.begin(), text.end()));
    std::filesystem::permissions(folder / kTrustedKeyFileName, std::filesystem::perms(0644));
    // Both the file and its folder are writable by the owner alone here. The steps below loosen
    // one of them at a time and expect the built-in key again.
    EXPECT_EQ(LoadTrustedKey(folder), key.Public());

    std::filesystem::permissions(folder / kTrustedKeyFileName, std::filesystem::perms(0666));
    EXPECT_EQ(LoadTrustedKey(folder), BuiltInPublicKey());  // anyone may change it
    std::filesystem::permissions(folder / kTrustedKeyFileName, std::filesystem::perms(0644));
    std::filesystem::permissions(folder, std::filesystem::perms(0777));
    EXPECT_EQ(LoadTrustedKey(folder), BuiltInPublicKey());  // anyone may replace it
    // Back to the accepted mode before the link is tried.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));

    std::filesystem::remove(folder / kTrustedKeyFileName);
    std::filesystem::create_symlink(dir / "elsewhere.pub", folder / kTrustedKeyFileName);
    // The target holds a proper key, so following the link would give key.Public() instead of the
    // built-in one.
    WriteBytes(dir / "elsewhere.pub", std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(LoadTrustedKey(folder), BuiltInPublicKey());  // not through a link
}

}  // namespace
