/*
 * Validates the version text and command line before anything else uses them. ParseUpdateVersion
 * turns the text into four numbers, and both the comparison and the argument check are built on
 * it.
 */
#include "updater/VersionText.h"

namespace {

// The largest part is 999,999,999, below the 32-bit limit of 4,294,967,295; a tenth digit could
// overflow.
constexpr size_t kMaxDigits = 9;  // keeps every part inside 32 bits

}  // namespace

std::optional<UpdateVersion> ParseUpdateVersion(std::string_view text)
{
    UpdateVersion numbers{};
    size_t pos = 0;
    for (size_t part = 0; part < numbers.size(); ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        size_t digits = 0;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > kMaxDigits) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
        }
        if (digits == 0) return std::nullopt;
        numbers[part] = value;
    }
    // Rejects leftovers such as a fifth part or a trailing space.
    if (pos != text.size()) return std::nullopt;
    return numbers;
}

bool IsNewerUpdateVersion(std::string_view a, std::string_view b)
{
    const auto va = ParseUpdateVersion(a);
    const auto vb = ParseUpdateVersion(b);
    return va && vb && *va > *vb;
}

std::optional<UpdaterArguments> ParseUpdaterArguments(int argc, const char* const* argv)
{
    if (argc != 3 || !argv || !argv[1] || !argv[2]) return std::nullopt;
    const std::string_view version = argv[1];
    if (!ParseUpdateVersion(version)) return std::nullopt;
    std::filesystem::path program(argv[2]);
    // A path ending in a slash names no file and is refused.
    if (!program.is_absolute() || !program.has_filename()) return std::nullopt;
    return UpdaterArguments{std::string(version), std::move(program)};
}
