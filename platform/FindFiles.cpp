/*
 * Lists the entries of one folder whose names fit a wildcard, in an order that does not depend on
 * the file system. Matches does the work for both public searches: it folds names and pattern to
 * lower case, tests them with WildcardMatch and sorts the hits. FindFiles then joins the given
 * folder text with each wide name, while FindFilePaths hands over the listed paths themselves.
 */
#include "platform/FindFiles.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace {

bool WildcardMatch(std::wstring_view name, std::wstring_view pattern)
{
    size_t n = 0, p = 0;
    // Only the last star needs remembering. When a later character fails, that star swallows one
    // more character and matching resumes behind it: for "aab" against "*ab", the 'b' fails at
    // index 1, the star takes the first 'a', and "ab" then fits.
    size_t starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++n, ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

}  // namespace

std::wstring ToLower(const std::wstring& text)
{
    std::wstring lower = text;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lower;
}

namespace {

struct Found {
    std::wstring lower;
    std::wstring name;
    std::filesystem::path path;  // as the folder listing gave it
};

std::vector<Found> Matches(const std::filesystem::path& folder, const std::wstring& pattern)
{
    std::vector<Found> found;
    const std::wstring lowerPattern = ToLower(pattern);
    // A folder that cannot be opened sets error, so the loop never starts; an error midway ends it
    // and keeps the matches found so far.
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::wstring name = PathToWide(it->path().filename());
        std::wstring lower = ToLower(name);
        if (WildcardMatch(lower, lowerPattern)) found.push_back({std::move(lower), std::move(name), it->path()});
    }
    // Names that differ only in bytes the wide form cannot show still sort the same every time.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.lower != b.lower) return a.lower < b.lower;
        return a.name != b.name ? a.name < b.name : a.path.native() < b.path.native();
    });
    return found;
}

}  // namespace

std::vector<std::wstring> FindFiles(const std::wstring& folder, const std::wstring& pattern)
{
    std::wstring prefix = folder;
    if (!prefix.empty() && prefix.back() != L'/') prefix += L'/';
    std::vector<std::wstring> paths;
    for (const Found& f : Matches(PathFromWide(folder), pattern)) paths.push_back(prefix + f.name);
    return paths;
}

std::vector<std::filesystem::path> FindFilePaths(const std::filesystem::path& folder, const std::wstring& pattern)
{
    std::vector<std::filesystem::path> paths;
    for (Found& f : Matches(folder, pattern)) paths.push_back(std::move(f.path));
    return paths;
}
