// Writes the seed corpus of the Ogg chain reader's fuzzer: chained files of the sound codecs it
// times.
#include <filesystem>
#include <iostream>
#include <vector>

#include "platform/FileIo.h"
#include "tests/support/OggPages.h"

namespace fs = std::filesystem;
using namespace ogg_pages;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakePlaybackSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "ogg_chains";
    fs::create_directories(folder);
    const auto write = [&](const char* name, const Bytes& bytes) { WriteFileAtomically(folder / name, bytes); };
    write("vorbis", Joined({Stream(1, VorbisId(44100), {22050, 44100, 66150}), Stream(2, VorbisId(44100), {4410, 8820})}));
    write("codecs", Joined({Stream(1, OpusHead(312), {24312, 48312}), Stream(2, FlacHeader(48000), {4800, 9600}),
                            Stream(3, SpeexHeader(16000), {160, 320})}));
    write("two_streams", Joined({Page(kBegins, 0, 7, VorbisId(48000)), Page(kBegins, 0, 8, OpusHead(0)), Page(0, 4800, 7, Bytes(300, 1)),
                                 Page(kEnds, 9600, 8, Bytes(300, 1)), Stream(9, VorbisId(48000), {480})}));
    // Vorbis chains whose headers and packets of sound tell where they start.
    const auto vorbisPackets = [](uint32_t serial, int64_t granule) {
        return Joined({Page(kBegins, 0, serial, VorbisId(48000, 8, 11)),
                       PageOfPackets(0, 0, serial, {Bytes{0x03, 'v', 'o', 'r', 'b', 'i', 's'}, VorbisSetup({false, true})}),
                       PageOfPackets(0, granule, serial, {VorbisSound(1), VorbisSound(1), VorbisSound(0), VorbisSound(1)}),
                       Page(kEnds, granule + 48000, serial, Bytes(300, 0x3C))});
    };
    write("vorbis_packets", Joined({vorbisPackets(1, 50000), vorbisPackets(2, 2000)}));
    // Chains longer than the span below which the reader walks the pages: their ends are bisected.
    const auto granules = [](int pages) {
        std::vector<int64_t> out;
        for (int i = 1; i <= pages; ++i) out.push_back(int64_t{4410} * i);
        return out;
    };
    write("long_chains", Joined({Stream(1, VorbisId(44100), granules(700)), Stream(2, VorbisId(44100), granules(500)),
                                 Stream(3, VorbisId(44100), granules(3))}));
    return 0;
}
