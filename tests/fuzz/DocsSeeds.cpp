// Writes the seed corpora of the document fuzz targets: show documents, playlists, show maps and
// desks written by their own writers, show frame file contents with the counts they were written
// with, and a few hand-made hostile ones.
#include <filesystem>
#include <iostream>
#include <string>

#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "platform/FileIo.h"
#include "platform/Xml.h"
#include "playback/InteractiveFile.h"
#include "playback/Playlist.h"
#include "playback/ShowMap.h"

namespace fs = std::filesystem;

namespace {

void Save(const fs::path& path, std::span<const uint8_t> bytes) { WriteFileAtomically(path, bytes); }
void Save(const fs::path& path, const std::string& text)
{
    Save(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string Document(const CKorvantelFile& document)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    writer.Attribute(L"korvantelVersion", L"2.9.1.0");
    document.WriteXml(writer);
    return writer.Finish();
}

std::string Show()
{
    CShowFile show;
    show.name = L"Seed";
    show.comments = {L"one", L"two"};
    show.id = L"6F9619FF-8B86-D011-B42D-00C04FC964FF";
    show.audioFile = L"a.mp3";
    show.frameFile = L"a.kvlf";
    show.frameRate = 30;
    show.duration = 60000;
    show.ProjectorNames = {L"Left", L"Right"};
    auto ttl = std::make_unique<CTtlDeviceConfiguration>();
    ttl->id = L"relay";
    ttl->instanceName = L"R";
    ttl->controller = std::make_shared<CTtlDeviceController>(L"USBMicro", L"U401", 1);
    show.TtlDeviceConfigurations.push_back(std::move(ttl));
    CDmxDeviceConfiguration dmx;
    dmx.id = L"mover";
    dmx.instanceName = L"M";
    dmx.controller = std::make_shared<CDmxDeviceController>(L"Dmx", L"", 1);
    show.DmxDeviceConfigurations.push_back(dmx);
    return Document(show);
}

LaserFrame Frame(int n)
{
    LaserFrame frame;
    frame.isEmpty = n == 0;
    for (int i = 0; i < n; ++i) frame.points.push_back({int16_t(i * 300), int16_t(-i * 70), 0, uint32_t(i % 3 ? 0x00FF8040 : 0)});
    return frame;
}

// The three count bytes of the fuzz target, then the content.
std::vector<uint8_t> FrameContent(uint8_t projectors, uint8_t ttl, uint8_t dmx, const CShowFrameFileWriter& writer)
{
    std::vector<uint8_t> out = {projectors, ttl, dmx};
    const std::vector<uint8_t> content = writer.Content();
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: DocsSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* folder : {"show", "showframe", "playlist", "desk", "showmap", "factory"}) fs::create_directories(root / folder);

    const std::string show = Show();
    Save(root / "show" / "show.kvls", show);
    Save(root / "show" / "hostile.kvls",
         "<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Show\" frameRate=\"2147483648\">"
         "<TtlDeviceConfiguration><TtlDeviceController StartBit=\"-1\"/></TtlDeviceConfiguration><Name><string>x</string>");

    CPlaylist playlist;
    playlist.showPaths = {L"/shows/a.kvls", L"/shows/b.kvls"};
    const std::string list = Document(playlist);
    Save(root / "playlist" / "list.kvll", list);
    Save(root / "playlist" / "cut.kvll", list.substr(0, list.size() - 30));

    Save(root / "factory" / "show.kvls", show);
    Save(root / "factory" / "list.kvll", list);
    Save(root / "factory" / "project.kvlp", "<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Project\"/>");
    Save(root / "factory" / "doctype.kvls", "<!DOCTYPE KorvantelFile><KorvantelFile/>");

    {
        // As compiles write them. An empty frame and a blanked start; the length not known.
        CShowFrameFileWriter one(30, 1, 0, {});
        for (int i = 0; i < 6; ++i) one.AddFrame(0, i, Frame(i * 2));
        Save(root / "showframe" / "one.bin", FrameContent(1, 0, 0, one));
        // Frames at 0 to 100 ms (the length of 100 ms: second byte 1 + 3 * 1); each device's value
        // at 0 and at its changes.
        CShowFrameFileWriter all(30, 2, 1, {3, 4});
        for (int i = 0; i < 4; ++i)
            for (int p = 0; p < 2; ++p) all.AddFrame(p, i, Frame(3 + i + p));
        all.AddTtlEvent(0, 0, 1);
        all.AddTtlEvent(0, 67, 0);
        all.AddDmxEvent(0, 0, std::vector<uint8_t>{1, 2, 3});
        all.AddDmxEvent(1, 0, std::vector<uint8_t>{4, 5, 6, 7});
        all.AddDmxEvent(1, 33, std::vector<uint8_t>{4, 5, 6, 8});
        // Counts byte: 2 DMX devices with 3 and 4 channels (3 / 3 = 1 ... the target adds i).
        Save(root / "showframe" / "all.bin", FrameContent(2, 1 + 3 * 1, 2 + 3 * 3, all));
        // The same read with one TTL device more and with each DMX device a channel short.
        Save(root / "showframe" / "ttl-added.bin", FrameContent(2, 2 + 3 * 1, 2 + 3 * 3, all));
        Save(root / "showframe" / "dmx-short.bin", FrameContent(2, 1 + 3 * 1, 2 + 3 * 2, all));
    }

    {
        CShowMap map;
        map.projectorMap = {{L"Left", L"Laser A"}, {L"Right", L""}};
        CTtlDeviceConfiguration key;
        key.id = L"relay";
        key.instanceName = L"R";
        map.SetTtlMappings({{key, &key}});
        CDmxDeviceConfiguration dmx;
        dmx.id = L"mover";
        map.SetDmxMappings({{dmx, nullptr}});
        Save(root / "showmap" / "map.map", map.SaveXml());
    }

    {
        std::vector<DeskPage> pages(2);
        pages[0].name = L"Desk1";
        pages[0].clips[0] = {Frame(3), Frame(0), Frame(2)};
        pages[1].name = L"Beats";
        pages[1].clips[39] = {Frame(1)};
        Save(root / "desk" / "desk.kvli", DeskFileBytes(pages));
        Save(root / "desk" / "header.kvli", std::vector<uint8_t>{3, 40, 10, 'P', 0});
    }
    return 0;
}
