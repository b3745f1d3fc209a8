/*
 * Checks the rules for editing DMX channel values, then the builder model working on real files in
 * a temporary folder. The rule tests call free functions on a definition in memory; the file tests
 * write definitions and catalogues, drive the model through loading, adding and exporting, and
 * read the results back from disk. Calls that can be refused return an optional message, so an
 * empty result means success and EXPECT_FALSE is the passing case.
 */
#include "hardware/DmxBuilderModel.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace dmxbuilder;

// Reduces a channel to its start values, so that one comparison checks both order and count.
std::vector<int> Starts(const DmxChannelDef& channel)
{
    std::vector<int> starts;
    for (const DmxValue& v : channel.values) starts.push_back(v.start);
    return starts;
}

DmxValue Value(uint8_t start, const std::wstring& name = L"")
{
    DmxValue v;
    v.start = start;
    v.name = name;
    return v;
}

// Follows one channel through adding, editing and deleting. A value has no stored end: it reaches
// to one below the next start, or to 255 if it is the last.
TEST(DmxBuilderRules, ValuesStaySortedWithDistinctStartsAndTheFirstAtZero)
{
    DmxChannelDef channel = NewChannel(L"Dimmer", L"");
    EXPECT_EQ(channel.index, 0);
    EXPECT_EQ(Starts(channel), std::vector<int>{0});
    EXPECT_EQ(ValueEnd(channel, 0), 255) << "a new channel covers 0-255";

    // 128 goes in before 64 so that the sorting is really exercised; appending alone would leave
    // 0, 128, 64.
    EXPECT_FALSE(AddValue(channel, Value(128)));
    EXPECT_FALSE(AddValue(channel, Value(64)));
    EXPECT_EQ(Starts(channel), (std::vector<int>{0, 64, 128}));
    EXPECT_EQ(ValueEnd(channel, 0), 63);
    EXPECT_EQ(ValueEnd(channel, 1), 127);
    // A start that is already taken is refused even under another name, and the channel keeps its
    // three values.
    EXPECT_EQ(AddValue(channel, Value(64, L"again")).value_or(L""), kAddConflict);
    EXPECT_EQ(channel.values.size(), 3u);

    size_t position = 99;
    // Moving the value at 64 onto 128 would give two values one start, so the edit is refused and
    // nothing changes.
    EXPECT_EQ(EditValue(channel, 1, 128, L"x", L"", position).value_or(L""), kEditConflict);
    EXPECT_EQ(Starts(channel), (std::vector<int>{0, 64, 128}));
    EXPECT_FALSE(EditValue(channel, 1, 64, L"same start", L"d", position)) << "its own start is fine";
    EXPECT_EQ(channel.values[1].name, L"same start");
    // Moving 64 to 200 takes it past 128, so it lands at index 2. The position argument reports
    // that new index, which a caller needs to keep the same value selected.
    EXPECT_FALSE(EditValue(channel, 1, 200, L"moved", L"", position));
    EXPECT_EQ(Starts(channel), (std::vector<int>{0, 128, 200}));
    EXPECT_EQ(position, 2u);

    // Deleting the value at 0 leaves 128 and 200; the lowest one is pulled down to 0 so that the
    // channel still covers its range from the start.
    DeleteValue(channel, 0);
    EXPECT_EQ(Starts(channel), (std::vector<int>{0, 200})) << "the former 128 now starts at 0";

    EXPECT_EQ(ClampStart(300), 255);
    EXPECT_EQ(ClampStart(-4), 0);
    // The fraction is cut off, not rounded: 17.9 gives 17.
    EXPECT_EQ(ClampStart(17.9), 17);
}

// The result tells whether anything moved, and it is false at either end of the list. From 1, 2,
// 3, moving index 2 up gives 1, 3, 2, and moving index 0 down then gives 3, 1, 2.
TEST(DmxBuilderRules, ChannelsMove)
{
    DmxDeviceDef def;
    def.channels = {NewChannel(L"1", L""), NewChannel(L"2", L""), NewChannel(L"3", L"")};
    EXPECT_FALSE(MoveChannelUp(def, 0));
    EXPECT_TRUE(MoveChannelUp(def, 2));
    EXPECT_FALSE(MoveChannelDown(def, 2));
    EXPECT_TRUE(MoveChannelDown(def, 0));
    EXPECT_EQ(def.channels[0].name, L"3");
    EXPECT_EQ(def.channels[1].name, L"1");
    EXPECT_EQ(def.channels[2].name, L"2");
}

class DmxBuilderFiles : public ::testing::Test {
protected:
    // Only names the two folders. Tests that need the built-in one create it themselves.
    DmxBuilderFiles() : folders{dir / "builtin", dir / "user"} {}

    DmxDeviceDef Definition(const std::wstring& id, const std::wstring& name, const std::wstring& company, int channels)
    {
        DmxDeviceDef def;
        def.id = id;
        def.name = name;
        def.company = company;
        for (int i = 0; i < channels; ++i) def.channels.push_back(NewChannel(L"c", L""));
        return def;
    }

    // Must stay declared before folders, because members are initialised in declaration order and
    // folders is built from this path.
    TempDir dir;
    DmxFolders folders;
};

