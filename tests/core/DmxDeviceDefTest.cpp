/*
 * Covers DMX device definitions from their XML text, through the compressed file on disk, to the
 * lookup by id in a program folder and a user folder. Parse tests feed text straight to the
 * parser, while file tests go through WriteDmxDeviceDef and ReadDmxDeviceDef, which add the
 * deflate step. Parsing keeps what it could read from a cut document, but a file that yields
 * nothing readable is an error. The lookup tests then fix which folder wins, when the default
 * definition is returned, and which ids are refused before they can become a path.
 */
#include "core/DmxDeviceDef.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/CompressedFile.h"
#include "platform/Text.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Builds a definition with the awkward cases in one place: characters that need escaping,
// non-ASCII text, a negative index, a value at 255 and a channel without values.
DmxDeviceDef MovingHead()
{
    DmxDeviceDef d;
    d.id = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    d.name = L"Spot 250 \u00e9";
    d.description = L"Moving head <with> \"quotes\" & more";
    d.company = L"Lumen & Co";
    DmxChannelDef pan;
    pan.index = 1;
    pan.name = L"Pan";
    pan.description = L"Horizontal";
    pan.values = {{}, DmxValue()};
    pan.values[0].name = L"Left";
    pan.values[0].description = L"far left";
    pan.values[0].startTitle = L"0\u00b0";
    pan.values[0].endTitle = L"270\u00b0";
    pan.values[1].name = L"Right";
    pan.values[1].start = 128;
    DmxChannelDef shutter;
    shutter.index = -3;
    shutter.name = L"Shutter";
    DmxChannelDef empty;
    // The list copies the channels, so later edits must go through d.channels; changing shutter
    // after this line would have no effect.
    d.channels = {pan, shutter, empty};
    d.channels[1].values.resize(1);
    d.channels[1].values[0].start = 255;
    return d;
}

void ExpectSame(const DmxDeviceDef& a, const DmxDeviceDef& b)
{
    // Equal XML means that the written fields and their order agree, so the struct needs no
    // equality operator of its own.
    EXPECT_EQ(DmxDeviceDefXml(a), DmxDeviceDefXml(b));
    EXPECT_EQ(a.company, b.company);
    EXPECT_EQ(a.channels.size(), b.channels.size());
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

DmxDeviceDef Parse(const std::string& xml) { return ParseDmxDeviceDef(Bytes(xml)); }

// Stores a definition under its id plus ".dmx", the name the lookup searches for. Its two blank
// channels tell a loaded definition from the default one, which has none.
void WriteDefinition(const fs::path& folder, const std::wstring& id, const std::wstring& name)
{
    DmxDeviceDef d;
    d.id = id;
    d.name = name;
    d.channels.resize(2);
    WriteDmxDeviceDef(d, PathToWide(folder / PathFromWide(id + L".dmx")));
}

}  // namespace

TEST(DmxDeviceDef, WritesTheDocumentTheFormatDescribes)
{
    DmxDeviceDef d;
    d.id = L"ID";
    d.name = L"N";
    d.channels.resize(2);
    d.channels[0].index = 4;
    d.channels[0].name = L"Dimmer";
    d.channels[0].values.resize(1);
    d.channels[0].values[0].name = L"Open";
    d.channels[0].values[0].start = 10;
    // The company was not set, so "Unknown" is the default being written. Empty texts still
    // produce attributes, and a channel without values still gets a DmxValues element.
    EXPECT_EQ(DmxDeviceDefXml(d),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<DmxDeviceDef xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "id=\"ID\" name=\"N\" description=\"\" company=\"Unknown\">\n"
              "  <Channels>\n"
              "    <DmxChannelDef index=\"4\" name=\"Dimmer\" description=\"\">\n"
              "      <DmxValues>\n"
              "        <DmxValue name=\"Open\" description=\"\" start=\"10\" startTitle=\"\" endTitle=\"\"/>\n"
              "      </DmxValues>\n"
              "    </DmxChannelDef>\n"
              "    <DmxChannelDef index=\"0\" name=\"\" description=\"\">\n"
              "      <DmxValues/>\n"
              "    </DmxChannelDef>\n"
              "  </Channels>\n"
              "</DmxDeviceDef>\n");
    EXPECT_NE(DmxDeviceDefXml(DmxDeviceDef()).find("<Channels/>"), std::string::npos);
}

