/*
 * Feeds the updater's version parser, version comparison and command line parser with fixed inputs
 * and checks what each accepts. The tests share no state and touch neither files nor the network,
 * so they can run in any order.
 */
#include "updater/VersionText.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdaterVersionText, OnlyFourDigitRunsOfAtMostNineDigitsAndThreeDots)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The limit counts digits, not size: 1234567890 would fit a signed 32-bit number, yet its ten
    // digits are refused.
    const Case cases[] = {
        {"3.0.0.0", true},          {"999999999.0.0.1", true},  {"1234567890.0.0.0", false},
        {"3.0.0", false},           {".0.0.0", false},          {"3..0.0", false},
        {"3.0.0.0.", false},        {"3.0.0.0\n", false},       {" 3.0.0.0", false},
        {"+3.0.0.0", false},        {"3.0.0.-1", false},        {"3.0.0.0/../x", false},
        {"3.0.0.0?a=b", false},     {"", false},                {"a.b.c.d", false},
        {"3.0.0.0 ; rm -rf /", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseUpdateVersion(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(*ParseUpdateVersion("10.2.0.123"), (UpdateVersion{10, 2, 0, 123}));
}

TEST(UpdaterVersionText, NewerComparesTheFourNumbersInOrder)
{
    EXPECT_TRUE(IsNewerUpdateVersion("2.9.1.1", "2.9.1.0"));
    // Compared as numbers: 10 is above 9, although as text "2.10" sorts before "2.9".
    EXPECT_TRUE(IsNewerUpdateVersion("2.10.0.0", "2.9.1.0"));
    EXPECT_FALSE(IsNewerUpdateVersion("2.9.1.0", "2.9.1.0"));
    EXPECT_FALSE(IsNewerUpdateVersion("2.8.99.99", "2.9.1.0"));
    // Three numbers are no version, so the answer is false even though 3 is above 2.
    EXPECT_FALSE(IsNewerUpdateVersion("3.0.0", "2.9.1.0"));
}

TEST(UpdaterVersionText, ArgumentsAreTheVersionAndAnAbsoluteProgramPath)
{
    struct Case {
        std::vector<const char*> argv;
        bool accepted;
    };
    // The last path is absolute but ends in a slash, so it names no program file.
    const Case cases[] = {
        {{"Updater"}, false},
        {{"Updater", "3.0.0.0"}, false},
        {{"Updater", "3.0.0.0", "/opt/korvantel/current/Korvantel"}, true},
        {{"Updater", "3.0.0.0", "/opt/korvantel/current/Korvantel", "extra"}, false},
        {{"Updater", "3.0.0", "/opt/korvantel/current/Korvantel"}, false},
        {{"Updater", "3.0.0.0", "Korvantel"}, false},
        {{"Updater", "3.0.0.0", "/opt/korvantel/current/"}, false},
    };
    for (const Case& c : cases) {
        // These argument lists have no null pointer at the end, so the parser must go by the count
        // alone.
        const auto parsed = ParseUpdaterArguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.argv.size();
    }
    const char* argv[] = {"Updater", "3.0.0.0", "/opt/korvantel/current/Korvantel"};
    const auto parsed = ParseUpdaterArguments(3, argv);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, "3.0.0.0");
    EXPECT_EQ(parsed->programPath, "/opt/korvantel/current/Korvantel");
}

}  // namespace
