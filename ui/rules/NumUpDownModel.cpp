/*
 * Turns the text of a number box into a clamped double and back, and maps values to spin
 * positions. ReadNumber and ReadValue take text in, SpinClick moves a value by a step, and Text
 * writes it, through ApplyFormat when formatText is set and FormatValue otherwise. The current
 * value is not stored here; the caller passes it in. A change of range or step has to go through
 * SetRange, which also derives the spinSteps that SpinPosition scales to.
 */
#include "ui/rules/NumUpDownModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/Numbers.h"
#include "platform/Text.h"

namespace {

std::string ToChars(double v, std::chars_format format, int precision)
{
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, format, precision);
    // The largest double alone takes 309 digits before the point; a result too long for the buffer
    // becomes "0".
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// Rounds the exact decimal expansion of v to precision digits, halves away from zero, in fixed
// or exponent form: a value exactly half way (0.125 to two places) goes up, as users expect.
std::string RoundHalfAway(double v, bool exponent, int precision)
{
    // Infinity and NaN have no decimal point, which the steps below rely on finding.
    if (!std::isfinite(v)) return ToChars(v, std::chars_format::general, 6);
    // The 30 extra digits keep the conversion's own rounding far from the digit tested below.
    // 2.675 is stored slightly under its written value, so its next digit is 4 and two places give
    // 2.67.
    constexpr int kExtra = 30;
    std::string text = ToChars(v, exponent ? std::chars_format::scientific : std::chars_format::fixed, precision + kExtra);
    std::string tail;
    if (exponent) {
        const size_t e = text.find('e');
        tail = text.substr(e);
        text.erase(e);
    }
    const size_t point = text.find('.');
    // With precision 0 the point is cut off too, so 2.5 leaves "2" and then becomes "3".
    const size_t keep = point + (precision > 0 ? precision + 1 : 0);
    const bool up = text[point + precision + 1] >= '5';
    text.erase(keep);
    if (up) {
        size_t i = text.size();
        bool carry = true;
        while (carry && i-- > 0) {
            if (text[i] == '.' ) continue;
            // Stops at the sign with the carry still set, so the new leading 1 goes in behind it:
            // -9.96 to one place becomes "-0.0" and then "-10.0".
            if (text[i] == '-') { ++i; break; }
            if (text[i] == '9') text[i] = '0';
            else { ++text[i]; carry = false; }
        }
        if (carry) {
            const size_t digitStart = (!text.empty() && text[0] == '-') ? 1 : 0;
            text = text.substr(0, digitStart) + '1' + text.substr(digitStart);
            if (exponent) {
                // 9.99e+05 rounded up is 1.00e+06: move the point back and raise the exponent.
                const size_t p = text.find('.');
                if (p != std::string::npos) {
                    text.erase(p, 1);
                    text = text.substr(0, p - 1) + '.' + text.substr(p - 1);
                }
                if (precision > 0) text.pop_back();
                else if (text.back() == '0' && text.size() > digitStart + 1) text.pop_back();
                int exp = 0;
                // from_chars reads a minus but not a plus, so a plus is stepped over.
                std::from_chars(tail.data() + 1 + (tail[1] == '+' ? 1 : 0), tail.data() + tail.size(), exp);
                ++exp;
                const std::string digits = std::to_string(exp < 0 ? -exp : exp);
                // Keeps the sign and at least two exponent digits, the form to_chars writes.
                tail = std::string("e") + (exp < 0 ? "-" : "+") + (digits.size() < 2 ? "0" : "") + digits;
            }
        }
    }
    return text + tail;
}

std::string Trim(std::string text)
{
    // Without a point the zeros are significant: "100" must not become "1".
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// One printf conversion of a double (flags, width, precision, f/e/g/F/E/G) with the text
// around it kept; "%%" is a percent sign. Anything else is copied as it stands.
std::string ApplyFormat(const std::string& format, double v)
{
    std::string out;
    bool converted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        size_t j = i + 1;
        std::string flags;
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos)
            flags.push_back(format[j++]);
        int width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') width = width * 10 + (format[j++] - '0');
        int prec = 6;
        if (j < format.size() && format[j] == '.') {
            ++j;
            prec = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') prec = prec * 10 + (format[j++] - '0');
        }
        while (j < format.size() && std::string_view("hlLqjzt").find(format[j]) != std::string_view::npos) ++j;
        // The value fills one conversion only; a second one, or one cut off by the end of the
        // text, is copied unchanged.
        if (j >= format.size() || converted) {
            out.append(format, i, j - i + 1);
            i = j;
            continue;
        }
        const char conv = format[j];
        std::string number;
        switch (conv) {
        case 'f': case 'F': number = ToChars(v, std::chars_format::fixed, prec); break;
        case 'e': case 'E': number = ToChars(v, std::chars_format::scientific, prec); break;
        // As in printf, precision 0 counts as 1 significant digit for g.
        case 'g': case 'G': number = ToChars(v, std::chars_format::general, prec == 0 ? 1 : prec); break;
        default: out.append(format, i, j - i + 1); i = j; continue;
        }
        if (conv == 'E' || conv == 'G')
            std::transform(number.begin(), number.end(), number.begin(), [](char c) { return c == 'e' ? 'E' : c; });
        if (flags.find('+') != std::string::npos && !number.empty() && number[0] != '-') number = '+' + number;
        else if (flags.find(' ') != std::string::npos && !number.empty() && number[0] != '-') number = ' ' + number;
        if (static_cast<int>(number.size()) < width) {
            const size_t pad = width - number.size();
            if (flags.find('-') != std::string::npos) number.append(pad, ' ');
            else if (flags.find('0') != std::string::npos) {
                // Zeros go between sign and digits: "%06.1f" turns -2.5 into "-002.5".
                const size_t signEnd = (!number.empty() && (number[0] == '-' || number[0] == '+' || number[0] == ' ')) ? 1 : 0;
                number.insert(signEnd, pad, '0');
            } else number.insert(0, pad, ' ');
        }
        out += number;
        converted = true;
        i = j;
    }
    return out;
}

}  // namespace

