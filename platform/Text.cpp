/*
 * Converts text between UTF-8, UTF-16 and wide strings, where one wchar_t holds a whole code
 * point, and builds the path helpers on top of that. Conversions never fail: what cannot be
 * represented becomes U+FFFD and reading goes on behind it. Surrogates without a partner survive
 * between UTF-16 and wide text but not the step to UTF-8.
 */
#include "platform/Text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates, 0xD800 to 0xDFFF, are not characters by themselves and have no valid UTF-8 form.
bool IsScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Each branch puts the length in the lead byte and six bits in each following byte: U+20AC becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8)
{
    std::wstring out;
    // Enough for any input, as each wide character uses up at least one byte.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        // The smallest value that needs this length; a lower one is an overlong form. C0 80
        // decodes to 0, below 0x80, and gives one U+FFFD.
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; min = 0x10000; }
        else { out += static_cast<wchar_t>(kReplacement); ++i; continue; }
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra); ++j) {
            // Stops at the first byte that does not continue the sequence, leaving it to be read
            // afresh: E2 82 41 gives one U+FFFD and then "A".
            if (i + j >= n || (s[i + j] & 0xC0) != 0x80) break;
            c = (c << 6) | (s[i + j] & 0x3F);
        }
        if (j <= static_cast<size_t>(extra) || c < min || !IsScalar(c)) {
            out += static_cast<wchar_t>(kReplacement);
            i += j;  // skip the lead byte and the continuation bytes that were valid
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += j;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) AppendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16)
{
    std::wstring out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            out += static_cast<wchar_t>(c);
            ++i;
        } else {
            // A lone surrogate stays the code unit it is, so that writing the text back gives
            // the same units (UTF-8 cannot carry it: WideToUtf8 makes it U+FFFD).
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view wide)
{
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        char32_t c = static_cast<char32_t>(w);
        // A lone surrogate read from UTF-16 goes back as that code unit.
        if (!IsScalar(c) && !(c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // The reverse of the pairing in Utf16ToWide: 0x1F600 leaves 0xF600, whose upper bits
            // 0x3D give D83D and lower bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    // On Linux a path is bytes; the native string is the UTF-8 text itself.
    return std::filesystem::path(std::string(utf8));
}

std::filesystem::path PathFromWide(std::wstring_view wide) { return PathFromUtf8(WideToUtf8(wide)); }

std::string PathToUtf8(const std::filesystem::path& path) { return path.native(); }

// Bytes that are not valid UTF-8 turn into U+FFFD, so such a path does not survive the way back
// through PathFromWide; PathToUtf8 keeps the bytes.
std::wstring PathToWide(const std::filesystem::path& path) { return Utf8ToWide(path.native()); }

// Changes A to Z only, whatever the locale, so the length stays the same and letters such as
// U+00C4 are left alone.
std::wstring AsciiLower(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}
