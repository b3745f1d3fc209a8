/*
 * Tests the choice of a sound card and its signal channels, and the folder of test frames. The
 * sound card tests need no device: they pass in lists of outputs and stored settings, then read
 * back rows and the resulting config. The test frame tests work on real files in a temporary
 * folder, adding, listing, reading and removing them, and check that refused or failed steps leave
 * the collection unchanged.
 */
#include "hardware/SoundCardRules.h"
#include "hardware/TestFrames.h"

#include <gtest/gtest.h>

#include <set>

#include "core/IldaFile.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(SoundCardRules, OnlySixAndEightChannelOutputsAreCards)
{
    // Fewer than six channels is no card; six stays six, and anything above counts as eight, so 7
    // and 32 both become 8.
    const auto cards = SoundCardsOf({{L"Stereo", 2}, {L"Surround 7.1", 8}, {L"Odd", 7}, {L"Surround 5.1", 6}, {L"Many", 32}});
    const std::map<std::wstring, int32_t> expected{{L"Many", 8}, {L"Odd", 8}, {L"Surround 5.1", 6}, {L"Surround 7.1", 8}};
    EXPECT_EQ(cards, expected);
    EXPECT_TRUE(SoundCardsOf({{L"Stereo", 2}}).empty());

    const std::vector<std::wstring> names{L"Alpha", L"Surround 5.1", L"Surround 7.1"};
    EXPECT_EQ(InitialCardRow(names, L""), 0u);
    // The saved name matches by its beginning and without regard to case, so "surround 7" finds
    // "Surround 7.1". An empty or unknown name falls back to row 0, and an empty list gives no
    // row.
    EXPECT_EQ(InitialCardRow(names, L"surround 7"), 2u);
    EXPECT_EQ(InitialCardRow(names, L"Gone"), 0u);
    EXPECT_FALSE(InitialCardRow({}, L"Alpha"));
}

TEST(SoundCardRules, SignalsStayOnDifferentChannels)
{
    SoundCardConfig stored;
    stored.x = 7;
    SoundCardSelection selection;
    selection.ChooseCard(6, stored);
    EXPECT_EQ(selection.Row(SoundSignal::X), 5) << "limited to the last channel";

    stored = SoundCardConfig();
    selection.ChooseCard(8, stored);
    selection.ChooseChannel(SoundSignal::Red, 1);  // Y is on channel 2 (row 1)
    EXPECT_EQ(selection.Row(SoundSignal::Red), 1);
    EXPECT_EQ(selection.Row(SoundSignal::Y), 2) << "the lowest row nobody uses: red left row 2";
    // X takes row 2 from Y. Row 0, which X has just left, is now the lowest free one, so Y moves
    // there.
    selection.ChooseChannel(SoundSignal::X, 2);
    EXPECT_EQ(selection.Row(SoundSignal::Y), 0);
    std::set<int32_t> rows;
    // However the signals were pushed around, all six must end on distinct rows.
    for (int k = 0; k < 6; ++k) rows.insert(selection.Row(static_cast<SoundSignal>(k)));
    EXPECT_EQ(rows.size(), 6u);

    SoundCardConfig config;
    selection.ApplyTo(config, L"Card", {false, true, false, true});
    EXPECT_EQ(config.r, 1);
    EXPECT_EQ(config.x, 2);
    EXPECT_EQ(config.CardName, L"Card");
    EXPECT_FALSE(config.invertedRed);
}

TEST(SoundCardRules, NoCardLeavesTheSettings)
{
    SoundCardConfig config;
    config.x = 3;
    config.CardName = L"Old";
    SoundCardSelection none;
    none.ChooseChannel(SoundSignal::X, 4);
    // An empty card name makes ApplyTo do nothing. invertedRed shows it as well: it starts true
    // and would have been cleared by these flags.
    none.ApplyTo(config, L"", {false, false, false, false});
    EXPECT_EQ(config.x, 3);
    EXPECT_EQ(config.CardName, L"Old");
    EXPECT_TRUE(config.invertedRed);
}