std::optional<double> NumUpDownModel::ReadNumber(std::wstring_view text) const
{
    double v = 0.0;
    try {
        v = ParseDouble(text);
    } catch (const std::out_of_range&) {
        // Overflow reads as the far end of its sign; underflow as 0.
        std::wstring lower = AsciiLower(text);
        const size_t e = lower.find(L'e');
        const bool tiny = e != std::wstring::npos && lower.find(L'-', e) != std::wstring::npos;
        const size_t first = lower.find_first_not_of(L" \t\r\n\v\f");
        const bool negative = first != std::wstring::npos && lower[first] == L'-';
        v = tiny ? 0.0 : (negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    // Must come before the clamp: comparisons with NaN are false, so std::min would return maximum
    // and "nan" would read as the top of the range.
    if (std::isnan(v)) return std::nullopt;
    return std::max(minimum, std::min(maximum, v));
}

double NumUpDownModel::ReadValue(std::wstring_view text, double kept) const
{
    if (const std::optional<double> v = ReadNumber(text)) return *v;
    if (std::isnan(kept)) kept = 0.0;
    return std::max(minimum, std::min(maximum, kept));
}

bool NumUpDownModel::SetRange(double min, double max, double newStep)
{
    minimum = min;
    maximum = max;
    step = newStep;
    // Leaves before the division; the new bounds and the zero step are already stored, while
    // spinSteps keeps its old value.
    if (newStep == 0.0) return false;
    const double steps = std::fabs((max - min) / newStep);
    // The limit is tested on the double because casting one too large for int32_t is undefined. A
    // range of 0 to 1 with step 0.3 gives 3 steps.
    spinSteps = steps >= kMaxSpinSteps ? kMaxSpinSteps : static_cast<int32_t>(steps);
    // A step as large as the range, or larger, still leaves a position between the ends for a
    // value inside (see SpinPosition): both arrows stay live and step to the ends.
    if (max != min) spinSteps = std::max(spinSteps, 2);
    return true;
}

int32_t NumUpDownModel::SpinPosition(double v) const
{
    if (maximum == minimum) return -1;
    if (v <= minimum) return 0;
    if (v >= maximum) return spinSteps;
    // The spin's own ends belong to the range's ends alone: a value that shares its position
    // with an end (more values than positions, or a step that does not divide the range)
    // would find that arrow dead.
    const auto position = static_cast<int32_t>((v - minimum) / (maximum - minimum) * spinSteps + 0.5);
    // With 0 to 100 over 100 steps, 99.8 rounds to 100 and is held at 99, and 0.2 rounds to 0 and
    // is raised to 1. This needs at least 2 spinSteps, which SetRange ensures for a range that is
    // not empty.
    return std::max(1, std::min(position, spinSteps - 1));
}

double NumUpDownModel::SpinClick(double value, int delta) const
{
    double v = value + delta * step;
    if (delta < 0) {
        const double e = std::max(1e-9, std::fabs(std::max(v, minimum) * 1e-9));
        if (minimum - v > e) v = wrap ? maximum : minimum;
    } else {
        // Absorbs rounding error: with maximum 0.3, 0.2 + 0.1 lands about 5e-17 above it and must
        // not wrap. Such a value is returned as it is, so the result can lie past the bound by up
        // to the tolerance. For a maximum of 1000000 that is 0.001.
        const double e = std::max(1e-9, std::fabs(std::max(v, maximum) * 1e-9));
        // Wrapping goes to the far end itself and drops the remainder: in 0 to 100 with step 30, a
        // click up from 90 gives 0, not 20.
        if (v - maximum > e) v = wrap ? minimum : maximum;
    }
    return v;
}

std::wstring NumUpDownModel::Text(double v) const
{
    // This path ignores precision and trimZeros, and exact halves go to the even digit: 0.125 with
    // "%.2f" gives 0.12, where FormatValue with precision 2 gives 0.13.
    if (!formatText.empty()) return Utf8ToWide(ApplyFormat(WideToUtf8(formatText), v));
    return FormatValue(v);
}

std::wstring NumUpDownModel::FormatValue(double v) const
{
    const std::string shortest = ToChars(v, std::chars_format::general, 6);
    if (precision < 0) return Utf8ToWide(shortest);
    // The six-digit form decides the notation for any precision: 1234567 is "1.23457e+06" there,
    // so two places give "1.23e+06".
    const bool exponent = shortest.find('e') != std::string::npos;
    std::string text = RoundHalfAway(v, exponent, precision);
    if (trimZeros && text.find('.') != std::string::npos) {
        if (exponent) {
            const size_t e = text.find('e');
            // Only the part before the e is trimmed, so "1.50e+10" becomes "1.5e+10" and the
            // exponent keeps its zero.
            text = Trim(text.substr(0, e)) + text.substr(e);
        } else {
            text = Trim(text);
        }
    }
    return Utf8ToWide(text);
}