TEST(DmxDeviceDef, WriteThenReadGivesTheSameDefinition)
{
    TempDir dir;
    // The subfolders do not exist yet, so the writer has to create them.
    const std::wstring path = dir.Wide("sub/folder/def.dmx");
    // Both definitions go to the same path, so the second write must fully replace the first.
    for (const DmxDeviceDef& original : {MovingHead(), DmxDeviceDef()}) {
        WriteDmxDeviceDef(original, path);
        const DmxDeviceDef back = ReadDmxDeviceDef(path);
        ExpectSame(back, original);
    }
    // The loop left the default definition in the file, so the full sample is written again before
    // its fields are checked one by one.
    WriteDmxDeviceDef(MovingHead(), path);
    const DmxDeviceDef back = ReadDmxDeviceDef(path);
    ASSERT_EQ(back.channels.size(), 3u);
    EXPECT_EQ(back.channels[0].values[0].endTitle, L"270\u00b0");
    EXPECT_EQ(back.channels[0].values[1].start, 128);
    EXPECT_EQ(back.channels[1].index, -3);
    EXPECT_TRUE(back.channels[2].values.empty());
    // The file is one raw deflate stream of the XML.
    const std::vector<uint8_t> inflated = ReadCompressedFile(path);
    EXPECT_EQ(std::string(inflated.begin(), inflated.end()), DmxDeviceDefXml(MovingHead()));
}

TEST(DmxDeviceDef, ReadsHandEditedFilesAsTheFormatSays)
{
    // The input strays from what the writer produces: a namespace prefix on the root, a number
    // with trailing letters, a lower-case element name, and a value placed directly in its channel
    // without the DmxValues wrapper.
    const DmxDeviceDef d = Parse(
        "<x:DmxDeviceDef xmlns:x='urn:x' id='a' name='n'><Channels>"
        "<DmxChannelDef index=' 7th'><DmxValues><DmxValue start='300'/><DmxValue start='-1' name='v'/></DmxValues></DmxChannelDef>"
        "<dmxchanneldef index='9'/><DmxChannelDef/><DmxChannelDef name='after'><DmxValue start='1'/></DmxChannelDef>"
        "</Channels></x:DmxDeviceDef>");
    EXPECT_EQ(d.id, L"a");
    EXPECT_EQ(d.company, L"Unknown") << "a missing company keeps the default";
    ASSERT_EQ(d.channels.size(), 3u) << "other letter case is passed over";
    EXPECT_EQ(d.channels[0].index, 7);
    ASSERT_EQ(d.channels[0].values.size(), 2u);
    // Start values are reduced to one byte and not clamped: 300 - 256 gives 44, and -1 wraps to
    // 255.
    EXPECT_EQ(d.channels[0].values[0].start, 44);
    EXPECT_EQ(d.channels[0].values[1].start, 255);
    EXPECT_TRUE(d.channels[1].values.empty()) << "a self-closed channel does not take the next one's values";
    EXPECT_EQ(d.channels[2].name, L"after");
    EXPECT_EQ(d.channels[2].values.size(), 1u);

    // An attribute that is present but empty replaces the default "Unknown"; only a missing one
    // keeps it.
    EXPECT_EQ(Parse("<DmxDeviceDef company=''/>").company, L"");
    // Text without leading digits and numbers too large for an int throw, unlike 300 above, which
    // converts first and is then reduced. The channel is also found here without a Channels
    // element around it.
    EXPECT_THROW(Parse("<DmxDeviceDef><DmxChannelDef index='one'/></DmxDeviceDef>"), std::invalid_argument);
    EXPECT_THROW(Parse("<DmxDeviceDef><DmxChannelDef><DmxValue start='99999999999'/></DmxChannelDef></DmxDeviceDef>"),
                 std::out_of_range);
}

