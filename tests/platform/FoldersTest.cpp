/*
 * Checks which folder the program picks for its data, how it finds its own binary, and the form of
 * freshly made ids. The folder lookup depends on the environment, so the scopes of the ScopedEnv
 * objects take the sources away one by one: the override first, then XDG, then HOME.
 */
#include "platform/Folders.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include "tests/support/TestUtil.h"

TEST(Folders, AppDataFollowsOverrideThenXdgThenHome)
{
    {
        ScopedEnv data("KORVANTEL_DATA_DIR", "/srv/korvantel");
        EXPECT_EQ(AppDataDirectory(), "/srv/korvantel");
    }
    // Stays in force to the end of the test, since the override would win over both sources
    // checked below.
    ScopedEnv data("KORVANTEL_DATA_DIR", nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/x/share");
        EXPECT_EQ(AppDataDirectory(), "/x/share/Ostrel Kamb/Korvantel");
    }
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/user");
    EXPECT_EQ(AppDataDirectory(), "/home/user/.local/share/Ostrel Kamb/Korvantel");
}

TEST(Folders, ProgramPathIsThisTest)
{
    EXPECT_EQ(ProgramFilePath().filename(), "platform_tests");
    EXPECT_EQ(ProgramDirectory(), ProgramFilePath().parent_path());
}

TEST(Uuid, NewTextsAreUpperCaseGuidsAndDistinct)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        const std::wstring id = NewUuidText();
        EXPECT_TRUE(IsGuidText(id)) << id.size();
        // Digits and hyphens pass; a letter from a to f would mean lower-case hex.
        for (wchar_t c : id) EXPECT_FALSE(c >= L'a' && c <= L'f');
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(IsGuidText(L"{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    EXPECT_FALSE(IsGuidText(L"01234567-89AB-CDEF-0123-456789ABCDEG"));
    EXPECT_FALSE(IsGuidText(L"../../../../etc/passwd-0000-0000-0000"));
}
