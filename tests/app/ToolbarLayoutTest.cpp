/*
 * Checks the toolbar layout functions without creating a window. Layouts are keyed by toolbar id;
 * they are turned into profile entries and read back with a predicate that says which commands
 * exist. Entries that cannot be used are dropped, and missing parts are filled from the defaults.
 * The remaining tests cover how user toolbar ids are handed out, the default buttons, and the
 * names the Customize dialog lists.
 */
#include <gtest/gtest.h>

#include "app/ToolbarLayout.h"
#include "resources/ToolbarTable.h"

namespace {

// Passed to the reader as its test for valid commands. It is false for 0, so the reader has to let
// separators through by itself.
bool Known(int command) { return command == 57601 || command == 40119 || command == 40042 || command == 126; }

}  // namespace

TEST(ToolbarLayoutTest, WriteThenReadGivesTheSameLayouts)
{
    ToolbarLayouts layouts;
    // The four layouts cover a separator inside the list, an empty hidden toolbar, a name
    // containing the comma that also separates button numbers, and 59441, the last user toolbar
    // id.
    layouts[316] = {{40119, 0, 57601}, true, L""};
    layouts[311] = {{}, false, L""};
    layouts[59432] = {{126, 40042}, true, L"Mine, with comma"};
    layouts[59441] = {{126}, false, L"Last"};

    const ToolbarLayouts read = ReadToolbarLayouts(WriteToolbarLayouts(layouts), Known);
    // The sizes are compared first, so a layout that was read but never written would be noticed;
    // the loop looks just for the written ones.
    ASSERT_EQ(read.size(), layouts.size());
    for (const auto& [id, layout] : layouts) {
        ASSERT_TRUE(read.contains(id)) << id;
        EXPECT_EQ(read.at(id).buttons, layout.buttons) << id;
        EXPECT_EQ(read.at(id).shown, layout.shown) << id;
        EXPECT_EQ(read.at(id).name, layout.name) << id;
    }
}

TEST(ToolbarLayoutTest, UnknownEntriesAreIgnored)
{
    // Each entry is unusable by itself, so the result must have no toolbar at all, not one filled
    // with defaults.
    const ProfileEntries entries = {
        {L"Buttons316", L"57601,99999"},  // unknown command: the entry goes, the defaults stay
        {L"Buttons311", L"40042,x"},      // not a number
        {L"Buttons311", L"-40042"},
        {L"Buttons777", L"57601"},        // unknown toolbar
        {L"Shown777", L"1"},
        {L"Buttons59433", L"57601"},      // a user toolbar without a name does not exist
        {L"Name59431", L"Below the range"},
        {L"Name59442", L"Above the range"},
        {L"Name59434", L""},
        {L"Shown313", L"yes"},
        {L"Buttons 130", L"57601"},
        {L"Bogus", L"1"},
    };
    EXPECT_TRUE(ReadToolbarLayouts(entries, Known).empty());
}

TEST(ToolbarLayoutTest, PartialEntriesFillTheRestFromTheDefaults)
{
    // Buttons316 is present but empty, which means a toolbar without buttons; the absent
    // Buttons311 means the default ones. Toolbar 316 stays shown because nothing overrides its
    // default visibility.
    const ToolbarLayouts read = ReadToolbarLayouts(
        {{L"Shown311", L"1"}, {L"Buttons130", L"40119"}, {L"Name59435", L"Effects"}, {L"Buttons316", L""}}, Known);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_TRUE(read.at(311).shown);
    EXPECT_EQ(read.at(311).buttons, DefaultButtons(311));
    EXPECT_EQ(read.at(130).buttons, std::vector<int>{40119});
    EXPECT_FALSE(read.at(130).shown);  // as created
    EXPECT_TRUE(read.at(316).buttons.empty());
    EXPECT_TRUE(read.at(316).shown);
    EXPECT_EQ(read.at(59435).buttons, std::vector<int>{kCustomizeCommand});
    EXPECT_EQ(read.at(59435).name, L"Effects");
}

TEST(ToolbarLayoutTest, AtMostTenUserToolbars)
{
    ToolbarLayouts layouts;
    for (int n = 0; n < 10; ++n) {
        const int id = NextUserToolbarId(layouts);
        EXPECT_EQ(id, kFirstUserToolbar + n);
        // Indexing the map creates the layout, which marks the id as taken for the next call. Ten
        // rounds use up 59432 to 59441, and the next request gives 0.
        layouts[id].name = L"T";
    }
    EXPECT_EQ(NextUserToolbarId(layouts), 0);
    layouts.erase(59436);
    EXPECT_EQ(NextUserToolbarId(layouts), 59436);  // a deleted id is taken again
}

TEST(ToolbarLayoutTest, ResetPutsBackTheTableButtons)
{
    for (const ToolbarSpec& spec : MainToolbars())
        EXPECT_EQ(DefaultButtons(spec.id), std::vector<int>(spec.buttons.begin(), spec.buttons.end())) << spec.id;
    const std::vector<int> drawing = DefaultButtons(314);
    // Stops the test before index 4 is read from a list that is too short.
    ASSERT_GT(drawing.size(), 4u);
    EXPECT_EQ(drawing[4], 40078);  // the projector list, found at index 4 by the drawing frame
    EXPECT_EQ(DefaultButtons(59440), std::vector<int>{kCustomizeCommand});
    EXPECT_TRUE(DefaultButtons(4242).empty());
}

TEST(ToolbarLayoutTest, CustomizeNamesAreCleanedAndToldApart)
{
    // A name is tried from short to long. 40103 can use its tip, "Bezier"; 40023 and 40105 share
    // the tip "Image", so each takes its prompt. 40076 has no string and uses its menu text
    // without the mnemonic mark and the shortcut, and 9001 has no text at all, so its number is
    // the name.
    const std::vector<CommandSource> sources = {
        {40103, L"Bezier Mode\\Bezier", L"", L"Toolbars"},
        {40023, L"Image Mode\nImage", L"", L"Toolbars"},
        {40105, L"Image Toggle\nImage", L"", L"Toolbars"},
        {131, L"&Windows...", L"&Windows...", L"Window"},
        {57601, L"Open an existing document\nOpen", L"Open...", L"File"},
        {57601, L"Open an existing document\nOpen", L"Open...", L"Toolbars"},  // the same command again
        {40076, L"", L"Load &Background Image...\tCtrl+B", L"File"},
        {9001, L"", L"", L"Toolbars"},
        // Same tip and same prompt: the menus tell them apart; the same menu too: the numbers.
        {9002, L"Zoom\nZoom", L"", L"View"},
        {9003, L"Zoom\nZoom", L"", L"Draw"},
        {9004, L"Snap && Grid\nSnap", L"", L"Draw"},
        {9005, L"Snap && Grid\nSnap", L"", L"Draw"},
    };
    // 57601 is listed once although it has two sources, and the repeat does not count as a clash,
    // so it stays "Open". 9004 and 9005 share tip, prompt and menu, so the number is added after
    // the menu, and the doubled ampersand becomes a single one.
    const std::map<int, std::wstring> expected = {
        {40103, L"Bezier"},
        {40023, L"Image Mode"},
        {40105, L"Image Toggle"},
        {131, L"Windows..."},
        {57601, L"Open"},
        {40076, L"Load Background Image..."},
        {9001, L"9001"},
        {9002, L"Zoom (View)"},
        {9003, L"Zoom (Draw)"},
        {9004, L"Snap & Grid (Draw) (9004)"},
        {9005, L"Snap & Grid (Draw) (9005)"},
    };
    EXPECT_EQ(CustomizeCommandNames(sources), expected);
}
