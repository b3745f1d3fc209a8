// Manifests from the update server: the strict line reader and the signature check must refuse
// every manifest that the fixed key did not sign, without reading past the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "updater/PackageManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The seeds are signed with the key whose private half is the 32 bytes 1, 2, ..., 32.
    static const PublicKey key = [] {
        const auto parsed = ParsePublicKeyText("79b5562e8fe654f94078b112e8a98ba7901f853ae695bed7e0e3910bad049664");
        return parsed ? *parsed : PublicKey{};
    }();
    const std::span<const uint8_t> bytes(data, size);
    if (const auto manifest = ReadSignedManifest(bytes, key)) {
        if (manifest->size == 0 || manifest->size > kMaxPackageBytes || manifest->version.empty()) __builtin_trap();
    }
    (void)ParsePublicKeyText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
