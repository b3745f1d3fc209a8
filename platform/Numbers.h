// Locale-free number parsing and formatting for document and user text.
// Parsers follow std::stoi / std::stof / std::stod: leading white space and a sign are
// accepted, trailing text is ignored, and failures throw std::invalid_argument or
// std::out_of_range with the texts "invalid stoi argument", "stoi argument out of range"
// (and the stof / stod forms). As there, a floating result that underflows (tiny and not exact,
// such as 1e-320 for a double) is out of range, and texts of any length are read whole.
// Formatting is fixed notation with six decimals. Any thread.
#pragma once

#include <string>
#include <string_view>

int ParseInt(std::wstring_view text);
int ParseInt(std::string_view text);
long long ParseInt64(std::wstring_view text);  // std::stoll rules and texts
float ParseFloat(std::wstring_view text);
float ParseFloat(std::string_view text);
double ParseDouble(std::wstring_view text);
double ParseDouble(std::string_view text);

std::string FormatFixedUtf8(double value);
std::wstring FormatFixed(double value);
std::wstring FormatInt(long long value);
