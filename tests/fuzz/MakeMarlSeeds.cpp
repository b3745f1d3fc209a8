// Writes the seed corpora of the MARL reply fuzzers: answers as controllers give them.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/FileIo.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeMarlSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* area : {"marl_usb_reply", "marl_net_reply", "marl_light_reply"}) fs::create_directories(root / area);

    // USB: two devices, both branded, then port answers (register 10, version, TTL, ready) and DMX input.
    std::vector<uint8_t> usb = {1, 1, 1, 0, 4, 0, 0, 0x04, 0x00, 4, 0x00, 4, 0x02, 4, 0x03, 4, 0x00};
    // Filler after the 17 bytes above, 617 in all, so reads after the scripted answers still get
    // data.
    usb.insert(usb.end(), 600, 0x11);
    WriteFileAtomically(root / "marl_usb_reply" / "two_controllers", usb);

    WriteFileAtomically(root / "marl_net_reply" / "first_generation", std::vector<uint8_t>{'L', 'R', 'A', 'M', 0, 2, 3, 0});
    std::vector<uint8_t> second = {'M', 0, 0, 0};
    // Keeps the 4 bytes already there and adds 17 zeros, 21 in all. The next two lines set the
    // last two of them, at 19 and 20, and 5 more bytes make 26.
    second.resize(4 + 17, 0);
    second[4 + 15] = 2;
    second[4 + 16] = 7;
    second.insert(second.end(), {0, 1, 0, 0, 0});
    WriteFileAtomically(root / "marl_net_reply" / "second_generation", second);
    // Mixes line ends, surrounding spaces, a blank line, a device path and a line that is no
    // address.
    const std::string ini = "127.0.0.2\r\n  127.0.0.3 \n\n/dev/ttyACM0\nnot an address\n";
    WriteFileAtomically(root / "marl_net_reply" / "settings", std::vector<uint8_t>(ini.begin(), ini.end()));

    std::vector<uint8_t> light = {'M', 0, 0, 0, 0};
    // Laid out like the second generation reply, but with 5 bytes before the 17 and 6 after, 28 in
    // all.
    light.resize(5 + 17, 0);
    light[5 + 16] = 9;
    light.insert(light.end(), {0, 1, 0, 0, 0, 0});
    WriteFileAtomically(root / "marl_light_reply" / "controller", light);
    return 0;
}
