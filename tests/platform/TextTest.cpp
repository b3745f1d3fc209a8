/*
 * Checks the conversions between UTF-8, UTF-16, wide strings and paths. They count on the 32-bit
 * wchar_t of Linux, where one element holds a whole code point. Malformed input is no error: it
 * becomes U+FFFD, except that lone surrogates pass unchanged between UTF-16 and wide text.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, Utf8RoundTripsEveryPlane)
{
    // One character for each UTF-8 length, from one to four bytes, with another ASCII letter at
    // the end.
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
    // A broken sequence gives one U+FFFD as a whole, not one per byte, and the byte that cuts it
    // short is kept.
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
    // Lone surrogates keep their code units both ways; UTF-8 cannot hold them.
    for (const std::u16string lone : {std::u16string{u'a', 0xD800, u'b'}, std::u16string{0xDC00}, std::u16string{u'x', 0xDBFF},
                                      std::u16string{0xDC00, 0xD800}}) {
        // Halves in the wrong order, low before high, must not be joined, so the length stays the
        // same.
        const std::wstring wide = Utf16ToWide(lone);
        ASSERT_EQ(wide.size(), lone.size());
        for (size_t i = 0; i < lone.size(); ++i) EXPECT_EQ(static_cast<char32_t>(wide[i]), char32_t(lone[i]));
        EXPECT_EQ(WideToUtf16(wide), lone);
    }
    EXPECT_EQ(WideToUtf8(Utf16ToWide(std::u16string{u'a', 0xD800})), "a\xEF\xBF\xBD");
    // 0x110000 is one past the last code point, and no surrogate pair can express it.
    EXPECT_EQ(WideToUtf16(std::wstring{L'a', static_cast<wchar_t>(0x110000)}), u"a\uFFFD");
}

TEST(Text, PathsAreBuiltFromUtf8)
{
    const auto path = PathFromWide(L"/tmp/\u00e9t\u00e9.ild");
    EXPECT_EQ(path.native(), "/tmp/\xC3\xA9t\xC3\xA9.ild");
    EXPECT_EQ(PathToWide(path), L"/tmp/\u00e9t\u00e9.ild");
}
