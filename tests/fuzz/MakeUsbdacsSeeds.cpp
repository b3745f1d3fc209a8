// Writes the seed corpora of the USB DAC reply fuzzers: Helios status and firmware replies,
// LaserDock command replies and USB string descriptors, as the devices send them.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/FileIo.h"

namespace fs = std::filesystem;

namespace {

// Writes each device reply as one small binary file, in a folder per fuzz target. Fixed-size
// replies are short byte lists that Padded fills up with zeros, while string replies are built by
// StringDescriptor.
void Write(const fs::path& path, std::vector<uint8_t> bytes) { WriteFileAtomically(path, bytes); }

std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size, 0);
    return bytes;
}

// The first byte counts the whole descriptor, itself and the type byte 3 included: "LaserShw" has
// 8 characters and gives 2 + 16 = 18. Text may have at most 126 characters, since 127 would make
// 256 and wrap to 0. Adding a zero high byte gives correct UTF-16LE for ASCII text only.
std::vector<uint8_t> StringDescriptor(const std::string& text)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(2 + text.size() * 2), 3};
    for (char c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeUsbdacsSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path helios = root / "helios_reply";
    const fs::path laserdock = root / "laserdock_reply";
    const fs::path strings = root / "usb_string";
    for (const fs::path& p : {helios, laserdock, strings}) fs::create_directories(p);

    Write(helios / "ready.bin", Padded({0x83, 1}, 32));
    Write(helios / "busy.bin", Padded({0x83, 0}, 32));
    Write(helios / "firmware.bin", Padded({0x84, 6, 0, 0, 0}, 32));
    Write(laserdock / "rate_done.bin", Padded({0x82, 0}, 64));
    Write(laserdock / "output_refused.bin", Padded({0x80, 1}, 64));
    Write(strings / "maker.bin", StringDescriptor("LaserShw"));
    Write(strings / "product.bin", StringDescriptor("USB22-Card"));
    // Descriptor 0 of a USB device lists language codes, not text: here one code, 0x0409, low byte
    // first.
    Write(strings / "languages.bin", {4, 3, 0x09, 0x04});
    return 0;
}
