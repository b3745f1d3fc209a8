/*
 * Pins how a playlist survives saving and how forgiving its reading is. Lists go out through
 * SaveDocument into a temporary folder and come back through ReadPlaylist, which also takes
 * hand-written bodies put behind the kRoot start tag. A last test moves currentIndex in and out of
 * the list's bounds.
 */
#include "playback/Playlist.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "tests/support/TempDir.h"

namespace {

// Leaves the reader on the root's type attribute before handing it over, so the constructor starts
// from inside the root's start tag, not before it.
std::unique_ptr<CPlaylist> ReadPlaylist(const std::string& xml)
{
    auto reader = XmlReader::FromMemory({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
    // Also ends when Read stops returning nodes, so a text without an element cannot loop for
    // good.
    while (reader->Read() == XmlReader::Status::Node && reader->NodeType() != XmlNodeType::Element) {
    }
    reader->MoveToAttribute(L"type", kXsiNamespace);
    return std::make_unique<CPlaylist>(*reader);
}

constexpr const char* kRoot =
    "<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Playlist\" korvantelVersion=\"2.8.0.0\">";

}  // namespace

TEST(Playlist, SavedPlaylistReadsBackInOrder)
{
    TempDir dir;
    CPlaylist playlist;
    // The repeated path must come back twice, and the accents, ampersand and angle brackets must
    // survive the XML.
    playlist.showPaths = {L"/shows/a.kvls", L"/shows/\u00e9t\u00e9 & <b>.kvls", L"/shows/a.kvls"};
    playlist.modified = true;
    SaveDocument(playlist, dir.Wide("p.kvll"));
    EXPECT_FALSE(playlist.modified);

    const std::vector<uint8_t> bytes = ReadBytes(dir / "p.kvll");
    const auto back = ReadPlaylist(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(back->showPaths, playlist.showPaths);
    EXPECT_EQ(back->version, Utf8ToWide(AppVersion));
    EXPECT_EQ(back->currentIndex, 0);

    CPlaylist empty;
    SaveDocument(empty, dir.Wide("e.kvll"));
    const std::vector<uint8_t> emptyBytes = ReadBytes(dir / "e.kvll");
    const std::string emptyText(emptyBytes.begin(), emptyBytes.end());
    EXPECT_NE(emptyText.find("<Shows/>"), std::string::npos) << emptyText;
    EXPECT_TRUE(ReadPlaylist(emptyText)->showPaths.empty());
}

TEST(Playlist, EveryTextIsAPathAndABrokenEntryIsDropped)
{
    // Name's text counts as a path although it stands outside Shows, while the unclosed third
    // string is lost without costing the two before it.
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::wstring> paths;
    } cases[] = {
        {"empty Shows", "<Shows/></KorvantelFile>", {}},
        {"indentation", "\n  <Shows>\n    <string>a</string>\n    <string>b</string>\n  </Shows>\n</KorvantelFile>", {L"a", L"b"}},
        {"text outside Shows", "<Name>n</Name><Shows><string>a</string></Shows><!-- c --></KorvantelFile>", {L"n", L"a"}},
        {"cut off in the third entry", "<Shows><string>a</string><string>b</string><string>/shows/c", {L"a", L"b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadPlaylist(kRoot + c.body)->showPaths, c.paths) << c.what;
    EXPECT_EQ(ReadPlaylist(std::string(kRoot) + "</KorvantelFile>")->version, L"2.8.0.0");
}

TEST(Playlist, CurrentShowOnlyInsideTheList)
{
    CPlaylist playlist;
    EXPECT_EQ(playlist.GetShowPath(), L"");
    playlist.showPaths = {L"a", L"b"};
    // Index 2 equals the size of the list, the first position past its end.
    for (auto [index, path] : {std::pair{0, L"a"}, {1, L"b"}, {2, L""}, {-1, L""}}) {
        playlist.currentIndex = index;
        EXPECT_EQ(playlist.GetShowPath(), path) << index;
    }
}
