/*
 * Decides whether a downloaded package is the one that the holder of the signing key described.
 * ReadSignedManifest splits the text into its four lines, checks the signature over the first
 * three and only then interprets their values. PackageMatchesManifest then compares the file's
 * size and hash, taken by DigestFile, with that manifest. Parsing is strict: any deviation gives
 * nullopt, without saying which check failed.
 */
#include "updater/PackageManifest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "updater/VersionText.h"

namespace {

// One "<key> <value>\n" line at pos; advances pos past it.
std::optional<std::string_view> TakeLine(std::string_view text, size_t& pos, std::string_view key)
{
    // pos never exceeds text.size(), which compare needs in order not to throw; at the very end
    // the key simply does not match.
    if (text.compare(pos, key.size(), key) != 0) return std::nullopt;
    const size_t valueStart = pos + key.size();
    if (valueStart >= text.size() || text[valueStart] != ' ') return std::nullopt;
    // For "size 12\n" at pos 0, valueStart is 4 and end is 7, so the value is "12" and pos becomes
    // 8. On failure pos is left unchanged.
    const size_t end = text.find('\n', valueStart + 1);
    if (end == std::string_view::npos) return std::nullopt;
    pos = end + 1;
    return text.substr(valueStart + 1, end - valueStart - 1);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs exactly two digits for each byte, high half first: "a0" gives 10 << 4 | 0 = 160. With
// lowerOnly, a value has just one accepted spelling.
template <size_t N>
std::optional<std::array<uint8_t, N>> ParseHex(std::string_view text, bool lowerOnly)
{
    if (text.size() != 2 * N) return std::nullopt;
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i) {
        const char hi = text[2 * i];
        const char lo = text[2 * i + 1];
        if (lowerOnly && ((hi >= 'A' && hi <= 'F') || (lo >= 'A' && lo <= 'F'))) return std::nullopt;
        const int h = HexValue(hi);
        const int l = HexValue(lo);
        if (h < 0 || l < 0) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(h << 4 | l);
    }
    return bytes;
}

std::optional<uint64_t> ParseSize(std::string_view text)
{
    // kMaxPackageBytes, 1073741824, has ten digits, so longer text is too large anyway and ten
    // digits cannot overflow value. Leading zeros are refused, so each size has one spelling.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0 || value > kMaxPackageBytes) return std::nullopt;
    return value;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// An Ed25519 signature is 64 bytes: 88 base64 characters ending with "==".
std::optional<std::array<uint8_t, 64>> ParseSignature(std::string_view text)
{
    // With the length and padding fixed here, the loop reads just the 86 data characters; a "="
    // among them has no value and is refused.
    if (text.size() != 88 || text[86] != '=' || text[87] != '=') return std::nullopt;
    std::array<uint8_t, 64> bytes{};
    uint32_t buffer = 0;
    int bits = 0;
    size_t out = 0;
    for (size_t i = 0; i < 86; ++i) {
        const int v = Base64Value(text[i]);
        if (v < 0) return std::nullopt;
        buffer = buffer << 6 | static_cast<uint32_t>(v);
        bits += 6;
        // The first two characters give 12 bits: one byte goes out and 4 bits stay. The third
        // makes 10 and leaves 2, the fourth makes 8 and leaves none. The mask drops the bits
        // already written.
        if (bits >= 8) {
            bits -= 8;
            bytes[out++] = static_cast<uint8_t>(buffer >> bits);
            buffer &= (1u << bits) - 1;
        }
    }
    // 86 characters carry 516 bits: the 4 left over must be zero in a canonical encoding.
    if (out != 64 || buffer != 0) return std::nullopt;
    return bytes;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The digest argument is null because Ed25519 does its own hashing and takes the message in one
// call.
bool VerifyEd25519(std::span<const uint8_t> message, const std::array<uint8_t, 64>& signature,
                   const PublicKey& key)
{
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a valid signature; 0 is a mismatch and other values are errors, so the result
    // must not be used as a plain truth value.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace

std::optional<PackageManifest> ReadSignedManifest(std::span<const uint8_t> bytes, const PublicKey& key)
{
    if (bytes.empty() || bytes.size() > kMaxManifestBytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t pos = 0;
    const auto version = TakeLine(text, pos, "version");
    if (!version) return std::nullopt;
    const auto size = TakeLine(text, pos, "size");
    if (!size) return std::nullopt;
    const auto sha = TakeLine(text, pos, "sha256");
    if (!sha) return std::nullopt;
    // The signature covers the bytes up to here, including the newline of the sha256 line.
    const size_t signedLength = pos;
    const auto signatureText = TakeLine(text, pos, "signature");
    // Refuses anything after the signature line, which the signature would not cover.
    if (!signatureText || pos != text.size()) return std::nullopt;

    const auto signature = ParseSignature(*signatureText);
    if (!signature || !VerifyEd25519(bytes.first(signedLength), *signature, key)) return std::nullopt;

    // Only a signed manifest is interpreted further.
    PackageManifest manifest;
    if (!ParseUpdateVersion(*version)) return std::nullopt;
    // Copied, because the view points into the caller's bytes.
    manifest.version = std::string(*version);
    const auto packageSize = ParseSize(*size);
    const auto hash = ParseHex<32>(*sha, true);
    if (!packageSize || !hash) return std::nullopt;
    manifest.size = *packageSize;
    manifest.sha256 = *hash;
    return manifest;
}

std::optional<PublicKey> ParsePublicKeyText(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // A key may use either letter case, unlike the hash in a manifest.
    return ParseHex<32>(text, false);
}

std::optional<FileDigest> DigestFile(int fd, uint64_t limit)
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<uint8_t> buffer(1 << 16);
    FileDigest digest;
    off_t offset = 0;
    // Reads whole buffers, so size can pass limit by up to 65536 bytes; the hash then covers only
    // the part that was read. A size above limit therefore means too large.
    while (digest.size <= limit) {
        // pread leaves the descriptor's own position where it was.
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) return std::nullopt;
        digest.size += static_cast<uint64_t>(n);
        offset += n;
    }
    unsigned length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.sha256.data(), &length) != 1 || length != digest.sha256.size())
        return std::nullopt;
    return digest;
}

bool PackageMatchesManifest(int fd, const PackageManifest& manifest)
{
    // With the expected size as the limit, a longer file stops early and fails the size
    // comparison.
    const auto digest = DigestFile(fd, manifest.size);
    return digest && digest->size == manifest.size && digest->sha256 == manifest.sha256;
}