// x serves as a marker: files with the same name can be told apart by the first point read back.
// Close comes before the return so the file is complete when a test opens it.
void WriteFrameFile(const fs::path& path, int16_t x)
{
    CIldaFileWriter writer(PathToWide(path), 5, 1);
    LaserFrame frame;
    frame.isEmpty = false;
    frame.points = {{x, 0, 0, 0x0000FF}, {0, x, 0, 0x00FF00}};
    writer.WriteFrame(frame);
    writer.Close();
}

TEST(TestFrames, CollectionAddsListsAndDeletes)
{
    TempDir dir;
    const fs::path collection = dir / "data" / "TestFrames";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere / "other");
    WriteFrameFile(elsewhere / "grid.ild", 100);
    WriteFrameFile(elsewhere / "other" / "grid.ild", 200);
    WriteFrameFile(elsewhere / "Circle.ild", 300);

    EXPECT_TRUE(TestFrameNames(collection).empty()) << "a missing folder lists nothing";
    EXPECT_EQ(AddTestFrame(collection, elsewhere / "grid.ild"), AddTestFrameResult::Added) << "the folder is made";
    // Files are compared by name alone, so a different frame with the same name is refused and not
    // copied over the first.
    EXPECT_EQ(AddTestFrame(collection, elsewhere / "other" / "grid.ild"), AddTestFrameResult::AlreadyThere);
    EXPECT_EQ(ReadTestFrame(collection / "grid.ild").points[0].x, 100) << "the first copy stays";
    EXPECT_EQ(AddTestFrame(collection, elsewhere / "Circle.ild"), AddTestFrameResult::Added);
    EXPECT_EQ(ErrorText([&] { AddTestFrame(collection, elsewhere / "missing.ild"); }), "No such file or directory");
    WriteBytes(collection / "notes.txt", {'x'});
    EXPECT_EQ(TestFrameNames(collection), (std::vector<std::wstring>{L"Circle.ild", L"grid.ild"}));

    const auto entries = ListTestFrames(elsewhere, collection);
    // Two frames from elsewhere come first, then two from the collection. The one in the "other"
    // subfolder is not counted, so the listing does not descend.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_FALSE(entries[0].inUserFolder);
    EXPECT_TRUE(entries[3].inUserFolder);

    EXPECT_FALSE(RemoveTestFrame(collection, L"../elsewhere/grid.ild"));
    EXPECT_TRUE(fs::exists(elsewhere / "grid.ild"));
    EXPECT_TRUE(RemoveTestFrame(collection, L"grid.ild"));
    EXPECT_FALSE(RemoveTestFrame(collection, L"grid.ild"));
    EXPECT_EQ(TestFrameNames(collection), std::vector<std::wstring>{L"Circle.ild"});
    EXPECT_ANY_THROW(ReadTestFrame(collection / "gone.ild"));
}

// A copy that fails part way (no room for the whole file) tells the system's reason and leaves
// the collection as it was: no partial file is listed, or refused as there already when added
// again. A collection folder that cannot be made tells why too.
TEST(TestFrames, AFailedCopyLeavesNothingInTheCollection)
{
    TempDir dir;
    const fs::path collection = dir / "TestFrames";
    const fs::path source = dir / "show.ild";
    std::vector<uint8_t> bytes(3 << 20);
    // A period of 251 does not line up with power-of-two blocks, so a lost or shifted block would
    // show in the final comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    WriteBytes(source, bytes);
    {
        // The source is 3 MiB and the limit 1 MiB, so the copy breaks off after it has begun. The
        // limit ends with this scope, which lets the later copy succeed.
        FileSizeLimit noRoom(1 << 20);
        EXPECT_EQ(ErrorText([&] { AddTestFrame(collection, source); }), "File too large");
    }
    WriteBytes(dir / "file", {1});
    EXPECT_EQ(ErrorText([&] { AddTestFrame(dir / "file" / "TestFrames", source); }), "Not a directory");
    EXPECT_TRUE(TestFrameNames(collection).empty());
    // Stricter than the listing above, which skips files that are not frames: a leftover under
    // another name would be caught here.
    EXPECT_TRUE(fs::is_empty(collection));
    EXPECT_EQ(AddTestFrame(collection, source), AddTestFrameResult::Added);
    EXPECT_EQ(ReadBytes(collection / "show.ild"), bytes);
}

}  // namespace
