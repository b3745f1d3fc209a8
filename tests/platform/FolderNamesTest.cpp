/*
 * Checks the helpers that cut file names, locate the program, make GUID text and choose the data
 * folder. Some results depend on the running process: the program's own path is read back, and
 * environment variables are set for one block at a time to steer the data folder.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

// The size is tested first because the subtraction would wrap for a shorter text and compare would
// throw.
bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(Folders, GetFileNameTakesThePartAfterTheLastSeparator)
{
    // Slash, backslash and colon all separate, and the last of them decides:
    // "shows\summer/frames.ild" is cut at the slash, while "C:" leaves nothing.
    const struct {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"/home/show/frames.ild", L"frames.ild"},
        {L"C:\\Shows\\Summer\\frames.ild", L"frames.ild"},
        {L"shows\\summer/frames.ild", L"frames.ild"},
        {L"shows/summer\\frames.ild", L"frames.ild"},
        {L"C:frames.ild", L"frames.ild"},
        {L"C:", L""},
        {L"frames.ild", L"frames.ild"},
        {L"/home/show/", L""},
        {L"C:\\Shows\\", L""},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileName(c.path), c.name) << WideToUtf8(c.path);
}

TEST(Folders, ProgramFolderEndsWithTheSeparatorAndWholePathWithTheProgram)
{
    const std::wstring folder = GetProgramFolder(false);
    const std::wstring whole = GetProgramFolder(true);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    // The expected name is that of the executable these tests are built into, so renaming it means
    // changing this text.
    EXPECT_TRUE(EndsWith(whole, L"/platform_tests")) << WideToUtf8(whole);
    EXPECT_EQ(whole, folder + L"platform_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(PathFromWide(whole)));
}

TEST(Folders, NewGuidStringIsUpperCaseWithoutBracesAndNew)
{
    std::set<std::wstring> seen;
    for (int n = 0; n < 50; ++n) {
        const std::wstring guid = NewGuidString();
        // Thirty-two hex digits and four hyphens, in groups of 8, 4, 4, 4 and 12, which puts the
        // hyphens at 8, 13, 18 and 23.
        ASSERT_EQ(guid.size(), 36u) << WideToUtf8(guid);
        for (size_t i = 0; i < guid.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(guid[i], L'-') << WideToUtf8(guid);
            else
                EXPECT_TRUE(std::iswdigit(guid[i]) || (guid[i] >= L'A' && guid[i] <= L'F')) << WideToUtf8(guid);
        }
        seen.insert(guid);
    }
    // The set drops duplicates, so a repeated GUID would leave fewer than fifty.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Folders, AppDataFolderFollowsTheEnvironment)
{
    TempDir dir;
    // Not created by the test, as only the text of the path is compared.
    const std::string data = (dir.Path() / "data").string();
    {
        ScopedEnv env("KORVANTEL_DATA_DIR", data.c_str());
        EXPECT_EQ(GetAppDataFolder(), Utf8ToWide(data));
    }
    {
        ScopedEnv env("KORVANTEL_DATA_DIR", (data + "/").c_str());
        EXPECT_EQ(GetAppDataFolder(), Utf8ToWide(data));  // no trailing separator
    }
    {
        ScopedEnv env("KORVANTEL_DATA_DIR", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
        EXPECT_EQ(GetAppDataFolder(), L"/srv/xdg/Ostrel Kamb/Korvantel");
    }
    {
        ScopedEnv env("KORVANTEL_DATA_DIR", nullptr);
        // With both variables out of the way, the folder is built from HOME.
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/laser");
        EXPECT_EQ(GetAppDataFolder(), L"/home/laser/.local/share/Ostrel Kamb/Korvantel");
    }
}

TEST(Folders, VersionText)
{
    // Written out as a literal, so a new version number has to be entered here as well.
    EXPECT_STREQ(AppVersion, "2.9.1.0");
}
