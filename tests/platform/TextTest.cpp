#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, Utf8RoundTripsEveryPlane)
{
    const std::wstring wide = L"a\u00e9\u20ac\U0001F600z";
    const std::string utf8 = WideToUtf8(wide);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(Utf8ToWide(utf8), wide);
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case {
        std::string in;
        std::wstring out;
    };
    const Case cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},               // byte that never starts a sequence
        {"a\xC3", L"a\uFFFD"},                    // sequence cut by the end
        {"\xE2\x82" "x", L"\uFFFDx"},             // sequence cut by an ASCII byte
        {"\xC0\xAF", L"\uFFFD"},                  // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD"},              // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD"},          // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(Text, Utf16SurrogatePairsAndLoneSurrogates)
{
    const std::u16string pair = u"x\U0001F600";
    EXPECT_EQ(Utf16ToWide(pair), L"x\U0001F600");
    EXPECT_EQ(WideToUtf16(L"x\U0001F600"), pair);
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Utf16ToWide(lone), L"a\uFFFDb");
}

TEST(Text, PathsAreBuiltFromUtf8)
{
    const auto path = PathFromWide(L"/tmp/\u00e9t\u00e9.ild");
    EXPECT_EQ(path.native(), "/tmp/\xC3\xA9t\xC3\xA9.ild");
    EXPECT_EQ(PathToWide(path), L"/tmp/\u00e9t\u00e9.ild");
}
