/*
 * Exercises the catalogue that lists DMX devices by company: saving, loading by type, merging the
 * built-in and user files, and rebuilding from definition files. The fixture gives each test its
 * own temporary directory with two separate folders, one for each catalogue file. Tests fill these
 * through SaveDmxCatalog, Definition or raw bytes, then load the result and compare names, ids or
 * the XML text. Order matters in nearly every comparison, because the catalogue is a sequence and
 * not a set.
 */
#include "core/DmxCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/CompressedFile.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::wstring> CompanyNames(const DmxCatalog& catalog)
{
    std::vector<std::wstring> names;
    for (const auto& company : catalog) names.push_back(company.name);
    return names;
}

std::vector<std::wstring> DeviceIds(const DmxCatalogCompany& company)
{
    std::vector<std::wstring> ids;
    for (const auto& device : company.devices) ids.push_back(device.id);
    return ids;
}

class DmxCatalogFiles : public ::testing::Test {
protected:
    // The folders are only named here and not created, so a test that saves nothing runs with both
    // missing.
    DmxCatalogFiles() : m_folders{m_dir.Path() / "program" / "DMX" / "Devices", m_dir.Path() / "data" / "DMX"} {}
    std::wstring BuiltInFile() const { return PathToWide(m_folders.builtIn / "korvantel.cat"); }
    std::wstring UserFile() const { return PathToWide(m_folders.user / "user.cat"); }
    // The file name is given apart from the id, so a test can make the two disagree.
    void Definition(const std::string& file, const std::wstring& id, const std::wstring& name, const std::wstring& company)
    {
        DmxDeviceDef d;
        d.id = id;
        d.name = name;
        d.company = company;
        WriteDmxDeviceDef(d, PathToWide(m_folders.user / file));
    }

    // m_dir must stay declared before m_folders: members are initialised in declaration order, and
    // the folder paths are built from m_dir.Path().
    TempDir m_dir;
    DmxFolders m_folders;
};

}  // namespace

TEST_F(DmxCatalogFiles, NoFilesGiveEmptyCatalogues)
{
    for (DmxCatalogType type : {DmxCatalogType::BuiltIn, DmxCatalogType::User, DmxCatalogType::Merged})
        EXPECT_TRUE(LoadDmxCatalog(type, m_folders).empty());
    try {
        // The cast makes a value outside the three catalogue types, which must be reported and not
        // treated as an empty catalogue.
        LoadDmxCatalog(static_cast<DmxCatalogType>(3), m_folders);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid catalog type!");
    }
}

TEST_F(DmxCatalogFiles, SaveThenLoadGivesTheSameCatalogue)
{
    // The sample holds an ampersand, a non-ASCII letter, a repeated device and a device with empty
    // fields, which must all survive the round trip.
    const DmxCatalog catalog = {{L"Acme & Sons", {{L"Spot \u00e9", L"id-1"}, {L"Wash", L"id-2"}, {L"Spot \u00e9", L"id-1"}}},
                                {L"Beta", {{L"", L""}}}};
    SaveDmxCatalog(catalog, UserFile());
    const DmxCatalog back = LoadDmxCatalog(DmxCatalogType::User, m_folders);
    // Comparing the XML of both sides covers the written fields and their order at once.
    EXPECT_EQ(DmxCatalogXml(back), DmxCatalogXml(catalog));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].devices.size(), 3u) << "duplicates stay";

    EXPECT_EQ(DmxCatalogXml({{L"C", {{L"D", L"I"}}}}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<DmxCatalog xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
              "  <Companies>\n"
              "    <Company name=\"C\">\n"
              "      <Device name=\"D\" id=\"I\"/>\n"
              "    </Company>\n"
              "  </Companies>\n"
              "</DmxCatalog>\n");
}

TEST_F(DmxCatalogFiles, MergingCombinesCompaniesByExactName)
{
    // The user list has "acme" and "Acme" as separate companies, and only the second joins the
    // built-in company of that exact name.
    SaveDmxCatalog({{L"acme", {{L"a1", L"u1"}}}, {L"Zeta", {{L"z", L"z1"}}}, {L"Acme", {{L"a3", L"u3"}}}, {L"\uFF21wide", {}}},
                   UserFile());
    SaveDmxCatalog({{L"Acme", {{L"old", L"old"}}}, {L"Acme", {{L"a2", L"b2"}, {L"a1", L"u1"}}}, {L"\U0001F600 Smile", {{L"s", L"s"}}}},
                   BuiltInFile());
    const DmxCatalog merged = LoadDmxCatalog(DmxCatalogType::Merged, m_folders);
    // U+1F600 is stored in UTF-16 as a pair starting with D83D, which is below FF21. By code point
    // it would come last, so comparing 32-bit wide characters directly would swap the final two
    // names.
    EXPECT_EQ(CompanyNames(merged), (std::vector<std::wstring>{L"Acme", L"Zeta", L"acme", L"\U0001F600 Smile", L"\uFF21wide"}))
        << "capitals before lower case; a surrogate pair sorts before U+FF21 as UTF-16 does";
    // The built-in file has "Acme" twice. Its second list, b2 and u1, displaces "old", and then u3
    // is appended from the user file.
    EXPECT_EQ(DeviceIds(merged[0]), (std::vector<std::wstring>{L"b2", L"u1", L"u3"}))
        << "the later built-in list replaces the earlier one; user devices follow; nothing is de-duplicated";

    fs::remove(PathFromWide(UserFile()));
    EXPECT_EQ(CompanyNames(LoadDmxCatalog(DmxCatalogType::Merged, m_folders)),
              (std::vector<std::wstring>{L"Acme", L"\U0001F600 Smile"}));
}

