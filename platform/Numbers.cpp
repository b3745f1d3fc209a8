#include "platform/Numbers.h"

#include <cerrno>
#include <charconv>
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
        if (out.size() > 4096) break;  // no number of ours is longer; keeps hostile text cheap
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
    if (StartsWithNoCase(s, i, "0x") && i + 2 < s.size() && s[i + 2] != '-' && s[i + 2] != '+') {
        r = std::from_chars(first + 2, last, value, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) {
            value = 0;  // "0x" without hex digits reads as the 0 before the x
            r.ec = std::errc();
        }
    } else {
        r = std::from_chars(first, last, value, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument) throw std::invalid_argument(invalid);
    if (r.ec == std::errc::result_out_of_range) throw std::out_of_range(range);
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
