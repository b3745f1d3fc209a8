/*
 * Checks the wildcard folder listing and the plug-in search that depends on folder order. Each
 * test that needs files creates them in its own temporary folder and compares the returned paths,
 * or the bare names cut from them, with an exact list, so a wrong order fails as well as a wrong
 * match. The plug-in test replaces real loading with a factory that records each file it is given
 * and counts the managers still alive.
 */
#include "output/FindFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "output/DriverManagerRegistry.h"
#include "platform/Text.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/TempDir.h"

namespace {

std::wstring Folder(const TempDir& dir) { return PathToWide(dir.Path()); }

std::vector<std::wstring> Names(const std::vector<std::wstring>& paths)
{
    std::vector<std::wstring> names;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // kept.
    for (const std::wstring& p : paths) names.push_back(p.substr(p.find_last_of(L'/') + 1));
    return names;
}

TEST(FindFiles, MatchesCaseInsensitivelyAndSortsDeterministically)
{
    TempDir dir;
    // Two names are near misses: "mld" lacks the dot that the pattern asks for, and "b.mld.bak"
    // only contains ".mld" in the middle. The mixed case also tests the order, since a plain
    // character sort would put Gamma before beta.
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
    // The question mark takes exactly one character here: a1 fits "a?" while a22 does not.
    const Case cases[] = {
        {L"a?.kvls", {L"a1.kvls"}},
        {L"a*", {L"a1.kvls", L"a22.kvls"}},
        {L"*", {L"a1.kvls", L"a22.kvls", L"b1.kvls"}},
        {L"*.KVLS", {L"a1.kvls", L"a22.kvls", L"b1.kvls"}},
        {L"*.mld", {}},
        {L"a1.kvls", {L"a1.kvls"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(FindFiles(Folder(dir), c.pattern)), c.names) << PathFromWide(c.pattern);
    EXPECT_TRUE(FindFiles(Folder(dir) + L"/missing", L"*").empty());
}

TEST(FindFiles, ToLowerFoldsAsciiOnly)
{
    EXPECT_EQ(ToLower(L"EtherDream.MLD"), L"etherdream.mld");
    EXPECT_EQ(ToLower(L"abc-123_"), L"abc-123_");
}

// Plug-ins are told apart by the name they report; the fake factory reads it from the file.
TEST(PluginFallback, FirstPluginInFolderOrderServesTheFamily)
{
    TempDir dir;
    WriteBytes(dir / "b.mld", {});
    WriteBytes(dir / "A.mld", {});
    WriteBytes(dir / "c.MLD", {});
    WriteBytes(dir / "broken.mld", {});
    std::vector<std::wstring> loaded;
    int alive = 0;
    // Keeps a reference to the test's counter, so the counter has to be declared before any
    // manager pointer and thereby outlive it.
    struct Counted : CFakeDriverManager {
        Counted(int& n, std::wstring name) : CFakeDriverManager(std::move(name), 1, Keying::ByIndex), alive(n) { ++alive; }
        ~Counted() override { --alive; }
        int& alive;
    };
    // The name travels back through the second parameter. A manager is returned even for
    // broken.mld, so the search has to reject that file by its empty name and not by a null
    // result.
    auto factory = [&](const std::wstring& file, std::wstring& name) -> std::unique_ptr<CDeviceDriverManager> {
        loaded.push_back(file);
        const std::wstring base = file.substr(file.find_last_of(L'/') + 1);
        name = base == L"broken.mld" ? L"" : base == L"c.MLD" ? L"Other" : L"Laser";
        return std::make_unique<Counted>(alive, name);
    };

    std::unique_ptr<CDeviceDriverManager> manager = FindPluginManager(Folder(dir), L"Laser", factory);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(loaded, (std::vector<std::wstring>{Folder(dir) + L"/A.mld"})) << "the first match ends the search";
    EXPECT_EQ(alive, 1);

    loaded.clear();
    std::unique_ptr<CDeviceDriverManager> other = FindPluginManager(Folder(dir), L"Other", factory);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(loaded.size(), 4u) << "A, b, broken, then c";
    // The two are the managers held by this test; those made for A, b and broken are already gone.
    EXPECT_EQ(alive, 2) << "managers of plug-ins that did not match are deleted again";

    // A plug-in that failed to load reports no name and never matches, not even an empty one.
    EXPECT_EQ(FindPluginManager(Folder(dir), L"", factory), nullptr);
    EXPECT_EQ(FindPluginManager(Folder(dir), L"laser", factory), nullptr) << "names compare exactly";
    EXPECT_EQ(alive, 2);
}

}  // namespace
