/*
 * Checks which plug-in of a folder is chosen to serve a driver family. A fake factory stands in
 * for loading: it records the path, reports a name derived from the file name and returns a
 * manager that counts itself. The recorded paths then show how far the search went, and the
 * counter shows that rejected managers were destroyed.
 */
#include "output/DriverManagerRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Text.h"
#include "tests/fakes/FakeDrivers.h"
#include "tests/support/TempDir.h"

namespace {

std::wstring Folder(const TempDir& dir) { return PathToWide(dir.Path()); }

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
    struct Counted : CFakeDriverManager {
        Counted(int& n, std::wstring name) : CFakeDriverManager(std::move(name), 1, Keying::ByIndex), alive(n) { ++alive; }
        ~Counted() override { --alive; }
        int& alive;
    };
    auto factory = [&](const std::wstring& file, std::wstring& name) -> std::unique_ptr<CDeviceDriverManager> {
        loaded.push_back(file);
        const std::wstring base = file.substr(file.find_last_of(L'/') + 1);
        name = base == L"broken.mld" ? L"" : base == L"c.MLD" ? L"Other" : L"Laser";
        return std::make_unique<Counted>(alive, name);
    };

    // Both A.mld and b.mld report "Laser", so only the folder order decides between them.
    std::unique_ptr<CDeviceDriverManager> manager = FindPluginManager(Folder(dir), L"Laser", factory);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(loaded, (std::vector<std::wstring>{Folder(dir) + L"/A.mld"})) << "the first match ends the search";
    EXPECT_EQ(alive, 1);

    // Cleared so that the count below covers the second search alone.
    loaded.clear();
    std::unique_ptr<CDeviceDriverManager> other = FindPluginManager(Folder(dir), L"Other", factory);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(loaded.size(), 4u) << "A, b, broken, then c";
    EXPECT_EQ(alive, 2) << "managers of plug-ins that did not match are deleted again";

    // A plug-in that failed to load reports no name and never matches, not even an empty one.
    EXPECT_EQ(FindPluginManager(Folder(dir), L"", factory), nullptr);
    EXPECT_EQ(FindPluginManager(Folder(dir), L"laser", factory), nullptr) << "names compare exactly";
    // Both failed searches leave the count where it was, so no manager created on the way outlives
    // its search.
    EXPECT_EQ(alive, 2);
}
}  // namespace