TEST_F(DmxCatalogFiles, ADamagedFileGivesTheCompaniesBeforeTheDamage)
{
    const std::string xml = DmxCatalogXml({{L"First", {{L"a", L"1"}, {L"b", L"2"}}}, {L"Second", {{L"c", L"3"}, {L"d", L"4"}}}});
    // The inner find locates device c, the outer one the end of its tag, and adding 2 steps past
    // "/>". Device d is cut off and the second company is left without an end tag, yet c must be
    // kept.
    const size_t cut = xml.find("/>", xml.find("name=\"c\"")) + 2;
    const DmxCatalog parsed = ParseDmxCatalog(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(xml.data()), cut));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].devices.size(), 2u);
    EXPECT_EQ(DeviceIds(parsed[1]), std::vector<std::wstring>{L"3"});

    const std::string odd = "<DmxCatalog><Companies><Company name='E'/><Company name='F'><Device name='x' id='y'/></Company>"
                            "<company name='lower'/></Companies></DmxCatalog>";
    const DmxCatalog oddParsed = ParseDmxCatalog(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(odd.data()), odd.size()));
    // Element names are matched with case, so "company" adds no entry.
    EXPECT_EQ(CompanyNames(oddParsed), (std::vector<std::wstring>{L"E", L"F"}));
    EXPECT_TRUE(oddParsed[0].devices.empty()) << "a self-closed company does not take the next one's devices";

    fs::create_directories(m_folders.user);
    // These bytes do not give a readable catalogue. Loading then yields an empty one instead of
    // throwing.
    WriteBytes(PathFromWide(UserFile()), {0xFF, 0x00, 0x13});
    EXPECT_TRUE(LoadDmxCatalog(DmxCatalogType::User, m_folders).empty());
}

TEST_F(DmxCatalogFiles, RebuildingListsEveryDefinitionByCompanyInNameOrder)
{
    Definition("c.dmx", L"id-c", L"Gamma", L"Acme");
    // An empty company is listed under "Unknown", together with the device that names that company
    // itself.
    Definition("a.dmx", L"id-a", L"Alpha", L"");
    Definition("b.DMX", L"id-b", L"Beta", L"Acme");
    Definition("d.dmx", L"not-the-file-name", L"Delta", L"Unknown");
    WriteBytes(m_folders.user / "notes.txt", {'x'});
    // A directory with the right extension must be skipped like the text file, whereas "b.DMX"
    // counts as a definition.
    fs::create_directories(m_folders.user / "folder.dmx");

    RebuildDmxCatalog(PathToWide(m_folders.user), L"user.cat");
    const DmxCatalog catalog = LoadDmxCatalog(DmxCatalogType::User, m_folders);
    // Devices in name order run Alpha, Beta, Delta, Gamma. Alpha belongs to "Unknown", so that
    // company comes first: companies follow their first device and are not sorted by name.
    EXPECT_EQ(CompanyNames(catalog), (std::vector<std::wstring>{L"Unknown", L"Acme"}));
    // The id comes from inside the definition and not from its file name, as d.dmx shows.
    EXPECT_EQ(DeviceIds(catalog[0]), (std::vector<std::wstring>{L"id-a", L"not-the-file-name"}));
    EXPECT_EQ(DeviceIds(catalog[1]), (std::vector<std::wstring>{L"id-b", L"id-c"}));
    EXPECT_EQ(catalog[1].devices[0].name, L"Beta");

    // An unreadable definition ends the rebuild before anything is written.
    const std::vector<uint8_t> before = ReadBytes(PathFromWide(UserFile()));
    WriteBytes(m_folders.user / "e.dmx", {});
    try {
        RebuildDmxCatalog(PathToWide(m_folders.user), L"user.cat");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid file.");
    }
    // Comparing raw bytes proves that the failed rebuild left the earlier catalogue untouched.
    EXPECT_EQ(ReadBytes(PathFromWide(UserFile())), before);
}

TEST_F(DmxCatalogFiles, ASaveThatCannotWriteReports)
{
    WriteBytes(m_dir.Path() / "plain", {'x'});
    // The parent "plain" is a regular file, so the folder cannot be created and the filesystem
    // error reaches the caller.
    EXPECT_THROW(SaveDmxCatalog({}, PathToWide(m_dir.Path() / "plain" / "user.cat")), fs::filesystem_error);
    // /proc/self exists but takes no new files, so here the failure comes from writing the file.
    // filesystem_error derives from runtime_error, so this check would accept either type.
    EXPECT_THROW(SaveDmxCatalog({}, L"/proc/self/user.cat"), std::runtime_error);
}
