/*
 * Searches small temporary folders with wildcard patterns and checks which names match, in what
 * order and in what form. FindFiles gives wide strings and FindFilePaths gives filesystem paths,
 * and the two differ for names that are not UTF-8. Helpers turn the folder into wide text and
 * strip it from the results, so the expected lists hold bare names.
 */
#include "platform/FindFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Text.h"
#include "tests/support/TempDir.h"

namespace {

std::wstring Folder(const TempDir& dir) { return PathToWide(dir.Path()); }

// Keeps the order of the results, which the tests compare too. Without a slash, npos + 1 wraps to
// 0 and the whole text is kept.
std::vector<std::wstring> Names(const std::vector<std::wstring>& paths)
{
    std::vector<std::wstring> names;
    for (const std::wstring& p : paths) names.push_back(p.substr(p.find_last_of(L'/') + 1));
    return names;
}

TEST(FindFiles, MatchesCaseInsensitivelyAndSortsDeterministically)
{
    TempDir dir;
    // The names "mld" and "b.mld.bak" contain the extension's letters but must not be found: the
    // pattern has to fit the whole name, dot included.
    for (const char* name : {"zeta.mld", "Alpha.MLD", "beta.Mld", "notes.txt", "mld", "b.mld.bak"}) WriteBytes(dir / name, {1});
    std::filesystem::create_directory(dir / "Gamma.mld");

    const std::vector<std::wstring> found = FindFiles(Folder(dir), L"*.mld");
    EXPECT_EQ(Names(found), (std::vector<std::wstring>{L"Alpha.MLD", L"beta.Mld", L"Gamma.mld", L"zeta.mld"}))
        << "directories that match count too";
    // Paths keep the name's own case (plug-ins load by it) and join folder and name once.
    EXPECT_EQ(found.front(), Folder(dir) + L"/Alpha.MLD");
    EXPECT_EQ(FindFiles(Folder(dir) + L"/", L"zeta.*"), (std::vector<std::wstring>{Folder(dir) + L"/zeta.mld"}));
}

TEST(FindFiles, WildcardsAndMissingFolders)
{
    TempDir dir;
    for (const char* name : {"a1.kvls", "a22.kvls", "b1.kvls"}) WriteBytes(dir / name, {1});
    struct Case {
        const wchar_t* pattern;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {L"a?.kvls", {L"a1.kvls"}},
        {L"a*", {L"a1.kvls", L"a22.kvls"}},
        {L"*", {L"a1.kvls", L"a22.kvls", L"b1.kvls"}},
        {L"*.KVLS", {L"a1.kvls", L"a22.kvls", L"b1.kvls"}},
        {L"*.mld", {}},
        {L"a1.kvls", {L"a1.kvls"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(FindFiles(Folder(dir), c.pattern)), c.names) << PathFromWide(c.pattern);
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(FindFiles(Folder(dir) + L"/missing", L"*").empty());
}

TEST(FindFiles, NamesThatAreNotUtf8KeepTheirBytesInFilePaths)
{
    TempDir dir;
    // Neither byte can occur in UTF-8, and each one shows as a single U+FFFD in the wide list
    // below.
    const std::string bad = "show\xff\xfe.ild";  // not UTF-8
    for (const std::string& name : {std::string("a.ild"), bad, std::string("z.ILD"), std::string("n.txt")})
        WriteBytes(dir.Path() / name, {1});
    const std::vector<std::filesystem::path> found = FindFilePaths(dir.Path(), L"*.ild");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], dir.Path() / "a.ild");
    // Compares the raw bytes. A path rebuilt from the wide text would hold replacement characters
    // and name no existing file.
    EXPECT_EQ(found[1].native(), (dir.Path() / bad).native());
    EXPECT_TRUE(std::filesystem::exists(found[1]));
    EXPECT_EQ(found[2], dir.Path() / "z.ILD");
    // The wide list can only show the name lossily.
    EXPECT_EQ(Names(FindFiles(Folder(dir), L"show*")), (std::vector<std::wstring>{L"show\uFFFD\uFFFD.ild"}));
    EXPECT_TRUE(FindFilePaths(dir.Path() / "missing", L"*").empty());
}

TEST(FindFiles, ToLowerFoldsAsciiOnly)
{
    EXPECT_EQ(ToLower(L"EtherDream.MLD"), L"etherdream.mld");
    EXPECT_EQ(ToLower(L"abc-123_"), L"abc-123_");
}

}  // namespace