TEST(DmxDeviceDef, ATruncatedFileGivesWhatWasReadBeforeTheCut)
{
    const std::string xml = DmxDeviceDefXml(MovingHead());
    // Cut inside the second channel, after its first value.
    const size_t cut = xml.find("/>", xml.find("name=\"Shutter\"")) + 2;
    const DmxDeviceDef d = Parse(xml.substr(0, cut));
    // The second channel has no end tag after the cut, yet it is kept with its name and its one
    // value.
    ASSERT_EQ(d.channels.size(), 2u);
    EXPECT_EQ(d.channels[0].values.size(), 2u);
    EXPECT_EQ(d.channels[1].name, L"Shutter");
    EXPECT_EQ(d.channels[1].values.size(), 1u);

    TempDir dir;
    const std::wstring path = dir.Wide("cut.dmx");
    WriteCompressedFile(Bytes(xml), path);
    std::vector<uint8_t> compressed = ReadBytes(PathFromWide(path));
    // Dropping a third of the compressed bytes damages the deflate stream itself and not just the
    // XML. How much is recovered depends on the compressor, so only the absence of an exception is
    // checked.
    compressed.resize(compressed.size() * 2 / 3);
    WriteBytes(PathFromWide(path), compressed);
    EXPECT_NO_THROW(ReadDmxDeviceDef(path)) << "a damaged stream reads as far as it inflates";
}

TEST(DmxDeviceDef, UnreadableFilesFailWithTheReadersText)
{
    TempDir dir;
    // An empty file and one whose bytes give no document are reported with the same text.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"empty.dmx", {}, "Invalid file."},
        {"garbage.dmx", {0xFF, 0xFF, 0xFF, 0xFF}, "Invalid file."},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        try {
            ReadDmxDeviceDef(dir.Wide(c.name));
            // ADD_FAILURE lets the loop go on to the next case, whereas FAIL would leave the test.
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text) << c.name;
        }
    }
    try {
        // A missing file has its own message, which tells it apart from one that opens but cannot
        // be read.
        ReadDmxDeviceDef(dir.Wide("missing.dmx"));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open file.");
    }
    // Inflating is capped.
    WriteCompressedFile(std::vector<uint8_t>(kMaxDmxFileBytes + 1, ' '), dir.Wide("huge.dmx"));
    // The inflated data is one byte over the limit, but repeated spaces compress to far less. The
    // cap therefore has to apply to the output of inflating and not to the size on disk.
    try {
        ReadDmxDeviceDef(dir.Wide("huge.dmx"));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File too large.");
    }
}

class DmxLookup : public ::testing::Test {
protected:
    DmxLookup() : m_folders{m_dir.Path() / "program" / "DMX" / "Devices", m_dir.Path() / "data" / "DMX"} {}
    // m_dir has to be initialised before m_folders, which takes its paths from it, so this order
    // must be kept.
    TempDir m_dir;
    DmxFolders m_folders;
};

TEST_F(DmxLookup, TheProgramFolderComesFirstThenTheUsersThenTheDefault)
{
    WriteDefinition(m_folders.builtIn, L"both", L"built-in");
    WriteDefinition(m_folders.user, L"both", L"user");
    WriteDefinition(m_folders.user, L"mine", L"user only");
    EXPECT_EQ(LoadDmxDeviceDef(L"both", m_folders).name, L"built-in");
    EXPECT_EQ(LoadDmxDeviceDef(L"mine", m_folders).name, L"user only");
    // The two channels show that the stored definition was loaded and not just its name.
    EXPECT_EQ(LoadDmxDeviceDef(L"mine", m_folders).channels.size(), 2u);

    const DmxDeviceDef none = LoadDmxDeviceDef(L"nowhere", m_folders);
    EXPECT_EQ(none.company, L"Unknown");
    EXPECT_TRUE(none.channels.empty());
    // An id found in neither folder is no error even for the throwing variant, which also returns
    // the default.
    EXPECT_EQ(LoadDmxDeviceDefOrThrow(L"nowhere", m_folders).company, L"Unknown");
}

TEST_F(DmxLookup, AnUnreadableDefinitionGivesTheDefaultOrTheReportedError)
{
    fs::create_directories(m_folders.builtIn);
    WriteBytes(m_folders.builtIn / "broken.dmx", {});
    // The user folder has a good copy, but it must not be used: once the program folder holds a
    // file for the id, that file decides the result, even when it cannot be read.
    WriteDefinition(m_folders.user, L"broken", L"user copy");
    const DmxDeviceDef d = LoadDmxDeviceDef(L"broken", m_folders);
    EXPECT_EQ(d.name, L"");
    EXPECT_TRUE(d.channels.empty());
    try {
        // This variant shares the lookup but passes on the reader's error instead of hiding it
        // behind the default.
        LoadDmxDeviceDefOrThrow(L"broken", m_folders);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid file.");
    }
}

