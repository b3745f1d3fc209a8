#include "platform/Numbers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// C-locale white space, as isspace sees it.
template <typename Char>
bool IsSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrows the leading run of characters a number can be made of; anything else ends it.
template <typename Char>
std::string NumberPrefix(std::basic_string_view<Char> text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    std::string out;
    for (; i < text.size(); ++i) {
        const auto c = text[i];
        if (c < 0x20 || c > 0x7E) break;
        out += static_cast<char>(c);
    }
    return out;
}

template <typename Int>
Int ParseIntegral(const std::string& s, const char* name)
{
    const std::string invalid = std::string("invalid ") + name + " argument";
    const std::string range = std::string(name) + " argument out of range";
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') throw std::invalid_argument(invalid);
    size_t end = i;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // Parse the magnitude as unsigned so that the most negative value fits.
    unsigned long long magnitude = 0;
    auto [p, ec] = std::from_chars(s.data() + i, s.data() + end, magnitude);
    (void)p;
    if (ec == std::errc::result_out_of_range) throw std::out_of_range(range);
    using Limits = std::numeric_limits<Int>;
    if (negative) {
        if (magnitude > static_cast<unsigned long long>(Limits::max()) + 1ULL) throw std::out_of_range(range);
        return magnitude == 0 ? Int(0) : static_cast<Int>(-static_cast<long long>(magnitude - 1) - 1);
    }
    if (magnitude > static_cast<unsigned long long>(Limits::max())) throw std::out_of_range(range);
    return static_cast<Int>(magnitude);
}

bool StartsWithNoCase(const std::string& s, size_t at, const char* word)
{
    for (size_t k = 0; word[k]; ++k) {
        if (at + k >= s.size()) return false;
        char c = s[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

// A number text reduced to its significant digits: value = 0.d1d2d3... x base^exponent, with no
// leading or trailing zero digit; no digits means zero. Hex digits are spelt out as bits.
struct Significand {
    std::string digits;
    int64_t exponent = 0;
};

constexpr int64_t kExponentCap = int64_t(1) << 40;  // far past any float; keeps the sums exact

int64_t CappedAdd(int64_t a, int64_t b) { return std::clamp<int64_t>(a + b, -kExponentCap, kExponentCap); }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads what from_chars took: digits, an optional point and digits, an optional exponent
// ("e" powers of ten for decimal, "p" powers of two for hex).
Significand Significant(std::string_view text, bool hex)
{
    Significand out;
    int64_t point = 0;  // the place of the point, counted in output digits
    bool afterPoint = false;
    bool seen = false;  // a significant digit was met
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        const int v = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (v < 0) break;
        if (hex) {
            for (int bit = 3; bit >= 0; --bit) {
                const bool one = (v >> bit) & 1;
                if (one || seen) {
                    out.digits += one ? '1' : '0';
                    seen = true;
                }
                if (!afterPoint) point += seen ? 1 : 0;
                if (afterPoint && !seen) --point;
            }
        } else {
            if (v != 0 || seen) {
                out.digits += static_cast<char>('0' + v);
                seen = true;
            }
            if (!afterPoint && seen) ++point;
            if (afterPoint && !seen) --point;
        }
    }
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'p' || text[i] == 'P')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), kExponentCap);
        if (negative) exponent = -exponent;
    }
    while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
    out.exponent = out.digits.empty() ? 0 : CappedAdd(point, exponent);
    return out;
}

// Compares magnitudes of two significands in the same base.
int Compare(const Significand& a, const Significand& b)
{
    if (a.digits.empty() || b.digits.empty()) return int(!a.digits.empty()) - int(!b.digits.empty());
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    return a.digits.compare(b.digits);
}

// The exact value of x written out in the given base.
template <typename Real>
Significand Exact(Real x, bool hex)
{
    char buffer[1300];  // every subnormal double and the long double bound below fit in full
    const auto [end, ec] = hex ? std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::hex)
                               : std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 1200);
    if (ec != std::errc()) return {};
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    return Significant(text, hex);
}

// std::stod and std::stof report out of range when the C library's conversion sets ERANGE,
// and glibc sets it on underflow: a result that is tiny after rounding (below the smallest
// normal value once rounded to full precision, exponent unbounded) and not exact.
template <typename Float>
bool Underflows(std::string_view text, bool hex, Float result)
{
    using Limits = std::numeric_limits<Float>;
    if (std::isnan(result) || std::fabs(result) > Limits::min()) return false;
    const Significand value = Significant(text, hex);
    if (value.digits.empty()) return false;  // zero is exact
    // Values below min * (1 - 2^-(digits + 1)) round, at full precision, to below min.
    static_assert(std::numeric_limits<long double>::digits >= Limits::digits + 1);
    const long double bound = std::ldexp(1.0L, Limits::min_exponent - 1) -
                              std::ldexp(1.0L, Limits::min_exponent - 1 - Limits::digits - 1);
    if (Compare(value, Exact(bound, hex)) >= 0) return false;
    return Compare(value, Exact(result, hex)) != 0;
}

template <typename Float>
Float ParseFloating(const std::string& s, const char* name)
{
    const std::string invalid = std::string("invalid ") + name + " argument";
    const std::string range = std::string(name) + " argument out of range";
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) throw std::invalid_argument(invalid);
    Float value{};
    std::from_chars_result r{};
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    bool hex = false;
    if (StartsWithNoCase(s, i, "0x") && i + 2 < s.size() && s[i + 2] != '-' && s[i + 2] != '+') {
        first += 2;
        hex = true;
        r = std::from_chars(first, last, value, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) {
            value = 0;  // "0x" without hex digits reads as the 0 before the x
            r.ec = std::errc();
            r.ptr = first;
        }
    } else {
        r = std::from_chars(first, last, value, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument) throw std::invalid_argument(invalid);
    if (r.ec == std::errc::result_out_of_range) throw std::out_of_range(range);
    if (Underflows(std::string_view(first, static_cast<size_t>(r.ptr - first)), hex, value))
        throw std::out_of_range(range);
    return negative ? -value : value;
}

}  // namespace

int ParseInt(std::wstring_view text) { return ParseIntegral<int>(NumberPrefix(text), "stoi"); }
int ParseInt(std::string_view text) { return ParseIntegral<int>(NumberPrefix(text), "stoi"); }
long long ParseInt64(std::wstring_view text) { return ParseIntegral<long long>(NumberPrefix(text), "stoll"); }
float ParseFloat(std::wstring_view text) { return ParseFloating<float>(NumberPrefix(text), "stof"); }
float ParseFloat(std::string_view text) { return ParseFloating<float>(NumberPrefix(text), "stof"); }
double ParseDouble(std::wstring_view text) { return ParseFloating<double>(NumberPrefix(text), "stod"); }
double ParseDouble(std::string_view text) { return ParseFloating<double>(NumberPrefix(text), "stod"); }

std::string FormatFixedUtf8(double value)
{
    char buffer[400];  // the largest double in fixed notation with six decimals fits
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return "0.000000";
    return std::string(buffer, end);
}

std::wstring FormatFixed(double value)
{
    const std::string s = FormatFixedUtf8(value);
    return std::wstring(s.begin(), s.end());
}

std::wstring FormatInt(long long value)
{
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::wstring(buffer, end);
}