TEST_F(DmxBuilderFiles, AnUnreadableCatalogueDeviceShowsTheErrorWithEmptyLists)
{
    fs::create_directories(folders.builtIn);
    WriteDmxDeviceDefToFolder(Definition(L"good", L"Good", L"Acme", 3), folders.builtIn);
    WriteBytes(folders.builtIn / "bad.dmx", {1, 2, 3});
    // Zed names an id with no file and Bad names a file of three stray bytes, so the two ways a
    // load can fail are both in the catalogue.
    SaveDmxCatalog({{L"acme", {{L"Zed", L"missing"}, {L"Bad", L"bad"}}}, {L"Acme", {{L"Good", L"good"}}}},
                   PathToWide(folders.builtIn / "korvantel.cat"));

    DmxBuilderModel model(folders);
    // Nothing in this test created the user folder, so the model's constructor must have done it.
    EXPECT_TRUE(fs::is_directory(folders.user));
    model.ShowCatalog(true);
    ASSERT_EQ(model.Catalog().size(), 2u);
    EXPECT_EQ(model.Catalog()[0].devices[0].name, L"Bad") << "devices in name order; equal company names keep file order";
    // A good device is loaded first, so that the empty channel lists checked below show that a
    // failed load clears the old definition.
    EXPECT_FALSE(model.ChooseDevice(1, 0));
    EXPECT_EQ(model.definition.channels.size(), 3u);
    for (size_t device : {0u, 1u}) {
        EXPECT_EQ(model.ChooseDevice(0, device).value_or(L""), kUnableToLoad);
        EXPECT_TRUE(model.definition.channels.empty());
    }
}

TEST_F(DmxBuilderFiles, AddingToTheUserCatalogSkipsUnreadableFilesAndStillWrites)
{
    // The model comes first because its constructor creates the user folder that the next lines
    // write into.
    DmxBuilderModel model(folders);
    WriteDmxDeviceDefToFolder(Definition(L"old", L"Old", L"", 1), folders.user);
    WriteBytes(folders.user / "broken.dmx", {});
    model.NewDevice();
    EXPECT_TRUE(model.editing);
    EXPECT_TRUE(model.canAddToUserCatalog);
    const std::wstring id = model.definition.id;
    // 36 characters is the length of a GUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
    model.definition.channels.push_back(NewChannel(L"Pan", L""));

    const auto messages = model.AddToUserCatalog(L"Acme", L"Mover", L"a mover");
    // The empty file costs one message that names it, but does not stop the catalogue from being
    // written.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"broken.dmx"), std::wstring::npos);
    const DmxCatalog user = LoadDmxCatalog(DmxCatalogType::User, folders);
    ASSERT_EQ(user.size(), 2u) << "written all the same";
    EXPECT_EQ(user[0].name, L"Acme");
    EXPECT_EQ(user[0].devices[0].id, id);
    // The older definition has an empty company, so it is listed under Unknown.
    EXPECT_EQ(user[1].name, L"Unknown");
    EXPECT_FALSE(model.showingBuiltIn);
    EXPECT_FALSE(model.editing);
    // The definition is stored under its id, and the description given to AddToUserCatalog is
    // saved with it.
    EXPECT_EQ(ReadDmxDeviceDef(PathToWide(folders.user / (WideToUtf8(id) + ".dmx"))).description, L"a mover");
}

TEST_F(DmxBuilderFiles, LoadedIdsThatAreNoFileNameGetANewOne)
{
    DmxBuilderModel model(folders);
    // The id holds path separators and would lead out of the folder if it were used as a file
    // name.
    DmxDeviceDef hostile = Definition(L"../../escape", L"Hostile", L"X", 2);
    WriteDmxDeviceDef(hostile, PathToWide(dir / "hostile.dmx"));
    ASSERT_FALSE(model.LoadFile(PathToWide(dir / "hostile.dmx")));
    EXPECT_TRUE(model.loadedFromFile);
    EXPECT_TRUE(model.canAddToUserCatalog);
    EXPECT_TRUE(model.AddToUserCatalog(L"X", L"Hostile", L"").empty());
    EXPECT_FALSE(fs::exists(dir / "escape.dmx"));
    const DmxCatalog user = LoadDmxCatalog(DmxCatalogType::User, folders);
    ASSERT_EQ(user.size(), 1u);
    // The stored id has the length of a generated one, so the id from the file was not kept.
    EXPECT_EQ(user[0].devices[0].id.size(), 36u);

    // A file already in the user folder cannot be added again.
    const std::wstring id = user[0].devices[0].id;
    ASSERT_FALSE(model.LoadFile(PathToWide(folders.user / (WideToUtf8(id) + ".dmx"))));
    EXPECT_FALSE(model.canAddToUserCatalog);
    EXPECT_EQ(model.LoadFile(PathToWide(dir / "none.dmx")).value_or(L""), kUnableToLoad);
}

TEST_F(DmxBuilderFiles, AnExportThatCannotBeWrittenIsReported)
{
    DmxBuilderModel model(folders);
    model.NewDevice();
    // The proc file system does not let new files be created, even by root, so this export fails
    // on any Linux account.
    EXPECT_EQ(model.Export(L"/proc/self/x.dmx", L"A", L"B", L"").value_or(L""), L"Unable to save catalog.\r\n\r\nUnable to open file.");
    // The out folder does not exist yet, so a successful export also shows that missing parent
    // folders are created.
    EXPECT_FALSE(model.Export(PathToWide(dir / "out" / "x.dmx"), L"A", L"B", L"C"));
    const DmxDeviceDef written = ReadDmxDeviceDef(PathToWide(dir / "out" / "x.dmx"));
    EXPECT_EQ(written.company, L"A");
    EXPECT_EQ(written.name, L"B");
}

}  // namespace
