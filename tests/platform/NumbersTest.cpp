/*
 * Holds the number parsing to the rules of std::stoi, std::stof and std::stod, down to the
 * exception types and texts, and the formatting to six fixed decimals, whatever the process
 * locale. Tables of texts go through ParseInt, ParseFloat and ParseDouble, and ErrorText gives the
 * message of what was thrown. The tests of tiny values and of long texts run inside a CommaLocale;
 * without that locale they still make every check and then report a skip.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include "tests/support/TestUtil.h"

namespace {

// Switches LC_ALL to a decimal-comma locale for the scope: parsing must not notice.
class CommaLocale {
public:
    CommaLocale()
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        // Copied at once: the string setlocale returns may be overwritten by the next call, which
        // is the switch below.
        m_saved = previous ? previous : "C";
        // Null means the locale is not installed; the current one then stays in force.
        m_switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    bool Switched() const { return m_switched; }

private:
    std::string m_saved;
    bool m_switched = false;
};

// The exact decimal expansion of value, trailing zeros dropped ("4.94...e-324" has 751 digits),
// with more digits appended to the mantissa when asked.
template <typename Float>
std::wstring ExactDecimal(Float value, const std::string& moreDigits = "")
{
    // Room for a sign, one digit, the point, 1100 decimals and the exponent. With 1100 decimals
    // asked for, the 751 digits of the smallest double come out exactly, not rounded.
    char buffer[1200];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 1100);
    EXPECT_EQ(ec, std::errc());
    std::string text(buffer, end);
    const size_t e = text.find('e');
    // Cut off before the zeros are dropped, because zeros at the end of an exponent count: e-310
    // must not become e-31.
    std::string mantissa = text.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    text = mantissa + moreDigits + text.substr(e);
    return std::wstring(text.begin(), text.end());
}

}  // namespace

TEST(Numbers, IntFollowsStoiRules)
{
    struct Case {
        const wchar_t* text;
        int value;
    };
    // Base 10 throughout: 007 is 7, and 0x1F gives 0 because reading stops at the x.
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
    // The first two are one step beyond each end of int; the third does not fit in 64 bits either,
    // so a wider intermediate type alone would not catch it.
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
    // Unlike ParseInt, the floating parsers read a hex prefix.
    EXPECT_EQ(ParseDouble(L"0x10"), 16.0);
    EXPECT_TRUE(std::isinf(ParseDouble(L"-inf")));
    EXPECT_TRUE(std::isnan(ParseDouble(L"nan")));
    EXPECT_EQ(ParseFloat(L"0.1"), 0.1f);
    EXPECT_EQ(ErrorText([] { ParseFloat(L"x"); }), "invalid stof argument");
    // 1e39 would fit a double, but the largest float is about 3.4e38, so the limit is that of the
    // target type.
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
    // A parser that followed the locale would stop at the point and give 2.
    EXPECT_EQ(ParseDouble(L"2.5"), 2.5);
    EXPECT_EQ(FormatFixed(2.5), L"2.500000");
    // Put back before the skip below, which returns from the test.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) GTEST_SKIP() << "no de_DE locale here; checked under C only";
}

TEST(Numbers, FixedFormattingHasSixDecimals)
{
    EXPECT_EQ(FormatFixed(0.0), L"0.000000");
    EXPECT_EQ(FormatFixed(-1.25), L"-1.250000");
    EXPECT_EQ(FormatFixed(1.0 / 3.0), L"0.333333");
    EXPECT_EQ(FormatFixed(static_cast<double>(0.1f)), L"0.100000");
    // The nearest double lies just above the halfway point, at about .000000507, so the sixth
    // decimal rounds up.
    EXPECT_EQ(FormatFixedUtf8(123456789.0000005), "123456789.000001");
    EXPECT_EQ(FormatInt(-42), L"-42");
}

TEST(Numbers, ResultsBelowTheSmallestNormalValueAreOutOfRangeUnlessExact)
{
    // As std::stod / std::stof report them: a result that is tiny after rounding and not the
    // exact value of the text is out of range; an exact subnormal and a value that rounds up to
    // the smallest normal one are not.
    CommaLocale locale;
    // Every one of the digits matters: the full text is exact and accepted, while the same text
    // with a 1 appended, in the table below, is not exact and must fail.
    const std::wstring exactSmallestDouble = ExactDecimal(std::numeric_limits<double>::denorm_min());
    const std::wstring exactSmallestFloat = ExactDecimal(std::numeric_limits<float>::denorm_min());
    // 2.2250738585072012e-308 is the subtle one. It lies 1.8e-324 below the smallest normal
    // double, and the nearest double is that normal value, yet it counts as tiny: rounded to 53
    // bits with no lower limit on the exponent, it would stay below. That limit is a quarter of a
    // subnormal step, about 1.2e-324. 2.22507385850720138e-308, accepted further down, is only
    // 3e-326 short and passes.
    const std::wstring doubleOutOfRange[] = {
        L"1e-320", L"-1e-320", L"1e-310", L"4.9406564584124654e-324", L"2.2250738585072011e-308",
        L"2.2250738585072012e-308", L"1e-400", L"0x1p-1080", L"0x1.00000000000001p-1074",
        ExactDecimal(std::numeric_limits<double>::denorm_min(), "1"),
    };
    for (const std::wstring& text : doubleOutOfRange) {
        EXPECT_EQ(ErrorText([&] { ParseDouble(text); }), "stod argument out of range") << text.substr(0, 40);
    }
    // 0x1.8p-149 is one and a half times the smallest float, so it cannot be held exactly;
    // 0x1p-149 can and is accepted below.
    const std::wstring floatOutOfRange[] = {L"1e-40", L"-1e-40", L"1.4e-45", L"1.1754942e-38", L"1e-50", L"0x1.8p-149"};
    for (const std::wstring& text : floatOutOfRange) {
        EXPECT_EQ(ErrorText([&] { ParseFloat(text); }), "stof argument out of range") << text;
    }

    // -0x1.8p-1070 is 24 steps of 2^-1074 and therefore exact. Zero is exact too, however low its
    // exponent.
    const struct {
        std::wstring text;
        double value;
    } doubles[] = {
        {L"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {L"2.22507385850720138e-308", std::numeric_limits<double>::min()},
        {L"0x1p-1074", std::numeric_limits<double>::denorm_min()},
        {L"-0x1.8p-1070", -0x1.8p-1070},
        {exactSmallestDouble, std::numeric_limits<double>::denorm_min()},
        {L"0e-400", 0.0},
        {L"0.000", 0.0},
    };
    for (const auto& c : doubles) EXPECT_EQ(ParseDouble(c.text), c.value) << c.text.substr(0, 40);
    EXPECT_EQ(ParseFloat(L"0x1p-149"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(ParseFloat(exactSmallestFloat), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(ParseFloat(L"1.17549435e-38"), std::numeric_limits<float>::min());
    if (!locale.Switched()) GTEST_SKIP() << "no de_DE locale here; checked under C only";
}

TEST(Numbers, LongTextsAreReadWhole)
{
    CommaLocale locale;
    // Enough padding to show up a parser that copies only the start of a text into a fixed buffer:
    // the digits that count come after it.
    const std::wstring zeros(5000, L'0');
    EXPECT_EQ(ParseInt(zeros + L"7"), 7);
    EXPECT_EQ(ParseInt(L"  -" + zeros + L"12x"), -12);
    EXPECT_EQ(ParseInt(std::string(5000, '0') + "7"), 7);
    EXPECT_EQ(ParseInt64(zeros + L"9000000000"), 9000000000LL);
    EXPECT_EQ(ParseDouble(zeros + L"7"), 7.0);
    EXPECT_EQ(ParseDouble(zeros + L"1.5"), 1.5);
    // The 25 starts at the 5001st decimal and the exponent moves the point 5001 places, giving
    // 2.5. Digits and exponent must be weighed together, since either alone is far out of range.
    EXPECT_EQ(ParseDouble(L"0." + zeros + L"25e5001"), 2.5);
    EXPECT_EQ(ParseFloat(zeros + L"7"), 7.0f);
    EXPECT_EQ(ParseFloat(std::string(5000, '0') + "0.5"), 0.5f);
    EXPECT_EQ(ErrorText([&] { ParseInt(zeros + L"2147483648"); }), "stoi argument out of range");
    // This is 1e-5001, too small, and the next is 1e5000, too large; both give the same text.
    EXPECT_EQ(ErrorText([&] { ParseDouble(L"0." + zeros + L"1"); }), "stod argument out of range");
    EXPECT_EQ(ErrorText([&] { ParseDouble(L"1" + zeros); }), "stod argument out of range");
    if (!locale.Switched()) GTEST_SKIP() << "no de_DE locale here; checked under C only";
}
