// Writes the seed corpora of the fuzz targets: small ILDA files of every written format, a
// palette and colour-table file made by hand, and their raw-deflate forms.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "core/CompressedFile.h"
#include "core/IldaFile.h"
#include "platform/Bytes.h"
#include "platform/FileIo.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

LaserFrame Square(int16_t size, uint32_t colour)
{
    LaserFrame f;
    f.isEmpty = false;
    const int16_t s = size;
    for (auto [x, y] : {std::pair{-s, -s}, {s, -s}, {s, s}, {-s, s}, {-s, -s}}) f.points.push_back({int16_t(x), int16_t(y), int16_t(x / 2), colour});
    return f;
}

void Header(ByteWriter& w, uint8_t format, uint16_t count)
{
    w.Text("ILDA");
    w.U8(0), w.U8(0), w.U8(0), w.U8(format);
    w.Text("seed    maker   ");
    w.U16BE(count), w.U16BE(0), w.U16BE(1), w.U8(0), w.U8(0);
}

std::vector<uint8_t> PaletteAndTable()
{
    ByteWriter w;
    Header(w, 2, 3);
    for (int i = 0; i < 9; ++i) w.U8(uint8_t(i * 28));
    // Colour table in its short form: 16-byte header with a 32-bit count.
    w.Text("ILDA"), w.U8(0), w.U8(0), w.U8(0), w.U8(3), w.U8(0), w.U8(0), w.U8(0), w.U8(0), w.U32BE(2);
    for (int i = 0; i < 6; ++i) w.U8(uint8_t(200 - i));
    Header(w, 1, 2);
    for (int i = 0; i < 2; ++i) w.I16BE(int16_t(i * 100)), w.I16BE(-5), w.U8(i == 1 ? 0x80 : 0), w.U8(uint8_t(i + 1));
    Header(w, 0, 0);
    return w.Take();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* sub : {"ilda", "ilda_compressed", "compressed"}) fs::create_directories(root / sub);

    std::vector<fs::path> plain;
    for (int format : {0, 1, 4, 5}) {
        const fs::path path = root / "ilda" / ("format" + std::to_string(format) + ".ild");
        CIldaFileWriter writer(PathToWide(path), format, 3);
        writer.WriteFrame(Square(1000, 0x0000FF));
        writer.WriteFrame(LaserFrame{});
        writer.WriteFrame(Square(-20000, 0xFFFFFF));
        writer.Close();
        plain.push_back(path);
    }
    const fs::path hand = root / "ilda" / "palette.ild";
    WriteFileAtomically(hand, PaletteAndTable());
    plain.push_back(hand);

    for (const auto& path : plain) {
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        const std::string name = path.stem().string() + ".z";
        WriteCompressedFile(bytes, PathToWide(root / "ilda_compressed" / name));
        WriteCompressedFile(bytes, PathToWide(root / "compressed" / name));
    }
    WriteCompressedFile({}, PathToWide(root / "compressed" / "empty.z"));
    return 0;
}