TEST_F(DmxLookup, APipeOrADeviceNamedAsADefinitionIsPassedOverAsAMissingFile)
{
    WriteDefinition(m_folders.user, L"odd", L"user copy");
    fs::create_directories(m_folders.builtIn);
    // The optional can be dereferenced directly because "odd" is a plain name, for which a path is
    // given.
    const fs::path named = *DmxDeviceDefPath(m_folders.builtIn, L"odd");
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "named pipe" : "/dev/zero");
        // Clears the entry from the previous pass; on the first pass there is nothing to remove,
        // which is not an error. For a symlink this removes the link and not its target.
        fs::remove(named);
        if (pipe) MakeNamedPipe(named);
        else fs::create_symlink("/dev/zero", named);
        // Opening a pipe for reading can wait for a writer indefinitely, and /dev/zero has no end,
        // so neither may be read as a file. Unlike the broken file above, such an entry counts as
        // missing and the search goes on to the user folder.
        EXPECT_EQ(CallBesidePipe(named, [&] { return LoadDmxDeviceDefOrThrow(L"odd", m_folders).name; }), L"user copy");
        // The explicit std::string return type copies the message before the exception is
        // destroyed; returning the bare pointer from what() would leave it dangling.
        const std::string error = CallBesidePipe(named, [&]() -> std::string {
            try {
                ReadDmxDeviceDef(PathToWide(named));
            } catch (const std::runtime_error& e) {
                return e.what();
            }
            // Reached only if the read succeeds, so a wrong success shows up as "read" in the
            // failed comparison.
            return "read";
        });
        EXPECT_EQ(error, "Unable to open file.");
    }
}

TEST_F(DmxLookup, IdsThatAreNotOnePlainNameNeverLeaveTheFolders)
{
    // A definition outside both folders that a crafted id would reach.
    WriteDefinition(m_dir.Path(), L"evil", L"outside");
    // From the user folder data/DMX, "../evil" leads to this file and "../../evil" to the one
    // above. With real files there, an id that got through would return the name "outside" and not
    // an empty one.
    WriteDefinition(m_dir.Path() / "data", L"evil", L"outside");
    WriteDefinition(m_folders.user, L"sub", L"x");
    fs::create_directories(m_folders.user / "sub");
    // The id "sub/x" would stay inside the user folder, but it is refused too: an id must be a
    // single name, not a relative path.
    WriteDefinition(m_folders.user / "sub", L"x", L"nested");
    // The absolute path belongs in the list because joining one to a folder with std::filesystem
    // discards the folder. The explicit length 6 keeps the embedded null and the x after it;
    // without it the string would end at "evil".
    const std::wstring crafted[] = {
        L"../evil", L"../../evil", L"..\\evil", L"sub/x", PathToWide(m_dir.Path() / "evil"), L"..", L".", L"",
        std::wstring(L"evil\0x", 6),
    };
    for (const std::wstring& id : crafted) {
        // An empty name is that of the default definition, so both loaders treat a refused id like
        // an unknown one and do not throw.
        EXPECT_EQ(LoadDmxDeviceDef(id, m_folders).name, L"") << WideToUtf8(id);
        EXPECT_EQ(LoadDmxDeviceDefOrThrow(id, m_folders).name, L"") << WideToUtf8(id);
        EXPECT_FALSE(DmxDeviceDefPath(m_folders.user, id).has_value()) << WideToUtf8(id);
    }

    // Writing is stricter than loading: a refused id throws, because falling back silently would
    // lose the definition.
    DmxDeviceDef d;
    d.id = L"../escaped";
    try {
        WriteDmxDeviceDefToFolder(d, m_folders.user);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid device id.");
    }
    // This is where "../escaped" would have landed, one level above the user folder.
    EXPECT_FALSE(fs::exists(m_dir.Path() / "data" / "escaped.dmx"));
    // An ordinary id passes the same check and becomes the file name with ".dmx" added.
    d.id = L"A1B2C3D4-0000-1111-2222-333344445555";
    WriteDmxDeviceDefToFolder(d, m_folders.user);
    EXPECT_TRUE(fs::exists(m_folders.user / "A1B2C3D4-0000-1111-2222-333344445555.dmx"));
}
