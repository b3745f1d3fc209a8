#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include "tests/support/TestUtil.h"

TEST(Numbers, IntFollowsStoiRules)
{
    struct Case {
        const wchar_t* text;
        int value;
    };
    const Case cases[] = {
        {L"42", 42},          {L"  \t-17", -17}, {L"+8", 8},     {L"12abc", 12},
        {L"007", 7},          {L"2147483647", 2147483647},        {L"-2147483648", std::numeric_limits<int>::min()},
        {L"3.9", 3},          {L"0x1F", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(Numbers, IntFailuresCarryTheSystemTexts)
{
    for (const wchar_t* bad : {L"", L"abc", L"-", L"+-1", L" x1"}) {
        EXPECT_THROW(ParseInt(bad), std::invalid_argument) << bad;
        EXPECT_EQ(ErrorText([&] { ParseInt(bad); }), "invalid stoi argument");
    }
    for (const wchar_t* big : {L"2147483648", L"-2147483649", L"99999999999999999999999"}) {
        EXPECT_THROW(ParseInt(big), std::out_of_range) << big;
        EXPECT_EQ(ErrorText([&] { ParseInt(big); }), "stoi argument out of range");
    }
}

TEST(Numbers, FloatingFollowsStofAndStodRules)
{
    EXPECT_EQ(ParseDouble(L" 1.5e3xyz"), 1500.0);
    EXPECT_EQ(ParseDouble(L"-0.25"), -0.25);
    EXPECT_EQ(ParseDouble(L"+.5"), 0.5);
    EXPECT_EQ(ParseDouble(L"0x10"), 16.0);
    EXPECT_TRUE(std::isinf(ParseDouble(L"-inf")));
    EXPECT_TRUE(std::isnan(ParseDouble(L"nan")));
    EXPECT_EQ(ParseFloat(L"0.1"), 0.1f);
    EXPECT_EQ(ErrorText([] { ParseFloat(L"x"); }), "invalid stof argument");
    EXPECT_EQ(ErrorText([] { ParseFloat(L"1e39"); }), "stof argument out of range");
    EXPECT_EQ(ErrorText([] { ParseDouble(L"--1"); }), "invalid stod argument");
    EXPECT_EQ(ErrorText([] { ParseDouble(L"1e400"); }), "stod argument out of range");
}

TEST(Numbers, IgnoresTheProcessLocale)
{
    // A locale with a decimal comma must change neither parsing nor formatting.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(ParseDouble(L"2.5"), 2.5);
    EXPECT_EQ(FormatFixed(2.5), L"2.500000");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) GTEST_SKIP() << "no de_DE locale here; checked under C only";
}

TEST(Numbers, FixedFormattingHasSixDecimals)
{
    EXPECT_EQ(FormatFixed(0.0), L"0.000000");
    EXPECT_EQ(FormatFixed(-1.25), L"-1.250000");
    EXPECT_EQ(FormatFixed(1.0 / 3.0), L"0.333333");
    EXPECT_EQ(FormatFixed(static_cast<double>(0.1f)), L"0.100000");
    EXPECT_EQ(FormatFixedUtf8(123456789.0000005), "123456789.000001");
    EXPECT_EQ(FormatInt(-42), L"-42");
}
